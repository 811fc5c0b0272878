// The run of the program from start-up to exit, and the message and notice boxes.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFontMetrics>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTranslator>

#include "AppTestSupport.h"
#include "app/Controls.h"
#include "app/MainWindow.h"
#include "app/MessageBox.h"
#include "app/Startup.h"
#include "app/Translations.h"
#include "web/Notice.h"

namespace vantrel {
namespace {

using test::Gbk;

// Runs the program's start-up and its boxes inside the test process, on the QApplication that
// already exists. Tests on the Boxes fixture put a real modal QMessageBox on screen, inspect it
// and click a button, and the answer comes back through a callback or an awaited task. The
// NoticeOwner tests that raise boxes hold a MessageBoxRecorder instead, which answers at once and
// keeps what would have been shown, so that owner, style and title can be read. The state behind
// Globals() belongs to the whole process, so the Startup tests leave it released and compare
// release counts with a starting value.
TEST(Startup, ClosingTheWindowEndsTheRunWithZeroAndReleasesTheStateOnce) {
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    ASSERT_NE(app, nullptr);
    // The count runs on for the whole process and another test here releases state too, so only
    // the difference from this value means anything.
    const int releasesBefore = GlobalsReleaseCount();
    bool createdBeforeShown = false;
    bool statePresent = false;
    // A bound on the run, should the window never close.
    QTimer bound;
    bound.setSingleShot(true);
    QObject::connect(&bound, &QTimer::timeout, app, &QCoreApplication::quit);
    // A single-shot timer turns inactive once it fires, which is how the check after the run tells
    // a timeout at 30 seconds from a real close.
    bound.start(30000);

    // The callback gets the window once it is built but before it is shown, with the program state
    // already in place; both flags record that moment for the checks after the run.
    const int exitCode = RunProgram(*app, test::SimWindowContext(), [&](MainWindow& window) {
        createdBeforeShown = !window.isVisible();
        statePresent = Globals() != nullptr;
        // A zero-delay timer fires only when the event loop runs, and by then the window must be
        // visible. Closing it directly in the callback would act on a window that has not been
        // shown yet.
        QTimer::singleShot(0, &window, [&window] {
            EXPECT_TRUE(window.isVisible());
            window.close();
        });
    });

    EXPECT_TRUE(bound.isActive()) << "the run ended by the bound, not by closing the window";
    EXPECT_EQ(exitCode, 0);
    EXPECT_TRUE(createdBeforeShown);
    EXPECT_TRUE(statePresent);
    EXPECT_EQ(Globals(), nullptr);
    EXPECT_EQ(GlobalsReleaseCount(), releasesBefore + 1);
    // Every later end of the program finds nothing left to release.
    ReleaseGlobals();
    EXPECT_EQ(GlobalsReleaseCount(), releasesBefore + 1);
}

TEST(Startup, InitGlobalsKeepsOneStateUntilReleased) {
    ProgramState& first = InitGlobals();
    // The entry marks this state: a second InitGlobals that built a fresh one would show an empty
    // buffer as well as another address.
    first.WindowEnumBuffer.push_back({});
    EXPECT_EQ(&InitGlobals(), &first);
    EXPECT_EQ(InitGlobals().WindowEnumBuffer.size(), 1u);
    // The reference `first` must not be used from here on, since the state it names is gone.
    ReleaseGlobals();
    EXPECT_EQ(Globals(), nullptr);
    // An empty buffer proves a new state, where comparing addresses would not: a new object may
    // land at the old address.
    EXPECT_TRUE(InitGlobals().WindowEnumBuffer.empty());
    // The check above created a state again, so it is released here to leave none for later tests.
    ReleaseGlobals();
}

class Boxes : public ::testing::Test {
protected:
    // Opens a box through `open` (given the answer's receiver), which must return while the box
    // is up; runs `answer` on the box, then returns the answer the box handed over.
    template <typename Open>
    int AnswerBox(Open open, const std::function<void(QMessageBox*)>& answer) {
        // -2 stands for "not answered yet"; the answers expected in these tests run from 0 to 6,
        // so it cannot be mistaken for one.
        int result = -2;
        open([&result](int given) { result = given; });
        // `open` hands back no pointer, so the box is found as the application's active modal
        // widget.
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        EXPECT_NE(box, nullptr) << "the box is not up once its routine has returned";
        // EXPECT_NE does not stop the function, and ASSERT_NE needs one that returns void, so the
        // null case leaves here by hand.
        if (box == nullptr) return result;
        EXPECT_EQ(result, -2) << "answered before the user did";
        // A QPointer turns null when its object is deleted, so the checks after the answer never
        // touch a freed box.
        const QPointer<QMessageBox> closed(box);
        answer(box);
        // The box is gone once answered.
        EXPECT_FALSE(closed && closed->isVisible());
        // Deferred deletes normally wait for the event loop, which is not running here; this
        // delivers them so that the next line can see the box destroyed.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(closed.isNull());
        return result;
    }
};

TEST_F(Boxes, MessageShowsItsTextUnderInformationWithOneOkAndNoOwner) {
    // A visible main window is up first, so the missing owner is the routine's own choice and not
    // just the lack of a candidate.
    MainWindow window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const int result =
        AnswerBox([](AnswerFunction answered) { ShowMessage(Gbk("查询完毕"), answered); },
                  [](QMessageBox* box) {
                      EXPECT_EQ(box->windowTitle(), QString::fromUtf8("信息："));
                      EXPECT_EQ(box->text(), QString::fromUtf8("查询完毕"));
                      EXPECT_EQ(box->parentWidget(), nullptr);
                      EXPECT_TRUE(box->isModal());
                      // A failed ASSERT leaves only this lambda: the click is skipped and
                      // AnswerBox then reports the box as still open.
                      ASSERT_EQ(box->buttons().size(), 1);
                      EXPECT_EQ(box->standardButton(box->buttons()[0]), QMessageBox::Ok);
                      box->buttons()[0]->click();
                  });
    EXPECT_EQ(result, 0);
}

TEST_F(Boxes, NoticeWithMessageAloneIsOwnedByTheMainWindow) {
    MainWindow window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const int result = AnswerBox(
        [](AnswerFunction answered) {
            // With style, title and owner left out, the notice takes the information icon, a
            // single OK button, its standard title and the visible main window as owner.
            ShowNotice(Gbk("访问方式不支持"), std::nullopt, std::nullopt, std::nullopt, answered);
        },
        [&window](QMessageBox* box) {
            EXPECT_EQ(box->windowTitle(), QString::fromUtf8("友情提醒"));
            EXPECT_EQ(box->text(), QString::fromUtf8("访问方式不支持"));
            EXPECT_EQ(box->parentWidget(), &window);
            EXPECT_EQ(box->icon(), QMessageBox::Information);
            ASSERT_EQ(box->buttons().size(), 1);
            box->button(QMessageBox::Ok)->click();
        });
    EXPECT_EQ(result, 0);
}

TEST_F(Boxes, NoticeButtonSetsAnswerInTheirOwnNumbering) {
    struct Case {
        int style;
        QMessageBox::StandardButton press;
        int expected;
        QMessageBox::Icon icon;
    };
    // The low hex digit of the style picks the button set and the high one the icon. 0x12 is set 2
    // (abort, retry, ignore) with the critical icon, and pressing Abort gives 2; 0x33 is set 3
    // with the warning icon, and Yes gives 5.
    const Case cases[] = {
        {0x01, QMessageBox::Cancel, 1, QMessageBox::NoIcon},
        {0x12, QMessageBox::Abort, 2, QMessageBox::Critical},
        {0x22, QMessageBox::Ignore, 4, QMessageBox::Question},
        {0x33, QMessageBox::Yes, 5, QMessageBox::Warning},
        {0x44, QMessageBox::No, 6, QMessageBox::Information},
        {0x05, QMessageBox::Retry, 3, QMessageBox::NoIcon},
    };
    for (const Case& c : cases) {
        // The trace prints the style in decimal, so a failure for 0x12 is reported as 18.
        SCOPED_TRACE(c.style);
        const int result = AnswerBox(
            [&c](AnswerFunction answered) {
                ShowNotice("?", c.style, Gbk("标题"), std::nullopt, answered);
            },
            [&c](QMessageBox* box) {
                EXPECT_EQ(box->icon(), c.icon);
                EXPECT_EQ(box->windowTitle(), QString::fromUtf8("标题"));
                // button() returns null for a button outside the box's set, so a wrong set fails
                // here before the click.
                ASSERT_NE(box->button(c.press), nullptr);
                box->button(c.press)->click();
            });
        EXPECT_EQ(result, c.expected);
    }
}

TEST_F(Boxes, ABoxHasChineseButtonsACloseButtonOnlyAndRoomForItsWholeTitle) {
    const QString title = QString::fromUtf8("网络连接失败，请检查代理设置与登录 Cookie 后再查询");
    const int result = AnswerBox(
        [](AnswerFunction answered) {
            // The text is a single character, so the title alone has to make the box wide.
            ShowNotice("?", 0x23, Gbk("网络连接失败，请检查代理设置与登录 Cookie 后再查询"),
                       std::nullopt, answered);
        },
        [&title](QMessageBox* box) {
            const Qt::WindowFlags flags = box->windowFlags();
            // The window type is one value spread over several bits and is compared whole under
            // its mask; the hints below are separate bits.
            EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Dialog);
            // This hint switches off the default title bar controls, so that just the ones named
            // explicitly appear.
            EXPECT_TRUE(flags.testFlag(Qt::CustomizeWindowHint));
            EXPECT_TRUE(flags.testFlag(Qt::WindowTitleHint));
            EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
            EXPECT_FALSE(flags.testFlag(Qt::WindowMinimizeButtonHint));
            EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
            // The title in a bold face (as title bars are) and at least the close button's room
            // beside it; Qt's own sizing leaves 50 pixels in all.
            QFont bold = box->font();
            bold.setBold(true);
            // For a title 400 pixels wide in bold, the box must be at least 480 pixels wide.
            EXPECT_GE(box->width(), QFontMetrics(bold).horizontalAdvance(title) + 80)
                << "title " << QFontMetrics(bold).horizontalAdvance(title);
            ASSERT_EQ(box->buttons().size(), 3);
            EXPECT_EQ(box->button(QMessageBox::Yes)->text(), QString::fromUtf8("是"));
            EXPECT_EQ(box->button(QMessageBox::No)->text(), QString::fromUtf8("否"));
            EXPECT_EQ(box->button(QMessageBox::Cancel)->text(), QString::fromUtf8("取消"));
            box->button(QMessageBox::No)->click();
        });
    EXPECT_EQ(result, 6);

    // These are the captions that the yes, no and cancel box above does not show. Style 0x02 opens
    // the same three buttons each time, and one caption is checked per round.
    const struct {
        int style;
        QMessageBox::StandardButton button;
        const char* text;
    } captions[] = {
        {0x00, QMessageBox::Ok, "确定"},
        {0x02, QMessageBox::Abort, "中止"},
        {0x02, QMessageBox::Retry, "重试"},
        {0x02, QMessageBox::Ignore, "忽略"},
    };
    for (const auto& c : captions) {
        SCOPED_TRACE(c.text);
        AnswerBox(
            [&c](AnswerFunction answered) {
                ShowNotice("?", c.style, std::nullopt, std::nullopt, answered);
            },
            [&c](QMessageBox* box) {
                ASSERT_NE(box->button(c.button), nullptr);
                EXPECT_EQ(box->button(c.button)->text(), QString::fromUtf8(c.text));
                // Any button will do to close the box, as its answer is not checked here.
                box->buttons().front()->click();
            });
    }
}

TEST(Translations, QtsOwnButtonsSpeakChineseOnceInstalled) {
    const QString file =
        QLibraryInfo::path(QLibraryInfo::TranslationsPath) + QStringLiteral("/qtbase_zh_CN.qm");
    if (!QFileInfo::exists(file)) GTEST_SKIP() << "no " << file.toStdString();
    QTranslator* translator = InstallChineseTranslations(*QCoreApplication::instance());
    ASSERT_NE(translator, nullptr);
    // The buttons are created after the translator is installed, so their captions are looked up
    // through it.
    QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    EXPECT_EQ(buttons.button(QDialogButtonBox::Ok)->text(), QString::fromUtf8("确定"));
    EXPECT_EQ(buttons.button(QDialogButtonBox::Cancel)->text(), QString::fromUtf8("取消"));
    // The other tests see Qt as it was.
    QCoreApplication::removeTranslator(translator);
    delete translator;
    // Without a matching translation, translate() returns its source text, so getting "OK" back
    // shows that the translator is out.
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "OK"), "OK");
}

TEST(NoticeOwner, NoVisibleWindowMeansNoOwnerAndTheBoxStillShows) {
    // The window exists but is never shown, so it must not count as an owner.
    MainWindow hidden;
    MessageBoxRecorder recorder;
    EXPECT_EQ(FindOwnWindow(CurrentProcessId()), nullptr);
    int answer = -2;
    ShowNotice(Gbk("提醒"), std::nullopt, std::nullopt, std::nullopt,
               [&answer](int given) { answer = given; });
    EXPECT_EQ(answer, 0);
    ASSERT_EQ(recorder.Shown().size(), 1u);
    EXPECT_EQ(recorder.Shown()[0].owner, nullptr);
    EXPECT_EQ(recorder.Shown()[0].style, 0x40);
    EXPECT_EQ(recorder.Shown()[0].title, Gbk("友情提醒"));
}

TEST(NoticeOwner, AVisibleDialogAboveTheMainWindowBecomesTheOwner) {
    MainWindow window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QDialog dialog;
    dialog.setWindowTitle(QString::fromUtf8("对话框"));
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));

    const std::vector<WindowInfo> windows = ListVisibleWindows();
    // The exact count relies on earlier tests having closed their windows: one left visible would
    // be listed too.
    ASSERT_EQ(windows.size(), 2u);
    // The list runs from the topmost window down, and the first notice below gets this first entry
    // as its owner.
    EXPECT_EQ(windows[0].handle, &dialog);
    EXPECT_EQ(windows[0].title, Gbk("对话框"));
    EXPECT_EQ(windows[0].className, "QDialog");
    EXPECT_EQ(windows[1].handle, &window);
    EXPECT_EQ(windows[1].processId, CurrentProcessId());

    MessageBoxRecorder recorder;
    recorder.QueueAnswer(0);
    ShowNotice("x");
    dialog.hide();
    ShowNotice("y");
    // An owner given as none is none.
    ShowNotice("z", std::nullopt, std::nullopt, nullptr);
    ASSERT_EQ(recorder.Shown().size(), 3u);
    EXPECT_EQ(recorder.Shown()[0].owner, &dialog);
    EXPECT_EQ(recorder.Shown()[1].owner, &window);
    // Leaving the owner out asks for a lookup, while passing nullptr says there is none, so the
    // main window is not taken although it is still visible.
    EXPECT_EQ(recorder.Shown()[2].owner, nullptr);
    EXPECT_EQ(FindOwnWindow(CurrentProcessId() + 1), nullptr);
}

TEST(NoticeOwner, WindowTitlesAreCutToWholeCharactersWithin255Bytes) {
    QWidget window;
    window.setWindowTitle(QString(200, QChar(0x4E2D)));  // 400 GBK bytes
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const std::vector<WindowInfo> windows = ListVisibleWindows();
    ASSERT_EQ(windows.size(), 1u);
    // Each character takes two GBK bytes. The limit of 255 would split the 128th, so 127 whole
    // ones remain: 127 x 2 = 254.
    EXPECT_EQ(windows[0].title.size(), 254u);
}

TEST(NoticeOwner, TheWebLayersNoticeReachesTheBoxOnceInstalled) {
    InstallNoticeBox();
    MessageBoxRecorder recorder;
    recorder.QueueAnswer(0);
    EXPECT_EQ(RaiseNotice(Gbk("不支持的访问方式")), 0);
    ASSERT_EQ(recorder.Shown().size(), 1u);
    EXPECT_TRUE(recorder.Shown()[0].notice);
    EXPECT_EQ(recorder.Shown()[0].text, Gbk("不支持的访问方式"));
    EXPECT_EQ(recorder.Shown()[0].title, Gbk("友情提醒"));
}

TEST(NoticeOwner, RecorderAnswersEveryBoxInTurn) {
    MessageBoxRecorder recorder;
    recorder.QueueAnswer(5);
    recorder.QueueAnswer(6);
    std::vector<int> answers;
    const auto keep = [&answers](int given) { answers.push_back(given); };
    ShowNotice("a", 0x04, std::nullopt, std::nullopt, keep);
    ShowMessage("b", keep);
    ShowMessage("c", keep);
    // Notices and messages draw on the same queue in call order; the third box finds it empty and
    // gets 0.
    EXPECT_EQ(answers, (std::vector<int>{5, 6, 0}));
    ASSERT_EQ(recorder.Shown().size(), 3u);
    EXPECT_EQ(recorder.Shown()[1].title, Gbk("信息："));
    EXPECT_FALSE(recorder.Shown()[1].notice);
}

// A handler that needs the answer awaits it: the box is up while the handler waits, other
// work goes on, and the answer arrives when the user presses a button.
TEST_F(Boxes, AHandlerAwaitsTheAnswerWhileTheEventLoopGoesOn) {
    int answer = -2;
    // The coroutine reads its capture through the lambda object, so the lambda is kept in a
    // variable that outlives the wait.
    auto handler = [&answer]() -> QCoro::Task<> {
        answer = co_await AskNotice(Gbk("是否继续？"), 0x24, Gbk("标题"));
    };
    // The handler runs at once up to its co_await, so the box is already up when this call
    // returns; dropping the returned task does not stop it.
    handler();
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(answer, -2);
    bool timerRan = false;
    QTimer::singleShot(0, [&timerRan] { timerRan = true; });
    ASSERT_TRUE(
        test::RunEventLoopUntil([&timerRan] { return timerRan; }, std::chrono::seconds(10)));
    EXPECT_EQ(answer, -2);
    // The click resumes the handler before it returns, so the answer can be read on the next line.
    box->button(QMessageBox::No)->click();
    EXPECT_EQ(answer, 6);
}

}  // namespace
}  // namespace vantrel
