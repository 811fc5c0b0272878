// The context menu's table export: every row of the active list with the column titles, as CSV
// with a byte-order mark, written so that a failure never damages what is already on disk.

#include <gtest/gtest.h>

#include <QAction>
#include <QFile>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTemporaryDir>

#include "AppTestSupport.h"
#include "app/Controls.h"
#include "app/MainWindow.h"
#include "app/MessageBox.h"
#include "app/ResultView.h"
#include "app/TableExport.h"
#include "history/HistoryStore.h"
#include "history/HistoryTime.h"

namespace vantrel {
namespace {

using test::Gbk;

constexpr char kTitles[] =
    "id,商品名称,商品ID,单价,团价,排名,质量分,出价,日限额,单品销量,团购数,店铺名称,商品数量,"
    "总店销量\r\n";

class TableExport : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        target_ = dir_.filePath("结果.csv");
        SetExportPathChooser([this] { return target_; });
    }
    void TearDown() override { SetExportPathChooser({}); }

    void Export() {
        QAction* item = Find<QMenu>(window_, "菜单")->actions().last();
        ASSERT_EQ(item->text(), QString::fromUtf8("导出表格…"));
        item->trigger();
    }

    QByteArray Written() {
        QFile file(target_);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir dir_;
    QString target_;
    MainWindow window_;
    MessageBoxRecorder boxes_;
};

TEST_F(TableExport, WritesTitlesAndEveryRowOfTheActiveListByteForByte) {
    ResultView* list = Find<ResultView>(window_, "超级列表框1");
    const int header = AppendRow(list);
    SetCell(list, header, 1, Gbk("【鞋子】"));
    SetCell(list, header, 2, Gbk("★★"));
    const int goods = AppendRow(list);
    SetCell(list, goods, 0, "1");
    SetCell(list, goods, 1, Gbk("男鞋,\"透气\"款"));
    SetCell(list, goods, 8, Gbk("不限额"));
    // The other list must not leak into the export of tab 0.
    SetCell(Find<ResultView>(window_, "超级列表框2"),
            AppendRow(Find<ResultView>(window_, "超级列表框2")), 1, "other");

    Export();

    const std::string expected = std::string("\xEF\xBB\xBF") + kTitles +
                                 ",【鞋子】,★★,,,,,,,,,,,\r\n" +
                                 "1,\"男鞋,\"\"透气\"\"款\",,,,,,,不限额,,,,,\r\n";
    EXPECT_EQ(Written().toStdString(), expected);
    EXPECT_TRUE(boxes_.Shown().empty());
}

// Names from the marketplace that a spreadsheet would run as formulas are written as text;
// numbers, also negative ones, stay numbers; control characters never reach the file.
TEST_F(TableExport, CellsThatWouldRunAsFormulasAreWrittenAsText) {
    ResultView* list = Find<ResultView>(window_, "超级列表框1");
    const int row = AppendRow(list);
    SetCell(list, row, 0, "-5");
    SetCell(list, row, 1, "=HYPERLINK(\"http://x\")");
    SetCell(list, row, 3, "+1.5");
    SetCell(list, row, 4, "@SUM(A1)");
    SetCell(list, row, 9, "-");
    SetCell(list, row, 11, Gbk("店\x1B[31m铺"));

    Export();

    const std::string expected =
        std::string("\xEF\xBB\xBF") + kTitles +
        "-5,\"'=HYPERLINK(\"\"http://x\"\")\",,+1.5,'@SUM(A1),,,,,'-,,店 [31m铺,,\r\n";
    EXPECT_EQ(Written().toStdString(), expected);
}

TEST_F(TableExport, OnTheCategoryTabExportsTheCategoryList) {
    SetCell(Find<ResultView>(window_, "超级列表框1"),
            AppendRow(Find<ResultView>(window_, "超级列表框1")), 1, "keyword row");
    SetCell(Find<ResultView>(window_, "超级列表框2"),
            AppendRow(Find<ResultView>(window_, "超级列表框2")), 1, "category row");
    SetCurrentTabQuietly(Find<QTabWidget>(window_, "选择夹1"), 1);
    Export();
    EXPECT_EQ(Written().toStdString(),
              std::string("\xEF\xBB\xBF") + kTitles + ",category row,,,,,,,,,,,,\r\n");
}

TEST_F(TableExport, AFailedWriteTellsTheUserAndKeepsTheOldFile) {
    {
        QFile old(target_);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("earlier export");
    }
    // A target whose folder is a plain file cannot be written, whoever runs the test.
    const QString blocked = target_ + "/inside.csv";
    SetExportPathChooser([&] { return blocked; });
    SetCell(Find<ResultView>(window_, "超级列表框1"),
            AppendRow(Find<ResultView>(window_, "超级列表框1")), 1, "row");

    Export();

    ASSERT_EQ(boxes_.Shown().size(), 1u);
    EXPECT_EQ(Written(), QByteArray("earlier export"));
    EXPECT_FALSE(SaveFileAtomically(blocked, "x").isEmpty());
}

TEST_F(TableExport, CancellingTheDialogWritesNothing) {
    SetExportPathChooser([] { return QString(); });
    Export();
    EXPECT_FALSE(QFile::exists(target_));
    EXPECT_TRUE(boxes_.Shown().empty());
}

// Ctrl+S exports what the current tab shows: the search rows, the category rows, the suggestion
// words, the rank history's runs. A tab with nothing to export writes nothing and says so.
TEST_F(TableExport, CtrlSExportsWhatTheCurrentTabShows) {
    window_.SetHistoryPath(dir_.filePath("history.sqlite3"));
    window_.SetRecording(true);
    window_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window_));
    window_.activateWindow();
    QTabWidget* tabs = Find<QTabWidget>(window_, "选择夹1");
    const auto pressCtrlS = [&](int tab) {
        QFile::remove(target_);
        SetCurrentTabQuietly(tabs, tab);
        QTest::keyClick(&window_, Qt::Key_S, Qt::ControlModifier);
    };

    for (int tab = 0; tab < tabs->count(); ++tab) {
        SCOPED_TRACE(tab);
        pressCtrlS(tab);
        EXPECT_FALSE(QFile::exists(target_));
        EXPECT_TRUE(window_.StatusText().startsWith(QString::fromUtf8("没有导出")))
            << window_.StatusText().toStdString();
    }

    SetCell(Find<ResultView>(window_, "超级列表框1"),
            AppendRow(Find<ResultView>(window_, "超级列表框1")), 1, "search row");
    SetCell(Find<ResultView>(window_, "超级列表框2"),
            AppendRow(Find<ResultView>(window_, "超级列表框2")), 1, "category row");
    WriteText(Find<QPlainTextEdit>(window_, "编辑框长尾词1"), Gbk("男鞋\r\n女鞋\r\n"));
    PromotedGoodsRow placed;
    placed[0] = "1";
    placed[1] = "goods";
    placed[2] = "7";
    placed[5] = "3";
    placed[6] = "148.5999941826";
    window_.RecordRun(
        {.startedAt = history::Now(),
         .kind = history::RunKind::Keyword,
         .query = Gbk("鞋子"),
         .categoryName = {},
         .searches =
             {{.keyword = Gbk("鞋子"), .answered = true, .outcome = "answered", .rows = {placed}}},
         .failedPages = {}});

    const struct {
        int tab;
        std::string has;
    } cases[] = {
        {0, ",search row,"},
        {1, ",category row,"},
        {2, "\xEF\xBB\xBF下拉词\r\n男鞋\r\n女鞋\r\n"},
        // The exact quality score, as the command line prints it.
        {4, ",鞋子,,3,148.5999941826,"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tab);
        pressCtrlS(c.tab);
        const std::string written = Written().toStdString();
        EXPECT_NE(written.find(c.has), std::string::npos) << written;
        EXPECT_TRUE(window_.StatusText().startsWith(QString::fromUtf8("表格已导出")));
    }
    // The rows of the other lists never leak into a tab's export.
    pressCtrlS(0);
    EXPECT_EQ(Written().toStdString().find("category row"), std::string::npos);
    EXPECT_TRUE(boxes_.Shown().empty());
}

}  // namespace
}  // namespace vantrel
