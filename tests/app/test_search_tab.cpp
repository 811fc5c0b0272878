// The search tab on the real main window against the imitation marketplace: the keyword
// analysis of 按钮1, the batch ranking of 按钮3 and the locate-next step of 按钮4.

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "AppTestSupport.h"
#include "MarketSim.h"
#include "app/Controls.h"
#include "app/Handlers.h"
#include "app/MainWindow.h"
#include "app/MessageBox.h"
#include "app/ResultView.h"
#include "market/Formats.h"

namespace vantrel {
namespace {

using test::Gbk;

// Runs on every turn of the event loop (the test's waits included) for as long as it exists.
class WhileRunning {
public:
    explicit WhileRunning(std::function<void()> step) : step_(std::move(step)) {
        QObject::connect(&timer_, &QTimer::timeout, [this] { step_(); });
        timer_.start(1);
    }

private:
    QTimer timer_;
    std::function<void()> step_;
};

class SearchTab : public test::WindowOnSim {
protected:
    ResultView* List() { return Find<ResultView>(*window_, "超级列表框1"); }

    void Click(QPushButton* button) { QTest::mouseClick(button, Qt::LeftButton); }
    // Clicks and waits until the handler it started has ended.
    void ClickAndWait(QPushButton* button) {
        Click(button);
        EXPECT_TRUE(WaitIdle());
    }

    std::vector<GbkText> Column(int column) {
        std::vector<GbkText> cells;
        for (int row = 0; row < RowCount(List()); ++row)
            cells.push_back(CellText(List(), row, column));
        return cells;
    }

    // The goods ids the imitation promotes for a keyword, in answer order.
    std::vector<GbkText> PromotedIds(const char* keyword) const {
        std::vector<GbkText> ids;
        for (const auto& goods : sim_->PromotedSearchGoods(keyword)) ids.push_back(goods.goodsId);
        return ids;
    }

    void ExpectIdle() {
        EXPECT_EQ(ReadText(Find<QPushButton>(W(), "按钮1")), Gbk("查询"));
        EXPECT_EQ(ReadText(Find<QPushButton>(W(), "按钮3")), Gbk("开始批量查询"));
        EXPECT_TRUE(Find<QPushButton>(W(), "按钮1")->isEnabled());
        EXPECT_TRUE(Find<QPushButton>(W(), "按钮3")->isEnabled());
        EXPECT_TRUE(Find<QPushButton>(W(), "按钮4")->isEnabled());
        EXPECT_TRUE(Find<QPlainTextEdit>(W(), "编辑框5")->isEnabled());
        EXPECT_EQ(SelectedRow(List()), -1);
    }
};

TEST_F(SearchTab, KeywordAnalysisListsRowsInAnswerOrder) {
    sim_->SetPromotedCount(3);
    WriteText(Find<QLineEdit>(W(), "编辑框1"), Gbk("鞋子"));
    // A leftover selection and rows from before: the run starts from an empty list.
    SelectRow(List(), AppendRow(List()));

    ClickAndWait(Find<QPushButton>(W(), "按钮1"));

    EXPECT_EQ(Column(0), (std::vector<GbkText>{"1", "2", "3"}));
    EXPECT_EQ(Column(2), PromotedIds("鞋子"));
    EXPECT_EQ(Column(5), (std::vector<GbkText>{"1", "7", "13"}));
    const auto firstPage = sim_->GoodsPage(PromotedIds("鞋子")[0]);
    ASSERT_TRUE(firstPage);
    EXPECT_EQ(CellText(List(), 0, 3), firstPage->minNormalPrice);
    EXPECT_EQ(CellText(List(), 0, 9), firstPage->sales);
    ExpectIdle();
    EXPECT_EQ(ReadText(Find<QLineEdit>(W(), "编辑框1")), Gbk("鞋子"));
    EXPECT_TRUE(Messages().empty());
}

// Enter in the keyword box and in the suggestion box runs the search and the lookup; a second
// Enter while the search runs starts nothing more.
TEST_F(SearchTab, EnterInTheKeywordBoxesRunsTheirSearch) {
    sim_->SetPromotedCount(2);
    sim_->ClearRequestLog();
    WriteText(Find<QLineEdit>(W(), "编辑框1"), Gbk("鞋子"));
    QTest::keyClick(Find<QLineEdit>(W(), "编辑框1"), Qt::Key_Return);
    QTest::keyClick(Find<QLineEdit>(W(), "编辑框1"), Qt::Key_Return);
    EXPECT_TRUE(WaitIdle());
    EXPECT_EQ(Column(2), PromotedIds("鞋子"));
    const auto searches = [this] {
        int count = 0;
        for (const auto& target : sim_->RequestLog()) count += target.starts_with("/search?");
        return count;
    };
    EXPECT_EQ(searches(), 1);
    ExpectIdle();

    sim_->ClearRequestLog();
    Find<QTabWidget>(W(), "选择夹1")->setCurrentIndex(2);
    WriteText(Find<QLineEdit>(W(), "编辑框关键词2"), Gbk("男鞋"));
    QTest::keyClick(Find<QLineEdit>(W(), "编辑框关键词2"), Qt::Key_Enter);
    EXPECT_TRUE(WaitIdle());
    ASSERT_FALSE(sim_->RequestLog().empty());
    EXPECT_TRUE(sim_->RequestLog()[0].starts_with("/search_suggest?query=%E7%94%B7%E9%9E%8B"));
}

TEST_F(SearchTab, KeywordAnalysisWithoutPromotedGoodsLeavesTheListEmpty) {
    sim_->SetPromotedCount(0);
    WriteText(Find<QLineEdit>(W(), "编辑框1"), Gbk("鞋子"));
    AppendRow(List());
    ClickAndWait(Find<QPushButton>(W(), "按钮1"));
    EXPECT_EQ(RowCount(List()), 0);
    ExpectIdle();
    EXPECT_TRUE(Messages().empty());
}

TEST_F(SearchTab, FailedGoodsPageLeavesItsPageColumnsEmpty) {
    sim_->SetPromotedCount(2);
    const auto ids = PromotedIds("男鞋");
    sim_->FailGoodsPage(ids[0], sim::Fault::NotFound);
    WriteText(Find<QLineEdit>(W(), "编辑框1"), Gbk("男鞋"));

    ClickAndWait(Find<QPushButton>(W(), "按钮1"));

    ASSERT_EQ(RowCount(List()), 2);
    for (int column : {1, 3, 4, 9, 10, 11, 12, 13}) {
        EXPECT_EQ(CellText(List(), 0, column), "") << column;
    }
    for (int column : {0, 2, 5, 6, 7, 8}) {
        EXPECT_NE(CellText(List(), 0, column), "") << column;
    }
    EXPECT_NE(CellText(List(), 1, 1), "");
}

TEST_F(SearchTab, DuringAnalysisRowsGrowAndLocateWorksButBatchIsDisabled) {
    sim_->SetPromotedCount(4);
    sim_->SetLatencyMs(20);  // long enough for the window to take turns between answers
    const auto ids = PromotedIds("鞋子");
    WriteText(Find<QLineEdit>(W(), "编辑框1"), Gbk("鞋子"));
    WriteText(Find<QLineEdit>(W(), "编辑框8"), ids[0]);

    std::vector<int> rowsSeen;
    bool checked = false;
    GbkText busyCaption;
    bool batchEnabled = true;
    bool searchEnabled = true;
    int locatedRow = -1;
    std::vector<std::string> requestsBeforeBatchClick;
    WhileRunning watch([&] {
        const int rows = RowCount(List());
        if (rowsSeen.empty() || rowsSeen.back() != rows) rowsSeen.push_back(rows);
        // Once the second row is complete, act as a user would in the middle of the run.
        if (checked || rows < 2 || CellText(List(), 1, 2).empty()) return;
        checked = true;
        busyCaption = ReadText(Find<QPushButton>(W(), "按钮1"));
        batchEnabled = Find<QPushButton>(W(), "按钮3")->isEnabled();
        searchEnabled = Find<QPushButton>(W(), "按钮1")->isEnabled();
        requestsBeforeBatchClick = sim_->RequestLog();
        Click(Find<QPushButton>(W(), "按钮3"));  // disabled: nothing happens
        Click(Find<QPushButton>(W(), "按钮4"));
        locatedRow = SelectedRow(List());
    });

    ClickAndWait(Find<QPushButton>(W(), "按钮1"));

    ASSERT_TRUE(checked);
    EXPECT_EQ(busyCaption, Gbk("查询中……"));
    EXPECT_FALSE(batchEnabled);
    EXPECT_FALSE(searchEnabled);
    EXPECT_EQ(locatedRow, 0);
    // Rows were added one by one; the ignored batch click sent no search of its own.
    EXPECT_GE(rowsSeen.size(), 3u);
    EXPECT_EQ(RowCount(List()), 4);
    int searches = 0;
    for (const auto& target : sim_->RequestLog()) searches += target.starts_with("/search?");
    EXPECT_EQ(searches, 1);
    ExpectIdle();
}

TEST_F(SearchTab, BatchListsEachKeywordUnderItsHeader) {
    sim_->SetPromotedCount(2);
    WriteText(Find<QPlainTextEdit>(W(), "编辑框5"), Gbk("鞋子\r\n男鞋"));
    std::vector<GbkText> queueAtHeaders;
    bool locateEnabled = true;
    bool boxEnabled = true;
    GbkText caption;
    WhileRunning watch([&] {
        size_t headers = 0;
        for (const GbkText& id : Column(2)) headers += id == Gbk("★★");
        if (headers > queueAtHeaders.size()) {
            queueAtHeaders.push_back(ReadText(Find<QPlainTextEdit>(W(), "编辑框5")));
            locateEnabled = Find<QPushButton>(W(), "按钮4")->isEnabled();
            boxEnabled = Find<QPlainTextEdit>(W(), "编辑框5")->isEnabled();
            caption = ReadText(Find<QPushButton>(W(), "按钮3"));
        }
    });

    ClickAndWait(Find<QPushButton>(W(), "按钮3"));

    const auto shoes = PromotedIds("鞋子");
    const auto men = PromotedIds("男鞋");
    EXPECT_EQ(Column(1)[0], Gbk("【鞋子】"));
    EXPECT_EQ(Column(11)[0], Gbk("【鞋子】"));
    EXPECT_EQ(Column(1)[3], Gbk("【男鞋】"));
    EXPECT_EQ(Column(0), (std::vector<GbkText>{"", "1", "2", "", "1", "2"}));
    EXPECT_EQ(Column(2),
              (std::vector<GbkText>{Gbk("★★"), shoes[0], shoes[1], Gbk("★★"), men[0], men[1]}));
    EXPECT_EQ(Column(5), (std::vector<GbkText>{Gbk("★★"), "1", "7", Gbk("★★"), "1", "7"}));
    // The box is the work queue: the keyword in hand first, finished ones gone.
    EXPECT_EQ(queueAtHeaders, (std::vector<GbkText>{Gbk("鞋子\r\n男鞋"), Gbk("男鞋")}));
    EXPECT_FALSE(locateEnabled);
    EXPECT_FALSE(boxEnabled);
    EXPECT_EQ(caption, Gbk("批量查询中…"));
    // The end is said in the status bar, not in a box that holds the window.
    EXPECT_TRUE(Messages().empty());
    EXPECT_TRUE(StatusLine().startsWith(QString::fromUtf8("批量：完成：4 行")))
        << StatusLine().toStdString();
    EXPECT_EQ(ReadText(Find<QPlainTextEdit>(W(), "编辑框5")), Gbk("鞋子\r\n男鞋"));
    ExpectIdle();
}

// Keywords reach the marketplace without the blanks typed or pasted around them (spaces, a
// spreadsheet's tabs, full-width spaces), from the keyword box and from each batch line; a line
// blank after that is no keyword. The history keeps the cleaned keyword.
TEST_F(SearchTab, KeywordsAreSearchedWithoutTheBlanksAroundThem) {
    sim_->SetPromotedCount(1);
    const auto searches = [this] {
        std::vector<std::string> found;
        for (const auto& target : sim_->RequestLog()) {
            if (target.starts_with("/search?")) found.push_back(target);
        }
        return found;
    };
    const std::string shoes = "/search?q=%E9%9E%8B%E5%AD%90&page=1&size=1000&sort=default";
    const std::string men = "/search?q=%E7%94%B7%E9%9E%8B&page=1&size=1000&sort=default";

    WriteText(Find<QLineEdit>(W(), "编辑框1"), Gbk(" \t鞋子　 "));
    ClickAndWait(Find<QPushButton>(W(), "按钮1"));
    EXPECT_EQ(searches(), std::vector<std::string>{shoes});
    EXPECT_EQ(Column(2), PromotedIds("鞋子"));
    EXPECT_TRUE(StatusLine().startsWith(QString::fromUtf8("鞋子："))) << StatusLine().toStdString();

    sim_->ClearRequestLog();
    const GbkText typed = Gbk("\r\n\t\r\n 鞋子\t\r\n\r\n　\r\n\t男鞋 \r\n");
    WriteText(Find<QPlainTextEdit>(W(), "编辑框5"), typed);
    ClickAndWait(Find<QPushButton>(W(), "按钮3"));
    EXPECT_EQ(searches(), (std::vector<std::string>{shoes, men}));
    EXPECT_EQ(Column(1), (std::vector<GbkText>{Gbk("【鞋子】"), CellText(List(), 1, 1),
                                               Gbk("【男鞋】"), CellText(List(), 3, 1)}));
    // What was typed comes back into the box.
    EXPECT_EQ(ReadText(Find<QPlainTextEdit>(W(), "编辑框5")), typed);
    ExpectIdle();
}

TEST_F(SearchTab, AKeywordListWithoutKeywordsSearchesNothingAndSaysSo) {
    for (const char* typed : {"", "\r\n \r\n\t"}) {
        WriteText(Find<QPlainTextEdit>(W(), "编辑框5"), typed);
        ClickAndWait(Find<QPushButton>(W(), "按钮3"));
        EXPECT_EQ(RowCount(List()), 0);
        EXPECT_TRUE(sim_->RequestLog().empty());
        EXPECT_FALSE(StatusLine().contains(QString::fromUtf8("完成")))
            << StatusLine().toStdString();
        EXPECT_TRUE(StatusLine().contains(QString::fromUtf8("没有关键词")))
            << StatusLine().toStdString();
        EXPECT_TRUE(Messages().empty());
        ExpectIdle();
    }
}

// Rows as a batch leaves them: headers and results, 7038867 under two keywords.
void FillRows(ResultView* list, const std::vector<GbkText>& ids) {
    for (const GbkText& id : ids) SetCell(list, AppendRow(list), 2, id);
}

TEST_F(SearchTab, LocateStepsThroughMatchesThenStartsAgain) {
    FillRows(List(), {Gbk("★★"), "111", "7038867", "222", Gbk("★★"), "7038867", "333"});
    WriteText(Find<QLineEdit>(W(), "编辑框8"), "  7038867  ");

    Click(Find<QPushButton>(W(), "按钮4"));
    EXPECT_EQ(SelectedRow(List()), 2);
    Click(Find<QPushButton>(W(), "按钮4"));
    EXPECT_EQ(SelectedRow(List()), 5);
    EXPECT_TRUE(Messages().empty());
    Click(Find<QPushButton>(W(), "按钮4"));
    EXPECT_EQ(SelectedRow(List()), -1);
    EXPECT_TRUE(StatusLine().startsWith(QString::fromUtf8("找不到了")));
    Click(Find<QPushButton>(W(), "按钮4"));
    EXPECT_EQ(SelectedRow(List()), 2);
    EXPECT_TRUE(Messages().empty());
    EXPECT_TRUE(List()->hasFocus());
}

TEST_F(SearchTab, LocateOnLastRowAndWithoutMatches) {
    FillRows(List(), {"1", "2", "7038867"});
    WriteText(Find<QLineEdit>(W(), "编辑框8"), "7038867");
    SelectRow(List(), 2);
    Click(Find<QPushButton>(W(), "按钮4"));
    EXPECT_EQ(SelectedRow(List()), 2);  // a matching last row stays selected
    EXPECT_FALSE(StatusLine().startsWith(QString::fromUtf8("找不到了")));

    WriteText(Find<QLineEdit>(W(), "编辑框8"), "\t7038867");  // only spaces are trimmed
    Click(Find<QPushButton>(W(), "按钮4"));
    EXPECT_EQ(SelectedRow(List()), -1);
    EXPECT_TRUE(StatusLine().startsWith(QString::fromUtf8("找不到了")));

    W().ShowStatus({});
    List()->Model()->Clear();
    WriteText(Find<QLineEdit>(W(), "编辑框8"), "7038867");
    Click(Find<QPushButton>(W(), "按钮4"));
    EXPECT_EQ(SelectedRow(List()), -1);
    EXPECT_TRUE(StatusLine().startsWith(QString::fromUtf8("找不到了")));
    EXPECT_TRUE(Messages().empty());
}

}  // namespace
}  // namespace vantrel
