// Draws the main window for a person to look at: on each tab at its default size with rows in the
// lists, and the rank-history tab on a small known history. With VANTREL_DOC_PICTURES set to the
// source's doc folder these are the README's pictures (screenshot.png, rank-history.png).

#include <gtest/gtest.h>

#include <QComboBox>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include "AppTestSupport.h"
#include "WindowGeometry.h"
#include "app/Controls.h"
#include "app/HistoryChart.h"
#include "app/MainWindow.h"
#include "history/HistoryStore.h"
#include "text/CodePage.h"

namespace vantrel {
namespace {

using test::Gbk;

TEST(Screenshot, WindowOnEveryTab) {
    ASSERT_FALSE(QFontDatabase::families(QFontDatabase::SimplifiedChinese).isEmpty())
        << "no font with Chinese glyphs is installed";

    MainWindow window;
    window.Categories().SetLevelOneLoader([](bool) {});
    test::FillSampleWindow(window);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    test::SettleLayouts();

    // The window's font draws Chinese with a real glyph, not a missing-glyph box.
    const QFontMetrics metrics(Find<QLabel>(window, "标签8")->font());
    EXPECT_GT(metrics.horizontalAdvance(QChar(0x5173)), metrics.horizontalAdvance(QChar('x')));

    auto* tabs = Find<QTabWidget>(window, "选择夹1");
    for (int tab = 0; tab < tabs->count(); ++tab) {
        SetCurrentTabQuietly(tabs, tab);
        test::SettleLayouts();
        const QImage picture = window.grab().toImage();
        ASSERT_FALSE(picture.isNull());
        EXPECT_EQ(picture.size() / picture.devicePixelRatio(), window.size());
        test::SavePicture(picture, QStringLiteral("main-window-tab%1.png").arg(tab));
        if (tab == 0) test::SavePicture(picture, QStringLiteral("screenshot.png"));
    }
}

history::SearchRecord Placed(const char* keyword, int rank, const char* bid, const char* quality) {
    PromotedGoodsRow row;
    const std::string cells[] = {std::to_string(rank),
                                 Utf8ToGbk("男士休闲运动鞋透气跑步鞋"),
                                 "7038867",
                                 "59.9",
                                 "39.9",
                                 std::to_string(rank),
                                 quality,
                                 bid,
                                 "3000",
                                 "12000",
                                 "2300",
                                 Utf8ToGbk("步履不停旗舰店"),
                                 "356",
                                 "1200000"};
    for (size_t i = 0; i < row.size(); ++i) row[i] = cells[i];
    return {.keyword = Utf8ToGbk(keyword), .answered = true, .outcome = "answered", .rows = {row}};
}

TEST(Screenshot, RankHistoryOfOneGoods) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string path = dir.filePath("history.sqlite3").toStdString();
    {
        auto opened = history::HistoryStore::Open(path);
        ASSERT_TRUE(opened.store) << opened.error;
        const struct {
            const char* at;
            int shoes;
            int sneakers;
            const char* bid;
        } days[] = {
            {"2026-03-01T09:00:00Z", 9, 14, "0.98"}, {"2026-03-02T09:00:00Z", 7, 13, "1.05"},
            {"2026-03-03T09:00:00Z", 7, 11, "1.12"}, {"2026-03-04T09:00:00Z", 4, 9, "1.25"},
            {"2026-03-05T09:00:00Z", 3, 8, "1.30"},  {"2026-03-06T09:00:00Z", 1, 6, "1.35"},
        };
        for (const auto& day : days) {
            history::RunRecord run{.startedAt = *history::ParseUtc(day.at),
                                   .kind = history::RunKind::Batch,
                                   .query = {},
                                   .categoryName = {},
                                   .searches = {Placed("鞋子", day.shoes, day.bid, "0.92"),
                                                Placed("运动鞋", day.sneakers, day.bid, "0.88")},
                                   .failedPages = {}};
            ASSERT_TRUE(opened.store->Record(run).Ok());
        }
    }

    MainWindow window;
    window.Categories().SetLevelOneLoader([](bool) {});
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.SetHistoryPath(QString::fromStdString(path));
    auto* tabs = Find<QTabWidget>(window, "选择夹1");
    tabs->setCurrentWidget(Find<HistoryTab>(window, "排名走势"));
    Find<HistoryTab>(window, "排名走势")->ShowGoods("7038867");
    test::SettleLayouts();
    const QImage picture = window.grab().toImage();
    ASSERT_FALSE(picture.isNull());
    test::SavePicture(picture, QStringLiteral("rank-history.png"));
}

}  // namespace
}  // namespace vantrel
