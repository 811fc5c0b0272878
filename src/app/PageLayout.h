#pragma once
// Where the controls of the tab pages sit. The layout fixes each control's rectangle relative to
// the tab control's corner at the window's default size; when the window is larger, a control
// moves with the right or bottom edge, or grows with it, as its anchors say.

#include <QRect>
#include <QSize>
#include <vector>

class QTabWidget;
class QWidget;

namespace vantrel {

enum Anchor : unsigned {
    kFixed = 0,
    kMoveRight = 1,  // keeps its distance to the right edge
    kMoveDown = 2,   // keeps its distance to the bottom edge
    kGrowWide = 4,   // grows with the width
    kGrowTall = 8,   // grows with the height
};

class PageLayout {
public:
    // Puts `control` on `page` under `name` at `rect` (relative to the tab control's corner).
    template <typename Control>
    Control* Add(QWidget* page, Control* control, const char* name, QRect rect,
                 unsigned anchors = kFixed) {
        Adopt(page, control, name, rect, anchors);
        return control;
    }

    // Every control to its rectangle, `grown` being how much larger than its default size the
    // window is (never negative).
    void Place(const QTabWidget* tabs, QSize grown) const;

private:
    void Adopt(QWidget* page, QWidget* control, const char* name, QRect rect, unsigned anchors);

    struct Entry {
        QWidget* control;
        QRect rect;
        unsigned anchors;
    };
    std::vector<Entry> entries_;
};

// A rectangle moved and grown by `grown` as `anchors` say.
QRect Anchored(QRect rect, unsigned anchors, QSize grown);

}  // namespace vantrel
