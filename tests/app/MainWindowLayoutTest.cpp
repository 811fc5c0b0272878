// The main window as laid out: every control's name, kind, place, visibility and first content;
// the columns of both result lists; the context menu.

#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include "AppTestSupport.h"
#include "app/Controls.h"
#include "app/MainWindow.h"
#include "app/ResultView.h"

namespace vantrel {
namespace {

using test::Gbk;

enum class Kind { Label, Picture, Button, Line, Multi, Combo, List, Tabs, Progress };

struct Expected {
    const char* name;
    Kind kind;
    int page;  // -1: on the window itself; else the tab page, placed relative to the tab control
    QRect rect;
    bool shown;
    const char* text;  // first content (UTF-8); nullptr where a control has none to compare
};

const QString kQq = QString::fromUtf8("客服QQ：") + VANTREL_SUPPORT_QQ;
const QString kGroup = QString::fromUtf8("QQ群：") + VANTREL_SUPPORT_GROUP;

const Expected kLayout[] = {
    {"标签11", Kind::Label, -1, {88, 13, 112, 24}, true, nullptr},
    {"图片框3", Kind::Picture, -1, {197, 13, 80, 24}, true, nullptr},
    {"标签12", Kind::Label, -1, {592, 13, 96, 24}, true, nullptr},
    {"图片框2", Kind::Picture, -1, {693, 13, 88, 24}, true, nullptr},
    {"选择夹1", Kind::Tabs, -1, {7, 49, 1065, 408}, true, nullptr},
    {"进度条1", Kind::Progress, -1, {0, 439, 952, 8}, false, nullptr},
    // Page 0.
    {"标签1", Kind::Label, 0, {16, 32, 48, 24}, true, "关键词："},
    {"编辑框1", Kind::Line, 0, {64, 32, 112, 24}, true, ""},
    {"按钮1", Kind::Button, 0, {192, 32, 96, 24}, true, "查询"},
    {"标签8",
     Kind::Label,
     0,
     {365, 32, 556, 24},
     true,
     "关键词查询模式每次查询都会自动清除缓存，与用户第一次搜索该关键词的排名一致,也是最真实的排名"},
    {"超级列表框1", Kind::List, 0, {8, 65, 920, 336}, true, nullptr},
    {"标签9", Kind::Label, 0, {938, 35, 120, 24}, true, "多个关键词批量查询："},
    {"编辑框5", Kind::Multi, 0, {937, 65, 120, 226}, true, "鞋子\r\n男鞋"},
    {"按钮3", Kind::Button, 0, {954, 299, 88, 24}, true, "开始批量查询"},
    {"标签10", Kind::Label, 0, {931, 345, 48, 16}, true, "定位ID："},
    {"编辑框8", Kind::Line, 0, {973, 341, 88, 24}, true, "7038867"},
    {"按钮4", Kind::Button, 0, {947, 371, 104, 24}, true, "定位下一个"},
    // Page 1.
    {"标签2", Kind::Label, 1, {14, 35, 34, 16}, true, "类目："},
    {"组合框1", Kind::Combo, 1, {51, 34, 77, 20}, true, ""},
    {"标签3", Kind::Label, 1, {158, 36, 22, 16}, true, ">>>"},
    {"组合框2", Kind::Combo, 1, {208, 34, 88, 20}, true, ""},
    {"标签4", Kind::Label, 1, {326, 36, 22, 16}, true, ">>>"},
    {"组合框3", Kind::Combo, 1, {374, 34, 127, 20}, true, ""},
    {"按钮2", Kind::Button, 1, {553, 31, 88, 24}, true, "查询"},
    {"透明标签1", Kind::Label, 1, {662, 34, 264, 16}, false, "透明标签"},
    {"超级列表框2", Kind::List, 1, {8, 64, 1049, 336}, true, nullptr},
    // Page 2.
    {"标签关键词1", Kind::Label, 2, {16, 43, 41, 16}, true, "关键词："},
    {"编辑框关键词2", Kind::Line, 2, {64, 40, 121, 24}, true, ""},
    {"按钮查询淘词1", Kind::Button, 2, {193, 40, 80, 24}, true, "查询"},
    {"标签数量2", Kind::Label, 2, {521, 43, 144, 18}, true, "共查到 0 个词语"},
    {"按钮复制2", Kind::Button, 2, {697, 40, 88, 22}, true, "复制关键词"},
    {"编辑框长尾词1", Kind::Multi, 2, {17, 79, 1032, 320}, true, ""},
    // Page 3.
    {"标签13", Kind::Label, 3, {344, 176, 113, 24}, true, nullptr},
    {"图片框1", Kind::Picture, 3, {457, 177, 80, 24}, true, nullptr},
};

GbkText TextOf(QWidget* widget, Kind kind) {
    switch (kind) {
        case Kind::Label:
            return ReadText(static_cast<QLabel*>(widget));
        case Kind::Button:
            return ReadText(static_cast<QPushButton*>(widget));
        case Kind::Line:
            return ReadText(static_cast<QLineEdit*>(widget));
        case Kind::Multi:
            return ReadText(static_cast<QPlainTextEdit*>(widget));
        case Kind::Combo:
            return ShownText(static_cast<QComboBox*>(widget));
        default:
            return {};
    }
}

bool IsKind(QWidget* widget, Kind kind) {
    switch (kind) {
        case Kind::Label:
        case Kind::Picture:
            return qobject_cast<QLabel*>(widget) != nullptr;
        case Kind::Button:
            return qobject_cast<QPushButton*>(widget) != nullptr;
        case Kind::Line:
            return qobject_cast<QLineEdit*>(widget) != nullptr;
        case Kind::Multi:
            return qobject_cast<QPlainTextEdit*>(widget) != nullptr;
        case Kind::Combo:
            return qobject_cast<QComboBox*>(widget) != nullptr;
        case Kind::List:
            return qobject_cast<ResultView*>(widget) != nullptr;
        case Kind::Tabs:
            return qobject_cast<QTabWidget*>(widget) != nullptr;
        case Kind::Progress:
            return qobject_cast<QProgressBar*>(widget) != nullptr;
    }
    return false;
}

class MainWindowLayout : public ::testing::Test {
protected:
    void SetUp() override {
        window_.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window_));
    }
    MainWindow window_;
};

TEST_F(MainWindowLayout, WindowTitlePositionAndSize) {
    EXPECT_EQ(window_.windowTitle(), "Vantrel");
    EXPECT_EQ(window_.frameGeometry().topLeft(), QPoint(50, 50));
    const QSize frame = window_.frameGeometry().size() - window_.size();
    if (frame.isNull()) {
        // No frame from the window system: the client area of a classic frame.
        EXPECT_EQ(window_.size(), QSize(1076, 462 + 22));  // and the status bar
    } else {
        EXPECT_EQ(window_.frameGeometry().size(), QSize(1082, 496 + 22));
    }
}

TEST_F(MainWindowLayout, EveryControlByNameKindPlaceVisibilityAndContent) {
    for (const Expected& expected : kLayout) {
        SCOPED_TRACE(expected.name);
        auto* widget = window_.findChild<QWidget*>(QString::fromUtf8(expected.name));
        ASSERT_NE(widget, nullptr);
        EXPECT_TRUE(IsKind(widget, expected.kind));
        if (expected.page < 0) {
            EXPECT_EQ(widget->parentWidget(), &window_);
            EXPECT_EQ(widget->geometry(), expected.rect);
        } else {
            EXPECT_EQ(widget->parentWidget(),
                      Find<QTabWidget>(window_, "选择夹1")->widget(expected.page));
            const QRect onTabs(widget->mapTo(Find<QTabWidget>(window_, "选择夹1"), QPoint(0, 0)),
                               widget->size());
            EXPECT_EQ(onTabs, expected.rect);
        }
        EXPECT_EQ(widget->isHidden(), !expected.shown);
        if (expected.text != nullptr) {
            EXPECT_EQ(TextOf(widget, expected.kind), Gbk(expected.text));
        }
    }
}

TEST_F(MainWindowLayout, PlacesHoldOnEveryTab) {
    for (int tab = 3; tab >= 0; --tab) {
        SetCurrentTabQuietly(Find<QTabWidget>(window_, "选择夹1"), tab);
        QWidget* page = Find<QTabWidget>(window_, "选择夹1")->widget(tab);
        for (const Expected& expected : kLayout) {
            if (expected.page != tab) continue;
            SCOPED_TRACE(expected.name);
            auto* widget = page->findChild<QWidget*>(QString::fromUtf8(expected.name));
            ASSERT_NE(widget, nullptr);
            EXPECT_EQ(QRect(widget->mapTo(Find<QTabWidget>(window_, "选择夹1"), QPoint(0, 0)),
                            widget->size()),
                      expected.rect);
            EXPECT_EQ(widget->isVisible(), expected.shown);
        }
    }
}

TEST_F(MainWindowLayout, SupportRowShowsTheBuildsContacts) {
    EXPECT_EQ(Find<QLabel>(window_, "标签11")->text(), kQq);
    EXPECT_EQ(Find<QLabel>(window_, "标签13")->text(), kQq);
    EXPECT_EQ(Find<QLabel>(window_, "标签12")->text(), kGroup);
    for (QLabel* picture : {Find<QLabel>(window_, "图片框3"), Find<QLabel>(window_, "图片框2"),
                            Find<QLabel>(window_, "图片框1")}) {
        EXPECT_FALSE(picture->pixmap().isNull());
    }
    EXPECT_EQ(Find<QLabel>(window_, "图片框3")->pixmap().size(), QSize(77, 22));
    EXPECT_EQ(Find<QLabel>(window_, "图片框1")->pixmap().size(), QSize(77, 22));
    EXPECT_EQ(Find<QLabel>(window_, "图片框2")->pixmap().size(), QSize(90, 22));
}

TEST_F(MainWindowLayout, TabTitlesInOrder) {
    const char* titles[] = {"搜索推广分析", "类目推广分析", "下拉词查询", "一键发快递空包",
                            "排名走势"};
    ASSERT_EQ(Find<QTabWidget>(window_, "选择夹1")->count(), 5);
    for (int index = 0; index < 5; ++index) {
        EXPECT_EQ(Find<QTabWidget>(window_, "选择夹1")->tabText(index),
                  QString::fromUtf8(titles[index]));
    }
    EXPECT_EQ(Find<QTabWidget>(window_, "选择夹1")->currentIndex(), 0);
}

TEST_F(MainWindowLayout, NeverSeenStateStartsEmpty) {
    CategoryTab& categories = window_.Categories();
    for (int level = 1; level <= 3; ++level) {
        EXPECT_TRUE(categories.ListText(level).empty());
        EXPECT_TRUE(categories.ChosenId(level).empty());
        EXPECT_TRUE(categories.Ids(level).empty());
    }
    EXPECT_TRUE(Find<SuggestionTab>(window_, "suggestionTab")->WorkList().empty());
    EXPECT_EQ(window_.findChild<QWidget*>(QString::fromUtf8("编辑框2")), nullptr);
}

TEST_F(MainWindowLayout, ResultListColumns) {
    const char* titles[] = {"id",     "商品名称", "商品ID",   "单价",    "团价",
                            "排名",   "质量分",   "出价",     "日限额",  "单品销量",
                            "团购数", "店铺名称", "商品数量", "总店销量"};
    const int widths1[] = {30, 120, 100, 50, 50, 50, 60, 50, 60, 60, 50, 100, 60, 60};
    const int widths2[] = {30, 250, 100, 50, 50, 50, 60, 50, 60, 60, 50, 100, 60, 60};
    for (ResultView* list :
         {Find<ResultView>(window_, "超级列表框1"), Find<ResultView>(window_, "超级列表框2")}) {
        SCOPED_TRACE(list->objectName().toStdString());
        const int* widths = list == Find<ResultView>(window_, "超级列表框1") ? widths1 : widths2;
        ASSERT_EQ(list->Model()->columnCount(), 14);
        EXPECT_FALSE(list->rootIsDecorated());
        // Several rows may be selected, to copy them at once.
        EXPECT_EQ(list->selectionMode(), QAbstractItemView::ExtendedSelection);
        EXPECT_EQ(list->selectionBehavior(), QAbstractItemView::SelectRows);
        EXPECT_EQ(RowCount(list), 0);
        const int row = AppendRow(list);
        const QModelIndex first = list->Model()->RowsInOrder().at(static_cast<size_t>(row));
        for (int column = 0; column < 14; ++column) {
            SCOPED_TRACE(column);
            const ResultModel& model = *list->Model();
            EXPECT_EQ(model.headerData(column, Qt::Horizontal).toString(),
                      QString::fromUtf8(titles[column]));
            EXPECT_EQ(list->header()->sectionSize(column), widths[column]);
            const int alignment = column == 0 ? Qt::AlignLeft : Qt::AlignHCenter;
            EXPECT_EQ(model.headerData(column, Qt::Horizontal, Qt::TextAlignmentRole).toInt() &
                          Qt::AlignHorizontal_Mask,
                      alignment);
            EXPECT_EQ(model.data(first.siblingAtColumn(column), Qt::TextAlignmentRole).toInt() &
                          Qt::AlignHorizontal_Mask,
                      alignment);
        }
    }
}

TEST_F(MainWindowLayout, ContextMenuItemsInOrder) {
    ASSERT_NE(Find<QMenu>(window_, "菜单"), nullptr);
    EXPECT_EQ(Find<QMenu>(window_, "菜单")->objectName(), QString::fromUtf8("菜单"));
    EXPECT_EQ(Find<QMenu>(window_, "菜单")->title(), QString::fromUtf8("菜单"));
    QStringList texts;
    for (QAction* action : Find<QMenu>(window_, "菜单")->actions()) {
        texts << (action->isSeparator() ? QString("|") : action->text());
    }
    EXPECT_EQ(texts,
              QStringList({QString::fromUtf8("打开商品链接"), QString::fromUtf8("复制商品标题"),
                           QString::fromUtf8("复制商品 I D"), QString("|"),
                           QString::fromUtf8("导出表格…")}));
    EXPECT_FALSE(Find<QMenu>(window_, "菜单")->isVisible());
}

TEST_F(MainWindowLayout, OneLineKeywordBoxesCentreTheirText) {
    EXPECT_EQ(Find<QLineEdit>(window_, "编辑框1")->alignment() & Qt::AlignHorizontal_Mask,
              Qt::AlignHCenter);
    EXPECT_EQ(Find<QLineEdit>(window_, "编辑框8")->alignment() & Qt::AlignHorizontal_Mask,
              Qt::AlignHCenter);
    EXPECT_EQ(Find<QPlainTextEdit>(window_, "编辑框长尾词1")->verticalScrollBarPolicy(),
              Qt::ScrollBarAlwaysOn);
}

}  // namespace
}  // namespace vantrel

namespace vantrel {
namespace {

TEST(MainWindowGrowth, ListsAndBoxesGrowWithTheWindowAndTheDefaultSizeIsTheSmallest) {
    MainWindow window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(window.minimumSize(), window.size());
    struct Case {
        const char* name;
        QSize moved;  // of the top left corner
        QSize grown;  // of the size
    };
    const QSize more(200, 100);
    const Case cases[] = {
        {"超级列表框1", {0, 0}, more},   {"超级列表框2", {0, 0}, more},
        {"编辑框长尾词1", {0, 0}, more}, {"编辑框5", {200, 0}, {0, 100}},
        {"标签9", {200, 0}, {0, 0}},     {"按钮3", more, {0, 0}},
        {"编辑框8", more, {0, 0}},       {"按钮4", more, {0, 0}},
        {"编辑框1", {0, 0}, {0, 0}},     {"组合框1", {0, 0}, {0, 0}},
    };
    std::vector<QRect> before;
    for (const Case& c : cases) before.push_back(Find<QWidget>(window, c.name)->geometry());
    window.resize(window.size() + more);
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        const QRect now = Find<QWidget>(window, cases[i].name)->geometry();
        EXPECT_EQ(now.topLeft() - before[i].topLeft(),
                  QPoint(cases[i].moved.width(), cases[i].moved.height()));
        EXPECT_EQ(now.size() - before[i].size(), cases[i].grown);
    }
}

}  // namespace
}  // namespace vantrel
