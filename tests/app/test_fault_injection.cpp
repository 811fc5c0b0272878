// The real window against a misbehaving marketplace: answers cut off, trickled, never sent,
// oversized, looping or holding bytes that are not text. Each case runs the analysis that reads
// the faulty answer and checks what lands in the list, that the run ends within the limit of
// the fetch involved, and, where the wait is long, that the window kept working meanwhile.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEvent>
#include <QLineEdit>
#include <QObject>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "AppTestSupport.h"
#include "MarketSim.h"
#include "app/Controls.h"
#include "app/Handlers.h"
#include "app/MainWindow.h"
#include "app/ResultView.h"
#include "market/AnswerReader.h"

namespace vantrel {
namespace {

using test::Gbk;

// The timed fetch gives up after 60 s; a goods page gives up after 60 s without data.
constexpr qint64 kFetchLimitMs = 60000;
// Room on top of one limit for everything else a run does, sanitizer builds included.
constexpr qint64 kSlackMs = 30000;

constexpr int kPageColumns[] = {1, 3, 4, 9, 10, 11, 12, 13};
constexpr int kSlotColumns[] = {0, 2, 5, 6, 7, 8};

// Watches the window while a handler waits for the network (its button disabled): a timer keeps
// firing, a tab switch goes through and the tab bar gets repainted.
class Responsiveness : public QObject {
public:
    Responsiveness(MainWindow& window, QAbstractButton* busyButton)
        : window_(window), busy_(busyButton) {
        Find<QTabWidget>(window_, "选择夹1")->tabBar()->installEventFilter(this);
        QObject::connect(&timer_, &QTimer::timeout, [this] { Tick(); });
        timer_.start(50);
    }

    int busyTicks = 0;
    bool tabSwitched = false;
    int busyPaints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint && !busy_->isEnabled()) ++busyPaints;
        return false;
    }

private:
    void ClickTab(int index) {
        QTabBar* bar = Find<QTabWidget>(window_, "选择夹1")->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
    }

    void Tick() {
        if (busy_->isEnabled()) return;
        ++busyTicks;
        if (busyTicks == 3) ClickTab(2);
        if (busyTicks == 6) {
            tabSwitched = CurrentTab(Find<QTabWidget>(window_, "选择夹1")) == 2;
            ClickTab(0);
        }
        if (busyTicks % 10 == 0) Find<QTabWidget>(window_, "选择夹1")->tabBar()->update();
    }

    MainWindow& window_;
    QAbstractButton* busy_;
    QTimer timer_;
};

class FaultInjection : public test::WindowOnSim {
protected:
    ResultView* List() { return Find<ResultView>(*window_, "超级列表框1"); }

    // Runs the keyword analysis of 按钮1 to its end; the time it took, in milliseconds.
    qint64 Analyse(const char* keyword) {
        WriteText(Find<QLineEdit>(W(), "编辑框1"), Gbk(keyword));
        QElapsedTimer elapsed;
        elapsed.start();
        QTest::mouseClick(Find<QPushButton>(W(), "按钮1"), Qt::LeftButton);
        EXPECT_TRUE(WaitIdle());
        return elapsed.elapsed();
    }

    std::vector<GbkText> Column(ResultView* list, int column) {
        std::vector<GbkText> cells;
        for (int row = 0; row < RowCount(list); ++row) cells.push_back(CellText(list, row, column));
        return cells;
    }

    std::vector<GbkText> PromotedIds(const char* keyword) const {
        std::vector<GbkText> ids;
        for (const auto& goods : sim_->PromotedSearchGoods(keyword)) ids.push_back(goods.goodsId);
        return ids;
    }

    void ExpectPageCellsEmpty(ResultView* list, int row) {
        for (int column : kPageColumns) EXPECT_EQ(CellText(list, row, column), "") << column;
        for (int column : kSlotColumns) EXPECT_NE(CellText(list, row, column), "") << column;
    }

    // The row of a goods page that arrived whole.
    void ExpectFullRow(ResultView* list, int row, const GbkText& goodsId) {
        const auto page = sim_->GoodsPage(goodsId);
        ASSERT_TRUE(page);
        EXPECT_EQ(CellText(list, row, 2), goodsId);
        EXPECT_NE(CellText(list, row, 1), "");
        EXPECT_EQ(CellText(list, row, 3), page->minNormalPrice);
        EXPECT_EQ(CellText(list, row, 4), page->minGroupPrice);
        EXPECT_EQ(CellText(list, row, 9), page->sales);
        EXPECT_EQ(CellText(list, row, 10), page->localGroupsTotal);
        EXPECT_NE(CellText(list, row, 11), "");
        EXPECT_EQ(CellText(list, row, 12), page->goodsNum);
    }

    void ExpectSearchIdle() {
        EXPECT_EQ(ReadText(Find<QPushButton>(W(), "按钮1")), Gbk("查询"));
        EXPECT_TRUE(Find<QPushButton>(W(), "按钮1")->isEnabled());
        EXPECT_TRUE(Find<QPushButton>(W(), "按钮3")->isEnabled());
        EXPECT_EQ(SelectedRow(List()), -1);
        EXPECT_TRUE(Messages().empty());
    }

    int Requests(const std::string& prefix) const {
        int count = 0;
        for (const auto& target : sim_->RequestLog()) count += target.starts_with(prefix);
        return count;
    }

    static std::string GoodsTarget(const GbkText& goodsId) {
        return "/goods2.html?goods_id=" + goodsId;
    }
};

// Waits, dispatching events, until the condition holds or ten seconds have passed.
bool EventuallyTrue(const std::function<bool()>& condition) {
    return test::RunEventLoopUntil(condition, std::chrono::seconds(10));
}

// The goods ids the reader gives from the first `size` bytes of an answer, the part that arrives
// before the connection drops, in the search form or the category form of the answer.
std::vector<GbkText> IdsWithin(const std::string& answer, size_t size, bool searchForm) {
    const std::string arrived = answer.substr(0, size);
    const SlotReading reading =
        searchForm ? ReadSearchAnswer(arrived) : ReadCategoryAnswer(arrived);
    std::vector<GbkText> ids;
    for (const auto& record : reading.records) ids.push_back(record.goods_id);
    return ids;
}

TEST_F(FaultInjection, SearchTrickledPastTheLimitEndsWithoutRowsWindowKeptWorking) {
    sim_->SetPromotedCount(3);
    sim_->FailPath("/search?", sim::Fault::Trickle);
    Responsiveness probe(W(), Find<QPushButton>(W(), "按钮1"));
    int tricklingSeen = 0;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout,
                     [&] { tricklingSeen = std::max(tricklingSeen, sim_->TricklingRequests()); });
    watch.start(200);

    const qint64 elapsed = Analyse("鞋子");
    watch.stop();

    // The time-out text holds no record: nothing is listed and no goods page is asked for.
    EXPECT_EQ(RowCount(List()), 0);
    EXPECT_EQ(Requests("/goods2.html"), 0);
    EXPECT_EQ(tricklingSeen, 1);
    EXPECT_LT(elapsed, kFetchLimitMs + kSlackMs);
    EXPECT_GT(probe.busyTicks, 20);
    EXPECT_TRUE(probe.tabSwitched);
    EXPECT_GT(probe.busyPaints, 0);
    EXPECT_EQ(CurrentTab(Find<QTabWidget>(W(), "选择夹1")), 0);
    ExpectSearchIdle();
    // The abandoned transfer is dropped, not left reading.
    EXPECT_TRUE(EventuallyTrue([&] { return sim_->TricklingRequests() == 0; }));
}

TEST_F(FaultInjection, GoodsPageNeverAnsweringLeavesItsRowEmptyAndTheRunGoesOn) {
    sim_->SetPromotedCount(2);
    const auto ids = PromotedIds("男鞋");
    sim_->FailGoodsPage(ids[0], sim::Fault::NeverAnswer);
    Responsiveness probe(W(), Find<QPushButton>(W(), "按钮1"));

    const qint64 elapsed = Analyse("男鞋");

    ASSERT_EQ(RowCount(List()), 2);
    EXPECT_EQ(Column(List(), 2), ids);
    ExpectPageCellsEmpty(List(), 0);
    ExpectFullRow(List(), 1, ids[1]);
    EXPECT_LT(elapsed, kFetchLimitMs + kSlackMs);
    EXPECT_GT(probe.busyTicks, 20);
    EXPECT_TRUE(probe.tabSwitched);
    EXPECT_GT(probe.busyPaints, 0);
    ExpectSearchIdle();
}

TEST_F(FaultInjection, TrickledGoodsPageKeepsTheWindowWorkingAndFillsWhatItSent) {
    sim_->SetPromotedCount(2);
    const auto ids = PromotedIds("鞋子");
    // Nine bytes, one a second: the page says only its sales figure.
    sim_->FailPathWithBody(GoodsTarget(ids[0]), sim::Fault::Trickle, "sales\":7,", true);
    Responsiveness probe(W(), Find<QPushButton>(W(), "按钮1"));

    const qint64 elapsed = Analyse("鞋子");

    ASSERT_EQ(RowCount(List()), 2);
    EXPECT_EQ(CellText(List(), 0, 9), "7");
    for (int column : {1, 3, 4, 10, 11, 12, 13}) EXPECT_EQ(CellText(List(), 0, column), "");
    ExpectFullRow(List(), 1, ids[1]);
    EXPECT_LT(elapsed, kFetchLimitMs);
    EXPECT_GT(probe.busyTicks, 20);
    EXPECT_TRUE(probe.tabSwitched);
    EXPECT_GT(probe.busyPaints, 0);
    ExpectSearchIdle();
}

TEST_F(FaultInjection, SearchDroppedMidBodyListsTheRecordsOfTheReceivedHalf) {
    sim_->SetPromotedCount(6);
    const auto goods = sim_->SearchGoods("鞋子");
    const std::string answer = sim::SearchAnswer(goods, sim_->Options().seed);
    const auto expected = IdsWithin(answer, answer.size() / 2, true);
    ASSERT_GT(expected.size(), 0u);
    ASSERT_LT(expected.size(), 6u);
    sim_->FailPath("/search?", sim::Fault::DropMidBody);

    const qint64 elapsed = Analyse("鞋子");

    EXPECT_EQ(Column(List(), 2), expected);
    for (int row = 0; row < RowCount(List()); ++row) ExpectFullRow(List(), row, expected[row]);
    EXPECT_LT(elapsed, kFetchLimitMs);
    ExpectSearchIdle();
}

TEST_F(FaultInjection, GoodsPageDroppedMidBodyFillsWhatTheReceivedHalfHolds) {
    sim_->SetPromotedCount(2);
    const auto ids = PromotedIds("男鞋");
    // The goods part of the page in the first half, the shop part in the second.
    const std::string filler(400, ' ');
    const std::string page =
        "{\"goodsName\":\"半截鞋\",\"minGroupPrice\":\"9.9\",\"minNormalPrice\":\"12.9\","
        "\"goodsNum\":31,\"sales\":502," +
        filler + filler +
        "\"localGroupsTotal\":4,\"mallName\":\"远方小店\",\"soldQuantity\":\"88\",}";
    sim_->FailPathWithBody(GoodsTarget(ids[0]), sim::Fault::DropMidBody, page, true);

    const qint64 elapsed = Analyse("男鞋");

    ASSERT_EQ(RowCount(List()), 2);
    EXPECT_EQ(CellText(List(), 0, 1), Gbk("半截鞋"));
    EXPECT_EQ(CellText(List(), 0, 3), "12.9");
    EXPECT_EQ(CellText(List(), 0, 4), "9.9");
    EXPECT_EQ(CellText(List(), 0, 12), "31");
    EXPECT_EQ(CellText(List(), 0, 9), "502");
    for (int column : {10, 11, 13}) EXPECT_EQ(CellText(List(), 0, column), "") << column;
    ExpectFullRow(List(), 1, ids[1]);
    EXPECT_LT(elapsed, kFetchLimitMs);
    ExpectSearchIdle();
}

TEST_F(FaultInjection, ZeroByteEndsTheSearchAnswerAndTheGoodsPageText) {
    sim_->SetPromotedCount(3);
    const auto goods = sim_->SearchGoods("鞋子");
    const auto ids = PromotedIds("鞋子");
    std::string answer = sim::SearchAnswer(goods, sim_->Options().seed);
    // Before the third promoted record.
    const size_t third = answer.find("\"goods_id\":" + ids[2] + ",\"goods_name\"");
    ASSERT_NE(third, std::string::npos);
    answer.insert(third, 1, '\0');
    sim_->ServePath("/search?", answer, 200, "application/json;charset=UTF-8");
    // The first goods page ends, as text, between its goods part and its shop part.
    const auto page = sim_->GoodsPage(ids[0]);
    ASSERT_TRUE(page);
    std::string html = sim::GoodsPageHtml(*page);
    const size_t mall = html.find("\"mall\":{");
    ASSERT_NE(mall, std::string::npos);
    html.insert(mall, std::string(1, '\0') + "\"mallName\":\"x\",\"soldQuantity\":\"1\",");
    sim_->ServePath(GoodsTarget(ids[0]), html, 200, "text/html; charset=utf-8", true);

    const qint64 elapsed = Analyse("鞋子");

    EXPECT_EQ(Column(List(), 2), std::vector<GbkText>(ids.begin(), ids.begin() + 2));
    ASSERT_EQ(RowCount(List()), 2);
    EXPECT_NE(CellText(List(), 0, 1), "");
    EXPECT_EQ(CellText(List(), 0, 3), page->minNormalPrice);
    EXPECT_EQ(CellText(List(), 0, 10), page->localGroupsTotal);
    EXPECT_EQ(CellText(List(), 0, 11), "");
    EXPECT_EQ(CellText(List(), 0, 13), "");
    ExpectFullRow(List(), 1, ids[1]);
    EXPECT_LT(elapsed, kFetchLimitMs);
    ExpectSearchIdle();
}

TEST_F(FaultInjection, InvalidUtf8SpoilsOnlyTheCharactersItHits) {
    sim_->SetPromotedCount(3);
    const auto goods = sim_->SearchGoods("鞋子");
    const auto ids = PromotedIds("鞋子");
    // Every goods name in the search answer ends in a cut-off character and holds a stray byte.
    std::string answer = sim::SearchAnswer(goods, sim_->Options().seed);
    for (size_t at = answer.find("\"goods_name\":\""); at != std::string::npos;
         at = answer.find("\"goods_name\":\"", at + 1)) {
        const size_t close = answer.find("\",\"short_name\"", at);
        ASSERT_NE(close, std::string::npos);
        answer.insert(close, "\xE4\xB8");
        answer.insert(at + 14, "\xFF");
    }
    sim_->ServePath("/search?", answer, 200, "application/json;charset=UTF-8");
    // A goods page whose name holds a stray byte and ends in a cut-off character.
    const std::string page =
        "{\"goodsName\":\"好\xFF鞋\xE4\xB8\",\"minGroupPrice\":\"9.9\",\"minNormalPrice\":\"12.9\","
        "\"goodsNum\":31,\"sales\":502,\"localGroupsTotal\":4,\"mallName\":\"远方小店\","
        "\"soldQuantity\":\"88\",}";
    sim_->ServePath(GoodsTarget(ids[1]), page, 200, "text/html; charset=utf-8", true);

    const qint64 elapsed = Analyse("鞋子");

    EXPECT_EQ(Column(List(), 2), ids);
    ASSERT_EQ(RowCount(List()), 3);
    // Each bad byte becomes one replacement character (U+FFFD, GB18030 84 31 A4 37).
    const GbkText replacement = "\x84\x31\xA4\x37";
    EXPECT_EQ(CellText(List(), 1, 1), Gbk("好") + replacement + Gbk("鞋") + replacement);
    EXPECT_EQ(CellText(List(), 1, 3), "12.9");
    EXPECT_EQ(CellText(List(), 1, 4), "9.9");
    EXPECT_EQ(CellText(List(), 1, 11), Gbk("远方小店"));
    EXPECT_EQ(CellText(List(), 1, 13), "88");
    ExpectFullRow(List(), 0, ids[0]);
    ExpectFullRow(List(), 2, ids[2]);
    EXPECT_LT(elapsed, kFetchLimitMs);
    ExpectSearchIdle();
}

TEST_F(FaultInjection, TwentyMegabyteSearchAnswerAndGoodsPageAreReadWhole) {
    constexpr size_t kBig = 20u << 20;
    sim::MarketSimOptions options = sim_->Options();
    options.promotedCount = 4;
    options.searchAnswerBytes = kBig;
    sim_->SetOptions(options);
    const auto goods = sim_->SearchGoods("鞋子");
    const auto ids = PromotedIds("鞋子");
    ASSERT_EQ(ids.size(), 4u);
    // The promoted records are spread over the whole answer, the last one near its end.
    const std::string answer = sim::PaddedSearchAnswer(goods, options.seed, kBig);
    ASSERT_GE(answer.size(), kBig);
    ASSERT_GT(answer.find("\"goods_id\":" + ids[3] + ",\"init_bid\""), kBig * 3 / 4);
    const auto lastPage = sim_->GoodsPage(ids[3]);
    ASSERT_TRUE(lastPage);
    sim_->ServePath(GoodsTarget(ids[3]), sim::PaddedGoodsPageHtml(*lastPage, kBig), 200,
                    "text/html; charset=utf-8", true);

    const qint64 elapsed = Analyse("鞋子");

    EXPECT_EQ(Column(List(), 2), ids);
    EXPECT_EQ(Column(List(), 5), (std::vector<GbkText>{"1", "7", "13", "19"}));
    for (int row = 0; row < RowCount(List()); ++row) ExpectFullRow(List(), row, ids[row]);
    EXPECT_LT(elapsed, kFetchLimitMs);
    ExpectSearchIdle();
}

TEST_F(FaultInjection, HugeHeaderBlocksStillGiveRowsAndKeepTheFarCookie) {
    sim_->SetPromotedCount(2);
    const auto ids = PromotedIds("鞋子");
    sim_->FailPath("/search?", sim::Fault::HugeHeaders);
    sim_->FailGoodsPage(ids[0], sim::Fault::HugeHeaders);

    const qint64 elapsed = Analyse("鞋子");

    ASSERT_EQ(RowCount(List()), 2);
    ExpectFullRow(List(), 0, ids[0]);
    ExpectFullRow(List(), 1, ids[1]);
    // The cookie set about 100 KB into the search answer's headers goes out with the goods pages.
    const std::string cookie = std::string(sim::kFarCookieName) + "=" + sim::kFarCookieValue;
    const auto targets = sim_->RequestLog();
    const auto cookies = sim_->RequestCookies();
    ASSERT_EQ(targets.size(), cookies.size());
    int pagesWithCookie = 0;
    for (size_t i = 0; i < targets.size(); ++i) {
        if (targets[i].starts_with("/goods2.html")) {
            pagesWithCookie += cookies[i].find(cookie) != std::string::npos;
        }
    }
    EXPECT_EQ(pagesWithCookie, 2);
    EXPECT_LT(elapsed, kFetchLimitMs);
    ExpectSearchIdle();
}

TEST_F(FaultInjection, RedirectLoopsEndEmptyAfterTheRedirectCap) {
    sim_->SetPromotedCount(2);
    // The search redirects to itself: 1 request and 30 redirects, then nothing.
    sim_->FailPath("/search?", sim::Fault::RedirectToSelf);
    const qint64 searchElapsed = Analyse("鞋子");
    EXPECT_EQ(RowCount(List()), 0);
    EXPECT_EQ(Requests("/search?"), 31);
    EXPECT_EQ(Requests("/goods2.html"), 0);
    EXPECT_LT(searchElapsed, kFetchLimitMs);
    ExpectSearchIdle();

    // A goods page bouncing between two addresses.
    sim_->ClearRules();
    sim_->ClearRequestLog();
    const auto ids = PromotedIds("男鞋");
    sim_->RedirectPath(GoodsTarget(ids[0]), "/elsewhere", true);
    sim_->RedirectPath("/elsewhere", GoodsTarget(ids[0]), true);
    const qint64 pageElapsed = Analyse("男鞋");
    ASSERT_EQ(RowCount(List()), 2);
    ExpectPageCellsEmpty(List(), 0);
    ExpectFullRow(List(), 1, ids[1]);
    EXPECT_EQ(Requests(GoodsTarget(ids[0])) + Requests("/elsewhere"), 31);
    EXPECT_LT(pageElapsed, kFetchLimitMs);
    ExpectSearchIdle();
}

TEST_F(FaultInjection, CategoryAnswerDroppedMidBodyListsTheReceivedRecords) {
    const GbkText dash = "\xA1\xAA";
    Categories().SetLevelOneList(Gbk("家装") + dash + "1917\r\n");
    Categories().FillLevelOneFromList();
    for (QComboBox* box : {Find<QComboBox>(W(), "组合框1"), Find<QComboBox>(W(), "组合框2"),
                           Find<QComboBox>(W(), "组合框3")}) {
        box->setCurrentIndex(0);
        emit box->activated(0);
        ASSERT_TRUE(WaitIdle());
    }
    const GbkText category = Categories().ChosenId(3);
    ASSERT_FALSE(category.empty());
    sim_->SetCategoryPromotedCount(6);
    const auto goods = sim::MakeCategoryGoods(category, sim_->Options().seed, 6);
    const std::string answer = sim::GroupsPromotionAnswer(goods, sim_->Options().seed);
    const auto expected = IdsWithin(answer, answer.size() / 2, false);
    ASSERT_GT(expected.size(), 0u);
    ASSERT_LT(expected.size(), 6u);
    sim_->FailPath("/operation/" + category + "/", sim::Fault::DropMidBody);

    QElapsedTimer elapsed;
    elapsed.start();
    QTest::mouseClick(Find<QPushButton>(W(), "按钮2"), Qt::LeftButton);
    ASSERT_TRUE(WaitIdle());

    EXPECT_EQ(Column(Find<ResultView>(W(), "超级列表框2"), 2), expected);
    for (int row = 0; row < RowCount(Find<ResultView>(W(), "超级列表框2")); ++row) {
        ExpectFullRow(Find<ResultView>(W(), "超级列表框2"), row, expected[row]);
    }
    EXPECT_LT(elapsed.elapsed(), kFetchLimitMs);
    EXPECT_EQ(ReadText(Find<QPushButton>(W(), "按钮2")), Gbk("查询"));
    EXPECT_TRUE(Find<QPushButton>(W(), "按钮2")->isEnabled());
    EXPECT_TRUE(Messages().empty());
}

}  // namespace
}  // namespace vantrel
