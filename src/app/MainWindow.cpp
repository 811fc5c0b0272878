#include "app/MainWindow.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QCursor>
#include <QFont>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>

#include "app/Controls.h"
#include "app/Handlers.h"
#include "app/Startup.h"
#include "text/CodePage.h"
#include "text/TextUtil.h"

namespace vantrel {

namespace {

// The layout's window is 1082 x 496 with its frame. Before the window system reports the real
// frame, the client area assumes a classic frame: 3-pixel borders and a 28-pixel caption.
constexpr int kOuterWidth = 1082;
constexpr int kOuterHeight = 496;
constexpr int kClientWidth = kOuterWidth - 2 * 3;
constexpr int kClientHeight = kOuterHeight - 2 * 3 - 28;

constexpr int kColumnCount = 14;

struct Column {
    const char* title;
    int width1;  // in 超级列表框1
    int width2;  // in 超级列表框2
};

constexpr Column kColumns[kColumnCount] = {
    {"id", 30, 30},       {"商品名称", 120, 250}, {"商品ID", 100, 100}, {"单价", 50, 50},
    {"团价", 50, 50},     {"排名", 50, 50},       {"质量分", 60, 60},   {"出价", 50, 50},
    {"日限额", 60, 60},   {"单品销量", 60, 60},   {"团购数", 50, 50},   {"店铺名称", 100, 100},
    {"商品数量", 60, 60}, {"总店销量", 60, 60},
};

// Build settings arrive as UTF-8 literals; controls and handlers deal in GBK.
GbkText Setting(const char* utf8) { return Utf8ToGbk(utf8); }

// The picture of a picture box: a small rounded button with its caption.
QPixmap ButtonPicture(int width, int height, const QString& caption, const QFont& font) {
    QPixmap picture(width, height);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient fill(0, 0, 0, height);
    fill.setColorAt(0, QColor(0x4f, 0xa8, 0xf0));
    fill.setColorAt(1, QColor(0x1f, 0x78, 0xd0));
    QPainterPath shape;
    shape.addRoundedRect(QRectF(0.5, 0.5, width - 1, height - 1), 5, 5);
    painter.fillPath(shape, fill);
    painter.setPen(QColor(0x17, 0x5c, 0xa8));
    painter.drawPath(shape);
    painter.setPen(Qt::white);
    painter.setFont(font);
    painter.drawText(QRect(0, 0, width, height), Qt::AlignCenter, caption);
    return picture;
}

void SetUpResultList(QTreeWidget* list, bool second) {
    list->setColumnCount(kColumnCount);
    list->setRootIsDecorated(false);
    list->setItemsExpandable(false);
    list->setUniformRowHeights(true);
    list->setAllColumnsShowFocus(true);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setContextMenuPolicy(Qt::CustomContextMenu);
    auto* header = list->headerItem();
    for (int column = 0; column < kColumnCount; ++column) {
        header->setText(column, QString::fromUtf8(kColumns[column].title));
        header->setTextAlignment(column,
                                 column == 0 ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignCenter);
    }
    list->header()->setStretchLastSection(false);
    list->header()->setSectionsMovable(false);
    list->header()->setMinimumSectionSize(1);
    for (int column = 0; column < kColumnCount; ++column) {
        list->header()->resizeSection(column,
                                      second ? kColumns[column].width2 : kColumns[column].width1);
    }
}

}  // namespace

MainWindow::MainWindow(AnalysisContext context, ProgramState* state)
    : ownState_(state == nullptr ? std::make_unique<ProgramState>() : nullptr),
      LevelOneIds(state != nullptr ? state->LevelOneIds : ownState_->LevelOneIds),
      LevelTwoIds(state != nullptr ? state->LevelTwoIds : ownState_->LevelTwoIds),
      LevelThreeIds(state != nullptr ? state->LevelThreeIds : ownState_->LevelThreeIds),
      reloadLevelOne_(
          [](MainWindow& window, bool reporting) { ReloadLevelOneList(window, reporting); }),
      context_(std::move(context)) {
    context_.cancel = Cancellation();
    setObjectName("MainWindow");
    setWindowTitle("Vantrel");
    QFont windowFont = font();
    windowFont.setFamilies({"Noto Sans Mono CJK SC", "Noto Sans CJK SC", windowFont.family()});
    windowFont.setPixelSize(12);
    setFont(windowFont);
    move(50, 50);
    resize(kClientWidth, kClientHeight);

    BuildSupportRow();

    选择夹1 = new QTabWidget(this);
    选择夹1->setObjectName("选择夹1");
    选择夹1->setGeometry(7, 49, 1065, 408);
    const char* titles[] = {"搜索推广分析", "类目推广分析", "下拉词查询", "一键发快递空包"};
    QWidget* pages[4];
    for (int index = 0; index < 4; ++index) {
        pages[index] = new QWidget;
        pages[index]->setObjectName(QStringLiteral("选择夹1页%1").arg(index));
        选择夹1->addTab(pages[index], QString::fromUtf8(titles[index]));
    }
    BuildSearchPage(pages[0]);
    BuildCategoryPage(pages[1]);
    BuildSuggestionPage(pages[2]);
    BuildSupportPage(pages[3]);
    // The tab control lays its pages out only when shown; page controls follow it then.
    if (auto* stack = 选择夹1->findChild<QStackedWidget*>()) stack->installEventFilter(this);
    PlacePageControls();

    进度条1 = new QProgressBar(this);
    进度条1->setObjectName("进度条1");
    进度条1->setGeometry(0, 439, 952, 8);
    进度条1->setTextVisible(false);
    进度条1->setRange(0, 100);
    进度条1->setValue(0);
    进度条1->hide();

    // Never seen: held as texts.
    标签5 = Setting("一级目录");
    标签6 = Setting("二级目录");
    标签7 = Setting("三级目录");

    BuildMenu();
    WireEvents();
}

// Handlers still waiting find their cancellation set and leave without touching the window.
MainWindow::~MainWindow() { context_.cancel.Cancel(); }

void MainWindow::CancelRunning() {
    context_.cancel.Cancel();
    context_.cancel = Cancellation();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    CancelRunning();
    QWidget::closeEvent(event);
}

void MainWindow::BuildSupportRow() {
    const GbkText contact = Setting("客服QQ：") + Setting(VANTREL_SUPPORT_QQ);
    标签11 = new QLabel(this);
    标签11->setObjectName("标签11");
    标签11->setGeometry(88, 13, 112, 24);
    WriteText(标签11, contact);

    图片框3 = new QLabel(this);
    图片框3->setObjectName("图片框3");
    图片框3->setGeometry(197, 13, 80, 24);
    图片框3->setPixmap(ButtonPicture(77, 22, QString::fromUtf8("QQ交谈"), font()));
    图片框3->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    标签12 = new QLabel(this);
    标签12->setObjectName("标签12");
    标签12->setGeometry(592, 13, 96, 24);
    WriteText(标签12, Setting("QQ群：") + Setting(VANTREL_SUPPORT_GROUP));

    图片框2 = new QLabel(this);
    图片框2->setObjectName("图片框2");
    图片框2->setGeometry(693, 13, 88, 24);
    // The picture is wider than its box, as laid out; the box shows its left part.
    图片框2->setPixmap(ButtonPicture(90, 22, QString::fromUtf8("加入QQ群"), font()));
    图片框2->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    for (QLabel* picture : {图片框3, 图片框2}) {
        picture->setCursor(Qt::PointingHandCursor);
        picture->installEventFilter(this);
    }
}

template <typename Control>
Control* MainWindow::OnPage(QWidget* page, Control* control, const char* name, int left, int top,
                            int width, int height) {
    control->setParent(page);
    control->setObjectName(QString::fromUtf8(name));
    pageControls_.emplace_back(control, QRect(left, top, width, height));
    return control;
}

void MainWindow::BuildSearchPage(QWidget* page) {
    标签1 = OnPage(page, new QLabel, "标签1", 16, 32, 48, 24);
    WriteText(标签1, Setting("关键词："));
    编辑框1 = OnPage(page, new QLineEdit, "编辑框1", 64, 32, 112, 24);
    编辑框1->setAlignment(Qt::AlignCenter);
    按钮1 = OnPage(page, new QPushButton, "按钮1", 192, 32, 96, 24);
    WriteText(按钮1, Setting("查询"));
    标签8 = OnPage(page, new QLabel, "标签8", 365, 32, 556, 24);
    WriteText(标签8,
              Setting("关键词查询模式每次查询都会自动清除缓存，与用户第一次搜索该关键词的排名一致,"
                      "也是最真实的排名"));
    超级列表框1 = OnPage(page, new QTreeWidget, "超级列表框1", 8, 65, 920, 336);
    SetUpResultList(超级列表框1, false);
    标签9 = OnPage(page, new QLabel, "标签9", 938, 35, 120, 24);
    WriteText(标签9, Setting("多个关键词批量查询："));
    编辑框5 = OnPage(page, new QPlainTextEdit, "编辑框5", 937, 65, 120, 226);
    WriteText(编辑框5, Setting("鞋子\r\n男鞋"));
    按钮3 = OnPage(page, new QPushButton, "按钮3", 954, 299, 88, 24);
    WriteText(按钮3, Setting("开始批量查询"));
    标签10 = OnPage(page, new QLabel, "标签10", 931, 345, 48, 16);
    WriteText(标签10, Setting("定位ID："));
    编辑框8 = OnPage(page, new QLineEdit, "编辑框8", 973, 341, 88, 24);
    编辑框8->setAlignment(Qt::AlignCenter);
    WriteText(编辑框8, Setting("7038867"));
    按钮4 = OnPage(page, new QPushButton, "按钮4", 947, 371, 104, 24);
    WriteText(按钮4, Setting("定位下一个"));
}

void MainWindow::BuildCategoryPage(QWidget* page) {
    标签2 = OnPage(page, new QLabel, "标签2", 14, 35, 34, 16);
    WriteText(标签2, Setting("类目："));
    组合框1 = OnPage(page, new QComboBox, "组合框1", 51, 34, 77, 20);
    标签3 = OnPage(page, new QLabel, "标签3", 158, 36, 22, 16);
    WriteText(标签3, ">>>");
    组合框2 = OnPage(page, new QComboBox, "组合框2", 208, 34, 88, 20);
    标签4 = OnPage(page, new QLabel, "标签4", 326, 36, 22, 16);
    WriteText(标签4, ">>>");
    组合框3 = OnPage(page, new QComboBox, "组合框3", 374, 34, 127, 20);
    按钮2 = OnPage(page, new QPushButton, "按钮2", 553, 31, 88, 24);
    WriteText(按钮2, Setting("查询"));
    透明标签1 = OnPage(page, new QLabel, "透明标签1", 662, 34, 264, 16);
    WriteText(透明标签1, Setting("透明标签"));
    透明标签1->setAttribute(Qt::WA_TranslucentBackground);
    透明标签1->installEventFilter(this);
    透明标签1->hide();
    超级列表框2 = OnPage(page, new QTreeWidget, "超级列表框2", 8, 64, 1049, 336);
    SetUpResultList(超级列表框2, true);
    for (QComboBox* box : {组合框1, 组合框2, 组合框3}) box->setEditable(false);
}

void MainWindow::BuildSuggestionPage(QWidget* page) {
    标签关键词1 = OnPage(page, new QLabel, "标签关键词1", 16, 43, 41, 16);
    WriteText(标签关键词1, Setting("关键词："));
    编辑框关键词2 = OnPage(page, new QLineEdit, "编辑框关键词2", 64, 40, 121, 24);
    按钮查询淘词1 = OnPage(page, new QPushButton, "按钮查询淘词1", 193, 40, 80, 24);
    WriteText(按钮查询淘词1, Setting("查询"));
    标签数量2 = OnPage(page, new QLabel, "标签数量2", 521, 43, 144, 18);
    WriteText(标签数量2, Setting("共查到 0 个词语"));
    按钮复制2 = OnPage(page, new QPushButton, "按钮复制2", 697, 40, 88, 22);
    WriteText(按钮复制2, Setting("复制关键词"));
    编辑框长尾词1 = OnPage(page, new QPlainTextEdit, "编辑框长尾词1", 17, 79, 1032, 320);
    编辑框长尾词1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
}

void MainWindow::BuildSupportPage(QWidget* page) {
    标签13 = OnPage(page, new QLabel, "标签13", 344, 176, 113, 24);
    WriteText(标签13, ReadText(标签11));
    图片框1 = OnPage(page, new QLabel, "图片框1", 457, 177, 80, 24);
    图片框1->setPixmap(图片框3->pixmap());
    图片框1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    图片框1->setCursor(Qt::PointingHandCursor);
    图片框1->installEventFilter(this);
}

void MainWindow::BuildMenu() {
    菜单 = new QMenu(QString::fromUtf8("菜单"), this);
    菜单->setObjectName("菜单");
    QAction* open = 菜单->addAction(QString::fromUtf8("打开商品链接"));
    QAction* copyTitle = 菜单->addAction(QString::fromUtf8("复制商品标题"));
    QAction* copyId = 菜单->addAction(QString::fromUtf8("复制商品 I D"));
    connect(open, &QAction::triggered, this, [this] { OpenGoodsLink(*this); });
    connect(copyTitle, &QAction::triggered, this, [this] { CopyGoodsTitle(*this); });
    connect(copyId, &QAction::triggered, this, [this] { CopyGoodsId(*this); });
    菜单->addSeparator();
    QAction* exportTable = 菜单->addAction(QString::fromUtf8("导出表格…"));
    connect(exportTable, &QAction::triggered, this, [this] { ExportResultTable(*this); });
}

void MainWindow::WireEvents() {
    connect(选择夹1, &QTabWidget::currentChanged, this, [this](int index) { OnTabChanged(index); });
    connect(按钮1, &QPushButton::clicked, this, [this] { On按钮1Clicked(*this); });
    connect(按钮3, &QPushButton::clicked, this, [this] { RunBatchRanking(*this); });
    connect(按钮4, &QPushButton::clicked, this, [this] { LocateNextGoods(*this); });
    connect(按钮2, &QPushButton::clicked, this, [this] { On按钮2Clicked(*this); });
    connect(按钮查询淘词1, &QPushButton::clicked, this, [this] { LookupSuggestions(*this); });
    // Enter in a keyword box runs what its button runs, unless that is running already.
    connect(编辑框1, &QLineEdit::returnPressed, this, [this] {
        if (按钮1->isEnabled()) 按钮1->click();
    });
    connect(编辑框关键词2, &QLineEdit::returnPressed, this, [this] {
        if (按钮查询淘词1->isEnabled()) 按钮查询淘词1->click();
    });
    connect(按钮复制2, &QPushButton::clicked, this, [this] { CopySuggestions(*this); });
    // A user's choice only: filling a box from code must not load the next level.
    connect(组合框1, &QComboBox::activated, this, [this] { On组合框1Chosen(*this); });
    connect(组合框2, &QComboBox::activated, this, [this] { On组合框2Chosen(*this); });
    connect(组合框3, &QComboBox::activated, this, [this] { On组合框3Chosen(*this); });
    for (QTreeWidget* list : {超级列表框1, 超级列表框2}) {
        connect(list, &QWidget::customContextMenuRequested, this, [this, list](const QPoint& at) {
            // The actions apply to the row that was clicked.
            if (QTreeWidgetItem* item = list->itemAt(at)) {
                list->setCurrentItem(item);
                item->setSelected(true);
            }
            PopUpMenu();
        });
    }
}

void MainWindow::PopUpMenu() { 菜单->popup(QCursor::pos() + QPoint(3, 3)); }

void MainWindow::OnTabChanged(int index) {
    if (index != 1 || !IsBlank(编辑框2)) return;
    SetCurrentTabQuietly(选择夹1, 1);
    reloadLevelOne_(*this, false);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        if (watched == 图片框3 || watched == 图片框1) {
            OpenSupportLink(Setting(VANTREL_SUPPORT_CHAT_LINK));
            return true;
        }
        if (watched == 图片框2) {
            OpenSupportLink(Setting(VANTREL_SUPPORT_GROUP_LINK));
            return true;
        }
        if (watched == 透明标签1) {
            reloadLevelOne_(*this, true);
            return true;
        }
    }
    if ((event->type() == QEvent::Move || event->type() == QEvent::Resize) && 选择夹1 != nullptr &&
        watched == 选择夹1->findChild<QStackedWidget*>()) {
        PlacePageControls();
    }
    return QWidget::eventFilter(watched, event);
}

void MainWindow::PlacePageControls() {
    for (const auto& [control, rect] : pageControls_) {
        const QPoint pageCorner = control->parentWidget()->mapTo(选择夹1, QPoint(0, 0));
        control->setGeometry(rect.translated(-pageCorner));
    }
}

void MainWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    PlacePageControls();
    if (sizedToFrame_) return;
    // Where the window system draws a frame, the outer size is what the layout fixes.
    auto fitFrame = [this] {
        const QSize frame = frameGeometry().size() - size();
        if ((frame.width() <= 0 && frame.height() <= 0) || sizedToFrame_) return;
        sizedToFrame_ = true;
        resize(kOuterWidth - frame.width(), kOuterHeight - frame.height());
    };
    fitFrame();
    if (!sizedToFrame_) QTimer::singleShot(0, this, fitFrame);
}

QTreeWidget* ActiveResultList(MainWindow& window) {
    return CurrentTab(window.选择夹1) == 0 ? window.超级列表框1 : window.超级列表框2;
}

}  // namespace vantrel
