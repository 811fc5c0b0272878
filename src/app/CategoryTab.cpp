/*
 * Lets the user pick a category through three boxes, each loaded from the choice in the one
 * before, and runs a promotion analysis for the level-3 choice. Every level has its list text, a
 * box and a vector of ids in which position k belongs to item k of the box. The loads and the
 * query are coroutines on the GUI thread, so other handlers run while they wait. After a wait a
 * load first checks that the window still exists and that its number in generations_ is still the
 * latest, and otherwise ends without touching anything.
 */
#include "app/CategoryTab.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/AnalysisStatus.h"
#include "app/ClickableLabel.h"
#include "app/Controls.h"
#include "app/HandlerScope.h"
#include "app/MainWindow.h"
#include "app/PageLayout.h"
#include "app/ResultLists.h"
#include "app/ResultView.h"
#include "history/RunCollector.h"
#include "market/Analysis.h"
#include "market/Category.h"
#include "text/CodePage.h"
#include "text/TextUtil.h"

namespace vantrel {
namespace {

// An empty sub-category answer is asked for again, but not forever: a category without
// sub-categories never gives anything.
constexpr int kSubcategoryAttempts = 3;
// Fewer level-1 lines than this means the maker's page was not read properly.
constexpr int kLevelOneMinimumLines = 5;

}  // namespace

// Adds to the box and to ids in step, so an index picked in the box can be used directly in ids.
// It appends to both and clears neither.
void FillCategoryBox(std::string_view listText, QComboBox* box, std::vector<GbkText>& ids) {
    for (const CategoryEntry& entry : ParseCategoryList(listText)) {
        AddItem(box, entry.name);
        ids.push_back(entry.id);
    }
}

CategoryTab::CategoryTab(MainWindow& window, QWidget* page) : QObject(&window), window_(window) {
    setObjectName("categoryTab");
    auto* caption = new QLabel;
    caption->setObjectName("标签2");
    WriteText(caption, Text("类目："));
    const char* boxNames[] = {"组合框1", "组合框2", "组合框3"};
    // About as wide as the names of their level usually are.
    const double boxWidths[] = {6.4, 7.3, 10.6};
    for (size_t level = 0; level < boxes_.size(); ++level) {
        boxes_[level] = new QComboBox;
        boxes_[level]->setObjectName(boxNames[level]);
        boxes_[level]->setEditable(false);
        SetWidthInEms(boxes_[level], boxWidths[level]);
    }
    QLabel* separators[2];
    const char* separatorNames[] = {"标签3", "标签4"};
    for (int index = 0; index < 2; ++index) {
        separators[index] = new QLabel;
        separators[index]->setObjectName(separatorNames[index]);
        WriteText(separators[index], ">>>");
    }
    query_ = new QPushButton;
    query_->setObjectName("按钮2");
    WriteText(query_, Text("查询"));
    SetMinimumWidthInEms(query_, 7.3);
    note_ = new ClickableLabel;
    note_->setObjectName("透明标签1");
    WriteText(note_, Text("透明标签"));
    note_->setAttribute(Qt::WA_TranslucentBackground);
    // A long status wraps rather than widening the window.
    note_->setWordWrap(true);
    // Clicked, the label loads the level-1 list again.
    // Only the level-1 failure is a link; the other notes just inform.
    connect(note_, &ClickableLabel::clicked, this, [this] {
        // true makes the reload a reporting one, which hides the note and says so when it
        // succeeds.
        if (levelOneFailed_) loader_(true);
    });
    note_->hide();
    results_ = NewResultList(ResultListKind::Category);
    results_->setObjectName("超级列表框2");

    // The category row above the list; the status note at the row's end appears without moving
    // anything.
    auto* row = new QHBoxLayout;
    // The gaps are measured in ems of the button's font, so the row keeps its proportions when the
    // font changes.
    row->setSpacing(EmWidth(query_, 0.25));
    row->addWidget(caption);
    row->addWidget(boxes_[0]);
    row->addSpacing(EmWidth(query_, 2));
    row->addWidget(separators[0]);
    row->addSpacing(EmWidth(query_, 2));
    row->addWidget(boxes_[1]);
    row->addSpacing(EmWidth(query_, 0.5));
    row->addWidget(separators[1]);
    row->addSpacing(EmWidth(query_, 2));
    row->addWidget(boxes_[2]);
    row->addSpacing(EmWidth(query_, 4));
    row->addWidget(query_);
    row->addSpacing(EmWidth(query_, 1.5));
    row->addWidget(note_);
    row->addStretch(1);
    // Setting the layout on page also makes page the parent of the widgets created above without
    // one.
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(6, 6, 6, 6);
    column->addLayout(row);
    column->addWidget(results_, 1);

    loader_ = [this](bool reporting) { ReloadLevelOne(reporting); };
    // The returned task is dropped on purpose in these handlers: a QCoro coroutine starts at once
    // and goes on after its Task object is destroyed, so the click handler returns at the first
    // wait.
    connect(query_, &QPushButton::clicked, this, [this] { QueryPromotion(); });
    // A user's choice only: filling a box from code must not load the next level.
    connect(boxes_[0], &QComboBox::activated, this, [this] { LoadLevelTwo(); });
    // activated is also sent when the current item is chosen again, which lets the user retry a
    // failed load by picking the same category.
    connect(boxes_[1], &QComboBox::activated, this, [this] { LoadLevelThree(); });
    connect(boxes_[2], &QComboBox::activated, this, [this] { ChooseLevelThree(); });
}

void CategoryTab::OnShown() {
    // Loads while there is no level-1 text yet. A load still waiting counts as none, so showing
    // the tab again starts a newer one that makes the first outdated.
    if (IsBlank(listTexts_[0])) loader_(false);
}

void CategoryTab::ShowLoading(const char* utf8) {
    // While the note tells of a load, a click on it must not start a level-1 reload.
    levelOneFailed_ = false;
    SetTextColour(note_, 0, 0, 255);
    WriteText(note_, Text(utf8));
    note_->show();
    window_.ShowStatus(QString::fromUtf8(utf8));
}

void CategoryTab::ShowLevelOneFailed() {
    levelOneFailed_ = true;
    SetTextColour(note_, 255, 0, 0);
    WriteText(note_, Text("获取一级目录名称失败，点击这里重新获取……"));
    note_->show();
}

void CategoryTab::TellNoSubcategories(int level, const RequestReport& last) {
    note_->hide();
    // A failed request says why; an answer without entries is a category without sub-categories.
    const QString what = QString::fromUtf8(level == 2 ? "二级目录" : "三级目录");
    const QString reason = DescribeFailure(last);
    window_.ShowStatus(reason.isEmpty() ? what + QString::fromUtf8("：该类目没有下级类目")
                                        : what + QString::fromUtf8("获取失败：") + reason +
                                              QString::fromUtf8("，请稍后重新选择"));
}

void CategoryTab::TellLevelLoaded(int level) {
    note_->hide();
    // The number is read from the box, so this has to be called after the box was filled.
    window_.ShowStatus(QString::fromUtf8("%1：%2 个类目")
                           .arg(QString::fromUtf8(level == 2 ? "二级目录" : "三级目录"))
                           .arg(boxes_[Index(level)]->count()));
}

void CategoryTab::FillLevelOneFromList() { FillCategoryBox(listTexts_[0], boxes_[0], ids_[0]); }

// Every wait for an answer lets other handlers run. A choice made meanwhile starts a newer
// request for the same level; when the older one's wait returns it finds its generation
// outdated and leaves the boxes alone.

QCoro::Task<> CategoryTab::ReloadLevelOne(bool reporting) {
    HandlerScope scope(window_);
    const uint64_t generation = ++generations_[0];
    // A quiet load drops the old text at once; a reporting one keeps it until the answer replaces
    // it.
    if (!reporting) listTexts_[0].clear();
    boxes_[0]->setPlaceholderText(QString::fromUtf8("加载中……"));
    window_.ShowStatus(QString::fromUtf8("一级目录加载中……"));
    const CategoryListAnswer answer = co_await LoadLevelOneList(scope.Context());
    // Gone() must come first: this tab is a child of the window, so generations_ may no longer
    // exist once the window is gone.
    if (scope.Gone() || generation != generations_[0]) co_return;
    boxes_[0]->setPlaceholderText(QString());
    listTexts_[0] = answer.list;
    FillLevelOneFromList();
    // Three lines, for example, count as a failure although they have been put in the box. The
    // reason stays out when the request itself was answered properly and just the content was too
    // short.
    if (CountLines(listTexts_[0]) < kLevelOneMinimumLines) {
        const QString reason = DescribeFailure(answer.request);
        window_.ShowStatus(QString::fromUtf8("一级目录获取失败") +
                           (reason.isEmpty() ? QString() : QString::fromUtf8("：") + reason));
        ShowLevelOneFailed();
        co_return;
    }
    levelOneFailed_ = false;
    if (reporting) note_->hide();
    window_.ShowStatus(
        QString::fromUtf8(reporting ? "获取成功：一级目录 %1 个类目" : "一级目录：%1 个类目")
            .arg(boxes_[0]->count()));
}

// Asks up to kSubcategoryAttempts times and stops at the first answer that is not blank. Failed
// requests and empty answers are both repeated.
QCoro::Task<> CategoryTab::LoadLevelTwo() {
    HandlerScope scope(window_);
    const uint64_t generation = ++generations_[1];
    // Level 3 belongs to the old level-1 choice: a load of it still waiting is void as well.
    ++generations_[2];
    RequestReport last;
    for (int attempt = 1; attempt <= kSubcategoryAttempts; ++attempt) {
        listTexts_[1].clear();
        // Level 3 is emptied too, since its items belong to the earlier level-1 choice.
        ClearItems(boxes_[1]);
        ClearItems(boxes_[2]);
        ShowLoading("二级目录获取中……");
        const int k = SelectedIndex(boxes_[0]);
        // Covers both no selection, a negative index, and an index without an id. There is nothing
        // to ask for then, so the loading note is taken away again.
        if (k < 0 || k >= static_cast<int>(ids_[0].size())) {
            note_->hide();
            co_return;
        }
        chosenIds_[0] = ids_[0][static_cast<size_t>(k)];
        const CategoryListAnswer answer =
            co_await LoadSubcategoryList(scope.Context(), chosenIds_[0], 2);
        // A newer choice has already emptied the boxes and written its own note, so the older load
        // must not write over them.
        if (scope.Gone() || generation != generations_[1]) co_return;
        last = answer.request;
        listTexts_[1] += answer.list;
        if (!IsBlank(listTexts_[1])) {
            // The old ids go just before the new ones come in. Until then the box is empty, so
            // none of them can be selected.
            ids_[1].clear();
            FillCategoryBox(listTexts_[1], boxes_[1], ids_[1]);
            TellLevelLoaded(2);
            SetTextColour(note_, 0, 0, 255);
            WriteText(note_, Text("二级目录获取中……"));
            co_return;
        }
    }
    // Reached when every attempt came back blank; last is the report of the final one and decides
    // between "no sub-categories" and a failure.
    TellNoSubcategories(2, last);
}

QCoro::Task<> CategoryTab::LoadLevelThree() {
    HandlerScope scope(window_);
    // Raises its own level alone, so a level-2 load under way is not disturbed, while
    // LoadLevelTwo() does outdate this one.
    const uint64_t generation = ++generations_[2];
    RequestReport last;
    for (int attempt = 1; attempt <= kSubcategoryAttempts; ++attempt) {
        listTexts_[2].clear();
        const int k = SelectedIndex(boxes_[1]);
        if (k < 0 || k >= static_cast<int>(ids_[1].size())) {
            note_->hide();
            co_return;
        }
        chosenIds_[1] = ids_[1][static_cast<size_t>(k)];
        // Done after the index check, so the level-3 items stay when nothing is selected at level
        // 2.
        ClearItems(boxes_[2]);
        ShowLoading("三级目录获取中……");
        const CategoryListAnswer answer =
            co_await LoadSubcategoryList(scope.Context(), chosenIds_[1], 3);
        if (scope.Gone() || generation != generations_[2]) co_return;
        last = answer.request;
        listTexts_[2] += answer.list;
        if (!IsBlank(listTexts_[2])) {
            ids_[2].clear();
            FillCategoryBox(listTexts_[2], boxes_[2], ids_[2]);
            TellLevelLoaded(3);
            co_return;
        }
    }
    TellNoSubcategories(3, last);
}

// The last level loads nothing further; it stores the id that QueryPromotion() will ask about.
void CategoryTab::ChooseLevelThree() {
    const int k = SelectedIndex(boxes_[2]);
    if (k < 0 || k >= static_cast<int>(ids_[2].size())) return;
    chosenIds_[2] = ids_[2][static_cast<size_t>(k)];
}

QCoro::Task<> CategoryTab::QueryPromotion() {
    HandlerScope scope(window_);
    const char* missing[] = {"请选择一级类目", "请选择二级类目", "请选择三级类目"};
    for (size_t level = 0; level < boxes_.size(); ++level) {
        // The levels are checked from the top, so the message names the first gap: with level 1
        // chosen and level 2 empty it is "请选择二级类目".
        if (ShownText(boxes_[level]).empty()) {
            window_.ShowStatus(QString::fromUtf8(missing[level]));
            co_return;
        }
    }

    WriteText(query_, Text("查询中……"));
    // Comes before the button is disabled, because Qt moves the focus on by itself when the
    // focused widget is disabled.
    KeepFocusOutOf({query_}, results_);
    // While the button is disabled a click cannot start a second run, which would share results_
    // and stop_ with this one.
    query_->setEnabled(false);
    running_ = true;
    // A new object for each run, so that a stop asked for in the last run does not end this one.
    stop_ = Cancellation();
    results_->Model()->Clear();

    // sink, status and run live in the coroutine's frame and so last through the wait below,
    // during which the events call into them.
    ResultSink sink(results_, scope);
    AnalysisEvents events;
    sink.AddTo(events);
    AnalysisStatus status(window_, scope, ToQString(ShownText(boxes_[2])));
    status.AddTo(events);
    status.Start();
    // The start time is taken here, before the first request, not when the run is recorded.
    history::RunCollector run(history::RunKind::Category, chosenIds_[2], history::Now());
    run.Run().categoryName = ShownText(boxes_[2]);
    run.AddTo(events);
    AnalysisContext context = scope.Context();
    context.stop = stop_;
    const AnalysisSummary summary =
        co_await QueryCategoryPromotion(std::move(context), chosenIds_[2], std::move(events));
    // With the window gone, the members below are gone too, so not even the button is restored.
    if (scope.Gone()) co_return;

    status.Finish(summary, stop_.Cancelled());
    // A cancelled run is incomplete and is kept out of the history, though its rows stay in the
    // list.
    if (!summary.cancelled) window_.RecordRun(run.Run());
    WriteText(query_, Text("查询"));
    query_->setEnabled(true);
    running_ = false;
}

}  // namespace vantrel
