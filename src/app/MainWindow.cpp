#include "app/MainWindow.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QCursor>
#include <QFile>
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
#include <QResizeEvent>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>

#include "app/BidPanel.h"
#include "app/CategoryTab.h"
#include "app/Controls.h"
#include "app/FileChoice.h"
#include "app/Handlers.h"
#include "app/HistoryChart.h"
#include "app/KeywordOverviewDialog.h"
#include "app/PageLayout.h"
#include "app/ResultView.h"
#include "app/SearchTab.h"
#include "app/SettingsDialog.h"
#include "app/SuggestionTab.h"
#include "market/Endpoints.h"
#include "text/CodePage.h"
#include "text/TextUtil.h"

namespace vantrel {

namespace {

// The layout's window is 1082 x 496 with its frame, and the status bar's height more. Before the
// window system reports the real frame, the client area assumes a classic frame: 3-pixel borders
// and a 28-pixel caption.
constexpr int kOuterWidth = 1082;
constexpr int kOuterHeight = 496;
constexpr QRect kTabsRect(7, 49, 1065, 408);
constexpr QRect kProgressRect(0, 439, 952, 8);
constexpr int kClientWidth = kOuterWidth - 2 * 3;
// The status bar sits below the layout's controls and adds its height to the window.
constexpr int kStatusHeight = 22;
constexpr int kClientHeight = kOuterHeight - 2 * 3 - 28 + kStatusHeight;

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

}  // namespace

MainWindow::MainWindow(AnalysisContext context)
    : context_(std::move(context)), defaultLimits_(context_.limits) {
    context_.cancel = Cancellation();
    setObjectName("MainWindow");
    setWindowTitle("Vantrel");
    QFont windowFont = font();
    // A proportional face for the Chinese texts, at the layout's pixel size.
    windowFont.setFamilies(
        {"Noto Sans CJK SC", "Noto Sans SC", "WenQuanYi Micro Hei", windowFont.family()});
    windowFont.setPixelSize(12);
    setFont(windowFont);
    move(50, 50);
    defaultSize_ = QSize(kClientWidth, kClientHeight);
    resize(defaultSize_);

    BuildSupportRow();

    tabs_ = new QTabWidget(this);
    tabs_->setObjectName("选择夹1");
    tabs_->setGeometry(kTabsRect);
    const char* titles[] = {"搜索推广分析", "类目推广分析", "下拉词查询", "一键发快递空包"};
    QWidget* pages[4];
    for (int index = 0; index < 4; ++index) {
        pages[index] = new QWidget;
        pages[index]->setObjectName(QStringLiteral("选择夹1页%1").arg(index));
        tabs_->addTab(pages[index], QString::fromUtf8(titles[index]));
    }
    search_ = new SearchTab(*this, pages[0], layout_);
    category_ = new CategoryTab(*this, pages[1], layout_);
    suggestion_ = new SuggestionTab(*this, pages[2], layout_);
    BuildSupportPage(pages[3]);
    history_ = new HistoryTab(HistoryPath());
    history_->setObjectName("排名走势");
    tabs_->addTab(history_, QString::fromUtf8("排名走势"));
    // The tab control lays its pages out only when shown; page controls follow it then.
    if (auto* stack = tabs_->findChild<QStackedWidget*>()) stack->installEventFilter(this);
    connect(tabs_, &QTabWidget::currentChanged, this, [this](int index) { OnTabChanged(index); });

    progress_ = new QProgressBar(this);
    progress_->setObjectName("进度条1");
    progress_->setGeometry(kProgressRect);
    progress_->setTextVisible(false);
    progress_->setRange(0, 100);
    progress_->setValue(0);
    progress_->hide();

    status_ = new QStatusBar(this);
    status_->setObjectName("状态栏");
    status_->setSizeGripEnabled(false);

    BuildMenus();
    PlaceControls();
}

// Handlers still waiting find their cancellation set and leave without touching the window.
MainWindow::~MainWindow() { context_.cancel.Cancel(); }

void MainWindow::CancelRunning() {
    context_.cancel.Cancel();
    context_.cancel = Cancellation();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    CancelRunning();
    if (remembering_) {
        if (const QString problem = SaveSettings(); !problem.isEmpty()) {
            qWarning("%s", qPrintable(problem));
        }
    }
    QWidget::closeEvent(event);
}

namespace {

void SetColumnWidths(ResultView* list, const std::vector<int>& widths) {
    if (widths.size() != static_cast<size_t>(kPromotedGoodsColumns)) return;
    for (int column = 0; column < kPromotedGoodsColumns; ++column) {
        list->header()->resizeSection(column, widths[static_cast<size_t>(column)]);
    }
}

std::vector<int> ColumnWidths(const ResultView* list) {
    std::vector<int> widths;
    for (int column = 0; column < kPromotedGoodsColumns; ++column) {
        widths.push_back(list->header()->sectionSize(column));
    }
    return widths;
}

}  // namespace

void MainWindow::RememberSettings() {
    remembering_ = true;
    LoadedPreferences loaded = LoadPreferences();
    preferences_ = std::move(loaded.preferences);
    QStringList problems;
    if (!loaded.message.isEmpty()) problems << loaded.message;
    const Preferences& p = preferences_;
    if (!p.batchKeywords.isEmpty()) search_->SetBatchKeywords(ToGbkText(p.batchKeywords));
    if (!p.locateId.isEmpty()) search_->SetLocateId(ToGbkText(p.locateId));
    if (!p.lastKeyword.isEmpty()) search_->SetKeyword(ToGbkText(p.lastKeyword));
    if (!p.windowGeometry.isEmpty()) restoreGeometry(p.windowGeometry);
    SetColumnWidths(search_->Results(), p.searchColumnWidths);
    SetColumnWidths(category_->Results(), p.categoryColumnWidths);
    if (p.activeTab > 0 && p.activeTab < tabs_->count()) tabs_->setCurrentIndex(p.activeTab);
    {
        // Taken from the file: nothing to write back.
        const QSignalBlocker quiet(recording_);
        recording_->setChecked(p.recordHistory);
    }
    history_->SetHistoryPath(HistoryPath());
    LoadedSignIn signIn = LoadStoredSignInCookies();
    if (!signIn.message.isEmpty()) problems << signIn.message;
    ApplyNetwork(std::move(signIn.cookies));
    if (!problems.isEmpty()) ShowStatus(problems.join(QString::fromUtf8("；")));
}

void MainWindow::ApplyNetwork(std::shared_ptr<const SignInCookies> signIn) {
    const RequestSettings settings =
        ApplyNetworkPreferences(preferences_.network, defaultLimits_, std::move(signIn));
    context_.network = settings.network;
    context_.limits = settings.limits;
}

QString MainWindow::SaveSettings() {
    Preferences& p = preferences_;
    p.batchKeywords = ToQString(search_->BatchKeywords());
    p.locateId = ToQString(search_->LocateId());
    p.lastKeyword = ToQString(search_->Keyword());
    p.windowGeometry = saveGeometry();
    p.searchColumnWidths = ColumnWidths(search_->Results());
    p.categoryColumnWidths = ColumnWidths(category_->Results());
    p.activeTab = tabs_->currentIndex();
    return SavePreferences(p);
}

std::string MainWindow::HistoryPath() const {
    if (preferences_.historyPath.isEmpty()) return history::DefaultHistoryPath();
    return QFile::encodeName(preferences_.historyPath).toStdString();
}

void MainWindow::SetHistoryPath(const QString& path) {
    preferences_.historyPath = path;
    history_->SetHistoryPath(HistoryPath());
    if (remembering_) SaveSettings();
}

void MainWindow::SetRecording(bool on) {
    preferences_.recordHistory = on;
    if (recording_->isChecked() != on) recording_->setChecked(on);
    if (remembering_) SaveSettings();
}

void MainWindow::RecordRun(const history::RunRecord& run) {
    if (!preferences_.recordHistory) return;
    const std::string path = HistoryPath();
    QStringList problems;
    if (path.empty()) {
        problems << QString::fromUtf8("没有记录历史：找不到存放历史的主文件夹");
    } else {
        history::OpenResult opened = history::HistoryStore::Open(path);
        if (!opened.notice.empty()) problems << QString::fromStdString(opened.notice);
        if (!opened.store) {
            problems << QString::fromUtf8("没有记录历史：") + QString::fromStdString(opened.error);
        } else {
            const history::Result<int64_t> recorded = opened.store->Record(run);
            if (!recorded.notice.empty()) problems << QString::fromStdString(recorded.notice);
            if (!recorded.Ok()) {
                problems << QString::fromUtf8("没有记录历史：") +
                                QString::fromStdString(recorded.error);
            }
        }
    }
    history_->Reload();
    // Said after the run's own line, which stays.
    if (!problems.isEmpty()) {
        ShowStatus(StatusText() + QString::fromUtf8("；") + problems.join(QString::fromUtf8("；")));
    }
}

void MainWindow::OpenSettings() {
    auto* dialog = new SettingsDialog(preferences_.network, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Open beside the window, not in a loop of its own: running analyses go on meanwhile.
    connect(dialog, &QDialog::accepted, this, [this, dialog] {
        preferences_.network = dialog->Network();
        LoadedSignIn signIn = LoadStoredSignInCookies();
        ApplyNetwork(std::move(signIn.cookies));
        QString line = QString::fromUtf8("网络设置已生效");
        if (remembering_) {
            if (const QString problem = SaveSettings(); !problem.isEmpty()) line = problem;
        }
        ShowStatus(signIn.message.isEmpty() ? line : signIn.message);
    });
    dialog->open();
}

void MainWindow::ShowStatus(const QString& text) { status_->showMessage(text); }

QString MainWindow::StatusText() const { return status_->currentMessage(); }

void MainWindow::ShowUpdateProgress(int position) {
    progress_->show();
    SetProgressRange(progress_, 0, 1000);
    SetProgressPosition(progress_, position);
}

void MainWindow::ShowProgressBar() { progress_->show(); }

ResultView* MainWindow::ActiveResults() const {
    return CurrentTab(tabs_) == 0 ? search_->Results() : category_->Results();
}

CategoryTab& MainWindow::Categories() { return *category_; }

void MainWindow::StopRunning() {
    if (search_->Running()) {
        search_->Stop();
        ShowStatus(QString::fromUtf8("正在停止……"));
    }
}

void MainWindow::BuildSupportRow() {
    const GbkText contact = Text("客服QQ：") + Text(VANTREL_SUPPORT_QQ);
    auto* label = new QLabel(this);
    label->setObjectName("标签11");
    label->setGeometry(88, 13, 112, 24);
    WriteText(label, contact);

    chatPicture_ = new QLabel(this);
    chatPicture_->setObjectName("图片框3");
    chatPicture_->setGeometry(197, 13, 80, 24);
    chatPicture_->setPixmap(ButtonPicture(77, 22, QString::fromUtf8("QQ交谈"), font()));
    chatPicture_->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    label = new QLabel(this);
    label->setObjectName("标签12");
    label->setGeometry(592, 13, 96, 24);
    WriteText(label, Text("QQ群：") + Text(VANTREL_SUPPORT_GROUP));

    groupPicture_ = new QLabel(this);
    groupPicture_->setObjectName("图片框2");
    groupPicture_->setGeometry(693, 13, 88, 24);
    // The picture is wider than its box, as laid out; the box shows its left part.
    groupPicture_->setPixmap(ButtonPicture(90, 22, QString::fromUtf8("加入QQ群"), font()));
    groupPicture_->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    // The contact numbers fill their fixed boxes only in a face with narrow digits.
    QFont narrowDigits = font();
    narrowDigits.setFamilies({"Noto Sans Mono CJK SC", font().family()});
    for (QLabel* contact : findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) {
        if (contact->pixmap().isNull()) contact->setFont(narrowDigits);
    }

    for (QLabel* picture : {chatPicture_, groupPicture_}) {
        picture->setCursor(Qt::PointingHandCursor);
        picture->installEventFilter(this);
    }
}

void MainWindow::BuildSupportPage(QWidget* page) {
    auto* label = layout_.Add(page, new QLabel, "标签13", {344, 176, 113, 24});
    WriteText(label, Text("客服QQ：") + Text(VANTREL_SUPPORT_QQ));
    label->setFont(findChild<QLabel*>("标签11")->font());
    supportPicture_ = layout_.Add(page, new QLabel, "图片框1", {457, 177, 80, 24});
    supportPicture_->setPixmap(chatPicture_->pixmap());
    supportPicture_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    supportPicture_->setCursor(Qt::PointingHandCursor);
    supportPicture_->installEventFilter(this);
}

void MainWindow::BuildMenus() {
    // The context menu of both result lists.
    resultMenu_ = new QMenu(QString::fromUtf8("菜单"), this);
    resultMenu_->setObjectName("菜单");
    QAction* open = resultMenu_->addAction(QString::fromUtf8("打开商品链接"));
    QAction* copyTitle = resultMenu_->addAction(QString::fromUtf8("复制商品标题"));
    QAction* copyId = resultMenu_->addAction(QString::fromUtf8("复制商品 I D"));
    connect(open, &QAction::triggered, this, [this] { OpenGoodsLink(*this); });
    connect(copyTitle, &QAction::triggered, this, [this] { CopyGoodsTitle(*this); });
    connect(copyId, &QAction::triggered, this, [this] { CopyGoodsId(*this); });
    resultMenu_->addSeparator();

    // The same export, and the window's other commands, with their keys on the menu button.
    auto* exportTable = new QAction(QString::fromUtf8("导出表格…"), this);
    exportTable->setObjectName("导出表格");
    exportTable->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    connect(exportTable, &QAction::triggered, this, [this] { ExportResultTable(*this); });
    resultMenu_->addAction(exportTable);

    auto* stop = new QAction(QString::fromUtf8("停止"), this);
    stop->setObjectName("停止");
    stop->setShortcut(QKeySequence(Qt::Key_Escape));
    connect(stop, &QAction::triggered, this, [this] { StopRunning(); });

    auto* settings = new QAction(QString::fromUtf8("网络设置…"), this);
    settings->setObjectName("网络设置");
    connect(settings, &QAction::triggered, this, [this] { OpenSettings(); });

    recording_ = new QAction(QString::fromUtf8("记录查询历史"), this);
    recording_->setObjectName("记录历史");
    recording_->setCheckable(true);
    recording_->setChecked(preferences_.recordHistory);
    connect(recording_, &QAction::toggled, this, [this](bool on) { SetRecording(on); });

    auto* historyFile = new QAction(QString::fromUtf8("历史文件…"), this);
    historyFile->setObjectName("历史文件");
    connect(historyFile, &QAction::triggered, this, [this] {
        // An existing history is chosen to be added to, not overwritten.
        ChooseFile(this, QString::fromUtf8("历史文件"), QString::fromStdString(HistoryPath()),
                   QString::fromUtf8("历史文件 (*.sqlite3)"), FileUse::SaveOrAddTo,
                   [this](const QString& path) { SetHistoryPath(path); });
    });

    // The seller's decisions over the search tab's list, each in a window of its own beside
    // this one, made once and shown again.
    auto* bids = new QAction(QString::fromUtf8("出价参考…"), this);
    bids->setObjectName("打开出价参考");
    connect(bids, &QAction::triggered, this, [this] {
        auto* panel = findChild<BidPanel*>("出价参考");
        if (panel == nullptr) panel = new BidPanel(this);
        panel->show();
        panel->raise();
    });
    auto* overview = new QAction(QString::fromUtf8("关键词概览…"), this);
    overview->setObjectName("打开关键词概览");
    connect(overview, &QAction::triggered, this, [this] {
        auto* view = findChild<KeywordOverviewDialog*>("关键词概览");
        if (view == nullptr) view = new KeywordOverviewDialog(this);
        view->show();
        view->raise();
    });

    auto* windowMenu = new QMenu(QString::fromUtf8("菜单"), this);
    windowMenu->setObjectName("窗口菜单");
    windowMenu->addAction(exportTable);
    windowMenu->addAction(stop);
    windowMenu->addSeparator();
    windowMenu->addAction(bids);
    windowMenu->addAction(overview);
    windowMenu->addSeparator();
    windowMenu->addAction(settings);
    windowMenu->addAction(recording_);
    windowMenu->addAction(historyFile);
    // Keys work while the menu is closed.
    addActions({exportTable, stop, settings});

    menuButton_ = new QToolButton(this);
    menuButton_->setObjectName("菜单按钮");
    menuButton_->setText(QString::fromUtf8("菜单"));
    menuButton_->setPopupMode(QToolButton::InstantPopup);
    menuButton_->setMenu(windowMenu);

    for (ResultView* list : {search_->Results(), category_->Results()}) {
        connect(list, &QWidget::customContextMenuRequested, this, [this, list](const QPoint& at) {
            // The actions apply to the row that was clicked.
            if (const QModelIndex row = list->indexAt(at); row.isValid()) list->SelectRow(row);
            PopUpMenu();
        });
        connect(list, &ResultView::goodsActivated, this, [this](const QString& goodsId) {
            OpenAddress(MakeGoodsPageUrl(context_.hosts, ToGbkText(goodsId)));
        });
    }
}

void MainWindow::PopUpMenu() { resultMenu_->popup(QCursor::pos() + QPoint(3, 3)); }

void MainWindow::OnTabChanged(int index) {
    if (index != 1 || !IsBlank(category_->ListText(1))) return;
    SetCurrentTabQuietly(tabs_, 1);
    category_->OnShown();
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        if (watched == chatPicture_ || watched == supportPicture_) {
            OpenSupportLink(Text(VANTREL_SUPPORT_CHAT_LINK));
            return true;
        }
        if (watched == groupPicture_) {
            OpenSupportLink(Text(VANTREL_SUPPORT_GROUP_LINK));
            return true;
        }
    }
    if ((event->type() == QEvent::Move || event->type() == QEvent::Resize) && tabs_ != nullptr &&
        watched == tabs_->findChild<QStackedWidget*>()) {
        PlaceControls();
    }
    return QWidget::eventFilter(watched, event);
}

void MainWindow::PlaceControls() {
    if (tabs_ == nullptr || status_ == nullptr) return;
    const QSize grown = (size() - defaultSize_).expandedTo(QSize(0, 0));
    tabs_->setGeometry(Anchored(kTabsRect, kGrowWide | kGrowTall, grown));
    progress_->setGeometry(Anchored(kProgressRect, kMoveDown, grown));
    menuButton_->setGeometry(Anchored(QRect(992, 13, 72, 24), kMoveRight, grown));
    status_->setGeometry(0, height() - kStatusHeight, width(), kStatusHeight);
    layout_.Place(tabs_, grown);
}

void MainWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    PlaceControls();
}

void MainWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    PlaceControls();
    if (sizedToFrame_) return;
    // Where the window system draws a frame, the outer size is what the layout fixes.
    auto fitFrame = [this] {
        const QSize frame = frameGeometry().size() - size();
        if ((frame.width() <= 0 && frame.height() <= 0) || sizedToFrame_) return;
        sizedToFrame_ = true;
        defaultSize_ = QSize(kOuterWidth, kOuterHeight + kStatusHeight) - frame;
        setMinimumSize(defaultSize_);
        resize(defaultSize_);
    };
    fitFrame();
    if (!sizedToFrame_) {
        setMinimumSize(defaultSize_);
        QTimer::singleShot(0, this, fitFrame);
    }
}

}  // namespace vantrel
