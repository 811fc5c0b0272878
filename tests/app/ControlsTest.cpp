// The control adapter: what handlers write into controls comes back byte for byte.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>

#include "AppTestSupport.h"
#include "app/Controls.h"
#include "app/MainWindow.h"
#include "app/ResultView.h"

namespace vantrel {
namespace {

using test::Gbk;

// Writes GBK byte strings into Qt widgets through the adapter's free functions and checks what
// comes back. Reading back alone would miss two conversion errors that cancel out, so some tests
// also compare the widget's own text or a literal byte sequence. The combo box and tab tests check
// state instead: filling or switching from code must leave no choice and raise no signal.
TEST(Controls, TextsRoundTripThroughEveryKindOfTextControl) {
    // Each text is one that a widget shows differently or that a naive conversion would change.
    const GbkText texts[] = {
        "",
        Gbk("鞋子\r\n男鞋"),
        Gbk("末尾换行\r\n"),
        Gbk("\r\n\r\n空行之间\r\n\r\n"),
        "lone\rCR and lone\nLF",
        Gbk("<b>不是标记</b> & 符号"),
        Gbk("全角　空格") + "  ",
        "\x80\xff",  // bytes that are no GBK character
    };
    QLineEdit line;
    QPlainTextEdit multi;
    QLabel label;
    QPushButton button;
    GbkText state;
    for (const GbkText& text : texts) {
        SCOPED_TRACE(testing::PrintToString(text));
        WriteText(&line, text);
        EXPECT_EQ(ReadText(&line), text);
        WriteText(&multi, text);
        // The LF in "lone\nLF" must come back as LF, though an LF typed by the user reads as CR
        // LF, so the shown text alone cannot decide the result.
        EXPECT_EQ(ReadText(&multi), text);
        WriteText(&label, text);
        EXPECT_EQ(ReadText(&label), text);
        WriteText(&button, text);
        EXPECT_EQ(ReadText(&button), text);
        WriteText(state, text);
        EXPECT_EQ(ReadText(state), text);
    }
}

TEST(Controls, MultiLineBoxShowsLfAndReadsCrLf) {
    QPlainTextEdit box;
    WriteText(&box, Gbk("一\r\n二\r\n"));
    EXPECT_EQ(box.toPlainText(), QString::fromUtf8("一\n二\n"));
    // Typed by the user: the widget's LF comes back as CR LF.
    box.setPlainText(QString::fromUtf8("三\n四"));
    EXPECT_EQ(ReadText(&box), Gbk("三\r\n四"));
}

TEST(Controls, AppendingGrowsTheTextExactly) {
    QPlainTextEdit multi;
    QLineEdit line;
    GbkText expected;
    // The second and third pieces split one CR LF: the text must read with a lone CR first, then
    // with the complete pair, which shows as a single line break.
    const GbkText pieces[] = {Gbk("第一行"), "\r", "\n", Gbk("第二行\r\n"), "", Gbk("尾")};
    for (const GbkText& piece : pieces) {
        AppendText(&multi, piece);
        AppendText(&line, piece);
        expected += piece;
        EXPECT_EQ(ReadText(&multi), expected);
        EXPECT_EQ(ReadText(&line), expected);
    }
    EXPECT_EQ(multi.toPlainText(), QString::fromUtf8("第一行\n第二行\n尾"));
    // The user's own edits are kept when more is appended.
    multi.setPlainText(QString::fromUtf8("改过\n"));
    // setPlainText goes past the adapter, so the append must start from what the box holds now.
    AppendText(&multi, "x");
    EXPECT_EQ(ReadText(&multi), Gbk("改过\r\nx"));
}

TEST(Controls, TextsEndAtTheirFirstZeroByte) {
    QLineEdit line;
    // The length 5 keeps the zero byte and "cd" in the string; without it the constructor would
    // stop after "ab" and nothing would be tested.
    WriteText(&line, std::string("ab\0cd", 5));
    EXPECT_EQ(ReadText(&line), "ab");
    EXPECT_EQ(ToQString(std::string("x\0y", 3)), "x");
}

// Characters outside GBK keep their four-byte GB18030 codes both ways; GBK text its two bytes.
TEST(Controls, CharacterOutsideGbkSurvivesBothWays) {
    // The literal is split before b, since b is a hex digit and would be read into the \x36
    // escape.
    EXPECT_EQ(ToGbkText(QString::fromUtf8("a😀b")),
              "a\x94\x39\xFC\x36"
              "b");
    EXPECT_EQ(ToQString(ToGbkText(QString::fromUtf8("a😀b𠮷"))), QString::fromUtf8("a😀b𠮷"));
    EXPECT_EQ(ToGbkText(QString::fromUtf8("中文")), Gbk("中文"));
}

TEST(Controls, ComboBoxFilledFromCodeHasNoChoiceUntilTheUserChooses) {
    QComboBox box;
    QSignalSpy activated(&box, &QComboBox::activated);
    AddItem(&box, Gbk("女装"));
    AddItem(&box, Gbk("男装"));
    EXPECT_EQ(box.count(), 2);
    // QComboBox selects the first item added to an empty box by itself, so AddItem has to take
    // that back.
    EXPECT_EQ(SelectedIndex(&box), -1);
    EXPECT_EQ(ShownText(&box), "");
    EXPECT_EQ(activated.count(), 0);

    box.setCurrentIndex(1);
    EXPECT_EQ(ShownText(&box), Gbk("男装"));
    // Appending more items keeps the choice.
    AddItem(&box, Gbk("童装"));
    EXPECT_EQ(SelectedIndex(&box), 1);

    ClearItems(&box);
    EXPECT_EQ(box.count(), 0);
    EXPECT_EQ(SelectedIndex(&box), -1);
    EXPECT_EQ(ShownText(&box), "");
    AddItem(&box, Gbk("鞋包"));
    EXPECT_EQ(SelectedIndex(&box), -1);
}

TEST(Controls, SettingTheTabFromCodeRaisesNoTabChange) {
    QTabWidget tabs;
    tabs.addTab(new QWidget, "a");
    tabs.addTab(new QWidget, "b");
    // Created after the tabs, because adding the first page already emits currentChanged.
    QSignalSpy changed(&tabs, &QTabWidget::currentChanged);
    SetCurrentTabQuietly(&tabs, 1);
    EXPECT_EQ(CurrentTab(&tabs), 1);
    EXPECT_EQ(changed.count(), 0);
    // A direct switch must be counted, which shows that signals are not left blocked.
    tabs.setCurrentIndex(0);
    EXPECT_EQ(changed.count(), 1);
}

TEST(Controls, TransparentLabelColour) {
    MainWindow window;
    SetTextColour(Find<QLabel>(window, "透明标签1"), 255, 0, 0);
    EXPECT_EQ(Find<QLabel>(window, "透明标签1")->palette().color(QPalette::WindowText),
              QColor(255, 0, 0));
    SetTextColour(Find<QLabel>(window, "透明标签1"), 0, 0, 255);
    EXPECT_EQ(Find<QLabel>(window, "透明标签1")->palette().color(QPalette::WindowText),
              QColor(0, 0, 255));
}

}  // namespace
}  // namespace vantrel
