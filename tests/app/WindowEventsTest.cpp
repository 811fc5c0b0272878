// Events of the main window: the tab-change trigger, the status label, the support pictures,
// the right click on the result lists and the three goods actions of the context menu.

#include <gtest/gtest.h>

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <functional>

#include "AppTestSupport.h"
#include "app/Controls.h"
#include "app/MainWindow.h"
#include "app/ResultView.h"
#include "market/Analysis.h"
#include "market/Endpoints.h"
#include "market/Hosts.h"

namespace vantrel {
namespace {

using test::Gbk;

// Sends mouse and context-menu events to a main window shown afresh for each test, and checks what
// comes of them: reload requests, selection, the menu, clipboard text, opened links and the status
// line. The fixture puts a recording loader in place of the level-one loader, so a trigger shows
// up as an entry in reloads_ and loads nothing. ClickTab changes the tab with that trigger, while
// SetCurrentTabQuietly does so without it and is used for setting up. While an OpenedUrls object
// lives it catches links; where a test has none, they go to the platform.
class WindowEvents : public ::testing::Test {
protected:
    void SetUp() override {
        // The loader is replaced before the window is shown, so nothing that showing it sets off
        // can reach the real one.
        window_.Categories().SetLevelOneLoader([this](bool reporting) {
            reloads_.push_back(reporting);
            // What the trigger left behind when the reload starts.
            tabAtReload_ = CurrentTab(Find<QTabWidget>(window_, "选择夹1"));
        });
        window_.show();
        // Clicks and row rectangles depend on the final layout, so each test starts only once the
        // window is exposed.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window_));
    }

    // Some tests leave the menu open; it is closed here while the window still exists.
    void TearDown() override { Find<QMenu>(window_, "菜单")->hide(); }

    void ClickTab(int index) {
        // The click lands on the middle of the tab itself, so the change takes the same path as a
        // user's.
        QTabBar* bar = Find<QTabWidget>(window_, "选择夹1")->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
    }

    // Puts goods rows into a list: row 0 an ordinary row, row 1 a batch header row.
    static void FillRows(ResultView* list, const char* name) {
        const int goods = AppendRow(list);
        SetCell(list, goods, 0, "1");
        SetCell(list, goods, 1, Gbk(name));
        SetCell(list, goods, 2, "7038867");
        // A batch header row leaves column 0 empty and carries its label and stars in the columns
        // where a goods row has its name and id.
        const int header = AppendRow(list);
        SetCell(list, header, 1, Gbk("【男鞋】"));
        SetCell(list, header, 2, Gbk("★★"));
    }

    // Items go by position: 0 opens the goods page, 1 copies the name, 2 copies the goods id.
    void Trigger(int item) { Find<QMenu>(window_, "菜单")->actions().at(item)->trigger(); }

    // Cells hold GBK text, so the clipboard is converted to GBK before the two are compared.
    GbkText Clipboard() { return ToGbkText(QGuiApplication::clipboard()->text()); }

    // The build's hosts: the goods link names the marketplace's own.
    MainWindow window_{AnalysisContext{.hosts = BuiltInHosts(), .limits = {}, .cancel = {}}};
    // One entry per reload, holding the flag it was started with; false is the quiet kind.
    std::vector<bool> reloads_;
    // Stays -1 until a reload starts.
    int tabAtReload_ = -1;
};

TEST_F(WindowEvents, CategoryTabWithNoLevelOneListStartsTheQuietReloadOnce) {
    ClickTab(1);
    EXPECT_EQ(reloads_, std::vector<bool>({false}));
    // The tab has already changed when the loader is called, so a loader that reads the current
    // tab sees the category tab.
    EXPECT_EQ(tabAtReload_, 1);
    EXPECT_EQ(CurrentTab(Find<QTabWidget>(window_, "选择夹1")), 1);

    // Leaving for tab 0 or 2 never loads; coming back while still blank loads again.
    ClickTab(0);
    ClickTab(2);
    EXPECT_EQ(reloads_.size(), 1u);
    // A tab change made by the program sets off the reload just as a click does.
    Find<QTabWidget>(window_, "选择夹1")->setCurrentIndex(1);
    EXPECT_EQ(reloads_, std::vector<bool>({false, false}));
}

TEST_F(WindowEvents, BlankMeansOnlySpacesAndFullWidthSpaces) {
    struct Case {
        GbkText levelOneText;
        bool loads;
    };
    // In GBK the bytes A1 A1 are the full-width space, so the third case is blank throughout:
    // full-width, plain, full-width.
    const Case cases[] = {
        {"", true},
        {"   ", true},
        {"\xA1\xA1 \xA1\xA1", true},
        {Gbk("女装—1\r\n男装—2"), false},
        {"\r\n", false},  // line breaks are not blank
        {"\t", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.levelOneText));
        // A click on the tab that is already current changes nothing, so each round first goes
        // back to tab 0, without the trigger.
        SetCurrentTabQuietly(Find<QTabWidget>(window_, "选择夹1"), 0);
        reloads_.clear();
        window_.Categories().SetLevelOneList(c.levelOneText);
        ClickTab(1);
        EXPECT_EQ(reloads_.size(), c.loads ? 1u : 0u);
        EXPECT_EQ(CurrentTab(Find<QTabWidget>(window_, "选择夹1")), 1);
    }
}

// The label is a link only while it offers the level-1 reload (its press after a failed load is
// driven on the imitation in the category tab's tests); a note of a level 2 or 3 load is not.
TEST_F(WindowEvents, StatusLabelShowingANoteStartsNoReload) {
    SetCurrentTabQuietly(Find<QTabWidget>(window_, "选择夹1"), 1);
    // The label is made visible by hand, with no failed load behind it, so it carries no offer to
    // reload.
    Find<QLabel>(window_, "透明标签1")->show();
    QTest::mouseClick(Find<QLabel>(window_, "透明标签1"), Qt::RightButton);
    QTest::mousePress(Find<QLabel>(window_, "透明标签1"), Qt::LeftButton);
    EXPECT_TRUE(reloads_.empty());
}

TEST_F(WindowEvents, SupportPicturesOpenTheirLinks) {
    test::OpenedUrls opened({"tencent", "https", "http"});
    QTest::mousePress(Find<QLabel>(window_, "图片框3"), Qt::LeftButton);
    QTest::mousePress(Find<QLabel>(window_, "图片框2"), Qt::LeftButton);
    QTest::mousePress(Find<QLabel>(window_, "图片框3"), Qt::RightButton);
    SetCurrentTabQuietly(Find<QTabWidget>(window_, "选择夹1"), 3);
    QTest::mousePress(Find<QLabel>(window_, "图片框1"), Qt::LeftButton);
    // Four presses give three links: the right press opens nothing, and 图片框1 leads to the same
    // chat link as 图片框3.
    ASSERT_EQ(opened.urls.size(), 3);
    EXPECT_EQ(opened.urls[0], QUrl(VANTREL_SUPPORT_CHAT_LINK));
    EXPECT_EQ(opened.urls[1], QUrl(VANTREL_SUPPORT_GROUP_LINK));
    EXPECT_EQ(opened.urls[2], QUrl(VANTREL_SUPPORT_CHAT_LINK));
}

TEST_F(WindowEvents, RightClickOnARowSelectsItAndPopsUpTheMenuAtThePointer) {
    FillRows(Find<ResultView>(window_, "超级列表框1"), "运动鞋");
    ResultView* list = Find<ResultView>(window_, "超级列表框1");
    // The pointer is set apart from the event's own position, so the last check can tell that the
    // menu follows the pointer, 3 pixels right and down of it, and not the clicked row.
    QCursor::setPos(window_.mapToGlobal(QPoint(200, 200)));
    // visualRect works in viewport coordinates, which is why the event goes to the viewport and
    // not to the list.
    const QPoint onRow1 = list->visualRect(list->Model()->RowsInOrder().at(1)).center();
    QContextMenuEvent click(QContextMenuEvent::Mouse, onRow1,
                            list->viewport()->mapToGlobal(onRow1));
    QCoreApplication::sendEvent(list->viewport(), &click);
    EXPECT_EQ(SelectedRow(list), 1);
    ASSERT_TRUE(Find<QMenu>(window_, "菜单")->isVisible());
    EXPECT_EQ(Find<QMenu>(window_, "菜单")->pos(), QCursor::pos() + QPoint(3, 3));
}

TEST_F(WindowEvents, RightClickBelowTheLastRowStillPopsUpTheMenu) {
    for (ResultView* list :
         {Find<ResultView>(window_, "超级列表框1"), Find<ResultView>(window_, "超级列表框2")}) {
        SCOPED_TRACE(list->objectName().toStdString());
        SetCurrentTabQuietly(Find<QTabWidget>(window_, "选择夹1"),
                             list == Find<ResultView>(window_, "超级列表框1") ? 0 : 1);
        // The menu is still up from the previous round and would let the visibility check pass
        // without a new popup.
        Find<QMenu>(window_, "菜单")->hide();
        AppendRow(list);
        const QPoint empty(40, list->viewport()->height() - 5);
        // This guards the setup: if rows reached this far down, the click would land on one and
        // test something else.
        ASSERT_FALSE(list->indexAt(empty).isValid());
        QContextMenuEvent click(QContextMenuEvent::Mouse, empty,
                                list->viewport()->mapToGlobal(empty));
        QCoreApplication::sendEvent(list->viewport(), &click);
        EXPECT_TRUE(Find<QMenu>(window_, "菜单")->isVisible());
    }
}

TEST_F(WindowEvents, GoodsActionsUseTheListOfTheCurrentTab) {
    FillRows(Find<ResultView>(window_, "超级列表框1"), "搜索页的鞋");
    FillRows(Find<ResultView>(window_, "超级列表框2"), "类目页的鞋");
    test::OpenedUrls opened;
    struct Case {
        int tab;
        ResultView* list;
        const char* name;
    };
    // Tab 0 uses the first list. Tab 2 shows neither list's page, yet its actions fall to the
    // second one.
    const Case cases[] = {
        {0, Find<ResultView>(window_, "超级列表框1"), "搜索页的鞋"},
        {1, Find<ResultView>(window_, "超级列表框2"), "类目页的鞋"},
        {2, Find<ResultView>(window_, "超级列表框2"), "类目页的鞋"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tab);
        SetCurrentTabQuietly(Find<QTabWidget>(window_, "选择夹1"), c.tab);
        // Both selections are cleared so that only the expected list has a selected row. The two
        // rows share the same id, so the copied name is what tells the lists apart.
        Find<ResultView>(window_, "超级列表框1")->clearSelection();
        Find<ResultView>(window_, "超级列表框2")->clearSelection();
        SelectRow(c.list, 0);
        opened.urls.clear();

        // Each copy overwrites the clipboard, so it is read before the next item is triggered.
        Trigger(1);
        EXPECT_EQ(Clipboard(), Gbk(c.name));
        Trigger(2);
        EXPECT_EQ(Clipboard(), "7038867");
        Trigger(0);
        ASSERT_EQ(opened.urls.size(), 1);
        EXPECT_EQ(opened.urls[0].toString(),
                  ToQString(MakeGoodsPageUrl(BuiltInHosts(), "7038867")));
    }
}

TEST_F(WindowEvents, GoodsActionsOnABatchHeaderRow) {
    FillRows(Find<ResultView>(window_, "超级列表框1"), "运动鞋");
    SelectRow(Find<ResultView>(window_, "超级列表框1"), 1);
    test::OpenedUrls opened;
    Trigger(1);
    EXPECT_EQ(Clipboard(), Gbk("【男鞋】"));
    Trigger(2);
    // The actions take the cells as they stand, without treating header rows apart, so the stars
    // are copied as the id and also go into the link below.
    EXPECT_EQ(Clipboard(), Gbk("★★"));
    Trigger(0);
    ASSERT_EQ(opened.urls.size(), 1);
    EXPECT_EQ(opened.urls[0].toString(), ToQString(MakeGoodsPageUrl(BuiltInHosts(), Gbk("★★"))));
    // toString() shows percent-encoded characters decoded, so the stars can be compared as
    // readable text.
    EXPECT_TRUE(opened.urls[0].toString().endsWith(QString::fromUtf8("goods_id=★★")));
}

TEST_F(WindowEvents, GoodsActionsWithoutASelectedRowUseEmptyTexts) {
    FillRows(Find<ResultView>(window_, "超级列表框1"), "运动鞋");
    // The clipboard starts with known text, so finding it empty proves that the action wrote an
    // empty text rather than doing nothing.
    QGuiApplication::clipboard()->setText("earlier contents");
    test::OpenedUrls opened;
    Trigger(1);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "");
    // The first copy emptied the clipboard, so it is filled again before the second.
    QGuiApplication::clipboard()->setText("earlier contents");
    Trigger(2);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "");
    Trigger(0);
    ASSERT_EQ(opened.urls.size(), 1);
    // Without a selection the page is still opened, with an empty id in its address.
    EXPECT_EQ(opened.urls[0].toString(), ToQString(MakeGoodsPageUrl(BuiltInHosts(), "")));
}

// The offscreen platform opens no address itself: every link below is one that nothing opens.
// The status bar says so and the address waits on the clipboard.
TEST_F(WindowEvents, ALinkNothingOpensIsSaidAndPutOnTheClipboard) {
    FillRows(Find<ResultView>(window_, "超级列表框1"), "运动鞋");
    ResultView* list = Find<ResultView>(window_, "超级列表框1");
    // Both the menu action and the double-click on the goods row must come out at this one
    // address.
    const QString goodsPage = ToQString(MakeGoodsPageUrl(BuiltInHosts(), "7038867"));
    struct Case {
        const char* name;
        std::function<void()> open;
        QString address;
    };
    const Case cases[] = {
        {"QQ交谈", [&] { QTest::mousePress(Find<QLabel>(window_, "图片框3"), Qt::LeftButton); },
         QString::fromUtf8(VANTREL_SUPPORT_CHAT_LINK)},
        {"加入QQ群", [&] { QTest::mousePress(Find<QLabel>(window_, "图片框2"), Qt::LeftButton); },
         QString::fromUtf8(VANTREL_SUPPORT_GROUP_LINK)},
        {"打开商品链接",
         [&] {
             SelectRow(list, 0);
             Trigger(0);
         },
         goodsPage},
        {"double-click on a row",
         [&] {
             // A real double-click begins with an ordinary click, so both are sent to the same
             // point.
             const QPoint at = list->visualRect(list->Model()->RowsInOrder().at(0)).center();
             QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
             QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
         },
         goodsPage},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clipboard and status line are reset each round. The last two cases expect the same
        // address, so what the menu action left behind could otherwise pass for the double-click's
        // result.
        QGuiApplication::clipboard()->setText("earlier contents");
        window_.ShowStatus({});
        c.open();
        EXPECT_EQ(QGuiApplication::clipboard()->text(), c.address);
        EXPECT_TRUE(window_.StatusText().startsWith(QString::fromUtf8("无法打开链接")))
            << window_.StatusText().toStdString();
        EXPECT_TRUE(window_.StatusText().endsWith(c.address));
    }
}

}  // namespace
}  // namespace vantrel
