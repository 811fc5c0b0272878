// The window's handlers as independent coroutines: a hanging load beside a batch, a hanging
// maker page at start-up, closing the window mid-batch, and what a failing fetch leaves in the
// result list when the limits are short.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "AppTestSupport.h"
#include "MarketSim.h"
#include "app/Controls.h"
#include "app/Handlers.h"
#include "app/MainWindow.h"
#include "app/MessageBox.h"
#include "app/ResultView.h"
#include "app/Startup.h"

namespace vantrel {
namespace {

using namespace std::chrono_literals;
using test::Gbk;

constexpr int kPageColumns[] = {1, 3, 4, 9, 10, 11, 12, 13};

class WindowLifetime : public test::WindowOnSim {
protected:
    int Requests(const std::string& prefix) const {
        int count = 0;
        for (const auto& target : sim_->RequestLog()) count += target.starts_with(prefix);
        return count;
    }

    std::vector<GbkText> PromotedIds(const char* keyword) const {
        std::vector<GbkText> ids;
        for (const auto& goods : sim_->PromotedSearchGoods(keyword)) ids.push_back(goods.goodsId);
        return ids;
    }

    bool PageCellsEmpty(int row) {
        for (int column : kPageColumns) {
            if (!CellText(Find<ResultView>(W(), "超级列表框1"), row, column).empty()) return false;
        }
        return true;
    }
};

TEST_F(WindowLifetime, BatchBesideAHangingLevelOneLoadTakesOnlyItsOwnTime) {
    // The load gives up only after this; the batch alone takes about two pauses of 2 s.
    constexpr auto kLoadLimit = 40s;
    AnalysisLimits limits;
    limits.firstRequest = kLoadLimit;
    NewWindow(limits);
    W().show();
    sim_->SetPromotedCount(2);
    sim_->FailPath("/info.asp", sim::Fault::NeverAnswer);

    QTabBar* bar = Find<QTabWidget>(W(), "选择夹1")->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(1).center());
    ASSERT_TRUE(test::RunEventLoopUntil([&] { return sim_->HeldRequests() == 1; }));
    SetCurrentTabQuietly(Find<QTabWidget>(W(), "选择夹1"), 0);

    WriteText(Find<QPlainTextEdit>(W(), "编辑框5"), Gbk("鞋子\r\n男鞋"));
    QElapsedTimer elapsed;
    elapsed.start();
    QTest::mouseClick(Find<QPushButton>(W(), "按钮3"), Qt::LeftButton);
    ASSERT_TRUE(test::RunEventLoopUntil(
        [&] { return Find<QPushButton>(W(), "按钮3")->isEnabled(); }, kLoadLimit));
    const auto batchMs = std::chrono::milliseconds(elapsed.elapsed());

    EXPECT_TRUE(StatusLine().contains(QString::fromUtf8("完成"))) << StatusLine().toStdString();
    EXPECT_EQ(RowCount(Find<ResultView>(W(), "超级列表框1")), 6);
    EXPECT_LT(batchMs, kLoadLimit / 4);
    // The load is still waiting: the batch did not wait it out.
    EXPECT_EQ(sim_->HeldRequests(), 1);
    EXPECT_EQ(Find<QComboBox>(W(), "组合框1")->count(), 0);
    EXPECT_EQ(W().RunningHandlers(), 1);
}

TEST_F(WindowLifetime, ClosingTheWindowMidBatchSendsNoFurtherRequest) {
    sim_->SetPromotedCount(3);
    // The first goods page is held, so that the close finds exactly one request in flight.
    sim_->FailPath("/goods2.html", sim::Fault::NeverAnswer);
    WriteText(Find<QPlainTextEdit>(W(), "编辑框5"), Gbk("鞋子\r\n男鞋"));
    QTest::mouseClick(Find<QPushButton>(W(), "按钮3"), Qt::LeftButton);
    ASSERT_TRUE(test::RunEventLoopUntil([&] { return sim_->HeldRequests() == 1; }));
    const std::vector<std::string> logAtClose = sim_->RequestLog();
    ASSERT_EQ(logAtClose.size(), 2u);  // the first keyword's search and its first goods page

    W().close();

    // The batch ends within a second of the close, having asked for nothing more.
    EXPECT_TRUE(WaitIdle(1s));
    EXPECT_EQ(sim_->RequestLog(), logAtClose);
    EXPECT_TRUE(Messages().empty());
    EXPECT_EQ(RowCount(Find<ResultView>(W(), "超级列表框1")),
              2);  // the header and the row whose page was asked for
}

TEST_F(WindowLifetime, FailedFetchesShowInTheListWithinTheirLimits) {
    struct Case {
        const char* name;
        // Sets the fault up; may point hosts of the context at a closed port.
        std::function<void(sim::MarketSim&, const std::vector<GbkText>& ids, Hosts&)> fault;
        int rows;
        std::vector<bool> pageCellsEmpty;  // per row
        int goodsPagesAsked;
    };
    const GbkText closedPort = "127.0.0.1:1";
    const std::vector<Case> cases = {
        {"goods pages refused",
         [&](sim::MarketSim&, const std::vector<GbkText>&, Hosts& hosts) {
             hosts.mobile = closedPort;
         },
         2,
         {true, true},
         0},
        {"goods page never answering",
         [](sim::MarketSim& sim, const std::vector<GbkText>& ids, Hosts&) {
             sim.FailGoodsPage(ids[0], sim::Fault::NeverAnswer);
         },
         2,
         {true, false},
         2},
        {"goods page cut off mid-body",
         [](sim::MarketSim& sim, const std::vector<GbkText>& ids, Hosts&) {
             // Every field of the page lies in the half that never arrives.
             const auto page = sim.GoodsPage(ids[0]);
             ASSERT_TRUE(page);
             sim.FailPathWithBody("/goods2.html?goods_id=" + ids[0], sim::Fault::DropMidBody,
                                  std::string(8000, ' ') + sim::GoodsPageHtml(*page), true);
         },
         2,
         {true, false},
         2},
        {"first request refused",
         [&](sim::MarketSim&, const std::vector<GbkText>&, Hosts& hosts) {
             hosts.search = closedPort;
         },
         0,
         {},
         0},
        {"first request timed out",
         [](sim::MarketSim& sim, const std::vector<GbkText>&, Hosts&) {
             sim.FailPath("/search?", sim::Fault::NeverAnswer);
         },
         0,
         {},
         0},
    };
    AnalysisLimits limits;
    limits.firstRequest = 2s;
    limits.pageNoData = 1s;
    sim_->SetPromotedCount(2);
    const auto ids = PromotedIds("男鞋");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim_->ClearRules();
        sim_->ClearRequestLog();
        recorder_.Clear();
        AnalysisContext context = test::SimWindowContext(limits);
        c.fault(*sim_, ids, context.hosts);
        window_ = std::make_unique<MainWindow>(context);
        WriteText(Find<QLineEdit>(W(), "编辑框1"), Gbk("男鞋"));

        QElapsedTimer elapsed;
        elapsed.start();
        QTest::mouseClick(Find<QPushButton>(W(), "按钮1"), Qt::LeftButton);
        ASSERT_TRUE(WaitIdle(30s));

        // Well under the 60 s the limits would otherwise be.
        EXPECT_LT(elapsed.elapsed(), 20000);
        ASSERT_EQ(RowCount(Find<ResultView>(W(), "超级列表框1")), c.rows);
        for (int row = 0; row < c.rows; ++row) {
            EXPECT_EQ(PageCellsEmpty(row), c.pageCellsEmpty[static_cast<size_t>(row)]) << row;
            EXPECT_EQ(CellText(Find<ResultView>(W(), "超级列表框1"), row, 2),
                      ids[static_cast<size_t>(row)])
                << row;
        }
        EXPECT_EQ(Requests("/goods2.html"), c.goodsPagesAsked);
        EXPECT_EQ(ReadText(Find<QPushButton>(W(), "按钮1")), Gbk("查询"));
        EXPECT_TRUE(Find<QPushButton>(W(), "按钮1")->isEnabled());
        EXPECT_TRUE(Messages().empty());
    }
    sim_->ClearRules();
}

// The program's own start: the window-created step with the maker's page never answering.
TEST(StartWithHangingMakerPage, WindowIsShownAtOnceAndClosingEndsTheRun) {
    sim::MarketSim* sim = test::Sim();
    if (sim == nullptr) GTEST_SKIP() << "no imitation marketplace in this build";
    if (!VANTREL_SELF_UPDATE) GTEST_SKIP() << "this build has no update check";
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    ASSERT_NE(app, nullptr);
    sim->ClearRules();
    sim->ClearRequestLog();
    sim->FailPath("/info.asp", sim::Fault::NeverAnswer);
    MessageBoxRecorder recorder;
    // The update check would give up only after this.
    constexpr auto kCheckLimit = 40s;
    AnalysisLimits limits;
    limits.firstRequest = kCheckLimit;

    QTimer bound;
    bound.setSingleShot(true);
    QObject::connect(&bound, &QTimer::timeout, app, &QCoreApplication::quit);
    bound.start(static_cast<int>(std::chrono::milliseconds(kCheckLimit).count()));
    QElapsedTimer elapsed;
    elapsed.start();
    bool visibleWhileChecking = false;
    qint64 closedAt = -1;
    QTimer probe;
    const int exitCode = RunProgram(*app, test::SimWindowContext(limits), [&](MainWindow& window) {
        OnMainWindowCreated(window);
        QObject::connect(&probe, &QTimer::timeout, &window, [&] {
            // The check's request has arrived and waits for its answer.
            if (sim->HeldRequests() != 1 || closedAt >= 0) return;
            visibleWhileChecking = window.isVisible();
            closedAt = elapsed.elapsed();
            window.close();
        });
        probe.start(5);
    });
    const qint64 ended = elapsed.elapsed();
    probe.stop();
    sim->ClearRules();

    EXPECT_TRUE(bound.isActive()) << "the run ended by the bound, not by closing the window";
    EXPECT_EQ(exitCode, 0);
    EXPECT_TRUE(visibleWhileChecking);
    ASSERT_GE(closedAt, 0);
    // Closing ends the run without waiting for the check.
    EXPECT_LT(ended - closedAt, 1000);
    EXPECT_EQ(sim->RequestLog(), std::vector<std::string>({"/info.asp?id=70"}));
    EXPECT_TRUE(recorder.Shown().empty());
}

}  // namespace
}  // namespace vantrel
