// Renders the main window on each tab to PNG files under the build folder, for a person to look
// at; the test itself checks that the pictures exist and that Chinese can be drawn.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTest>

#include "AppTestSupport.h"
#include "app/Controls.h"
#include "app/MainWindow.h"
#include "app/ResultView.h"

namespace vantrel {
namespace {

using test::Gbk;

void FillSampleRows(ResultView* list) {
    const char* rows[][14] = {
        {"1", "男士休闲运动鞋透气跑步鞋", "7038867", "59.9", "39.9", "1", "0.92", "1.35", "3000",
         "10万+", "2.3万", "步履不停旗舰店", "356", "120万+"},
        {"2", "女款小白鞋百搭板鞋", "1250044", "45", "29.9", "7", "0.87", "0.98", "1500", "8812",
         "1024", "轻鞋铺", "88", "9.1万"},
    };
    for (const auto& cells : rows) {
        const int row = AppendRow(list);
        for (int column = 0; column < 14; ++column) SetCell(list, row, column, Gbk(cells[column]));
    }
}

TEST(Screenshot, WindowOnEveryTab) {
    ASSERT_FALSE(QFontDatabase::families(QFontDatabase::SimplifiedChinese).isEmpty())
        << "no font with Chinese glyphs is installed";

    MainWindow window;
    window.Categories().SetLevelOneLoader([](bool) {});
    FillSampleRows(Find<ResultView>(window, "超级列表框1"));
    FillSampleRows(Find<ResultView>(window, "超级列表框2"));
    AddItem(Find<QComboBox>(window, "组合框1"), Gbk("女装"));
    AppendText(Find<QPlainTextEdit>(window, "编辑框长尾词1"),
               Gbk("鞋子男\r\n鞋子女\r\n鞋子男夏季透气\r\n"));
    WriteText(Find<QLabel>(window, "标签数量2"), Gbk("共查到 3 个词语"));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.ShowStatus(QString::fromUtf8("鞋子：完成：2 行，用时 1.2 秒"));

    // The label font draws Chinese with a real glyph, not a missing-glyph box.
    const QFontMetrics metrics(Find<QLabel>(window, "标签8")->font());
    EXPECT_TRUE(metrics.inFontUcs4(QChar(0x5173).unicode()));

    for (int tab = 0; tab < Find<QTabWidget>(window, "选择夹1")->count(); ++tab) {
        SetCurrentTabQuietly(Find<QTabWidget>(window, "选择夹1"), tab);
        const QImage picture = window.grab().toImage();
        ASSERT_FALSE(picture.isNull());
        EXPECT_EQ(picture.size() / picture.devicePixelRatio(), window.size());
        const QString file = test::OutputDir() + QStringLiteral("/main-window-tab%1.png").arg(tab);
        EXPECT_TRUE(picture.save(file)) << file.toStdString();
    }
}

}  // namespace
}  // namespace vantrel
