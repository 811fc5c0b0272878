// The window by keyboard alone: Tab walks each page in reading order and leaves every multi-line
// box, every button answers Space and Enter, a run never moves the focus into an edit box, Ctrl+Q
// ends the window; and the window's own commands (About, the first search of the start option).

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <QUrl>
#include <string>
#include <vector>

#include "AppTestSupport.h"
#include "app/Controls.h"
#include "app/Preferences.h"
#include "app/SettingsDialog.h"
#include "vantrel/Version.h"

namespace vantrel {
namespace {

using test::Gbk;

// Sends simulated keys to the main window and checks where the focus goes and what each key sets
// off. Press delivers a key to whichever widget has the focus at that moment, and FocusedName
// tells where the focus is afterwards, so a test first places the focus and then presses. Tests
// that start a run check the state right after the key and again, or only, once WaitIdle has
// returned. Widgets are looked up by object name, so renaming one breaks these tests.
class Keyboard : public test::WindowOnSim {
protected:
    void SetUp() override {
        WindowOnSim::SetUp();
        // A skip or fatal failure in the base SetUp returns only from that function, so without
        // this check the code below would go on to use a window that may not be ready.
        if (IsSkipped() || HasFatalFailure()) return;
        W().activateWindow();
        // QApplication::focusWidget gives null while no window of the application is active, and
        // activation arrives through the event loop, so it has to be waited for.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&W()));
    }

    QWidget* Focused() const { return QApplication::focusWidget(); }
    std::string FocusedName() const {
        return Focused() == nullptr ? "(none)" : Focused()->objectName().toStdString();
    }
    void Press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        // A failure here leaves only Press; the calling test runs on and reports its own mismatch.
        ASSERT_NE(Focused(), nullptr);
        QTest::keyClick(Focused(), static_cast<Qt::Key>(key), modifiers);
    }
    QTabWidget* Tabs() { return Find<QTabWidget>(W(), "选择夹1"); }
};

TEST_F(Keyboard, TypingStartsInTheKeywordBox) { EXPECT_EQ(FocusedName(), "编辑框1"); }

// Each lap starts on the menu button, the last stop of the ring, so the first Tab lands on the tab
// bar and the last one returns to the start. Page 0 takes 11 presses: the tab bar, its 7 widgets
// and the 3 of the support row.
TEST_F(Keyboard, TabWalksEachPageInReadingOrderAndComesRoundToTheSupportRow) {
    const struct {
        int tab;
        std::vector<std::string> page;
    } pages[] = {
        {0, {"编辑框1", "按钮1", "超级列表框1", "编辑框5", "按钮3", "编辑框8", "按钮4"}},
        {1, {"组合框1", "组合框2", "组合框3", "按钮2", "超级列表框2"}},
        {2, {"编辑框关键词2", "按钮查询淘词1", "按钮复制2", "编辑框长尾词1"}},
        {3, {"图片框1"}},
    };
    const std::string tabBar = Tabs()->tabBar()->objectName().toStdString();
    for (const auto& page : pages) {
        SCOPED_TRACE(page.tab);
        // Switching this way emits no currentChanged, so handlers of that signal do not run and
        // cannot move the focus.
        SetCurrentTabQuietly(Tabs(), page.tab);
        Find<QWidget>(W(), "菜单按钮")->setFocus(Qt::OtherFocusReason);
        std::vector<std::string> expected{tabBar};
        expected.insert(expected.end(), page.page.begin(), page.page.end());
        for (const char* name : {"图片框3", "图片框2", "菜单按钮"}) expected.push_back(name);
        std::vector<std::string> walked;
        for (size_t step = 0; step < expected.size(); ++step) {
            Press(Qt::Key_Tab);
            walked.push_back(FocusedName());
        }
        EXPECT_EQ(walked, expected);
    }
}

TEST_F(Keyboard, TabLeavesEveryMultiLineBoxWithItsTextUnchanged) {
    SettingsDialog settings(NetworkPreferences{});
    std::vector<QPlainTextEdit*> boxes;
    for (QWidget* root : {static_cast<QWidget*>(&W()), static_cast<QWidget*>(&settings)}) {
        for (QPlainTextEdit* box : root->findChildren<QPlainTextEdit*>()) boxes.push_back(box);
    }
    // Keeps the loop below from passing just because no boxes were found.
    ASSERT_GE(boxes.size(), 3u);
    for (QPlainTextEdit* box : boxes) {
        // QPlainTextEdit takes Tab as text by default; this property makes it move the focus
        // instead.
        EXPECT_TRUE(box->tabChangesFocus()) << box->objectName().toStdString();
    }

    // Typed into, then left with Tab: the text stays as typed.
    const struct {
        int tab;
        const char* box;
        const char* next;
    } cases[] = {{0, "编辑框5", "按钮3"}, {2, "编辑框长尾词1", "图片框3"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.box);
        SetCurrentTabQuietly(Tabs(), c.tab);
        auto* box = Find<QPlainTextEdit>(W(), c.box);
        box->setFocus(Qt::OtherFocusReason);
        const QString before = box->toPlainText();
        Press(Qt::Key_Tab);
        EXPECT_EQ(FocusedName(), c.next);
        EXPECT_EQ(box->toPlainText(), before);
    }
}

TEST_F(Keyboard, PictureButtonsOpenTheirLinksOnSpaceAndEnter) {
    const QUrl chat(QString::fromUtf8(VANTREL_SUPPORT_CHAT_LINK));
    const QUrl group(QString::fromUtf8(VANTREL_SUPPORT_GROUP_LINK));
    // Must exist before the first press, since the links opened below are read from its urls.
    test::OpenedUrls opened({chat.scheme(), group.scheme()});
    const struct {
        int tab;
        const char* name;
        QUrl link;
    } buttons[] = {{0, "图片框3", chat}, {0, "图片框2", group}, {3, "图片框1", chat}};
    for (const auto& button : buttons) {
        for (int key : {Qt::Key_Space, Qt::Key_Return}) {
            SCOPED_TRACE(std::string(button.name) + " key " + std::to_string(key));
            SetCurrentTabQuietly(Tabs(), button.tab);
            // Emptied for each key, so the comparison below demands exactly one opening per press
            // and Enter cannot pass on the link that Space opened.
            opened.urls.clear();
            Find<QWidget>(W(), button.name)->setFocus(Qt::TabFocusReason);
            // A hidden or disabled widget does not take the focus, and the key would then go to
            // some other widget.
            ASSERT_EQ(FocusedName(), button.name);
            Press(key);
            EXPECT_EQ(opened.urls, QList<QUrl>{button.link});
        }
    }
}

TEST_F(Keyboard, PushButtonsAndTheMenuButtonAnswerSpaceAndEnter) {
    SetCurrentTabQuietly(Tabs(), 2);
    WriteText(Find<QPlainTextEdit>(W(), "编辑框长尾词1"), Gbk("鞋子男\r\n鞋子女"));
    for (int key : {Qt::Key_Space, Qt::Key_Return}) {
        SCOPED_TRACE(key);
        // Without this, the text copied by Space would still be there to satisfy the check for
        // Enter.
        QApplication::clipboard()->clear();
        Find<QPushButton>(W(), "按钮复制2")->setFocus(Qt::TabFocusReason);
        Press(key);
        EXPECT_EQ(QApplication::clipboard()->text(), QString::fromUtf8("鞋子男\n鞋子女"));
    }

    auto* menu = Find<QMenu>(W(), "窗口菜单");
    for (int key : {Qt::Key_Space, Qt::Key_Return}) {
        SCOPED_TRACE(key);
        Find<QToolButton>(W(), "菜单按钮")->setFocus(Qt::TabFocusReason);
        Press(key);
        // Read after Press has returned, so opening the menu must not hold up the key event until
        // the menu closes.
        EXPECT_TRUE(menu->isVisible());
        menu->close();
    }
}

// Qt passes the focus of a disabled widget on to the next one in tab order, here from 按钮3 to the
// locate box 编辑框8. A line edit entered that way selects its whole text, so the next key typed
// would replace the id.
TEST_F(Keyboard, ABatchStartedFromItsButtonLeavesTheLocateBoxAlone) {
    auto* locateBox = Find<QLineEdit>(W(), "编辑框8");
    const QString locateId = locateBox->text();
    Find<QPushButton>(W(), "按钮3")->setFocus(Qt::TabFocusReason);
    Press(Qt::Key_Space);
    ASSERT_FALSE(Find<QPushButton>(W(), "按钮3")->isEnabled()) << "the batch did not start";
    // The button that started the run is disabled; the focus waits on the result list.
    EXPECT_EQ(FocusedName(), "超级列表框1");
    EXPECT_FALSE(locateBox->hasSelectedText());
    ASSERT_TRUE(WaitIdle());
    // Once the run is over, only the locate box is ruled out; the focus may rest on the list or
    // elsewhere.
    EXPECT_NE(Focused(), locateBox);
    EXPECT_EQ(locateBox->text(), locateId);
    EXPECT_FALSE(locateBox->hasSelectedText());
}

TEST_F(Keyboard, AKeywordSearchStartedWithEnterKeepsTheFocusInTheKeywordBox) {
    auto* keyword = Find<QLineEdit>(W(), "编辑框1");
    keyword->setFocus(Qt::TabFocusReason);
    keyword->setText(QString::fromUtf8("鞋子"));
    Press(Qt::Key_Return);
    ASSERT_FALSE(Find<QPushButton>(W(), "按钮1")->isEnabled()) << "the search did not start";
    // Checked during the run and again after it, since disabling and enabling the buttons could
    // each move the focus.
    EXPECT_EQ(Focused(), keyword);
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(Focused(), keyword);
}

TEST_F(Keyboard, CtrlQEndsTheWindow) {
    Find<QLineEdit>(W(), "编辑框1")->setFocus(Qt::TabFocusReason);
    // The key goes to the line edit, so the shortcut has to work from inside an edit box too.
    Press(Qt::Key_Q, Qt::ControlModifier);
    EXPECT_FALSE(W().isVisible());
}

TEST_F(Keyboard, AboutBoxOpensBesideTheWindowWithVersionHostsLicenceAndFiles) {
    auto* menu = Find<QMenu>(W(), "窗口菜单");
    QStringList items;
    for (QAction* action : menu->actions()) items << action->text();
    ASSERT_GE(items.size(), 2);
    // Only the last two entries are fixed, so commands can be added above them without changing
    // this test.
    EXPECT_EQ(items.mid(items.size() - 2),
              QStringList({QString::fromUtf8("关于 Vantrel"), QString::fromUtf8("退出")}));
    EXPECT_EQ(Find<QAction>(W(), "退出")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));

    // Triggered, the command returns at once: the box waits beside the window.
    Find<QAction>(W(), "关于")->trigger();
    auto* box = Find<QMessageBox>(W(), "关于框");
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isVisible());
    const QString text = box->text();
    EXPECT_TRUE(
        text.contains(QString::fromUtf8(kVersion.data(), static_cast<qsizetype>(kVersion.size()))))
        << text.toStdString();
    EXPECT_TRUE(text.contains(ToQString(test::SimHosts().search))) << text.toStdString();
    EXPECT_TRUE(text.contains(QString::fromUtf8("许可"))) << text.toStdString();
    EXPECT_TRUE(text.contains(PreferencesPath())) << text.toStdString();
    EXPECT_TRUE(text.contains(QString::fromStdString(W().HistoryPath()))) << text.toStdString();
    box->accept();
    EXPECT_FALSE(box->isVisible());
}

TEST_F(Keyboard, SearchForRunsTheKeywordAsTypedAndPressed) {
    // Starts away from page 0, so the index check below shows that SearchFor switches to the
    // keyword page itself.
    SetCurrentTabQuietly(Tabs(), 2);
    W().SearchFor(QString::fromUtf8("鞋子"));
    EXPECT_EQ(Tabs()->currentIndex(), 0);
    EXPECT_EQ(Find<QLineEdit>(W(), "编辑框1")->text(), QString::fromUtf8("鞋子"));
    ASSERT_TRUE(WaitIdle());
    EXPECT_GT(RowCount(Find<ResultView>(W(), "超级列表框1")), 0);
}

}  // namespace
}  // namespace vantrel
