#pragma once
// What the tabs build their layouts with: widths measured in the window's font, so that the
// arrangement holds at any font, font size and scale, and a guard for the keyboard focus.

#include <initializer_list>

class QLabel;
class QWidget;

namespace vantrel {

// `ems` times the width of a Chinese character in the control's font.
int EmWidth(const QWidget* control, double ems);

// An edit or drop-down box `ems` characters wide, whatever its own size hint says.
void SetWidthInEms(QWidget* control, double ems);

// A button or label at least `ems` characters wide; a longer caption makes it wider.
void SetMinimumWidthInEms(QWidget* control, double ems);

// A long note beside other controls: it wraps onto at most `lines` lines rather than widening the
// window (the window's minimum height leaves room for the lines).
void WrapWithin(QLabel* note, int lines);

// Before `controls` are disabled: when one of them has the keyboard focus it goes to `keeper`,
// not to the next control of the tab chain (an edit box there would take the user's typing).
void KeepFocusOutOf(std::initializer_list<QWidget*> controls, QWidget* keeper);

}  // namespace vantrel
