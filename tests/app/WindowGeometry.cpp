/*
 * Looks for layout faults in a live window by walking its widget tree and comparing rectangles,
 * and prepares and photographs windows for such checks. PlacementProblems drives the geometry
 * part: for each tab it switches the page, lets the layouts settle, gathers the controls, and
 * tests each one against the window, its own content and the controls after it. Findings come back
 * as text lines, so an empty list means nothing was found. Sizes are read as the widgets stand at
 * that moment, so code that resizes or fills a window needs SettleLayouts before it reads
 * geometry.
 */
#include "WindowGeometry.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QStatusBar>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QWidget>

#include "AppTestSupport.h"
#include "app/Controls.h"
#include "app/MainWindow.h"
#include "app/ResultView.h"

namespace vantrel::test {

namespace {

// qobject_cast accepts subclasses too, so a QPushButton passes as a button and a QPlainTextEdit as
// a scroll area. Plain containers, such as a page's QWidget or the QTabWidget itself, fail these
// casts and so do not count as overlapping what they hold.
bool IsControl(const QWidget* widget) {
    return qobject_cast<const QLabel*>(widget) != nullptr ||
           qobject_cast<const QAbstractButton*>(widget) != nullptr ||
           qobject_cast<const QLineEdit*>(widget) != nullptr ||
           qobject_cast<const QComboBox*>(widget) != nullptr ||
           qobject_cast<const QAbstractScrollArea*>(widget) != nullptr ||
           qobject_cast<const QProgressBar*>(widget) != nullptr ||
           qobject_cast<const QTabBar*>(widget) != nullptr ||
           qobject_cast<const QStatusBar*>(widget) != nullptr;
}

QString Name(const QWidget* control) {
    const QString name = control->objectName();
    return name.isEmpty() ? QString::fromLatin1(control->metaObject()->className()) : name;
}

}  // namespace

// Maps through every parent up to the window, which makes rectangles from different containers
// comparable; pos() would be relative to the direct parent only.
QRect InWindow(const QWidget* control) {
    return QRect(control->mapTo(control->window(), QPoint(0, 0)), control->size());
}

std::vector<QWidget*> VisibleControls(QWidget& window) {
    std::vector<QWidget*> controls;
    for (QWidget* widget : window.findChildren<QWidget*>()) {
        // findChildren also returns the contents of child dialogs, which the window() test drops.
        // Controls on tab pages that are not current drop out through isVisible().
        if (!widget->isVisible() || widget->window() != &window || !IsControl(widget)) continue;
        bool part = false;
        // The whole chain of parents is searched, since a part may sit several levels down.
        // Without this, a label inside the status bar would be reported as overlapping it.
        for (QWidget* above = widget->parentWidget(); above != nullptr && above != &window;
             above = above->parentWidget()) {
            part = part || IsControl(above);
        }
        if (!part) controls.push_back(widget);
    }
    return controls;
}

QString Clipped(const QWidget* control) {
    if (const auto* label = qobject_cast<const QLabel*>(control)) {
        if (!label->pixmap().isNull()) {
            // Widget sizes are in device-independent units, so the picture is measured the same
            // way: 200x100 pixels at ratio 2 count as 100x50.
            const QSize picture = label->pixmap().deviceIndependentSize().toSize();
            if (picture.width() > label->width() || picture.height() > label->height()) {
                return QStringLiteral("picture %1x%2 in %3x%4")
                    .arg(picture.width())
                    .arg(picture.height())
                    .arg(label->width())
                    .arg(label->height());
            }
            return {};
        }
        if (label->text().isEmpty()) return {};
        if (label->wordWrap()) {
            // A wrapped text grows taller as its label narrows, so the height is asked for at the
            // present width.
            const int needed = label->heightForWidth(label->width());
            if (needed > label->height()) {
                return QStringLiteral("needs %1 high, has %2").arg(needed).arg(label->height());
            }
            return {};
        }
        const QSize needed = label->sizeHint();
        // The width comes from the size hint, but the height only has to hold one line of the
        // font, so a label lower than its hint can still pass.
        if (needed.width() > label->width() || label->fontMetrics().height() > label->height()) {
            return QStringLiteral("needs %1x%2, has %3x%4")
                .arg(needed.width())
                .arg(label->fontMetrics().height())
                .arg(label->width())
                .arg(label->height());
        }
        return {};
    }
    if (const auto* button = qobject_cast<const QAbstractButton*>(control)) {
        if (button->text().isEmpty()) return {};
        // Only the caption is measured, without frame or padding: 60 wide in a button 60 wide
        // passes, 61 does not.
        const int text = button->fontMetrics().horizontalAdvance(button->text());
        if (text > button->width() || button->fontMetrics().height() > button->height()) {
            return QStringLiteral("caption %1 wide in %2x%3")
                .arg(text)
                .arg(button->width())
                .arg(button->height());
        }
        return {};
    }
    if (qobject_cast<const QLineEdit*>(control) != nullptr ||
        qobject_cast<const QComboBox*>(control) != nullptr) {
        // One line of text and its frame.
        if (control->minimumSizeHint().height() > control->height()) {
            return QStringLiteral("needs %1 high, has %2")
                .arg(control->minimumSizeHint().height())
                .arg(control->height());
        }
    }
    // Lists, progress bars, the tab bar and the status bar arrive here untested, as do line edits
    // and drop-down boxes that are high enough.
    return {};
}

QStringList PlacementProblems(QWidget& mainWindow) {
    QStringList problems;
    auto* tabs = mainWindow.findChild<QTabWidget*>(QString::fromUtf8("选择夹1"));
    // Returned as a problem because an empty list would read as a pass.
    if (tabs == nullptr) return {QStringLiteral("no tab control")};
    const int current = tabs->currentIndex();
    const QRect window = mainWindow.rect();
    for (int tab = 0; tab < tabs->count(); ++tab) {
        SetCurrentTabQuietly(tabs, tab);
        SettleLayouts();
        const QString where = QStringLiteral("tab %1 at %2x%3: ")
                                  .arg(tab)
                                  .arg(mainWindow.width())
                                  .arg(mainWindow.height());
        const std::vector<QWidget*> controls = VisibleControls(mainWindow);
        for (size_t i = 0; i < controls.size(); ++i) {
            const QRect place = InWindow(controls[i]);
            if (!window.contains(place)) {
                problems << where + Name(controls[i]) + QStringLiteral(" outside the window");
            }
            if (const QString clipped = Clipped(controls[i]); !clipped.isEmpty()) {
                problems << where + Name(controls[i]) + QStringLiteral(" clipped: ") + clipped;
            }
            // Starting at i + 1 tests each pair once, so 4 controls give 6 tests. Rectangles that
            // merely touch do not intersect: one covering x 0 to 9 and one starting at x 10 pass.
            for (size_t j = i + 1; j < controls.size(); ++j) {
                if (place.intersects(InWindow(controls[j]))) {
                    problems << where + Name(controls[i]) + QStringLiteral(" overlaps ") +
                                    Name(controls[j]);
                }
            }
        }
    }
    SetCurrentTabQuietly(tabs, current);
    SettleLayouts();
    return problems;
}

void FillSampleWindow(MainWindow& window) {
    const char* rows[][14] = {
        {"1", "男士休闲运动鞋透气跑步鞋", "7038867", "59.9", "39.9", "1", "0.92", "1.35", "3000",
         "10万+", "2.3万", "步履不停旗舰店", "356", "120万+"},
        {"2", "女款小白鞋百搭板鞋", "1250044", "45", "29.9", "7", "0.87", "0.98", "1500", "8812",
         "1024", "轻鞋铺", "88", "9.1万"},
        {"3", "儿童运动鞋春秋款网面", "3318250", "79", "59", "13", "0.81", "0.76", "800", "3210",
         "512", "童趣鞋城", "142", "5.6万"},
    };
    for (const char* name : {"超级列表框1", "超级列表框2"}) {
        auto* list = window.findChild<ResultView*>(QString::fromUtf8(name));
        // A list that already has rows is left alone, as is a drop-down box with items below; the
        // text fields are overwritten on each call.
        if (list == nullptr || RowCount(list) > 0) continue;
        for (const auto& cells : rows) {
            const int row = AppendRow(list);
            // The bound must equal the array's second dimension. A row given fewer than 14 strings
            // would still compile and hand null pointers to Gbk.
            for (int column = 0; column < 14; ++column) {
                SetCell(list, row, column, Gbk(cells[column]));
            }
        }
    }
    if (auto* box = window.findChild<QComboBox*>(QString::fromUtf8("组合框1"));
        box != nullptr && box->count() == 0) {
        AddItem(box, Gbk("女装"));
        box->setCurrentIndex(0);
    }
    if (auto* words = window.findChild<QPlainTextEdit*>(QString::fromUtf8("编辑框长尾词1"))) {
        WriteText(words, Gbk("鞋子男\r\n鞋子女\r\n鞋子男夏季透气\r\n"));
    }
    if (auto* count = window.findChild<QLabel*>(QString::fromUtf8("标签数量2"))) {
        WriteText(count, Gbk("共查到 3 个词语"));
    }
    if (auto* keyword = window.findChild<QLineEdit*>(QString::fromUtf8("编辑框1"))) {
        WriteText(keyword, Gbk("鞋子"));
    }
    window.ShowStatus(QString::fromUtf8("鞋子：完成：3 行，用时 1.2 秒"));
}

void SavePicture(const QImage& picture, const QString& fileName) {
    const QString built = OutputDir() + QLatin1Char('/') + fileName;
    EXPECT_TRUE(picture.save(built)) << built.toStdString();
    const QString doc = qEnvironmentVariable("VANTREL_DOC_PICTURES");
    if (!doc.isEmpty()) {
        const QString kept = doc + QLatin1Char('/') + fileName;
        EXPECT_TRUE(picture.save(kept)) << kept.toStdString();
    }
}

void SettleLayouts() {
    // Layouts ask to be run by posted events; running those is no wait.
    for (int round = 0; round < 3; ++round) {
        // The null receiver means every object, but only layout requests are sent; other posted
        // events stay queued. Activating a layout can post new requests for widgets it resizes,
        // hence the repeated rounds, which are a fixed number and not a loop until quiet.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (top->isVisible() && top->layout() != nullptr) top->layout()->activate();
        }
    }
}

}  // namespace vantrel::test
