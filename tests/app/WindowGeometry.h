#pragma once
// Checks of the window's geometry that hold at any font, scale and size: every control inside the
// window, no two controls on top of each other, no text cut off.

#include <QRect>
#include <QString>
#include <QStringList>
#include <vector>

class QImage;
class QWidget;

namespace vantrel {
class MainWindow;
}

namespace vantrel::test {

// A control's rectangle in its window's coordinates.
QRect InWindow(const QWidget* control);

// The visible controls of a window (labels, buttons, edit and drop-down boxes, lists, the tab
// bar, the status bar), each counted once: a control's own parts are not controls of their own.
std::vector<QWidget*> VisibleControls(QWidget& window);

// Why the control does not show all it holds (its text cut, its picture cut), or empty.
QString Clipped(const QWidget* control);

// On every tab of the main window in turn: what is wrong with the controls' places (outside the
// window, overlapping another, clipped), one line each; empty when nothing is.
QStringList PlacementProblems(QWidget& mainWindow);

// A window as a seller sees it after a day's work: rows in both lists, a category chosen, words
// found, a line in the status bar.
void FillSampleWindow(MainWindow& window);

// Saves a picture of the window under the test output folder, and into the folder that
// VANTREL_DOC_PICTURES names when it is set (the README's pictures are drawn this way).
void SavePicture(const QImage& picture, const QString& fileName);

// Lets pending layout requests run, so that geometry reads are current.
void SettleLayouts();

}  // namespace vantrel::test
