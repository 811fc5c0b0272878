#pragma once
// The control adapter: the one place where GbkText meets QString, and the few operations the
// handlers perform on each kind of control. Texts cross as GBK; a character GBK lacks becomes
// "?". Every read returns exactly the text last written through here, even where the widget
// shows it differently (multi-line boxes show LF for the CR LF they hold).

#include <QString>
#include <string_view>

#include "text/GbkText.h"

class QAbstractButton;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QTabWidget;
class QWidget;

namespace vantrel {

// GBK up to its first zero byte -> QString.
QString ToQString(std::string_view gbk);
// QString -> GBK.
GbkText ToGbkText(const QString& text);
// A caption or message of the program, written in the source as UTF-8.
GbkText Text(const char* utf8);

// Edit boxes, one line.
GbkText ReadText(const QLineEdit* box);
void WriteText(QLineEdit* box, const GbkText& text);
void AppendText(QLineEdit* box, const GbkText& text);

// Edit boxes, multi-line: CR LF in GbkText, LF in the widget.
GbkText ReadText(const QPlainTextEdit* box);
void WriteText(QPlainTextEdit* box, const GbkText& text);
void AppendText(QPlainTextEdit* box, const GbkText& text);

// Boxes the user never sees are plain GbkText state; these keep handler code uniform.
inline GbkText ReadText(const GbkText& box) { return box; }
inline void WriteText(GbkText& box, const GbkText& text) { box = text; }
inline void AppendText(GbkText& box, const GbkText& text) { box += text; }

// Labels (also the transparent label and the picture boxes' captions).
GbkText ReadText(const QLabel* label);
void WriteText(QLabel* label, const GbkText& text);
// The transparent label's text colour.
void SetTextColour(QLabel* label, int red, int green, int blue);

// Buttons: the caption. Enable or disable with setEnabled.
GbkText ReadText(const QAbstractButton* button);
void WriteText(QAbstractButton* button, const GbkText& text);

// The window title.
void SetTitle(QWidget* window, const GbkText& title);

// Tab control: setting the tab from code raises no tab-changed handler.
int CurrentTab(const QTabWidget* tabs);
void SetCurrentTabQuietly(QTabWidget* tabs, int index);

// Drop-down boxes. Adding keeps the current choice (none stays none: the shown text stays
// empty until the user chooses); clearing removes the items and the shown text.
void AddItem(QComboBox* box, const GbkText& text);
void ClearItems(QComboBox* box);
int SelectedIndex(const QComboBox* box);  // -1 for none
GbkText ShownText(const QComboBox* box);

// Progress bar (show it with setVisible / show).
void SetProgressRange(QProgressBar* bar, int minimum, int maximum);
void SetProgressPosition(QProgressBar* bar, int position);

}  // namespace vantrel
