// The rank-history tab drawing a known history: the points of each keyword's line and of the
// "not placed" markers, the rank axis running down from 1, the table of runs and its CSV.

#include <gtest/gtest.h>

#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QListWidget>
#include <QPushButton>
#include <QScatterSeries>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <QValueAxis>

#include "AppTestSupport.h"
#include "app/HistoryChart.h"
#include "app/MessageBox.h"
#include "history/HistoryStore.h"
#include "text/CodePage.h"

namespace vantrel {
namespace {

QString Q(const char* utf8) { return QString::fromUtf8(utf8); }

// Row k (from 1) of an answer for one goods id: rank 1 + 6 (k - 1).
PromotedGoodsRow RowOf(int k, const std::string& goodsId, const std::string& bid = "1.5") {
    PromotedGoodsRow row;
    const std::string cells[] = {std::to_string(k),
                                 "goods",
                                 goodsId,
                                 "12.9",
                                 "9.9",
                                 std::to_string(1 + 6 * (k - 1)),
                                 "85",
                                 bid,
                                 "50",
                                 "345",
                                 "6",
                                 "shop",
                                 "12",
                                 "3"};
    for (size_t i = 0; i < row.size(); ++i) row[i] = cells[i];
    return row;
}

history::SearchRecord Search(const char* keywordUtf8, std::vector<PromotedGoodsRow> rows,
                             bool answered = true) {
    return {.keyword = Utf8ToGbk(keywordUtf8),
            .answered = answered,
            .outcome = answered ? "answered" : "unreachable",
            .rows = std::move(rows)};
}

history::TimePoint At(const char* iso) { return *history::ParseUtc(iso); }

qreal Msecs(const char* iso) {
    return static_cast<qreal>(At(iso).time_since_epoch().count()) * 1000;
}

// Goods 7: under 鞋子 at rank 7, then not placed, then first; under 球鞋 at 13; in category
// 5794 at 19. A search that got no answer is no run of the chart.
class HistoryChart : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        path_ = dir_.filePath("history.sqlite3").toStdString();
        auto opened = history::HistoryStore::Open(path_);
        ASSERT_TRUE(opened.store) << opened.error;
        const auto record = [&](history::RunRecord run) {
            ASSERT_TRUE(opened.store->Record(run).Ok());
        };
        record({.startedAt = At("2026-03-01T08:00:00Z"),
                .kind = history::RunKind::Keyword,
                .query = Utf8ToGbk("鞋子"),
                .categoryName = {},
                .searches = {Search("鞋子", {RowOf(1, "8"), RowOf(2, "7")})},
                .failedPages = {}});
        record({.startedAt = At("2026-03-02T08:00:00Z"),
                .kind = history::RunKind::Keyword,
                .query = Utf8ToGbk("鞋子"),
                .categoryName = {},
                .searches = {Search("鞋子", {RowOf(1, "8")})},
                .failedPages = {}});
        record({.startedAt = At("2026-03-03T08:00:00Z"),
                .kind = history::RunKind::Batch,
                .query = {},
                .categoryName = {},
                .searches = {Search("鞋子", {RowOf(1, "7", "2.25")}),
                             Search("球鞋", {RowOf(1, "8"), RowOf(2, "9"), RowOf(3, "7")})},
                .failedPages = {}});
        record({.startedAt = At("2026-03-04T08:00:00Z"),
                .kind = history::RunKind::Category,
                .query = "5794",
                .categoryName = {},
                .searches = {{.keyword = {},
                              .answered = true,
                              .outcome = "answered",
                              .rows = {RowOf(4, "7")}}},
                .failedPages = {}});
        record({.startedAt = At("2026-03-05T08:00:00Z"),
                .kind = history::RunKind::Keyword,
                .query = Utf8ToGbk("鞋子"),
                .categoryName = {},
                .searches = {Search("鞋子", {}, false)},
                .failedPages = {}});
    }

    // The tab shown, with goods 7 typed into its box and confirmed.
    std::unique_ptr<HistoryTab> ShowSeven() {
        auto tab = std::make_unique<HistoryTab>(path_);
        tab->resize(900, 700);
        tab->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(tab.get()));
        auto* box = tab->findChild<QComboBox*>(Q("走势商品框"));
        box->lineEdit()->clear();
        QTest::keyClicks(box->lineEdit(), "7");
        QTest::keyClick(box->lineEdit(), Qt::Key_Return);
        return tab;
    }

    static QChart* Chart(HistoryTab& tab) {
        return tab.findChild<QChartView*>(Q("走势图"))->chart();
    }

    static QXYSeries* Series(HistoryTab& tab, const char* name) {
        for (QAbstractSeries* series : Chart(tab)->series()) {
            if (series->name() == Q(name)) return static_cast<QXYSeries*>(series);
        }
        return nullptr;
    }

    static std::vector<std::pair<qreal, qreal>> Points(const QXYSeries* series) {
        std::vector<std::pair<qreal, qreal>> points;
        if (series == nullptr) return points;
        for (const QPointF& point : series->points()) points.emplace_back(point.x(), point.y());
        return points;
    }

    static QStringList Column(HistoryTab& tab, int column) {
        auto* list = tab.findChild<QTreeWidget*>(Q("走势列表框"));
        QStringList cells;
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            cells << list->topLevelItem(i)->text(column);
        }
        return cells;
    }

    QTemporaryDir dir_;
    std::string path_;
};

TEST_F(HistoryChart, DrawsEachKeywordsRanksAndTheRunsWithoutAPlaceOnARankAxisRunningDown) {
    auto tab = ShowSeven();
    auto* box = tab->findChild<QComboBox*>(Q("走势商品框"));
    ASSERT_EQ(box->count(), 3);
    EXPECT_EQ(box->itemText(0), "7");
    EXPECT_EQ(box->itemText(2), "9");

    auto* keywords = tab->findChild<QListWidget*>(Q("走势关键词列表"));
    ASSERT_EQ(keywords->count(), 3);
    EXPECT_EQ(keywords->item(0)->text(), Q("球鞋"));
    EXPECT_EQ(keywords->item(1)->text(), Q("类目 5794"));
    EXPECT_EQ(keywords->item(2)->text(), Q("鞋子"));
    EXPECT_EQ(keywords->selectedItems().size(), 3);

    using PointList = std::vector<std::pair<qreal, qreal>>;
    EXPECT_EQ(Points(Series(*tab, "鞋子")),
              (PointList{{Msecs("2026-03-01T08:00:00Z"), 7}, {Msecs("2026-03-03T08:00:00Z"), 1}}));
    EXPECT_EQ(Points(Series(*tab, "球鞋")), (PointList{{Msecs("2026-03-03T08:00:00Z"), 13}}));
    EXPECT_EQ(Points(Series(*tab, "类目 5794")), (PointList{{Msecs("2026-03-04T08:00:00Z"), 19}}));
    const auto missing = Points(Series(*tab, "未上榜"));
    ASSERT_EQ(missing.size(), 1u);
    EXPECT_EQ(missing[0].first, Msecs("2026-03-02T08:00:00Z"));
    EXPECT_GT(missing[0].second, 19);
    EXPECT_NE(dynamic_cast<QScatterSeries*>(Series(*tab, "未上榜")), nullptr);
    EXPECT_EQ(Chart(*tab)->series().size(), 4);

    // Rank 1 at the top, the axes fitted to the points (the markers below the worst rank).
    const auto vertical = Chart(*tab)->axes(Qt::Vertical);
    ASSERT_EQ(vertical.size(), 1);
    const auto* ranks = qobject_cast<QValueAxis*>(vertical[0]);
    ASSERT_NE(ranks, nullptr);
    EXPECT_TRUE(ranks->isReverse());
    EXPECT_GE(ranks->min(), 0.5);
    EXPECT_LT(ranks->min(), 1);
    EXPECT_GT(ranks->max(), missing[0].second);
    EXPECT_LT(ranks->max(), 19 + 6);
    const auto* times = qobject_cast<QDateTimeAxis*>(Chart(*tab)->axes(Qt::Horizontal).value(0));
    ASSERT_NE(times, nullptr);
    const qreal first = Msecs("2026-03-01T08:00:00Z");
    const qreal last = Msecs("2026-03-04T08:00:00Z");
    EXPECT_LT(times->min().toMSecsSinceEpoch(), first);
    EXPECT_GT(times->max().toMSecsSinceEpoch(), last);
    EXPECT_LT(times->max().toMSecsSinceEpoch() - times->min().toMSecsSinceEpoch(),
              1.5 * (last - first));

    // The tooltips: rank, bid and quality score; or that it was not placed.
    const QString tip = tab->PointText(Series(*tab, "鞋子"), 1);
    for (const char* part : {"鞋子", "排名 1", "出价 2.25", "质量分 85"}) {
        EXPECT_TRUE(tip.contains(Q(part))) << tip.toStdString() << " / " << part;
    }
    EXPECT_TRUE(tab->PointText(Series(*tab, "未上榜"), 0).contains(Q("未上榜")));

    // The table: every run of the chosen keywords, oldest first.
    EXPECT_EQ(Column(*tab, 1), (QStringList{Q("鞋子"), Q("鞋子"), Q("鞋子"), Q("球鞋"), ""}));
    EXPECT_EQ(Column(*tab, 2), (QStringList{"", "", "", "", "5794"}));
    EXPECT_EQ(Column(*tab, 3), (QStringList{"7", "", "1", "13", "19"}));
    EXPECT_EQ(Column(*tab, 5), (QStringList{"1.5", "", "2.25", "1.5", "1.5"}));

    // The picture of the README, once the chart has laid out its axes.
    QTest::qWait(100);
    EXPECT_TRUE(tab->grab().save(test::OutputDir() + "/rank-history.png"));

    // One keyword chosen: its line and its markers alone.
    keywords->clearSelection();
    keywords->item(2)->setSelected(true);
    EXPECT_EQ(Chart(*tab)->series().size(), 2);
    EXPECT_EQ(Points(Series(*tab, "球鞋")), PointList{});
    EXPECT_EQ(Column(*tab, 3), (QStringList{"7", "", "1"}));
    EXPECT_FALSE(tab->findChild<QChartView*>(Q("走势图"))->grab().isNull());

    // A goods id never recorded: nothing drawn, and said.
    box->lineEdit()->clear();
    QTest::keyClicks(box->lineEdit(), "404");
    QTest::keyClick(box->lineEdit(), Qt::Key_Return);
    EXPECT_TRUE(Chart(*tab)->series().isEmpty());
    EXPECT_EQ(keywords->count(), 0);
    EXPECT_FALSE(tab->findChild<QLabel*>(Q("走势提示标签"))->text().isEmpty());
}

TEST_F(HistoryChart, ExportsTheShownRunsAsCsv) {
    auto tab = ShowSeven();
    auto* keywords = tab->findChild<QListWidget*>(Q("走势关键词列表"));
    keywords->clearSelection();
    keywords->item(2)->setSelected(true);

    const QString target = dir_.filePath(Q("走势.csv"));
    tab->SetExportPathChooser([&] { return target; });
    QTest::mouseClick(tab->findChild<QPushButton*>(Q("走势导出按钮")), Qt::LeftButton);
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const std::string time1 =
        QDateTime::fromSecsSinceEpoch(At("2026-03-01T08:00:00Z").time_since_epoch().count())
            .toString("yyyy-MM-dd HH:mm")
            .toStdString();
    const std::string csv = file.readAll().toStdString();
    EXPECT_TRUE(csv.starts_with("\xEF\xBB\xBF时间,关键词,类目,排名,质量分,出价,日限额\r\n" + time1 +
                                ",鞋子,,7,85,1.5,50\r\n"))
        << csv;
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 4);

    // Cancelled: nothing written.
    QFile::remove(target);
    tab->SetExportPathChooser([] { return QString(); });
    QTest::mouseClick(tab->findChild<QPushButton*>(Q("走势导出按钮")), Qt::LeftButton);
    EXPECT_FALSE(QFile::exists(target));
}

TEST_F(HistoryChart, WithoutAHistoryFileItSaysSoAndMakesNone) {
    const std::string none = dir_.filePath("none/history.sqlite3").toStdString();
    HistoryTab tab(none);
    tab.show();  // the tab reads the history when it is shown
    EXPECT_EQ(tab.findChild<QComboBox*>(Q("走势商品框"))->count(), 0);
    EXPECT_EQ(tab.findChild<QLabel*>(Q("走势提示标签"))->text(), Q("还没有记录过分析"));
    tab.ShowGoods("7");
    EXPECT_TRUE(Chart(tab)->series().isEmpty());
    EXPECT_FALSE(QFile::exists(QString::fromStdString(none)));
}

}  // namespace
}  // namespace vantrel
