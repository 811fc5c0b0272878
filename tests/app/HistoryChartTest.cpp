// The rank-history tab drawing a known history: the points of each keyword's line and of the
// "not placed" markers, the rank axis running down from 1, the table of runs and its CSV.

#include <gtest/gtest.h>

#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QFile>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QListWidget>
#include <QPushButton>
#include <QScatterSeries>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>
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
PromotedGoodsRow RowOf(int k, const std::string& goodsId, const std::string& bid = "1.5",
                       const std::string& name = "goods") {
    PromotedGoodsRow row;
    const std::string cells[] = {std::to_string(k),
                                 name,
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
// 5794 at 19, by then named 童鞋 新款. A search that got no answer is no run of the chart.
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
                              .rows = {RowOf(4, "7", "1.5", Utf8ToGbk("童鞋 新款"))}}},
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

    // The points of every series of that name, one list per series (a broken line's pieces).
    static std::vector<std::vector<std::pair<qreal, qreal>>> Pieces(HistoryTab& tab,
                                                                    const char* name) {
        std::vector<std::vector<std::pair<qreal, qreal>>> pieces;
        for (QAbstractSeries* series : Chart(tab)->series()) {
            if (series->name() == Q(name))
                pieces.push_back(Points(static_cast<QXYSeries*>(series)));
        }
        return pieces;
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
    // Each goods id with the name it last had.
    ASSERT_EQ(box->count(), 3);
    EXPECT_EQ(box->itemText(0), Q("7  童鞋 新款"));
    EXPECT_EQ(box->itemText(2), Q("9  goods"));

    auto* keywords = tab->findChild<QListWidget*>(Q("走势关键词列表"));
    ASSERT_EQ(keywords->count(), 3);
    EXPECT_EQ(keywords->item(0)->text(), Q("球鞋"));
    EXPECT_EQ(keywords->item(1)->text(), Q("类目 5794"));
    EXPECT_EQ(keywords->item(2)->text(), Q("鞋子"));
    EXPECT_EQ(keywords->selectedItems().size(), 3);

    using PointList = std::vector<std::pair<qreal, qreal>>;
    // The line is broken at the run of 03-02, which did not place the goods.
    EXPECT_EQ(Pieces(*tab, "鞋子"), (std::vector<PointList>{{{Msecs("2026-03-01T08:00:00Z"), 7}},
                                                            {{Msecs("2026-03-03T08:00:00Z"), 1}}}));
    std::vector<const QLineSeries*> shoes;
    for (QAbstractSeries* series : Chart(*tab)->series()) {
        if (series->name() == Q("鞋子")) shoes.push_back(static_cast<const QLineSeries*>(series));
    }
    ASSERT_EQ(shoes.size(), 2u);
    const QLineSeries* secondPiece = shoes[1];
    EXPECT_EQ(shoes[0]->color(), secondPiece->color());
    EXPECT_EQ(Points(Series(*tab, "球鞋")), (PointList{{Msecs("2026-03-03T08:00:00Z"), 13}}));
    EXPECT_EQ(Points(Series(*tab, "类目 5794")), (PointList{{Msecs("2026-03-04T08:00:00Z"), 19}}));
    const auto missing = Points(Series(*tab, "未上榜"));
    ASSERT_EQ(missing.size(), 1u);
    EXPECT_EQ(missing[0].first, Msecs("2026-03-02T08:00:00Z"));
    EXPECT_NE(dynamic_cast<QScatterSeries*>(Series(*tab, "未上榜")), nullptr);
    EXPECT_EQ(Chart(*tab)->series().size(), 5);

    // Rank 1 at the top, the axes fitted to the points (the markers below the worst rank).
    const auto vertical = Chart(*tab)->axes(Qt::Vertical);
    ASSERT_EQ(vertical.size(), 1);
    const auto* ranks = qobject_cast<QValueAxis*>(vertical[0]);
    ASSERT_NE(ranks, nullptr);
    EXPECT_TRUE(ranks->isReverse());
    EXPECT_GE(ranks->min(), 0.5);
    EXPECT_LT(ranks->min(), 1);
    // The runs without a place are marked on the time axis, below every rank.
    EXPECT_EQ(ranks->max(), missing[0].second);
    EXPECT_GT(missing[0].second, 19);
    EXPECT_LT(ranks->max(), 19 + 6);
    const auto* times = qobject_cast<QDateTimeAxis*>(Chart(*tab)->axes(Qt::Horizontal).value(0));
    ASSERT_NE(times, nullptr);
    const qreal first = Msecs("2026-03-01T08:00:00Z");
    const qreal last = Msecs("2026-03-04T08:00:00Z");
    EXPECT_LT(times->min().toMSecsSinceEpoch(), first);
    EXPECT_GT(times->max().toMSecsSinceEpoch(), last);
    EXPECT_LT(times->max().toMSecsSinceEpoch() - times->min().toMSecsSinceEpoch(),
              1.5 * (last - first));

    // The tooltips, under the pointer: rank, bid, quality score and daily limit; or that it was
    // not placed. Away from every point, none.
    QTest::qWait(100);  // the chart lays out its plot area once shown
    auto* view = tab->findChild<QChartView*>(Q("走势图"));
    const auto hover = [view](const QPoint& at) {
        QHelpEvent help(QEvent::ToolTip, at, view->viewport()->mapToGlobal(at));
        QApplication::sendEvent(view->viewport(), &help);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    const auto* second = static_cast<const QXYSeries*>(secondPiece);
    const QString tip = hover(tab->PointPosition(second, 0) + QPoint(2, -2));
    for (const char* part : {"鞋子", "排名 1", "出价 2.25", "质量分 85", "日限额 50"}) {
        EXPECT_TRUE(tip.contains(Q(part))) << tip.toStdString() << " / " << part;
    }
    EXPECT_TRUE(hover(tab->PointPosition(Series(*tab, "未上榜"), 0)).contains(Q("未上榜")));
    const QPoint between =
        (tab->PointPosition(second, 0) + tab->PointPosition(Series(*tab, "未上榜"), 0)) / 2;
    EXPECT_TRUE(tab->TipAt(between).isEmpty());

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
    EXPECT_EQ(Chart(*tab)->series().size(), 3);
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
    // With a hint of what the tab is for.
    EXPECT_TRUE(
        tab.findChild<QLabel*>(Q("走势提示标签"))->text().startsWith(Q("还没有记录过分析：")));
    tab.ShowGoods("7");
    EXPECT_TRUE(Chart(tab)->series().isEmpty());
    EXPECT_FALSE(QFile::exists(QString::fromStdString(none)));
}

// Opened, the tab shows the goods of the last recorded run (its first placement), and the runs
// table keeps room for several runs beside the chart.
TEST_F(HistoryChart, OpensOnTheGoodsOfTheLastRecordedRun) {
    HistoryTab tab(path_);
    tab.resize(1050, 380);  // the tab's room in the window at its default size
    tab.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tab));
    EXPECT_EQ(tab.findChild<QComboBox*>(Q("走势商品框"))->currentText(), Q("7  童鞋 新款"));
    EXPECT_FALSE(Chart(tab)->series().isEmpty());
    auto* runs = tab.findChild<QTreeWidget*>(Q("走势列表框"));
    EXPECT_EQ(runs->topLevelItemCount(), 5);
    EXPECT_GE(runs->height(), runs->fontMetrics().height() * 5);
}

// Runs of one day lie apart along that day's hours, not on one line.
TEST_F(HistoryChart, RunsOfOneDaySpreadOverItsHours) {
    const std::string oneDay = dir_.filePath("day.sqlite3").toStdString();
    {
        auto opened = history::HistoryStore::Open(oneDay);
        ASSERT_TRUE(opened.store);
        for (const char* at :
             {"2026-03-01T09:10:00Z", "2026-03-01T12:40:00Z", "2026-03-01T15:05:00Z"}) {
            ASSERT_TRUE(opened.store
                            ->Record({.startedAt = At(at),
                                      .kind = history::RunKind::Keyword,
                                      .query = Utf8ToGbk("鞋子"),
                                      .categoryName = {},
                                      .searches = {Search("鞋子", {RowOf(2, "7")})},
                                      .failedPages = {}})
                            .Ok());
        }
    }
    HistoryTab tab(oneDay);
    tab.resize(900, 600);
    tab.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tab));
    const auto* times = qobject_cast<QDateTimeAxis*>(Chart(tab)->axes(Qt::Horizontal).value(0));
    ASSERT_NE(times, nullptr);
    const qreal first = Msecs("2026-03-01T09:10:00Z");
    const qreal last = Msecs("2026-03-01T15:05:00Z");
    EXPECT_LE(times->min().toMSecsSinceEpoch(), first);
    EXPECT_GE(times->max().toMSecsSinceEpoch(), last);
    // The runs take up most of the axis: hours, not days.
    EXPECT_LT(times->max().toMSecsSinceEpoch() - times->min().toMSecsSinceEpoch(),
              2 * (last - first));
    EXPECT_EQ(times->format(), QStringLiteral("HH:mm"));
    QTest::qWait(100);
    const QXYSeries* line = Series(tab, "鞋子");
    ASSERT_NE(line, nullptr);
    ASSERT_EQ(line->count(), 3);
    EXPECT_GT(tab.PointPosition(line, 2).x() - tab.PointPosition(line, 0).x(), 200);
}

}  // namespace
}  // namespace vantrel
