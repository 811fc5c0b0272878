// The result model and its view: sorting within keyword groups, rows that arrive under a sort,
// the copied text, the double-click and the bytes of the cells.

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>
#include <algorithm>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "AppTestSupport.h"
#include "app/ResultModel.h"
#include "app/ResultView.h"
#include "market/AnswerReader.h"
#include "market/Formats.h"
#include "market/KeywordAnalysis.h"

namespace vantrel {
namespace {

using test::Gbk;

constexpr std::array<int, kPromotedGoodsColumns> kWidths = {30, 120, 100, 50, 50,  50, 60,
                                                            50, 60,  60,  50, 100, 60, 60};

PromotedGoodsRow GoodsRow(const char* goodsId, const char* name = "商品") {
    PromotedGoodsRow row;
    row[static_cast<size_t>(GoodsColumn::GoodsId)] = Gbk(goodsId);
    row[static_cast<size_t>(GoodsColumn::Name)] = Gbk(name);
    return row;
}

// Rows in order of arrival, each filled with its cell in the sorted column (nullopt: the row
// is still loading); the order of the rows among their siblings is read back as arrival numbers.
class Rows {
public:
    Rows(ResultModel& model, int group) : model_(model), group_(group) {}

    void Add(const std::optional<std::string>& cell, GoodsColumn column) {
        handles_.push_back(model_.AddRow(group_));
        if (!cell) return;
        PromotedGoodsRow row = GoodsRow("1");
        row[static_cast<size_t>(column)] = Gbk(cell->c_str());
        model_.SetRow(handles_.back(), row);
    }

    std::vector<int> Order() const {
        std::vector<int> order(handles_.size());
        for (size_t i = 0; i < handles_.size(); ++i) {
            EXPECT_TRUE(handles_[i].isValid());
            order[static_cast<size_t>(handles_[i].row())] = static_cast<int>(i);
        }
        return order;
    }

private:
    ResultModel& model_;
    int group_;
    std::vector<QPersistentModelIndex> handles_;
};

struct SortCase {
    const char* what;
    GoodsColumn column;
    Qt::SortOrder order;
    std::vector<std::optional<std::string>> cells;  // in order of arrival
    std::vector<int> expected;                      // arrival numbers in the order shown
};

const SortCase kSortCases[] = {
    {"prices as numbers, decimals too",
     GoodsColumn::Price,
     Qt::AscendingOrder,
     {"9.5", "10", "2.25", "10.01"},
     {2, 0, 1, 3}},
    {"prices descending",
     GoodsColumn::Price,
     Qt::DescendingOrder,
     {"9.5", "10", "2.25", "10.01"},
     {3, 1, 0, 2}},
    {"order number as a number",
     GoodsColumn::Id,
     Qt::AscendingOrder,
     {"10", "9", "100"},
     {1, 0, 2}},
    {"sales in 万",
     GoodsColumn::Sales,
     Qt::AscendingOrder,
     {"10万+", "99999", "1.2万", "100001"},
     {2, 1, 0, 3}},
    {"no limit above every number",
     GoodsColumn::DailyLimit,
     Qt::AscendingOrder,
     {"不限额", "500", "99999999", "0.5"},
     {3, 1, 2, 0}},
    {"no limit first when descending",
     GoodsColumn::DailyLimit,
     Qt::DescendingOrder,
     {"500", "不限额", "99999999"},
     {1, 2, 0}},
    {"empty and loading rows last, ascending",
     GoodsColumn::Rank,
     Qt::AscendingOrder,
     {"", "7", std::nullopt, "1"},
     {3, 1, 0, 2}},
    {"empty and loading rows last, descending",
     GoodsColumn::Rank,
     Qt::DescendingOrder,
     {"", "7", std::nullopt, "1"},
     {1, 3, 0, 2}},
    {"ties keep arrival order",
     GoodsColumn::Quality,
     Qt::AscendingOrder,
     {"5", "3", "5.0", "3", "5"},
     {1, 3, 0, 2, 4}},
    {"ties keep arrival order descending",
     GoodsColumn::Quality,
     Qt::DescendingOrder,
     {"5", "3", "5.0", "3", "5"},
     {0, 2, 4, 1, 3}},
    {"goods ids by value",
     GoodsColumn::GoodsId,
     Qt::AscendingOrder,
     {"123", "45", "1000"},
     {1, 0, 2}},
    {"shop names by pinyin",
     GoodsColumn::ShopName,
     Qt::AscendingOrder,
     {"张记", "阿福", "王家"},
     {1, 2, 0}},
};

TEST(ResultModel, SortsPlainRowsByColumn) {
    for (const SortCase& c : kSortCases) {
        SCOPED_TRACE(c.what);
        ResultModel model;
        Rows rows(model, -1);
        for (const auto& cell : c.cells) rows.Add(cell, c.column);
        model.sort(static_cast<int>(c.column), c.order);
        EXPECT_EQ(rows.Order(), c.expected);
    }
}

TEST(ResultModel, SortsWithinEachGroupAndKeepsGroupsInPlace) {
    for (const SortCase& c : kSortCases) {
        SCOPED_TRACE(c.what);
        ResultModel model;
        const int first = model.AddGroup(Gbk("鞋子"));
        const int second = model.AddGroup(Gbk("男鞋"));
        Rows firstRows(model, first);
        Rows secondRows(model, second);
        // Both groups fill at once, so arrival numbers interleave across them.
        for (const auto& cell : c.cells) {
            firstRows.Add(cell, c.column);
            secondRows.Add(cell, c.column);
        }
        model.sort(static_cast<int>(c.column), c.order);
        EXPECT_EQ(firstRows.Order(), c.expected);
        EXPECT_EQ(secondRows.Order(), c.expected);

        // Each group's header row stays first, right before its own rows.
        const std::vector<QModelIndex> shown = model.RowsInOrder();
        ASSERT_EQ(shown.size(), 2 + 2 * c.cells.size());
        const size_t secondAt = 1 + c.cells.size();
        EXPECT_TRUE(model.IsGroup(shown[0]));
        EXPECT_TRUE(model.IsGroup(shown[secondAt]));
        EXPECT_EQ(*model.RowAt(shown[0]), MakeKeywordHeaderRow(Gbk("鞋子")));
        EXPECT_EQ(*model.RowAt(shown[secondAt]), MakeKeywordHeaderRow(Gbk("男鞋")));
        for (size_t i = 1; i < shown.size(); ++i) {
            if (i == secondAt) continue;
            EXPECT_FALSE(model.IsGroup(shown[i])) << i;
            EXPECT_EQ(shown[i].parent(), shown[i < secondAt ? 0 : secondAt]) << i;
        }
    }
}

TEST(ResultModel, ColumnMinusOneRestoresArrivalOrder) {
    ResultModel model;
    Rows rows(model, -1);
    for (const char* price : {"3", "1", "2"}) rows.Add(std::string(price), GoodsColumn::Price);
    model.sort(static_cast<int>(GoodsColumn::Price), Qt::DescendingOrder);
    EXPECT_EQ(rows.Order(), (std::vector<int>{0, 2, 1}));
    model.sort(-1);
    EXPECT_EQ(rows.Order(), (std::vector<int>{0, 1, 2}));
}

TEST(ResultModel, KeepsCellBytesExactly) {
    // A character outside GBK takes four GB18030 bytes; bytes that are no character at all stay
    // bytes in the row even though the list cannot show them.
    const GbkText outsideGbk = Gbk("𠀀鞋😀");
    ASSERT_EQ(outsideGbk.size(), 4u + 2u + 4u);
    PromotedGoodsRow cells = GoodsRow("42");
    cells[static_cast<size_t>(GoodsColumn::Name)] = outsideGbk;
    cells[static_cast<size_t>(GoodsColumn::ShopName)] = "\x80\xff";

    ResultModel model;
    const QPersistentModelIndex row = model.AddRow();
    model.SetRow(row, cells);
    ASSERT_NE(model.RowAt(row), nullptr);
    EXPECT_EQ(*model.RowAt(row), cells);
    EXPECT_EQ(model.index(0, static_cast<int>(GoodsColumn::Name)).data().toString(),
              QString::fromUtf8("𠀀鞋😀"));
    EXPECT_EQ(model.GoodsIdOf(row), QStringLiteral("42"));
}

TEST(ResultModel, CopiesRowsAsShownInShownOrder) {
    ResultModel model;
    const int group = model.AddGroup(Gbk("鞋子"));
    const QPersistentModelIndex boots = model.AddRow(group);
    const QPersistentModelIndex sandals = model.AddRow(group);
    PromotedGoodsRow bootCells = GoodsRow("1001", "男鞋🥾 冬季");
    bootCells[static_cast<size_t>(GoodsColumn::Price)] = "59.9";
    model.SetRow(boots, bootCells);
    // A tab or line break inside a cell would split the line: it becomes a space.
    model.SetRow(sandals, GoodsRow("1002", "凉鞋\t夏季\r\n新款"));

    // Indexes of several columns of one row, out of shown order: each row once, as shown.
    const QModelIndexList picked = {model.index(1, 5, model.index(group, 0)), sandals,
                                    model.index(group, 0), boots,
                                    model.index(0, 3, model.index(group, 0))};
    const QString star = QString::fromUtf8("★★");
    const QString title = QString::fromUtf8("【鞋子】");
    QStringList header{"", title};
    for (int column = 2; column <= 10; ++column) header << star;
    header << title << ""
           << "";
    const QString expected =
        header.join('\t') + '\n' +
        QString::fromUtf8("\t男鞋🥾 冬季\t1001\t59.9\t\t\t\t\t\t\t\t\t\t\n") +
        QString::fromUtf8("\t凉鞋 夏季  新款\t1002\t\t\t\t\t\t\t\t\t\t\t\n");
    EXPECT_EQ(model.RowsAsTsv(picked), expected);
    EXPECT_EQ(model.RowsAsTsv({}), QString());
}

// A shown view with one keyword group and three goods rows priced 5, 3 and 8.
class ResultViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        view_.resize(900, 300);
        view_.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view_));
        group_ = model().AddGroup(Gbk("鞋子"));
        for (const auto& [id, price] : {std::pair{"501", "5"}, {"302", "3"}, {"803", "8"}}) {
            PromotedGoodsRow cells = GoodsRow(id);
            cells[static_cast<size_t>(GoodsColumn::Price)] = price;
            rows_.push_back(model().AddRow(group_));
            model().SetRow(rows_.back(), cells);
        }
    }

    ResultModel& model() { return *view_.Model(); }
    QModelIndex Group() { return model().index(group_, 0); }
    QString SelectedId() { return model().GoodsIdOf(view_.SelectedRow()); }

    ResultView view_{kWidths};
    int group_ = -1;
    std::vector<QPersistentModelIndex> rows_;
};

TEST_F(ResultViewTest, StartsInArrivalOrderWithGroupsOpen) {
    EXPECT_EQ(view_.header()->sortIndicatorSection(), -1);
    EXPECT_EQ(model().SortColumn(), -1);
    EXPECT_TRUE(view_.isExpanded(Group()));
    EXPECT_EQ(view_.RowCount(), 4);
    for (int row = 0; row < 3; ++row) {
        EXPECT_EQ(rows_[static_cast<size_t>(row)].row(), row);
        EXPECT_TRUE(view_.visualRect(rows_[static_cast<size_t>(row)]).isValid());
    }
    // Goods rows line up with their group's header row.
    EXPECT_EQ(view_.visualRect(rows_[0]).left(), view_.visualRect(Group()).left());
}

TEST_F(ResultViewTest, ClickOnATitleSortsAndARowFilledLaterTakesItsPlace) {
    const int priceColumn = static_cast<int>(GoodsColumn::Price);
    QHeaderView* titles = view_.header();
    const QPoint title(titles->sectionViewportPosition(priceColumn) + 10, titles->height() / 2);
    QTest::mouseClick(titles->viewport(), Qt::LeftButton, {}, title);
    ASSERT_EQ(model().SortColumn(), priceColumn);
    ASSERT_EQ(model().SortOrder(), Qt::AscendingOrder);
    EXPECT_EQ(rows_[1].row(), 0);  // 3
    EXPECT_EQ(rows_[0].row(), 1);  // 5
    EXPECT_EQ(rows_[2].row(), 2);  // 8

    view_.SelectRow(rows_[0]);
    ASSERT_EQ(SelectedId(), QStringLiteral("501"));

    // A new row waits at the end while it loads, then moves above the selection.
    const QPersistentModelIndex late = model().AddRow(group_);
    EXPECT_EQ(late.row(), 3);
    PromotedGoodsRow cells = GoodsRow("104");
    cells[static_cast<size_t>(GoodsColumn::Price)] = "1";
    model().SetRow(late, cells);
    EXPECT_EQ(late.row(), 0);
    EXPECT_EQ(rows_[0].row(), 2);
    EXPECT_EQ(SelectedId(), QStringLiteral("501"));
    EXPECT_EQ(view_.selectionModel()->selectedRows().size(), 1);
    EXPECT_EQ(view_.currentIndex().row(), 2);

    // The second click reverses the order, the third goes back to arrival order.
    QTest::mouseClick(titles->viewport(), Qt::LeftButton, {}, title);
    EXPECT_EQ(late.row(), 3);
    QTest::mouseClick(titles->viewport(), Qt::LeftButton, {}, title);
    EXPECT_EQ(model().SortColumn(), -1);
    EXPECT_EQ(late.row(), 3);
    EXPECT_EQ(rows_[0].row(), 0);
    EXPECT_EQ(SelectedId(), QStringLiteral("501"));
}

TEST_F(ResultViewTest, CtrlCPutsTheSelectedRowsOnTheClipboard) {
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    view_.setFocus();
    view_.SelectRow(Group());
    view_.selectionModel()->select(rows_[2],
                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QTest::keySequence(&view_, QKeySequence::Copy);
    const QString copied = QGuiApplication::clipboard()->text();
    EXPECT_EQ(copied, model().RowsAsTsv({Group(), rows_[2]}));
    EXPECT_TRUE(copied.startsWith(QString::fromUtf8("\t【鞋子】\t★★")));
    EXPECT_TRUE(copied.endsWith(QStringLiteral("\t803\t8\t\t\t\t\t\t\t\t\t\t\n")));
}

TEST_F(ResultViewTest, DoubleClickOnAGoodsRowAsksForItsGoodsPage) {
    QSignalSpy activated(&view_, &ResultView::goodsActivated);
    const QPersistentModelIndex loading = model().AddRow(group_);
    const int nameColumn = static_cast<int>(GoodsColumn::Name);
    // As the window system delivers one: a click, then the second press as a double-click.
    auto doubleClick = [this](const QModelIndex& index) {
        const QPoint at = view_.visualRect(index).center();
        QTest::mouseClick(view_.viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(view_.viewport(), Qt::LeftButton, {}, at);
        QTest::mouseRelease(view_.viewport(), Qt::LeftButton, {}, at);
    };
    doubleClick(model().index(rows_[1].row(), nameColumn, Group()));
    doubleClick(Group());
    doubleClick(loading);
    ASSERT_EQ(activated.size(), 1);
    EXPECT_EQ(activated[0][0].toString(), QStringLiteral("302"));
    EXPECT_TRUE(view_.isExpanded(Group()));
}

TEST_F(ResultViewTest, ToolTipOnlyForACutOffCell) {
    const QString longName = QString::fromUtf8("这是一个非常非常长的商品名称，一列放不下");
    PromotedGoodsRow cells = GoodsRow("9", "这是一个非常非常长的商品名称，一列放不下");
    cells[static_cast<size_t>(GoodsColumn::Price)] = "5";
    model().SetRow(rows_[0], cells);
    auto hover = [this](const QModelIndex& index) {
        const QPoint at = view_.visualRect(index).center();
        QHelpEvent help(QEvent::ToolTip, at, view_.viewport()->mapToGlobal(at));
        QApplication::sendEvent(view_.viewport(), &help);
    };
    const QModelIndex name =
        model().index(rows_[0].row(), static_cast<int>(GoodsColumn::Name), Group());
    const QModelIndex price =
        model().index(rows_[0].row(), static_cast<int>(GoodsColumn::Price), Group());
    hover(price);
    EXPECT_FALSE(QToolTip::isVisible());
    hover(name);
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(QToolTip::text(), longName);
    // Moving to a cell shown whole takes the tooltip away.
    hover(price);
    EXPECT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 5000));
}

// The quality score is shown with at most two decimals and its exact figure as the tooltip; a
// cell the answer lacked shows "—" and says why; a row still loading stays blank. The copied
// text keeps the exact figures and the empty cells.
TEST_F(ResultViewTest, RoundedScoresAndMissingCellsSayWhatIsBehindThem) {
    const int quality = static_cast<int>(GoodsColumn::Quality);
    const int bid = static_cast<int>(GoodsColumn::Bid);
    const struct {
        const char* cell;
        const char* shown;
    } scores[] = {{"148.5999941826", "148.6"}, {"85", "85"},      {"0.456", "0.46"},
                  {"100.004", "100"},          {"-2.50", "-2.5"}, {"高", "高"}};
    for (const auto& c : scores) {
        SCOPED_TRACE(c.cell);
        PromotedGoodsRow cells = GoodsRow("501");
        cells[static_cast<size_t>(quality)] = Gbk(c.cell);
        cells[static_cast<size_t>(bid)] = "1.5";
        model().SetRow(rows_[0], cells);
        const QModelIndex index = model().index(rows_[0].row(), quality, Group());
        EXPECT_EQ(index.data().toString(), QString::fromUtf8(c.shown));
        EXPECT_EQ(index.data(Qt::ToolTipRole).toString(), QString::fromUtf8(c.cell));
    }

    const QModelIndex missing = model().index(rows_[0].row(), bid + 1, Group());
    EXPECT_EQ(missing.data().toString(), QString::fromUtf8("—"));
    EXPECT_EQ(missing.data(Qt::ToolTipRole).toString(), QString::fromUtf8("答案中没有此项"));
    const QPoint at = view_.visualRect(missing).center();
    QHelpEvent help(QEvent::ToolTip, at, view_.viewport()->mapToGlobal(at));
    QApplication::sendEvent(view_.viewport(), &help);
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(QToolTip::text(), QString::fromUtf8("答案中没有此项"));

    // The real category capture's placements carry a daily limit but neither bid nor quality
    // score: their completed rows show both as missing, the limit as read.
    std::ifstream in(std::string(VANTREL_FIXTURES_DIR) + "/real/operation-groups-2018-08.json",
                     std::ios::binary);
    const std::string capture{std::istreambuf_iterator<char>(in), {}};
    const SlotReading real = ReadCategoryAnswer(capture);
    ASSERT_EQ(real.records.size(), 20u);
    for (const PromotionSlot& slot : real.records) {
        SCOPED_TRACE(slot.goods_id);
        model().SetRow(rows_[0], MakePromotedGoodsRow(1, slot, GoodsDetail{}));
        for (const int column : {bid, quality}) {
            const QModelIndex cell = model().index(rows_[0].row(), column, Group());
            EXPECT_EQ(cell.data().toString(), QString::fromUtf8("—")) << column;
            EXPECT_EQ(cell.data(Qt::ToolTipRole).toString(), QString::fromUtf8("答案中没有此项"))
                << column;
        }
        const QModelIndex limit = model().index(rows_[0].row(), bid + 1, Group());
        EXPECT_NE(limit.data().toString(), QString::fromUtf8("—"));
        EXPECT_NE(limit.data().toString(), QString());
    }

    const QPersistentModelIndex loading = model().AddRow(group_);
    EXPECT_EQ(model().index(loading.row(), bid, Group()).data().toString(), "");
    EXPECT_FALSE(model().index(loading.row(), bid, Group()).data(Qt::ToolTipRole).isValid());

    model().SetRow(rows_[0], [&] {
        PromotedGoodsRow cells = GoodsRow("501");
        cells[static_cast<size_t>(quality)] = "148.5999941826";
        return cells;
    }());
    const QStringList copied = model().RowsAsTsv({rows_[0]}).split('\t');
    EXPECT_EQ(copied.value(quality), QStringLiteral("148.5999941826"));
    EXPECT_EQ(copied.value(bid), QString());
}

}  // namespace
}  // namespace vantrel
