/*
 * Converts widths counted in characters to pixels using the font a control has at the time of the
 * call, so a later font change needs another call, and moves focus off controls about to be
 * disabled.
 */
#include "app/PageLayout.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QLabel>
#include <QWidget>
#include <cmath>

namespace vantrel {

int EmWidth(const QWidget* control, double ems) {
    const QFontMetricsF metrics(control->font());
    // Rounded up so no fraction is cut off: 3 ems at 12.5 pixels give 38, not 37.
    return static_cast<int>(std::ceil(ems * metrics.horizontalAdvance(QChar(0x4E2D))));
}

void SetWidthInEms(QWidget* control, double ems) { control->setFixedWidth(EmWidth(control, ems)); }

void SetMinimumWidthInEms(QWidget* control, double ems) {
    control->setMinimumWidth(EmWidth(control, ems));
}

void WrapWithin(QLabel* note, int lines) {
    note->setWordWrap(true);
    const QFontMetrics metrics(note->font());
    // Measures the present text, so set it first; `lines` must be at least 1.
    const int oneLine = metrics.horizontalAdvance(note->text());
    // A line break may fall between any two Chinese characters; a character more is spare.
    note->setMinimumWidth(oneLine / lines + EmWidth(note, 1));
}

void KeepFocusOutOf(std::initializer_list<QWidget*> controls, QWidget* keeper) {
    // The first control's window stands for all; its focus widget is known even while the window
    // is inactive.
    QWidget* focused = controls.size() > 0 ? (*controls.begin())->window()->focusWidget() : nullptr;
    if (focused == nullptr) return;
    for (QWidget* control : controls) {
        // Focus may sit in a child, such as an editable combo box's line edit.
        if (control == focused || control->isAncestorOf(focused)) {
            keeper->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
}

}  // namespace vantrel
