// The window as a seller uses it every day, driven through the real window on the imitation
// marketplace: what it remembers between runs, stopping a batch, what the status bar says,
// sorting the batch's rows, opening a goods page by double-click, and the network settings.

#include <gtest/gtest.h>

#include <QAction>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QValueAxis>
#include <QXYSeries>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "AppTestSupport.h"
#include "MarketSim.h"
#include "app/Controls.h"
#include "app/HistoryChart.h"
#include "app/MainWindow.h"
#include "app/ResultView.h"
#include "app/SettingsDialog.h"
#include "app/TableExport.h"
#include "history/HistoryStore.h"
#include "market/Endpoints.h"
#include "support/CaptureServer.h"

namespace vantrel {
namespace {

using namespace std::chrono_literals;
using test::Gbk;

// Drives a real MainWindow with clicks, keys and menu actions against the simulated marketplace in
// sim_, then reads back the list, the status text and the simulator's request log. SetUp and
// TearDown wrap those of WindowOnSim, and config_ supplies the folder for settings and history.
// RunKeyword performs one search and waits for its end, while RememberingWindow swaps in a window
// that keeps its settings. The tests that loop over simulator faults reset the simulator at the
// top of each round, because sim_ outlives the round. An ASSERT inside a helper leaves just that
// helper, and the test body goes on.
class DailyUse : public test::WindowOnSim {
protected:
    void SetUp() override {
        // Checked before the base SetUp, so that no window is built without a settings folder of
        // its own. A fatal failure here skips the test body, but TearDown still runs.
        ASSERT_TRUE(config_.IsValid());
        WindowOnSim::SetUp();
    }
    void TearDown() override {
        // The chooser is global to the process, and the one installed by the export folder case
        // refers to a local of its test. Clearing it here also covers a test that an ASSERT ended
        // early.
        SetExportPathChooser({});
        WindowOnSim::TearDown();
    }

    // A window that remembers, as the program's own does, in place of the current one.
    void RememberingWindow(AnalysisContext context = test::SimWindowContext()) {
        // A run still going is cancelled and given up to 10 seconds to end before its window is
        // replaced.
        if (window_) {
            window_->CancelRunning();
            WaitIdle(10s);
        }
        // The new window is constructed first, then the assignment destroys the old one.
        // RememberSettings therefore runs when the old window is gone, and before the new one is
        // shown.
        window_ = std::make_unique<MainWindow>(std::move(context));
        window_->RememberSettings();
        window_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    }

    ResultView* List() { return Find<ResultView>(W(), "超级列表框1"); }
    QString Status() { return W().StatusText(); }

    void RunKeyword(const char* keyword) {
        WriteText(Find<QLineEdit>(W(), "编辑框1"), Gbk(keyword));
        QTest::mouseClick(Find<QPushButton>(W(), "按钮1"), Qt::LeftButton);
        // Returns after the run has ended, so a caller can read rows and status at once.
        ASSERT_TRUE(WaitIdle());
    }

    // The network settings dialog opened from the window's menu, its proxy set to `proxy`.
    void SetProxyThroughTheDialog(const std::function<void(SettingsDialog&)>& choose) {
        // The action has to leave the dialog open and return: the lookup on the next line runs
        // right after trigger(), which a blocking exec() would hold up until the dialog closed.
        Find<QAction>(W(), "网络设置")->trigger();
        auto* dialog = Find<SettingsDialog>(W(), "settingsDialog");
        ASSERT_NE(dialog, nullptr);
        choose(*dialog);
        // accept() may be overridden to refuse bad input, so the result is checked instead of
        // taking the settings as applied.
        dialog->accept();
        ASSERT_EQ(dialog->result(), QDialog::Accepted);
    }

    // A member, so it exists before SetUp runs and outlives the last window, which the fixture
    // base owns until its own destructor at the latest.
    test::TemporaryConfigHome config_;
};

TEST_F(DailyUse, EveryRememberedItemComesBackInTheNextRun) {
    // `set` acts on the window of one run and `check` on the window of the next; `item` names the
    // case in a failure message.
    struct Case {
        const char* item;
        std::function<void(MainWindow&)> set;
        std::function<void(MainWindow&)> check;
    };
    // Declared ahead of the cases because their lambdas hold it by reference.
    const QString exportFolder = config_.Path() + "/exports";
    // The cases share one settings folder, so what a case stores is still there for the cases
    // after it. Their order therefore matters where one depends on the selected tab.
    const std::vector<Case> cases = {
        {"batch keyword list",
         [](MainWindow& w) { WriteText(Find<QPlainTextEdit>(w, "编辑框5"), Gbk("凉鞋\r\n拖鞋💥")); },
         [](MainWindow& w) {
             // The expected text goes through the same Gbk call as the written one, so the
             // comparison holds whatever that call makes of the emoji, for which GBK has no code.
             EXPECT_EQ(ReadText(Find<QPlainTextEdit>(w, "编辑框5")), Gbk("凉鞋\r\n拖鞋💥"));
         }},
        {"locate id", [](MainWindow& w) { WriteText(Find<QLineEdit>(w, "编辑框8"), "123456"); },
         [](MainWindow& w) { EXPECT_EQ(ReadText(Find<QLineEdit>(w, "编辑框8")), "123456"); }},
        {"last keyword",
         [](MainWindow& w) { WriteText(Find<QLineEdit>(w, "编辑框1"), Gbk("运动鞋")); },
         [](MainWindow& w) { EXPECT_EQ(ReadText(Find<QLineEdit>(w, "编辑框1")), Gbk("运动鞋")); }},
        {"active tab",
         [](MainWindow& w) { SetCurrentTabQuietly(Find<QTabWidget>(w, "选择夹1"), 2); },
         [](MainWindow& w) { EXPECT_EQ(Find<QTabWidget>(w, "选择夹1")->currentIndex(), 2); }},
        {"column widths",
         [](MainWindow& w) {
             // One column in each of the two lists, with different widths, so that widths stored
             // for one list and restored to the other would show.
             Find<ResultView>(w, "超级列表框1")->header()->resizeSection(1, 222);
             Find<ResultView>(w, "超级列表框2")->header()->resizeSection(11, 144);
         },
         [](MainWindow& w) {
             EXPECT_EQ(Find<ResultView>(w, "超级列表框1")->header()->sectionSize(1), 222);
             EXPECT_EQ(Find<ResultView>(w, "超级列表框2")->header()->sectionSize(11), 144);
         }},
        {"window place", [](MainWindow& w) { w.move(120, 90); },
         [](MainWindow& w) {
             // The size comes back too, but the offscreen screen is smaller than the window and
             // restoring fits the window to it; the place is what can be compared here.
             EXPECT_FALSE(LoadPreferences().preferences.windowGeometry.isEmpty());
             EXPECT_EQ(w.pos(), QPoint(120, 90));
         }},
        {"export folder",
         [&](MainWindow& w) {
             QDir().mkpath(exportFolder);
             SetExportPathChooser([&] { return exportFolder + "/结果.csv"; });
             // An empty list exports nothing: a row to export.
             SetCurrentTabQuietly(Find<QTabWidget>(w, "选择夹1"), 0);
             // The active tab case has left tab 2 remembered, which is why tab 0 is selected again
             // before this list gets its row and the export is triggered.
             SetCell(Find<ResultView>(w, "超级列表框1"),
                     AppendRow(Find<ResultView>(w, "超级列表框1")), 1, "row");
             Find<QAction>(w, "导出表格")->trigger();
             // Proves that the export went through, since the folder checked in the next run is
             // the one this file was written to.
             EXPECT_EQ(w.StatusText(),
                       QString::fromUtf8("表格已导出：") + exportFolder + "/结果.csv");
         },
         [&](MainWindow& w) { EXPECT_EQ(w.ExportFolder(), exportFolder); }},
        {"network settings",
         [&](MainWindow&) {
             // The helper works on W(), which is the same window the loop passes in, so the
             // parameter stays unnamed.
             SetProxyThroughTheDialog([](SettingsDialog& dialog) {
                 Find<QRadioButton>(dialog, "proxyAddress")->setChecked(true);
                 Find<QLineEdit>(dialog, "proxyAddressEdit")->setText("socks5://127.0.0.1:1080");
                 Find<QSpinBox>(dialog, "requestLimit")->setValue(7);
             });
         },
         [](MainWindow& w) {
             EXPECT_EQ(w.Context().network.proxy,
                       (ProxySetting{ProxySetting::Mode::Address, "socks5://127.0.0.1:1080"}));
             // The spin box counts seconds: the 7 entered in the dialog comes back as a
             // first-request limit of 7s.
             EXPECT_EQ(w.Context().limits.firstRequest, 7s);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        RememberingWindow();
        c.set(W());
        // Closed first, as at the end of a real run; the object itself lives on in window_ until
        // RememberingWindow replaces it.
        W().close();
        RememberingWindow();
        c.check(W());
    }
}

TEST_F(DailyUse, ASettingsFileThatCannotBeReadGivesTheDefaultsAndSaysSo) {
    // QFile creates a missing file but not a missing folder, so the folder has to exist before the
    // open.
    QDir().mkpath(config_.Path() + "/vantrel");
    QFile file(PreferencesPath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The length is given because the data starts with a zero byte, at which a plain C string
    // would end. The 13 bytes are the literal's 12 characters and its terminating zero.
    file.write("\x00\xff[[[garbage", 13);
    file.close();
    RememberingWindow();
    EXPECT_EQ(ReadText(Find<QPlainTextEdit>(W(), "编辑框5")), Gbk("鞋子\r\n男鞋"));
    // The message has to name the file, so that the user can find the one that was not read.
    EXPECT_TRUE(Status().contains(PreferencesPath())) << Status().toStdString();
}

TEST_F(DailyUse, StopMidBatchKeepsTheRowsAndAsksForNothingMore) {
    sim_->SetPromotedCount(3);
    // Each answer takes 300 ms, which leaves time to press Escape while the first goods page is
    // still in flight.
    sim_->SetLatencyMs(300);
    WriteText(Find<QPlainTextEdit>(W(), "编辑框5"), Gbk("鞋子\r\n男鞋"));
    QTest::mouseClick(Find<QPushButton>(W(), "按钮3"), Qt::LeftButton);
    // The first keyword's search answered and its first goods page asked for.
    ASSERT_TRUE(test::RunEventLoopUntil([&] { return sim_->RequestLog().size() == 2; }));
    // Qt runs a window's shortcuts only while that window is active, so activation comes before
    // the key.
    W().activateWindow();
    QTest::keyClick(&W(), Qt::Key_Escape);
    ASSERT_TRUE(WaitIdle(10s));

    // The page in flight completes its row; nothing after it is asked for.
    EXPECT_EQ(sim_->RequestLog().size(), 2u);
    // Row 0 is the keyword's header and row 1 the goods row. The header is not counted in the
    // status line, so two rows in the list are reported as 1 kept.
    ASSERT_EQ(RowCount(List()), 2);
    EXPECT_EQ(CellText(List(), 1, 0), "1");
    EXPECT_FALSE(CellText(List(), 1, 1).empty());
    // Said in the status bar; no box holds the window.
    EXPECT_TRUE(Messages().empty());
    EXPECT_TRUE(Status().contains(QString::fromUtf8("已停止，保留 1 行")))
        << Status().toStdString();
    // Stopping leaves the keyword list as typed and the start button usable, so the same batch can
    // be started again.
    EXPECT_EQ(ReadText(Find<QPlainTextEdit>(W(), "编辑框5")), Gbk("鞋子\r\n男鞋"));
    EXPECT_TRUE(Find<QPushButton>(W(), "按钮3")->isEnabled());
}

TEST_F(DailyUse, TheStatusBarSaysHowTheKeywordAnalysisWent) {
    // `setUp` may change the simulator, the context or both; `says` is a part of the status line,
    // which can hold more than that.
    struct Case {
        const char* name;
        std::function<void(sim::MarketSim&, AnalysisContext&)> setUp;
        const char* says;
    };
    const std::vector<Case> cases = {
        {"all pages read", [](sim::MarketSim& sim, AnalysisContext&) { sim.SetPromotedCount(2); },
         "鞋子：完成：2 行"},
        {"no promoted goods",
         [](sim::MarketSim& sim, AnalysisContext&) { sim.SetPromotedCount(0); }, "没有推广商品"},
        {"search refused",
         [](sim::MarketSim&, AnalysisContext& context) { context.hosts.search = "127.0.0.1:1"; },
         "查询失败：无法连接 127.0.0.1:1"},
        {"search never answering",
         [](sim::MarketSim& sim, AnalysisContext& context) {
             // The search is left unanswered, so the run ends by its time limit; the limit is cut
             // to 1s to keep the test from waiting out the usual one.
             sim.FailPath("/search", sim::Fault::NeverAnswer);
             context.limits.firstRequest = 1s;
         },
         "查询失败：超时"},
        {"search answered 404",
         [](sim::MarketSim& sim, AnalysisContext&) {
             sim.FailPath("/search", sim::Fault::NotFound);
         },
         "查询失败：服务器回答 HTTP 404"},
        {"a goods page refused",
         [](sim::MarketSim& sim, AnalysisContext&) {
             sim.SetPromotedCount(2);
             // One of the two pages fails, hence the 1 in the expected text. The id is taken from
             // the simulator's own goods for the same keyword that the loop searches.
             sim.FailGoodsPage(sim.PromotedSearchGoods("鞋子").at(1).goodsId, sim::Fault::NotFound);
         },
         "1 个商品页未能读取：服务器回答 HTTP 404"},
        {"goods pages failing for two reasons: the commonest said",
         [](sim::MarketSim& sim, AnalysisContext&) {
             // Three of four pages fail: one by a closed connection, two by 404. The count covers
             // all three, the reason is the one met twice. The odd one is put first, so reporting
             // the first reason met would not pass.
             sim.SetPromotedCount(4);
             const auto goods = sim.PromotedSearchGoods("鞋子");
             sim.FailGoodsPage(goods.at(0).goodsId, sim::Fault::CloseConnection);
             sim.FailGoodsPage(goods.at(1).goodsId, sim::Fault::NotFound);
             sim.FailGoodsPage(goods.at(3).goodsId, sim::Fault::NotFound);
         },
         "3 个商品页未能读取：服务器回答 HTTP 404"},
        {"records whose goods id is no id",
         [](sim::MarketSim& sim, AnalysisContext&) {
             // The two literals join into one JSON answer. One id starts with digits and the other
             // with a letter, so a parser that stops at the first non-digit would wrongly accept
             // 12ab as 12; both must be counted.
             sim.ServePath("/search", R"({"items":[{"ad":{"scene_id":2,"goods_id":"12ab"}},)"
                                      R"({"ad":{"scene_id":2,"goods_id":"x9"}}]})");
         },
         "回答中有 2 条推广记录的格式本版本无法读取"},
        {"an answer that is not JSON",
         [](sim::MarketSim& sim, AnalysisContext&) {
             sim.ServePath("/search", "<html><body>busy</body></html>");
         },
         "答案不是 JSON"},
        {"placements without bid and quality score",
         [](sim::MarketSim& sim, AnalysisContext&) {
             sim.SetPromotedCount(1);
             // A goods id the simulator knows, read before the search answer is replaced. The
             // record built from it carries a cost limit but neither bid nor quality score.
             const GbkText id = sim.PromotedSearchGoods("鞋子").at(0).goodsId;
             sim.ServePath("/search", R"({"items":[{"ad":{"scene_id":2,"max_cost":5000,)"
                                      R"("goods_id":)" +
                                          id + "}}]}");
         },
         "1 个推广位没有出价和质量分"},
        {"a goods page without embedded data",
         [](sim::MarketSim& sim, AnalysisContext&) {
             sim.SetPromotedCount(1);
             sim.ServePath("/goods2.html", "<html><body>goods</body></html>");
         },
         "1 个商品页未找到内嵌数据，按旧方式读取"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Reset before setUp, not after it, or the case's own faults would be wiped. Without the
        // reset, a search fault from one case would hide what the next one tests.
        sim_->ClearRules();
        sim_->SetOptions(saved_);
        // A fresh context for each case, so a changed host or a shortened limit does not reach the
        // next one. setUp has to finish before the window is built from it.
        AnalysisContext context = test::SimWindowContext();
        c.setUp(*sim_, context);
        NewWindow();
        window_ = std::make_unique<MainWindow>(context);
        RunKeyword("鞋子");
        EXPECT_TRUE(Status().contains(QString::fromUtf8(c.says))) << Status().toStdString();
        // A run whose search failed never says it completed.
        if (Status().contains(QString::fromUtf8("查询失败"))) {
            EXPECT_FALSE(Status().contains(QString::fromUtf8("完成"))) << Status().toStdString();
        }
    }
}

TEST_F(DailyUse, TheStatusBarSaysHowTheBatchWent) {
    struct Case {
        const char* name;
        std::function<void(sim::MarketSim&)> setUp;
        const char* says;
    };
    const std::vector<Case> cases = {
        {"every search failed",
         [](sim::MarketSim& sim) { sim.FailPath("/search", sim::Fault::NotFound); },
         "批量：查询失败：2 个关键词全部失败（服务器回答 HTTP 404）"},
        {"one search of two failed",
         [](sim::MarketSim& sim) {
             // The query is 鞋子 in percent-encoded UTF-8, so the fault hits the first keyword's
             // search and leaves that of 男鞋 alone.
             sim.FailPath("/search?q=%E9%9E%8B%E5%AD%90", sim::Fault::NotFound);
         },
         "1 个关键词查询失败（服务器回答 HTTP 404）"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The window is kept between the two cases, but the rule that fails every search must go,
        // or the second case would end like the first.
        sim_->ClearRules();
        sim_->SetPromotedCount(1);
        c.setUp(*sim_);
        WriteText(Find<QPlainTextEdit>(W(), "编辑框5"), Gbk("鞋子\r\n男鞋"));
        QTest::mouseClick(Find<QPushButton>(W(), "按钮3"), Qt::LeftButton);
        ASSERT_TRUE(WaitIdle());
        EXPECT_TRUE(Status().contains(QString::fromUtf8(c.says))) << Status().toStdString();
        EXPECT_TRUE(Messages().empty());
    }
    // Looks at the status left by the last case: 鞋子 failed, and 男鞋 brought its one promoted goods,
    // so the batch counts as completed with 1 row.
    EXPECT_FALSE(Status().contains(QString::fromUtf8("全部失败")));
    EXPECT_TRUE(Status().contains(QString::fromUtf8("批量：完成：1 行")));
}

// From the moment a search is asked for, the status bar says so: no earlier line stands while
// the answer is awaited.
TEST_F(DailyUse, TheStatusBarNamesTheSearchInHandWhileItIsAwaited) {
    // Puts an old line in the bar, so that the check below fails if the search does not replace
    // it.
    W().ShowStatus(QString::fromUtf8("表格已导出：/tmp/old.csv"));
    sim_->FailPath("/search", sim::Fault::NeverAnswer);
    WriteText(Find<QLineEdit>(W(), "编辑框1"), Gbk("鞋子"));
    QTest::mouseClick(Find<QPushButton>(W(), "按钮1"), Qt::LeftButton);
    ASSERT_TRUE(test::RunEventLoopUntil([&] { return sim_->RequestLog().size() == 1; }));
    // Compared whole, not by a part, so nothing of the old line may remain beside the new one.
    EXPECT_EQ(Status(), QString::fromUtf8("鞋子：查询中……"));
    // The search is never answered, so it is cancelled here instead of being left to its time
    // limit.
    W().CancelRunning();
    ASSERT_TRUE(WaitIdle(10s));
}

TEST_F(DailyUse, SortingTheBatchKeepsEachKeywordsRowsUnderItsHeader) {
    sim_->SetPromotedCount(4);
    WriteText(Find<QPlainTextEdit>(W(), "编辑框5"), Gbk("鞋子\r\n男鞋"));
    QTest::mouseClick(Find<QPushButton>(W(), "按钮3"), Qt::LeftButton);
    ASSERT_TRUE(WaitIdle());

    // The click lands 10 pixels inside the bid section, clear of the edge, where a header takes a
    // press as the start of a resize.
    const int bid = static_cast<int>(GoodsColumn::Bid);
    QHeaderView* header = List()->header();
    for (Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
        SCOPED_TRACE(order);
        // A click on the title: ascending first, then descending.
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(bid) + 10, 5));
        // Two keywords with four goods each, plus a header row for each: 10 rows, with the groups
        // starting at 0 and 5.
        ASSERT_EQ(RowCount(List()), 10);
        for (int group : {0, 5}) {
            EXPECT_EQ(CellText(List(), group, 0), "");  // the keyword's header row first
            // Goods rows run from group + 1 to group + 4. Starting at group + 2 compares each with
            // the one above it and keeps the header, which has no bid to parse, out of the
            // comparison. Equal bids pass in both directions.
            for (int row = group + 2; row < group + 5; ++row) {
                const double before = std::stod(CellText(List(), row - 1, bid));
                const double after = std::stod(CellText(List(), row, bid));
                EXPECT_TRUE(order == Qt::AscendingOrder ? before <= after : before >= after) << row;
            }
        }
    }
}

TEST_F(DailyUse, DoubleClickOnAGoodsRowOpensItsPage) {
    sim_->SetPromotedCount(2);
    RunKeyword("鞋子");
    // Created after the search, so it holds just the addresses opened by the clicks.
    test::OpenedUrls opened;
    const QModelIndex row = List()->Model()->RowsInOrder().at(1);
    const QPoint at = List()->visualRect(row).center();
    // A single click comes first, as with a real mouse. Exactly one address is expected below, so
    // the single click must not open the page as well.
    QTest::mouseClick(List()->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(List()->viewport(), Qt::LeftButton, {}, at);
    ASSERT_EQ(opened.urls.size(), 1);
    // A plain search has no header rows, so row 1 is the second goods; its id is read from column
    // 2.
    EXPECT_EQ(opened.urls[0].toString().toStdString(),
              AsText(MakeGoodsPageUrl(W().Context().hosts, CellText(List(), 1, 2))));
}

TEST_F(DailyUse, AProxyAddressSetInTheWindowCarriesItsRequests) {
    // A logging proxy that answers every request with an empty search answer.
    test::CaptureServer proxy;
    // The window is not rebuilt afterwards, so the new proxy has to take effect in the window
    // already open.
    SetProxyThroughTheDialog([&](SettingsDialog& dialog) {
        Find<QRadioButton>(dialog, "proxyAddress")->setChecked(true);
        Find<QLineEdit>(dialog, "proxyAddressEdit")->setText(QString::fromStdString(proxy.Url("")));
    });
    RunKeyword("鞋子");
    // Fatal, because the next check reads the first request. A client sends a proxy the full
    // address in the request line, and rfind from position 0 yields 0 only if the line starts with
    // the expected text.
    ASSERT_GE(proxy.RequestCount(), 1u);
    EXPECT_EQ(
        proxy.Requests()[0].requestLine.rfind("GET http://" + sim_->HostAndPort() + "/search", 0),
        0u)
        << proxy.Requests()[0].requestLine;
    // Nothing reached the marketplace directly, so the proxy was not merely used in addition.
    EXPECT_TRUE(sim_->RequestLog().empty());
}

TEST_F(DailyUse, EveryCompletedRunIsRecordedAndAHistoryThatFailsCostsOnlyAStatusLine) {
    sim_->SetPromotedCount(2);
    const QString path = config_.Path() + "/history.sqlite3";
    W().SetHistoryPath(path);
    RunKeyword("鞋子");
    const GbkText goodsId = CellText(List(), 0, 2);

    // A second handle on the same file, kept open to the end of the test, so later reads show what
    // the window has written since.
    history::OpenResult opened = history::HistoryStore::Open(path.toStdString());
    ASSERT_NE(opened.store, nullptr) << opened.error;
    const auto seen = opened.store->GoodsHistory(goodsId);
    ASSERT_TRUE(seen.Ok()) << seen.error;
    ASSERT_EQ(seen.value.size(), 1u);
    EXPECT_EQ(seen.value[0].keyword, Gbk("鞋子"));
    ASSERT_TRUE(seen.value[0].placement.has_value());
    EXPECT_EQ(seen.value[0].placement->rank, 1);
    // The rank-history tab, once opened, offers the goods and charts its rank under the
    // keyword, rank 1 at the top.
    Find<QTabWidget>(W(), "选择夹1")->setCurrentIndex(4);
    // findData gives -1 for a value that is not in the box, so 0 or more means the goods is
    // offered.
    EXPECT_GE(Find<QComboBox>(W(), "走势商品框")->findData(ToQString(goodsId)), 0);
    Find<HistoryTab>(W(), "排名走势")->ShowGoods(goodsId);
    QChart* chart = Find<QChartView>(W(), "走势图")->chart();
    ASSERT_EQ(chart->series().size(), 1);
    auto* line = qobject_cast<QXYSeries*>(chart->series()[0]);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->name(), QString::fromUtf8("鞋子"));
    // One recorded run gives one point, at the rank read from the store above. The reversed axis
    // is what puts rank 1 at the top.
    ASSERT_EQ(line->count(), 1);
    EXPECT_EQ(line->at(0).y(), 1);
    const auto vertical = chart->axes(Qt::Vertical);
    ASSERT_EQ(vertical.size(), 1);
    EXPECT_TRUE(qobject_cast<QValueAxis*>(vertical[0])->isReverse());
    // Back from tab 4 to the first tab for the searches that follow.
    Find<QTabWidget>(W(), "选择夹1")->setCurrentIndex(0);

    // A history in a folder that is a file: the rows are shown all the same.
    QFile blocker(config_.Path() + "/not-a-folder");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    W().SetHistoryPath(config_.Path() + "/not-a-folder/history.sqlite3");
    RunKeyword("鞋子");
    EXPECT_EQ(RowCount(List()), 2);
    // Both parts must stand in the same status line: the outcome of the search and the note that
    // it was not recorded.
    EXPECT_TRUE(Status().contains(QString::fromUtf8("完成：2 行"))) << Status().toStdString();
    EXPECT_TRUE(Status().contains(QString::fromUtf8("没有记录历史"))) << Status().toStdString();

    // Recording turned off in the menu: nothing more reaches the history.
    W().SetHistoryPath(path);
    Find<QAction>(W(), "记录历史")->setChecked(false);
    RunKeyword("鞋子");
    const auto after = opened.store->GoodsHistory(goodsId);
    ASSERT_TRUE(after.Ok());
    // Still 1 after three runs: the first was recorded, the second had no usable history, and the
    // third ran with recording off.
    EXPECT_EQ(after.value.size(), 1u);
}

}  // namespace
}  // namespace vantrel
