#include "app/MainWindow.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "app/BidPanel.h"
#include "app/CategoryTab.h"
#include "app/ClickableLabel.h"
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
#include "app/TableExport.h"
#include "market/Endpoints.h"
#include "text/CodePage.h"
#include "text/TextUtil.h"
#include "vantrel/Version.h"

namespace vantrel {

namespace {

// The window's outer size at the default font: 1082 x 496, and the status bar's height more.
// Before the window system reports the real frame, a classic one is assumed: 3-pixel borders and a
// 28-pixel caption.
constexpr QSize kDefaultOuterSize(1082, 496 + 22);
constexpr QSize kClassicFrame(2 * 3, 2 * 3 + 28);

// The picture of a picture box: a small rounded button with its caption, at least `least` large
// and as large as the caption needs in `font`, drawn for the screen's pixel ratio.
QPixmap ButtonPicture(QSize least, const QString& caption, const QFont& font, qreal pixelRatio) {
    const QFontMetrics metrics(font);
    const QSize size = least.expandedTo(
        QSize(metrics.horizontalAdvance(caption) + 2 * metrics.averageCharWidth() + 4,
              metrics.height() + 5));
    QPixmap picture(size * pixelRatio);
    picture.setDevicePixelRatio(pixelRatio);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient fill(0, 0, 0, size.height());
    fill.setColorAt(0, QColor(0x4f, 0xa8, 0xf0));
    fill.setColorAt(1, QColor(0x1f, 0x78, 0xd0));
    QPainterPath shape;
    shape.addRoundedRect(QRectF(0.5, 0.5, size.width() - 1, size.height() - 1), 5, 5);
    painter.fillPath(shape, fill);
    painter.setPen(QColor(0x17, 0x5c, 0xa8));
    painter.drawPath(shape);
    painter.setPen(Qt::white);
    painter.setFont(font);
    painter.drawText(QRect(QPoint(0, 0), size), Qt::AlignCenter, caption);
    return picture;
}

}  // namespace

MainWindow::MainWindow(AnalysisContext context)
    : context_(std::move(context)), defaultLimits_(context_.limits) {
    context_.cancel = Cancellation();
    setObjectName("MainWindow");
    setWindowTitle("Vantrel");
    // The desktop's font and size; faces with Chinese glyphs where the desktop's face has none.
    QFont windowFont = font();
    windowFont.setFamilies(
        {windowFont.family(), "Noto Sans CJK SC", "Noto Sans SC", "WenQuanYi Micro Hei"});
    setFont(windowFont);

    BuildSupportRow();

    tabs_ = new QTabWidget;
    tabs_->setObjectName("选择夹1");
    const char* titles[] = {"搜索推广分析", "类目推广分析", "下拉词查询", "一键发快递空包"};
    QWidget* pages[4];
    for (int index = 0; index < 4; ++index) {
        pages[index] = new QWidget;
        pages[index]->setObjectName(QStringLiteral("选择夹1页%1").arg(index));
        tabs_->addTab(pages[index], QString::fromUtf8(titles[index]));
    }
    // The pages are built in the window's font.
    tabs_->setFont(windowFont);
    search_ = new SearchTab(*this, pages[0]);
    category_ = new CategoryTab(*this, pages[1]);
    suggestion_ = new SuggestionTab(*this, pages[2]);
    BuildSupportPage(pages[3]);
    history_ = new HistoryTab(HistoryPath());
    history_->setObjectName("排名走势");
    tabs_->addTab(history_, QString::fromUtf8("排名走势"));
    connect(tabs_, &QTabWidget::currentChanged, this, [this](int index) { OnTabChanged(index); });

    progress_ = new QProgressBar;
    progress_->setObjectName("进度条1");
    progress_->setTextVisible(false);
    progress_->setRange(0, 100);
    progress_->setValue(0);
    progress_->setFixedHeight(8);
    progress_->hide();

    status_ = new QStatusBar;
    status_->setObjectName("状态栏");
    status_->setSizeGripEnabled(false);

    BuildMenus();

    // The support row above the tabs, the update's progress bar below them (taking room only
    // while shown), the status bar along the bottom edge.
    auto* progressRow = new QHBoxLayout;
    progressRow->addWidget(progress_, 7);
    progressRow->addStretch(1);
    auto* work = new QVBoxLayout;
    work->setContentsMargins(7, 10, 4, 5);
    work->setSpacing(9);
    work->addLayout(supportRow_);
    work->addWidget(tabs_, 1);
    work->addLayout(progressRow);
    auto* whole = new QVBoxLayout(this);
    whole->setContentsMargins(0, 0, 0, 0);
    whole->setSpacing(0);
    whole->addLayout(work, 1);
    whole->addWidget(status_);

    OrderTabChain();
    // Typing starts in the keyword box.
    findChild<QWidget*>(QString::fromUtf8("编辑框1"))->setFocus(Qt::OtherFocusReason);
    for (QPushButton* button : findChildren<QPushButton*>()) {
        // Enter presses the button that has the focus, as Space does.
        button->setAutoDefault(true);
    }
    FitToScreen();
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
    if (!p.windowGeometry.isEmpty()) restoredGeometry_ = restoreGeometry(p.windowGeometry);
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

ExportTable MainWindow::CurrentTable() const {
    switch (CurrentTab(tabs_)) {
        case 0:
            return ResultTableOf(search_->Results(), QString::fromUtf8("搜索结果"));
        case 1:
            return ResultTableOf(category_->Results(), QString::fromUtf8("类目结果"));
        case 2: {
            ExportTable table{
                .name = QString::fromUtf8("下拉词"), .titles = {"下拉词"}, .rows = {}};
            for (const GbkText& word : SplitLines(suggestion_->Words())) {
                if (!word.empty()) table.rows.push_back({GbkToUtf8(word)});
            }
            return table;
        }
        default:
            if (tabs_->currentWidget() == history_) return history_->Table();
            return {};
    }
}

CategoryTab& MainWindow::Categories() { return *category_; }

void MainWindow::StopRunning() {
    // Each running analysis ends after the request in flight and keeps what it has.
    bool stopping = false;
    if (search_->Running()) {
        search_->Stop();
        stopping = true;
    }
    if (category_->Running()) {
        category_->Stop();
        stopping = true;
    }
    if (suggestion_->Running()) {
        suggestion_->Stop();
        stopping = true;
    }
    if (stopping) ShowStatus(QString::fromUtf8("正在停止……"));
}

void MainWindow::BuildSupportRow() {
    const qreal ratio = devicePixelRatioF();
    auto* chatLabel = new QLabel;
    chatLabel->setObjectName("标签11");
    WriteText(chatLabel, Text("客服QQ：") + Text(VANTREL_SUPPORT_QQ));
    chatPicture_ = new ClickableLabel;
    chatPicture_->setObjectName("图片框3");
    chatPicture_->setPixmap(
        ButtonPicture(QSize(77, 22), QString::fromUtf8("QQ交谈"), font(), ratio));
    chatPicture_->setAccessibleName(QString::fromUtf8("QQ交谈"));

    auto* groupLabel = new QLabel;
    groupLabel->setObjectName("标签12");
    WriteText(groupLabel, Text("QQ群：") + Text(VANTREL_SUPPORT_GROUP));
    groupPicture_ = new ClickableLabel;
    groupPicture_->setObjectName("图片框2");
    groupPicture_->setPixmap(
        ButtonPicture(QSize(90, 22), QString::fromUtf8("加入QQ群"), font(), ratio));
    groupPicture_->setAccessibleName(QString::fromUtf8("加入QQ群"));

    connect(chatPicture_, &ClickableLabel::clicked, this,
            [this] { OpenSupportLink(*this, Text(VANTREL_SUPPORT_CHAT_LINK)); });
    connect(groupPicture_, &ClickableLabel::clicked, this,
            [this] { OpenSupportLink(*this, Text(VANTREL_SUPPORT_GROUP_LINK)); });

    menuButton_ = new QToolButton;
    menuButton_->setObjectName("菜单按钮");
    menuButton_->setText(QString::fromUtf8("菜单"));
    menuButton_->setFocusPolicy(Qt::StrongFocus);
    // Enter presses it as Space and a click do.
    menuButton_->installEventFilter(this);

    // The chat contact at the left, the group near the middle, the menu at the right edge; the
    // room between them grows with the window.
    supportRow_ = new QHBoxLayout;
    supportRow_->setSpacing(0);
    supportRow_->addStretch(1);
    supportRow_->addWidget(chatLabel);
    supportRow_->addSpacing(5);
    supportRow_->addWidget(chatPicture_);
    supportRow_->addStretch(4);
    supportRow_->addWidget(groupLabel);
    supportRow_->addSpacing(5);
    supportRow_->addWidget(groupPicture_);
    supportRow_->addStretch(3);
    supportRow_->addWidget(menuButton_);
}

void MainWindow::BuildSupportPage(QWidget* page) {
    auto* label = new QLabel;
    label->setObjectName("标签13");
    WriteText(label, Text("客服QQ：") + Text(VANTREL_SUPPORT_QQ));
    supportPicture_ = new ClickableLabel;
    supportPicture_->setObjectName("图片框1");
    supportPicture_->setPixmap(chatPicture_->pixmap());
    supportPicture_->setAccessibleName(chatPicture_->accessibleName());
    connect(supportPicture_, &ClickableLabel::clicked, this,
            [this] { OpenSupportLink(*this, Text(VANTREL_SUPPORT_CHAT_LINK)); });
    // In the middle of the page.
    auto* row = new QHBoxLayout;
    row->setSpacing(0);
    row->addStretch(1);
    row->addWidget(label);
    row->addWidget(supportPicture_);
    row->addStretch(1);
    auto* column = new QVBoxLayout(page);
    column->addStretch(1);
    column->addLayout(row);
    column->addStretch(1);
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
    windowMenu->addSeparator();

    auto* about = new QAction(QString::fromUtf8("关于 Vantrel"), this);
    about->setObjectName("关于");
    connect(about, &QAction::triggered, this, [this] { ShowAbout(); });
    windowMenu->addAction(about);

    auto* quit = new QAction(QString::fromUtf8("退出"), this);
    quit->setObjectName("退出");
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    // Closing the window ends the program, the way the close button does.
    connect(quit, &QAction::triggered, this, &QWidget::close);
    windowMenu->addAction(quit);

    // Keys work while the menu is closed.
    addActions({exportTable, stop, settings, quit});
    // The menu opens below the button and the window goes on meanwhile (no loop of its own).
    connect(menuButton_, &QToolButton::clicked, this, [this, windowMenu] {
        windowMenu->popup(menuButton_->mapToGlobal(menuButton_->rect().bottomLeft()));
    });

    for (ResultView* list : {search_->Results(), category_->Results()}) {
        connect(list, &QWidget::customContextMenuRequested, this, [this, list](const QPoint& at) {
            // The actions apply to the row that was clicked.
            if (const QModelIndex row = list->indexAt(at); row.isValid()) list->SelectRow(row);
            PopUpMenu();
        });
        connect(list, &ResultView::goodsActivated, this, [this](const QString& goodsId) {
            OpenAddress(*this, MakeGoodsPageUrl(context_.hosts, ToGbkText(goodsId)));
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
    if (watched == menuButton_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            menuButton_->click();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void MainWindow::OrderTabChain() {
    // Along the support row, into the tab bar, then through the current page row by row.
    const char* chain[] = {
        "图片框3",
        "图片框2",
        "菜单按钮",
        "选择夹1",
        // Search page.
        "编辑框1",
        "按钮1",
        "超级列表框1",
        "编辑框5",
        "按钮3",
        "编辑框8",
        "按钮4",
        // Category page.
        "组合框1",
        "组合框2",
        "组合框3",
        "按钮2",
        "透明标签1",
        "超级列表框2",
        // Suggestion page.
        "编辑框关键词2",
        "按钮查询淘词1",
        "按钮复制2",
        "编辑框长尾词1",
        // Support page.
        "图片框1",
    };
    QWidget* previous = nullptr;
    for (const char* name : chain) {
        auto* control = findChild<QWidget*>(QString::fromUtf8(name));
        if (control == nullptr) continue;
        if (auto* tabs = qobject_cast<QTabWidget*>(control)) control = tabs->tabBar();
        if (previous != nullptr) setTabOrder(previous, control);
        previous = control;
    }
    // The rank-history tab keeps the order it was built in, after the support page.
    if (previous != nullptr) setTabOrder(previous, history_);
    // The tab bar is the stop between the support row and the page; the tab control itself, which
    // would hand its focus on to the tab bar, is none (from the end of a page, Tab would go back
    // there).
    tabs_->setFocusProxy(nullptr);
    tabs_->setFocusPolicy(Qt::NoFocus);
    tabs_->tabBar()->setFocusPolicy(Qt::TabFocus);
}

QSize MainWindow::SmallestSize() const {
    QLayout* whole = layout();
    whole->activate();
    QSize smallest = whole->totalMinimumSize();
    // Long notes wrap where the window is narrow and need more lines' height there.
    if (whole->hasHeightForWidth()) {
        smallest.setHeight(
            std::max(smallest.height(), whole->totalMinimumHeightForWidth(smallest.width())));
    }
    return smallest;
}

void MainWindow::FitToScreen() {
    const QSize smallest = SmallestSize();
    setMinimumSize(smallest);
    QSize frame = frameGeometry().size() - size();
    if (frame.isEmpty()) frame = kClassicFrame;
    // The default size where the screen has room for it, else as much as the screen has; never
    // below what the controls need.
    QSize wanted = (kDefaultOuterSize - frame).expandedTo(smallest);
    QPoint corner(50, 50);
    if (const QScreen* where = screen()) {
        const QRect room = where->availableGeometry();
        wanted = wanted.boundedTo(room.size() - frame).expandedTo(smallest);
        const QSize outer = wanted + frame;
        corner = room.topLeft() + QPoint(std::clamp(room.width() - outer.width(), 0, 50),
                                         std::clamp(room.height() - outer.height(), 0, 50));
    }
    resize(wanted);
    move(corner);
}

void MainWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (sizedToFrame_) return;
    // Once the window system reports the real frame, the outer size is what counts.
    auto fitFrame = [this] {
        const QSize frame = frameGeometry().size() - size();
        if ((frame.width() <= 0 && frame.height() <= 0) || sizedToFrame_) return;
        sizedToFrame_ = true;
        // Settings brought back a size of the user's own: that stays.
        if (restoredGeometry_) return;
        FitToScreen();
    };
    fitFrame();
    if (!sizedToFrame_) QTimer::singleShot(0, this, fitFrame);
}

void MainWindow::SearchFor(const QString& keyword) {
    SetCurrentTabQuietly(tabs_, 0);
    search_->SetKeyword(ToGbkText(keyword));
    if (auto* button = findChild<QPushButton*>(QString::fromUtf8("按钮1")); button->isEnabled()) {
        button->click();
    }
}

void MainWindow::ShowAbout() {
    const Hosts& hosts = context_.hosts;
    QStringList lines;
    lines << QStringLiteral("Vantrel ") +
                 QString::fromUtf8(kVersion.data(), static_cast<qsizetype>(kVersion.size()));
    lines << QString();
    lines << QString::fromUtf8("搜索：%1").arg(ToQString(hosts.search));
    lines << QString::fromUtf8("类目：%1").arg(ToQString(hosts.operation));
    lines << QString::fromUtf8("商品页：%1").arg(ToQString(hosts.mobile));
    lines << QString::fromUtf8("更新信息：%1").arg(ToQString(hosts.maker));
    lines << QString();
    lines << QString::fromUtf8("许可：专有软件，保留所有权利");
    lines << QString();
    lines << QString::fromUtf8("设置文件：%1").arg(QDir::toNativeSeparators(PreferencesPath()));
    lines << QString::fromUtf8("历史文件：%1")
                 .arg(QDir::toNativeSeparators(QFile::decodeName(HistoryPath().c_str())));
    auto* box = new QMessageBox(QMessageBox::Information, QString::fromUtf8("关于 Vantrel"),
                                lines.join(QLatin1Char('\n')), QMessageBox::Ok, this);
    box->setObjectName("关于框");
    box->setTextFormat(Qt::PlainText);
    // The paths can be copied from it.
    box->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Beside the window, not in a loop of its own.
    box->open();
}

}  // namespace vantrel
