// The main window as laid out: every control's name, kind, visibility and first content; how the
// controls stand to each other (beside, above, aligned) and about how large they are at the
// default font; the columns of both result lists; the menus.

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
#include <cstdlib>
#include <string>
#include <vector>

#include "AppTestSupport.h"
#include "WindowGeometry.h"
#include "app/Controls.h"
#include "app/MainWindow.h"
#include "app/ResultView.h"
#include "market/Formats.h"

namespace vantrel {
namespace {

using test::Gbk;

enum class Kind { Label, Picture, Button, Line, Multi, Combo, List, Tabs, Progress };

struct Expected {
    const char* name;
    Kind kind;
    int page;   // -1: on the window itself; else the tab page
    int width;  // at the default font and size, about
    bool shown;
    const char* text;  // first content (UTF-8); nullptr where a control has none to compare
};

const QString kQq = QString::fromUtf8("客服QQ：") + VANTREL_SUPPORT_QQ;
const QString kGroup = QString::fromUtf8("QQ群：") + VANTREL_SUPPORT_GROUP;

const Expected kLayout[] = {
    {"标签11", Kind::Label, -1, 112, true, nullptr},
    {"图片框3", Kind::Picture, -1, 80, true, nullptr},
    {"标签12", Kind::Label, -1, 96, true, nullptr},
    {"图片框2", Kind::Picture, -1, 88, true, nullptr},
    {"选择夹1", Kind::Tabs, -1, 1065, true, nullptr},
    {"进度条1", Kind::Progress, -1, 952, false, nullptr},
    // Page 0.
    {"标签1", Kind::Label, 0, 48, true, "关键词："},
    {"编辑框1", Kind::Line, 0, 112, true, ""},
    {"按钮1", Kind::Button, 0, 96, true, "查询"},
    {"标签8", Kind::Label, 0, 556, true,
     "关键词查询模式每次查询都会自动清除缓存，与用户第一次搜索该关键词的排名一致,也是最真实的排名"},
    {"超级列表框1", Kind::List, 0, 920, true, nullptr},
    {"标签9", Kind::Label, 0, 120, true, "多个关键词批量查询："},
    {"编辑框5", Kind::Multi, 0, 120, true, "鞋子\r\n男鞋"},
    {"按钮3", Kind::Button, 0, 88, true, "开始批量查询"},
    {"标签10", Kind::Label, 0, 48, true, "定位ID："},
    {"编辑框8", Kind::Line, 0, 88, true, "7038867"},
    {"按钮4", Kind::Button, 0, 104, true, "定位下一个"},
    // Page 1.
    {"标签2", Kind::Label, 1, 34, true, "类目："},
    {"组合框1", Kind::Combo, 1, 77, true, ""},
    {"标签3", Kind::Label, 1, 22, true, ">>>"},
    {"组合框2", Kind::Combo, 1, 88, true, ""},
    {"标签4", Kind::Label, 1, 22, true, ">>>"},
    {"组合框3", Kind::Combo, 1, 127, true, ""},
    {"按钮2", Kind::Button, 1, 88, true, "查询"},
    {"透明标签1", Kind::Label, 1, 0, false, "透明标签"},
    {"超级列表框2", Kind::List, 1, 1049, true, nullptr},
    // Page 2.
    {"标签关键词1", Kind::Label, 2, 41, true, "关键词："},
    {"编辑框关键词2", Kind::Line, 2, 121, true, ""},
    {"按钮查询淘词1", Kind::Button, 2, 80, true, "查询"},
    {"标签数量2", Kind::Label, 2, 144, true, "共查到 0 个词语"},
    {"按钮复制2", Kind::Button, 2, 88, true, "复制关键词"},
    {"编辑框长尾词1", Kind::Multi, 2, 1032, true, ""},
    // Page 3.
    {"标签13", Kind::Label, 3, 113, true, nullptr},
    {"图片框1", Kind::Picture, 3, 80, true, nullptr},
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

TEST_F(MainWindowLayout, WindowTitlePositionAndDefaultSize) {
    EXPECT_EQ(window_.windowTitle(), "Vantrel");
    EXPECT_EQ(window_.frameGeometry().topLeft(), QPoint(50, 50));
    const QSize frame = window_.frameGeometry().size() - window_.size();
    if (frame.isNull()) {
        // No frame from the window system: the client area of a classic frame.
        EXPECT_EQ(window_.size(), QSize(1076, 462 + 22));  // and the status bar
    } else {
        EXPECT_EQ(window_.frameGeometry().size(), QSize(1082, 496 + 22));
    }
    // The window can be made smaller than that, down to what its controls need.
    EXPECT_LT(window_.minimumWidth(), window_.width());
    EXPECT_LT(window_.minimumHeight(), window_.height());
    EXPECT_EQ(window_.minimumSize(), window_.SmallestSize());
}

TEST_F(MainWindowLayout, EveryControlByNameKindVisibilityAndContent) {
    auto* tabs = Find<QTabWidget>(window_, "选择夹1");
    for (const Expected& expected : kLayout) {
        SCOPED_TRACE(expected.name);
        auto* widget = window_.findChild<QWidget*>(QString::fromUtf8(expected.name));
        ASSERT_NE(widget, nullptr);
        EXPECT_TRUE(IsKind(widget, expected.kind));
        if (expected.page >= 0) {
            EXPECT_TRUE(tabs->widget(expected.page)->isAncestorOf(widget));
        }
        EXPECT_EQ(widget->isHidden(), !expected.shown);
        if (expected.text != nullptr) {
            EXPECT_EQ(TextOf(widget, expected.kind), Gbk(expected.text));
        }
    }
}

// How two controls stand to each other.
enum class Stands {
    LeftOf,        // wholly left of the other, on the same row (vertical centres together)
    Above,         // wholly above the other
    TopAligned,    // their top edges together
    CentredAbove,  // above the other, horizontal centres together
    RightAligned,  // their right edges together
};

struct Arrangement {
    const char* first;
    Stands stands;
    const char* second;
};

const Arrangement kArrangement[] = {
    // The support row above the tabs: chat contact, group contact, menu.
    {"标签11", Stands::LeftOf, "图片框3"},
    {"图片框3", Stands::LeftOf, "标签12"},
    {"标签12", Stands::LeftOf, "图片框2"},
    {"图片框2", Stands::LeftOf, "菜单按钮"},
    {"图片框3", Stands::Above, "选择夹1"},
    {"菜单按钮", Stands::RightAligned, "选择夹1"},
    // Search page: the keyword row above the list, the batch column beside both.
    {"标签1", Stands::LeftOf, "编辑框1"},
    {"编辑框1", Stands::LeftOf, "按钮1"},
    {"按钮1", Stands::LeftOf, "标签8"},
    {"标签8", Stands::LeftOf, "标签9"},
    {"编辑框1", Stands::Above, "超级列表框1"},
    {"标签8", Stands::Above, "超级列表框1"},
    {"标签9", Stands::Above, "编辑框5"},
    {"超级列表框1", Stands::TopAligned, "编辑框5"},
    {"编辑框5", Stands::CentredAbove, "按钮3"},
    {"按钮3", Stands::Above, "编辑框8"},
    {"标签10", Stands::LeftOf, "编辑框8"},
    {"编辑框8", Stands::Above, "按钮4"},
    {"编辑框5", Stands::CentredAbove, "按钮4"},
    {"编辑框5", Stands::RightAligned, "编辑框8"},
    // Category page: the category row above the list.
    {"标签2", Stands::LeftOf, "组合框1"},
    {"组合框1", Stands::LeftOf, "标签3"},
    {"标签3", Stands::LeftOf, "组合框2"},
    {"组合框2", Stands::LeftOf, "标签4"},
    {"标签4", Stands::LeftOf, "组合框3"},
    {"组合框3", Stands::LeftOf, "按钮2"},
    {"按钮2", Stands::Above, "超级列表框2"},
    // Suggestion page: the keyword row above the words.
    {"标签关键词1", Stands::LeftOf, "编辑框关键词2"},
    {"编辑框关键词2", Stands::LeftOf, "按钮查询淘词1"},
    {"按钮查询淘词1", Stands::LeftOf, "标签数量2"},
    {"标签数量2", Stands::LeftOf, "按钮复制2"},
    {"按钮复制2", Stands::Above, "编辑框长尾词1"},
    // Support page.
    {"标签13", Stands::LeftOf, "图片框1"},
};

// Why `first` does not stand to `second` as `stands` says, or empty.
std::string Misplaced(const QRect& a, Stands stands, const QRect& b) {
    constexpr int kSlack = 3;
    const auto describe = [&](const char* what) {
        return std::string(what) + ": " + std::to_string(a.x()) + "," + std::to_string(a.y()) +
               " " + std::to_string(a.width()) + "x" + std::to_string(a.height()) + " and " +
               std::to_string(b.x()) + "," + std::to_string(b.y()) + " " +
               std::to_string(b.width()) + "x" + std::to_string(b.height());
    };
    switch (stands) {
        case Stands::LeftOf:
            if (a.right() >= b.left()) return describe("not left of");
            if (std::abs(a.center().y() - b.center().y()) > kSlack) return describe("other row");
            return {};
        case Stands::Above:
            return a.bottom() < b.top() ? std::string() : describe("not above");
        case Stands::TopAligned:
            return std::abs(a.top() - b.top()) <= kSlack ? std::string() : describe("tops apart");
        case Stands::CentredAbove:
            if (a.bottom() >= b.top()) return describe("not above");
            if (std::abs(a.center().x() - b.center().x()) > kSlack) return describe("off centre");
            return {};
        case Stands::RightAligned:
            return std::abs(a.right() - b.right()) <= kSlack * 2 ? std::string()
                                                                 : describe("rights apart");
    }
    return {};
}

TEST_F(MainWindowLayout, ControlsStandAsLaidOutOnEveryTab) {
    auto* tabs = Find<QTabWidget>(window_, "选择夹1");
    for (int tab = 0; tab < 4; ++tab) {
        SetCurrentTabQuietly(tabs, tab);
        test::SettleLayouts();
        for (const Arrangement& rule : kArrangement) {
            auto* first = Find<QWidget>(window_, rule.first);
            auto* second = Find<QWidget>(window_, rule.second);
            ASSERT_TRUE(first && second);
            if (!first->isVisible() || !second->isVisible()) continue;
            SCOPED_TRACE(std::string(rule.first) + " / " + rule.second);
            EXPECT_EQ(Misplaced(test::InWindow(first), rule.stands, test::InWindow(second)), "");
        }
    }
    // The search page's list ends level with the last control of the batch column.
    SetCurrentTabQuietly(tabs, 0);
    test::SettleLayouts();
    EXPECT_NEAR(test::InWindow(Find<QWidget>(window_, "超级列表框1")).bottom(),
                test::InWindow(Find<QWidget>(window_, "按钮4")).bottom(), 3);
    // The page's support contact sits in its middle.
    SetCurrentTabQuietly(tabs, 3);
    test::SettleLayouts();
    const QRect page = test::InWindow(tabs->widget(3));
    const QRect contact = test::InWindow(Find<QWidget>(window_, "标签13"))
                              .united(test::InWindow(Find<QWidget>(window_, "图片框1")));
    EXPECT_LE((page.center() - contact.center()).manhattanLength(), 8);
}

TEST_F(MainWindowLayout, AtTheDefaultFontControlsAreAboutTheirUsualWidths) {
    auto* tabs = Find<QTabWidget>(window_, "选择夹1");
    for (const Expected& expected : kLayout) {
        if (!expected.shown || expected.width == 0) continue;
        SCOPED_TRACE(expected.name);
        if (expected.page >= 0) SetCurrentTabQuietly(tabs, expected.page);
        test::SettleLayouts();
        auto* widget = Find<QWidget>(window_, expected.name);
        // A picture box is as wide as its picture; a label's text about as wide as it was.
        if (expected.kind == Kind::Picture || expected.kind == Kind::Label) {
            EXPECT_LE(widget->sizeHint().width(), expected.width * 13 / 10);
        } else {
            EXPECT_NEAR(widget->width(), expected.width, expected.width * 0.25);
        }
    }
    EXPECT_NEAR(Find<QWidget>(window_, "选择夹1")->y(), 49, 8);
    EXPECT_NEAR(Find<QWidget>(window_, "超级列表框1")->height(), 336, 336 * 0.15);
}

TEST_F(MainWindowLayout, SupportRowShowsTheBuildsContacts) {
    EXPECT_EQ(Find<QLabel>(window_, "标签11")->text(), kQq);
    EXPECT_EQ(Find<QLabel>(window_, "标签13")->text(), kQq);
    EXPECT_EQ(Find<QLabel>(window_, "标签12")->text(), kGroup);
    for (QLabel* picture : {Find<QLabel>(window_, "图片框3"), Find<QLabel>(window_, "图片框2"),
                            Find<QLabel>(window_, "图片框1")}) {
        EXPECT_FALSE(picture->pixmap().isNull());
    }
    // At the default font the pictures have their usual sizes; a larger font makes them larger.
    const auto size = [this](const char* name) {
        return Find<QLabel>(window_, name)->pixmap().deviceIndependentSize().toSize();
    };
    EXPECT_EQ(size("图片框3"), QSize(77, 22));
    EXPECT_EQ(size("图片框1"), QSize(77, 22));
    EXPECT_EQ(size("图片框2"), QSize(90, 22));
    // The contacts are written in the window's font.
    for (const char* name : {"标签11", "标签12", "标签13"}) {
        EXPECT_EQ(Find<QLabel>(window_, name)->font(), Find<QLabel>(window_, "标签1")->font())
            << name;
    }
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
            if (column == static_cast<int>(GoodsColumn::ShopName)) {
                // The shop name takes what the list has to spare.
                EXPECT_EQ(list->header()->sectionResizeMode(column), QHeaderView::Stretch);
                EXPECT_GE(list->header()->sectionSize(column), widths[column] * 9 / 10);
            } else {
                EXPECT_EQ(list->header()->sectionSize(column), widths[column]);
            }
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

TEST(MainWindowGrowth, ListsAndBoxesTakeWhatTheWindowGrowsBy) {
    MainWindow window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    test::SettleLayouts();
    struct Case {
        const char* name;
        bool wider;   // grows with the width
        bool taller;  // grows with the height
    };
    const Case cases[] = {
        {"超级列表框1", true, true}, {"编辑框5", false, true},  {"按钮3", false, false},
        {"编辑框8", false, false},   {"编辑框1", false, false}, {"标签1", false, false},
        {"选择夹1", true, true},
    };
    std::vector<QRect> before;
    for (const Case& c : cases) before.push_back(test::InWindow(Find<QWidget>(window, c.name)));
    const int shopColumn = static_cast<int>(GoodsColumn::ShopName);
    const int shopBefore =
        Find<ResultView>(window, "超级列表框1")->header()->sectionSize(shopColumn);
    const int nameBefore = Find<ResultView>(window, "超级列表框1")->header()->sectionSize(1);
    window.resize(window.size() + QSize(200, 100));
    test::SettleLayouts();
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        const QRect now = test::InWindow(Find<QWidget>(window, cases[i].name));
        EXPECT_EQ(now.width() > before[i].width(), cases[i].wider);
        EXPECT_EQ(now.height() > before[i].height(), cases[i].taller);
    }
    // The batch column moves with the right edge; the list's columns keep their widths, and the
    // last column of text takes the room.
    EXPECT_EQ(test::InWindow(Find<QWidget>(window, "编辑框5")).left() - before[1].left(), 200);
    EXPECT_EQ(Find<ResultView>(window, "超级列表框1")->header()->sectionSize(1), nameBefore);
    EXPECT_GE(Find<ResultView>(window, "超级列表框1")->header()->sectionSize(shopColumn),
              shopBefore + 150);
}

}  // namespace
}  // namespace vantrel
