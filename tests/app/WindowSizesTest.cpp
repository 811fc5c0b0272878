// The window at the sizes, fonts and scales of the desktops it meets: it opens within its screen,
// can be made as small as its controls allow, and at every such size each control lies inside the
// window, apart from the others, with its whole text shown.

#include <gtest/gtest.h>

#include <QApplication>
#include <QFont>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <cmath>
#include <functional>
#include <memory>
#include <string>

#include "AppTestSupport.h"
#include "WindowGeometry.h"
#include "app/Controls.h"
#include "app/MainWindow.h"

namespace vantrel {
namespace {

// The application's font scaled for as long as it exists.
class LargerFont {
public:
    explicit LargerFont(qreal factor) : saved_(QApplication::font()) {
        QFont larger = saved_;
        larger.setPointSizeF(saved_.pointSizeF() * factor);
        QApplication::setFont(larger);
    }
    ~LargerFont() { QApplication::setFont(saved_); }
    LargerFont(const LargerFont&) = delete;
    LargerFont& operator=(const LargerFont&) = delete;

private:
    QFont saved_;
};

std::unique_ptr<MainWindow> ShownWindow() {
    auto window = std::make_unique<MainWindow>();
    window->Categories().SetLevelOneLoader([](bool) {});
    window->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    test::SettleLayouts();
    return window;
}

// At the size the window opens with and at its smallest, every control has its room.
void ExpectRoomAtOpenedAndSmallestSize(MainWindow& window) {
    // The support row, the tab bar, the page's controls and the status bar at least.
    ASSERT_GE(test::VisibleControls(window).size(), 10u);
    EXPECT_EQ(test::PlacementProblems(window).join('\n').toStdString(), "") << "as opened";
    window.resize(window.minimumSize());
    test::SettleLayouts();
    ASSERT_EQ(window.size(), window.minimumSize());
    EXPECT_EQ(test::PlacementProblems(window).join('\n').toStdString(), "") << "at its smallest";
}

TEST(WindowSizes, AtTheDefaultFont) {
    const auto window = ShownWindow();
    ExpectRoomAtOpenedAndSmallestSize(*window);
    // The category tab's longest status, shown while the window is at its smallest, wraps.
    auto* note = Find<QLabel>(*window, "透明标签1");
    WriteText(note, test::Gbk("获取一级目录名称失败，点击这里重新获取……"));
    note->show();
    EXPECT_EQ(test::PlacementProblems(*window).join('\n').toStdString(), "");
}

TEST(WindowSizes, AtAFontHalfAgainAsLarge) {
    QSize smallestBefore;
    {
        const auto window = ShownWindow();
        smallestBefore = window->minimumSize();
    }
    const LargerFont larger(1.5);
    const auto window = ShownWindow();
    // The window's texts follow the desktop's font; nothing keeps a fixed size.
    EXPECT_EQ(Find<QLabel>(*window, "标签8")->font().pointSizeF(),
              QApplication::font().pointSizeF());
    EXPECT_EQ(Find<QLabel>(*window, "标签11")->font().pointSizeF(),
              QApplication::font().pointSizeF());
    EXPECT_GT(window->minimumWidth(), smallestBefore.width());
    EXPECT_GT(window->minimumHeight(), smallestBefore.height());
    test::FillSampleWindow(*window);
    test::SettleLayouts();
    test::SavePicture(window->grab().toImage(), QStringLiteral("window-font-1.5x.png"));
    ExpectRoomAtOpenedAndSmallestSize(*window);
}

// The test program runs this on its usual screen, and again as a laptop's 1366 x 768 screen and a
// 1600 x 900 screen at scale 1.5 (test entries of their own, set in the environment).
TEST(WindowOnItsScreen, OpensWithinTheScreenAndFitsAtItsSmallest) {
    const auto window = ShownWindow();
    const QScreen* screen = window->screen();
    ASSERT_NE(screen, nullptr);
    const QRect room = screen->availableGeometry();
    const QSize frame = window->frameGeometry().size() - window->size();
    SCOPED_TRACE(std::to_string(room.width()) + "x" + std::to_string(room.height()) + " at " +
                 std::to_string(screen->devicePixelRatio()));
    EXPECT_TRUE(room.contains(window->frameGeometry()));
    EXPECT_LE(window->minimumWidth() + frame.width(), room.width());
    EXPECT_LE(window->minimumHeight() + frame.height(), room.height());
    // Where the screen has room, the window opens at its default size.
    if (room.width() >= 1082 && room.height() >= 518) {
        EXPECT_EQ(window->size() + frame, QSize(1082, 518));
    }

    const QSize pixels(static_cast<int>(room.width() * screen->devicePixelRatio()),
                       static_cast<int>(room.height() * screen->devicePixelRatio()));
    QString name = QStringLiteral("window-%1x%2").arg(pixels.width()).arg(pixels.height());
    if (screen->devicePixelRatio() != 1.0) {
        name += QStringLiteral("-scale-%1").arg(screen->devicePixelRatio());
    }
    test::FillSampleWindow(*window);
    test::SettleLayouts();
    test::SavePicture(window->grab().toImage(), name + QStringLiteral(".png"));
    ExpectRoomAtOpenedAndSmallestSize(*window);
}

}  // namespace
}  // namespace vantrel
