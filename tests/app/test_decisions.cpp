// The seller's decisions through the real window against the imitation: the 出价参考 panel
// following a search, the 关键词概览 view after a batch, and the table export as a workbook.

#include <gtest/gtest.h>

#include <QAction>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include "AppTestSupport.h"
#include "app/BidPanel.h"
#include "app/Controls.h"
#include "app/KeywordOverviewDialog.h"
#include "app/TableExport.h"
#include "support/XlsxReadBack.h"

namespace vantrel {
namespace {

using test::Gbk;

// Follows figures from simulated search answers into the bid panel, the keyword overview and the
// exported workbook. Each test loads goods with chosen bids and quality scores into sim_, runs a
// search or a batch through the window, and compares table cells with values worked out by hand.
// The panel and the overview refill while the event loop runs, so tests wait with WaitForColumn
// after a change before reading other cells. RunBatch supplies the same seven rows to the overview
// and the export test.
QString U(const char* utf8) { return QString::fromUtf8(utf8); }

class Decisions : public test::WindowOnSim {
protected:
    // Looks through the menu's own entries by object name, so an action that exists but is missing
    // from this menu counts as a failure. The failure is not fatal, and the test continues.
    void Trigger(const char* action) {
        QMenu* menu = Find<QMenu>(W(), "窗口菜单");
        for (QAction* item : menu->actions()) {
            if (item->objectName() == U(action)) {
                item->trigger();
                return;
            }
        }
        ADD_FAILURE() << "no menu item " << action;
    }

    void Search(const char* keyword) {
        WriteText(Find<QLineEdit>(W(), "编辑框1"), Gbk(keyword));
        QTest::mouseClick(Find<QPushButton>(W(), "按钮1"), Qt::LeftButton);
        ASSERT_TRUE(WaitIdle());
    }

    // The batch of kw-a and kw-b, the locate id 7038867 placed under both.
    void RunBatch() {
        // No pause between the keywords, which keeps the batch short.
        NewWindow({.batchPause = std::chrono::milliseconds(0)});
        window_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
        // The arguments are id, bid in thousandths, quality score as a fraction and cost limit in
        // thousandths: 2500 is shown as 2.5, 0.9 as 90 and 80000 as 80, while 1000000000 stands
        // for no limit.
        sim_->SetSearchGoods("kw-a", {sim::PromotedGoods("11", "3000", "0.8", "1000000000"),
                                      sim::PromotedGoods("7038867", "2500", "0.9", "80000"),
                                      sim::PromotedGoods("12", "1000", "1.1", "1000000000")});
        sim_->SetSearchGoods("kw-b", {sim::PromotedGoods("21", "1800", "0.75", "60000"),
                                      sim::PromotedGoods("22", "1200", "1", "1000000000"),
                                      sim::PromotedGoods("23", "900", "1.2", "70000"),
                                      sim::PromotedGoods("7038867", "400", "0.9", "90000")});
        WriteText(Find<QPlainTextEdit>(W(), "编辑框5"), "kw-a\r\nkw-b");
        WriteText(Find<QLineEdit>(W(), "编辑框8"), "7038867");
        QTest::mouseClick(Find<QPushButton>(W(), "按钮3"), Qt::LeftButton);
        ASSERT_TRUE(WaitIdle());
        // The batch's outcome is the status bar's, not a box.
        ASSERT_TRUE(W().StatusText().startsWith(QString::fromUtf8("批量：完成：7 行")))
            << W().StatusText().toStdString();
        ASSERT_TRUE(Messages().empty());
    }

    static QStringList Column(QTableWidget* table, int column) {
        QStringList cells;
        for (int row = 0; row < table->rowCount(); ++row) {
            // A cell that was never filled has no item, and is read as empty text.
            cells << (table->item(row, column) ? table->item(row, column)->text() : QString());
        }
        return cells;
    }

    // Waits for the view's refill after a change.
    static bool WaitForColumn(QTableWidget* table, int column, const QStringList& expected) {
        return test::RunEventLoopUntil([&] { return Column(table, column) == expected; });
    }
};

TEST_F(Decisions, BidPanelFollowsTheSearch) {
    // 2.00 × 90, 1.50 × 100, 1.20 × 125, 0.80 × 95 (the own goods).
    sim_->SetSearchGoods(
        "bid-kw",
        {sim::PromotedGoods("101", "2000", "0.9"), sim::PromotedGoods("102", "1500", "1"),
         sim::PromotedGoods("103", "1200", "1.25"), sim::PromotedGoods("105", "800", "0.95")});
    WriteText(Find<QLineEdit>(W(), "编辑框8"), "105");
    Trigger("打开出价参考");
    auto* panel = Find<BidPanel>(W(), "出价参考");
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_FALSE(panel->isModal());
    auto* table = Find<QTableWidget>(*panel, "出价参考表");
    EXPECT_EQ(table->rowCount(), 0);

    // Q from the own goods.
    Search("bid-kw");
    // Each bid is the lowest whole cent above the row's product divided by the own score of 95:
    // 180 / 95 = 1.894 gives 1.90, and 76 / 95 = 0.80 exactly gives 0.81.
    ASSERT_TRUE(WaitForColumn(table, 4, {"1.90", "1.58", "1.58", "0.81"}))
        << Column(table, 4).join(",").toStdString();
    // Neighbouring promoted goods are six places apart in the answer, hence 1, 7, 13, 19.
    EXPECT_EQ(Column(table, 1), (QStringList{"1", "7", "13", "19"}));
    EXPECT_EQ(Column(table, 3), (QStringList{"90", "100", "125", "95"}));
    EXPECT_TRUE(Find<QLabel>(*panel, "出价参考来源")->text().contains("105"));
    auto* agreement = Find<QLabel>(*panel, "出价参考一致性");
    EXPECT_EQ(agreement->text(), U("排序与出价×质量分一致：3/3"));

    // Not placed: the typed score counts, and is remembered for the next panel.
    WriteText(Find<QLineEdit>(W(), "编辑框8"), "999");
    auto* quality = Find<QLineEdit>(*panel, "出价参考质量分");
    quality->setText("90");
    // Setting the text in code does not emit editingFinished, so it is emitted here. With a score
    // of 90 the first row becomes 180 / 90 = 2.00, shown as 2.01.
    emit quality->editingFinished();
    ASSERT_TRUE(WaitForColumn(table, 4, {"2.01", "1.67", "1.67", "0.85"}));
    EXPECT_EQ(RememberedQuality(), "90");
    EXPECT_EQ(table->item(0, 4)->foreground().color(), table->palette().color(QPalette::Text));

    // A sort of the list (by bid, lowest first) leaves the answer's order to the panel.
    ResultModel* model = Find<ResultView>(W(), "超级列表框1")->Model();
    model->sort(7, Qt::AscendingOrder);
    // Makes sure that the list really was reordered; otherwise the unchanged panel below would
    // prove nothing.
    ASSERT_EQ(CellText(Find<ResultView>(W(), "超级列表框1"), 0, 7), "0.8");
    panel->Refresh();
    EXPECT_EQ(Column(table, 4), (QStringList{"2.01", "1.67", "1.67", "0.85"}));
    EXPECT_EQ(agreement->text(), U("排序与出价×质量分一致：3/3"));
    model->sort(-1);

    // The picture of the README.
    panel->resize(460, 300);
    EXPECT_TRUE(panel->grab().save(test::OutputDir() + "/bids.png"));

    // An answer whose order contradicts bid × quality: greyed, with the warning.
    sim_->SetSearchGoods(
        "bid-kw", {sim::PromotedGoods("101", "800", "0.9"), sim::PromotedGoods("102", "1500", "1"),
                   sim::PromotedGoods("103", "2000", "1")});
    Search("bid-kw");
    // Waits for three rows in place of four, so the label is not read before the refill. The
    // products now rise, 72, 150, 200, so neither pair agrees.
    ASSERT_TRUE(WaitForColumn(table, 0, {"1", "2", "3"}));
    EXPECT_TRUE(agreement->text().startsWith(U("排序与出价×质量分一致：0/2")))
        << agreement->text().toStdString();
    EXPECT_TRUE(agreement->text().contains(U("不足 80%")));
    const QColor grey = panel->palette().color(QPalette::Disabled, QPalette::Text);
    EXPECT_EQ(table->item(0, 4)->foreground().color(), grey);

    // Opened again, it is the same panel.
    Trigger("打开出价参考");
    // Counts the panels under the window, since a lookup by name would not reveal a second one.
    EXPECT_EQ(W().findChildren<BidPanel*>().size(), 1);
}

TEST_F(Decisions, OverviewAfterABatchSortsLikeTheLists) {
    RunBatch();
    Trigger("打开关键词概览");
    auto* view = Find<KeywordOverviewDialog>(W(), "关键词概览");
    ASSERT_NE(view, nullptr);
    EXPECT_FALSE(view->isModal());
    auto* table = Find<QTableWidget>(*view, "关键词概览表");
    ASSERT_EQ(table->rowCount(), 2);
    // For kw-a: 3 goods, own rank 7, highest, median and lowest bid, median score 90, two of three
    // without a limit (66.7%), and 110 / 90 = 1.222 raised to 1.23. For kw-b the median bid is
    // (1.2 + 0.9) / 2 = 1.05.
    const QStringList a = {"kw-a", "3", "7", "3", "2.5", "1", "90", "66.7", "1.23"};
    const QStringList b = {"kw-b", "4", "19", "1.8", "1.05", "0.4", "95", "25", "0.41"};
    for (int column = 0; column < kOverviewColumns; ++column) {
        EXPECT_EQ(Column(table, column), (QStringList{a[column], b[column]})) << column;
    }

    // Numbers sort as numbers (19 after 7), whichever the direction.
    table->sortByColumn(2, Qt::DescendingOrder);
    EXPECT_EQ(Column(table, 0), (QStringList{"kw-b", "kw-a"}));
    table->sortByColumn(2, Qt::AscendingOrder);
    EXPECT_EQ(Column(table, 0), (QStringList{"kw-a", "kw-b"}));

    // Without the own goods placed, no best rank: "—" comes last either way.
    WriteText(Find<QLineEdit>(W(), "编辑框8"), "11");
    // Goods 11 is placed first under kw-a and absent from kw-b. The ascending sort is still in
    // force here, so both directions are covered.
    ASSERT_TRUE(WaitForColumn(table, 2, {"1", U("—")}));
    table->sortByColumn(2, Qt::DescendingOrder);
    EXPECT_EQ(Column(table, 2), (QStringList{"1", U("—")}));
}

TEST_F(Decisions, TableExportWritesAWorkbookByItsName) {
    RunBatch();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(U("结果.xlsx"));
    SetExportPathChooser([path] { return path; });
    // The export is taken by its place as the menu's last entry, so an entry added after it would
    // be triggered instead.
    Find<QMenu>(W(), "菜单")->actions().last()->trigger();
    // Cleared before the checks, because a failed ASSERT would leave the test with the chooser
    // still installed.
    SetExportPathChooser({});
    EXPECT_TRUE(Messages().empty());

    const std::vector<test::ReadSheet> sheets = test::ReadXlsx(path.toStdString());
    ASSERT_EQ(sheets.size(), 2u);
    // Fifteen columns and eight rows: one title row and the seven goods. The batch's keyword
    // header rows are not exported; the keyword stands in column A instead.
    EXPECT_EQ(sheets[0].filter, "A1:O8");
    ASSERT_EQ(sheets[0].rows.size(), 8u);
    EXPECT_EQ(sheets[0].rows[1][0], "s:kw-a");
    EXPECT_EQ(sheets[0].rows[2][3], "s:7038867");
    // The prefix tells the cell type: a limit of 80 is written as a number, a missing limit as
    // text.
    EXPECT_EQ(sheets[0].rows[2][9], "n:80");
    EXPECT_EQ(sheets[0].rows[1][9], "s:不限额");
    // The second sheet holds the overview, with the same kw-b figures as in the dialog, written as
    // numbers.
    EXPECT_EQ(sheets[1].rows[2],
              (std::vector<std::string>{"s:kw-b", "n:4", "n:19", "n:1.8", "n:1.05", "n:0.4", "n:95",
                                        "n:25", "n:0.41"}));
}

}  // namespace
}  // namespace vantrel
