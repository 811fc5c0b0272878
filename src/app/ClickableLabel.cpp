/*
 * Gives a QLabel the behaviour of a button: the mouse and key handlers both end in the same
 * clicked() signal, and painting adds a focus frame over the label's normal drawing. The focus
 * policy set in the constructor is what lets key presses arrive here at all. Events that do not
 * activate the label go on to QLabel.
 */
#include "app/ClickableLabel.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyleOptionFocusRect>
#include <QStylePainter>

namespace vantrel {

ClickableLabel::ClickableLabel(QWidget* parent) : QLabel(parent) {
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
}

void ClickableLabel::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QLabel::mousePressEvent(event);
        return;
    }
    event->accept();
    emit clicked();
}

void ClickableLabel::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Space:
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // Enter on the numeric keypad arrives with KeypadModifier set, so that counts as
            // unmodified too; with Ctrl held, say, the key goes on to QLabel.
            if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) {
                event->accept();
                emit clicked();
                return;
            }
            break;
        default:
            break;
    }
    QLabel::keyPressEvent(event);
}

void ClickableLabel::paintEvent(QPaintEvent* event) {
    QLabel::paintEvent(event);
    if (!hasFocus()) return;
    // Around what is drawn: the picture where there is one, else the whole label.
    QRect drawn = rect();
    if (!pixmap().isNull()) {
        // In layout units: a picture 200 pixels wide at a device ratio of 2 gets a frame 100 wide.
        const QSize picture = pixmap().deviceIndependentSize().toSize();
        drawn = QStyle::alignedRect(layoutDirection(), alignment(), picture, contentsRect());
    }
    QStylePainter painter(this);
    QStyleOptionFocusRect focus;
    focus.initFrom(this);
    focus.rect = drawn;
    painter.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
}

}  // namespace vantrel
