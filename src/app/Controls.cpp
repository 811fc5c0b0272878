/*
 * Moves texts between GBK bytes and the widgets' QStrings, keeping the bytes so that a read gives
 * them back unchanged. A write sets the widget's text first and then stores the bytes together
 * with the text the widget reports back. A read compares that stored text with what is shown now,
 * and converts the shown text only when the two differ. Drop-down boxes keep the bytes as each
 * item's data instead.
 */
#include "app/Controls.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTextCursor>
#include <optional>

#include "text/CodePage.h"

namespace vantrel {

namespace {

// A widget may show a text differently from the GBK bytes written (line breaks, bytes GBK
// cannot map). The bytes are kept beside the widget together with what it showed, and a read
// returns them as long as the widget still shows the same.
constexpr char kWrittenBytes[] = "vantrelWrittenBytes";
constexpr char kShownText[] = "vantrelShownText";

QByteArray Bytes(std::string_view text) {
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

GbkText FromBytes(const QByteArray& bytes) {
    return GbkText(bytes.constData(), static_cast<size_t>(bytes.size()));
}

// `shown` has to be read back from the widget after the text is set, not taken from the converted
// input: a widget may alter what it is given, and the mismatch would make Recall drop the bytes.
void Remember(QObject* widget, std::string_view written, const QString& shown) {
    widget->setProperty(kWrittenBytes, Bytes(written));
    widget->setProperty(kShownText, shown);
}

// The remembered bytes while the widget shows what it showed then; otherwise nothing.
std::optional<GbkText> Recall(const QObject* widget, const QString& shown) {
    const QVariant written = widget->property(kWrittenBytes);
    // An invalid value means nothing was remembered for this widget yet; differing texts mean it
    // was changed since, for example by the user typing. Callers then convert the shown text.
    if (!written.isValid() || widget->property(kShownText).toString() != shown) {
        return std::nullopt;
    }
    return FromBytes(written.toByteArray());
}

QString ToMultiLine(std::string_view gbk) {
    QString text = ToQString(gbk);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return text;
}

// The reverse of ToMultiLine: "a\nb" becomes "a\r\nb".
GbkText FromMultiLine(QString text) {
    text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return ToGbkText(text);
}

}  // namespace

QString ToQString(std::string_view gbk) {
    const std::string utf8 = GbkToUtf8(AsText(gbk));
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

GbkText Text(const char* utf8) { return Utf8ToGbk(utf8); }

GbkText ToGbkText(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    return Utf8ToGbk(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())));
}

GbkText ReadText(const QLineEdit* box) {
    const QString shown = box->text();
    return Recall(box, shown).value_or(ToGbkText(shown));
}

void WriteText(QLineEdit* box, const GbkText& text) {
    box->setText(ToQString(text));
    Remember(box, AsText(text), box->text());
}

void AppendText(QLineEdit* box, const GbkText& text) {
    // Joined as GBK, not as shown text, so remembered bytes that the widget cannot show survive
    // the append.
    WriteText(box, ReadText(box) + GbkText(AsText(text)));
}

GbkText ReadText(const QPlainTextEdit* box) {
    const QString shown = box->toPlainText();
    if (auto written = Recall(box, shown)) return *written;
    return FromMultiLine(shown);
}

void WriteText(QPlainTextEdit* box, const GbkText& text) {
    box->setPlainText(ToMultiLine(text));
    Remember(box, AsText(text), box->toPlainText());
}

void AppendText(QPlainTextEdit* box, const GbkText& text) {
    const QString before = box->toPlainText();
    // Read before the document changes: after the insertion the shown text no longer matches the
    // remembered one, and the old bytes could not be recalled.
    const GbkText whole = ReadText(box) + GbkText(AsText(text));
    const QString after = ToMultiLine(whole);
    // With "a\n" shown and "b\r\n" appended, `after` is "a\nb\n" and only "b\n" is inserted.
    if (after.startsWith(before)) {
        // Long lists grow a line at a time; insert only the new part.
        QTextCursor end(box->document());
        end.movePosition(QTextCursor::End);
        end.insertText(after.mid(before.size()));
    } else {
        // The widget shows the old text differently from its conversion, so there is no common
        // start to insert after; the whole text is set anew.
        box->setPlainText(after);
    }
    // Each append brings the end into view and drops a selection made in the box.
    box->moveCursor(QTextCursor::End);
    box->ensureCursorVisible();
    // Stores the joined bytes, not just the new part, so the next append or read starts from the
    // full text.
    Remember(box, whole, box->toPlainText());
}

GbkText ReadText(const QLabel* label) {
    const QString shown = label->text();
    return Recall(label, shown).value_or(ToGbkText(shown));
}

void WriteText(QLabel* label, const GbkText& text) {
    // Marketplace texts may hold '<': never take them as markup.
    label->setTextFormat(Qt::PlainText);
    label->setText(ToQString(text));
    Remember(label, AsText(text), label->text());
}

void SetTextColour(QLabel* label, int red, int green, int blue) {
    // Works on a copy of the current palette, so the label's other colours stay as they are.
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, QColor(red, green, blue));
    label->setPalette(palette);
}

GbkText ReadText(const QAbstractButton* button) {
    const QString shown = button->text();
    return Recall(button, shown).value_or(ToGbkText(shown));
}

void WriteText(QAbstractButton* button, const GbkText& text) {
    button->setText(ToQString(text));
    Remember(button, AsText(text), button->text());
}

void SetTitle(QWidget* window, const GbkText& title) { window->setWindowTitle(ToQString(title)); }

int CurrentTab(const QTabWidget* tabs) { return tabs->currentIndex(); }

void SetCurrentTabQuietly(QTabWidget* tabs, int index) {
    // Only the tab widget's own signals are held back, until this function returns; its inner tab
    // bar still switches the page.
    const QSignalBlocker quiet(tabs);
    tabs->setCurrentIndex(index);
}

void AddItem(QComboBox* box, const GbkText& text) {
    const int current = box->currentIndex();
    box->addItem(ToQString(text), Bytes(AsText(text)));
    // Adding to an empty box makes its first item current; the choice stays the user's.
    if (box->currentIndex() != current) box->setCurrentIndex(current);
}

void ClearItems(QComboBox* box) { box->clear(); }

int SelectedIndex(const QComboBox* box) { return box->currentIndex(); }

GbkText ShownText(const QComboBox* box) {
    const QString shown = box->currentText();
    const int index = box->currentIndex();
    // In an editable box the typed text can differ from the current item's; then, or with no item
    // chosen (-1), the shown text itself is converted.
    if (index >= 0 && box->itemText(index) == shown) {
        const QVariant written = box->itemData(index);
        // The item's bytes count only while they still convert to the shown text, so an item whose
        // text or data was set some other way is not answered with bytes that do not match it.
        if (written.isValid() && ToQString(FromBytes(written.toByteArray())) == shown) {
            return FromBytes(written.toByteArray());
        }
    }
    return ToGbkText(shown);
}

void SetProgressRange(QProgressBar* bar, int minimum, int maximum) {
    bar->setRange(minimum, maximum);
}

void SetProgressPosition(QProgressBar* bar, int position) { bar->setValue(position); }

}  // namespace vantrel
