#include "app/PageLayout.h"

#include <QTabWidget>
#include <QWidget>

namespace vantrel {

QRect Anchored(QRect rect, unsigned anchors, QSize grown) {
    const int dx = grown.width();
    const int dy = grown.height();
    if (anchors & kMoveRight) rect.translate(dx, 0);
    if (anchors & kMoveDown) rect.translate(0, dy);
    if (anchors & kGrowWide) rect.setWidth(rect.width() + dx);
    if (anchors & kGrowTall) rect.setHeight(rect.height() + dy);
    return rect;
}

void PageLayout::Adopt(QWidget* page, QWidget* control, const char* name, QRect rect,
                       unsigned anchors) {
    control->setParent(page);
    control->setObjectName(QString::fromUtf8(name));
    entries_.push_back({control, rect, anchors});
}

void PageLayout::Place(const QTabWidget* tabs, QSize grown) const {
    for (const Entry& entry : entries_) {
        const QPoint pageCorner = entry.control->parentWidget()->mapTo(tabs, QPoint(0, 0));
        entry.control->setGeometry(
            Anchored(entry.rect, entry.anchors, grown).translated(-pageCorner));
    }
}

}  // namespace vantrel
