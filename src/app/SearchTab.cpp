/*
 * Builds the search page and runs its two analyses, one keyword or a batch, as coroutines that
 * fill the same result list. Both lock the buttons, clear the list, attach a ResultSink, an
 * AnalysisStatus and a RunCollector to one AnalysisEvents and await the analysis. Afterwards they
 * finish the status, record the run unless it was cancelled, and unlock. They share stop_, which
 * SetRunning renews and Stop cancels, and they leave the tab alone if the window has gone during
 * the wait. LocateNext searches the same list in the order shown.
 */
#include "app/SearchTab.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <vector>

#include "app/AnalysisStatus.h"
#include "app/Controls.h"
#include "app/HandlerScope.h"
#include "app/MainWindow.h"
#include "app/PageLayout.h"
#include "app/ResultLists.h"
#include "app/ResultView.h"
#include "history/RunCollector.h"
#include "market/Analysis.h"
#include "market/KeywordAnalysis.h"
#include "text/CodePage.h"
#include "text/TextUtil.h"

namespace vantrel {
SearchTab::SearchTab(MainWindow& window, QWidget* page) : QObject(&window), window_(window) {
    setObjectName("searchTab");
    auto* keywordCaption = new QLabel;
    keywordCaption->setObjectName("标签1");
    WriteText(keywordCaption, Text("关键词："));
    keyword_ = new QLineEdit;
    keyword_->setObjectName("编辑框1");
    keyword_->setAlignment(Qt::AlignCenter);
    search_ = new QPushButton;
    search_->setObjectName("按钮1");
    WriteText(search_, Text("查询"));
    auto* note = new QLabel;
    note->setObjectName("标签8");
    WriteText(note,
              Text("关键词查询模式每次查询都会自动清除缓存，与用户第一次搜索该关键词的排名一致,"
                   "也是最真实的排名"));
    results_ = NewResultList(ResultListKind::Search);
    results_->setObjectName("超级列表框1");
    auto* batchCaption = new QLabel;
    batchCaption->setObjectName("标签9");
    WriteText(batchCaption, Text("多个关键词批量查询："));
    batch_ = new QPlainTextEdit;
    batch_->setObjectName("编辑框5");
    // Tab moves on: a tab character would become part of a keyword.
    batch_->setTabChangesFocus(true);
    WriteText(batch_, Text("鞋子\r\n男鞋"));
    runBatch_ = new QPushButton;
    runBatch_->setObjectName("按钮3");
    WriteText(runBatch_, Text("开始批量查询"));
    auto* locateCaption = new QLabel;
    locateCaption->setObjectName("标签10");
    WriteText(locateCaption, Text("定位ID："));
    locateId_ = new QLineEdit;
    locateId_->setObjectName("编辑框8");
    locateId_->setAlignment(Qt::AlignCenter);
    WriteText(locateId_, Text("7038867"));
    locate_ = new QPushButton;
    locate_->setObjectName("按钮4");
    WriteText(locate_, Text("定位下一个"));

    // The keyword row above the list, the batch column to the right of both; the list and the
    // batch box take what the window grows by.
    SetWidthInEms(keyword_, 9.3);
    SetMinimumWidthInEms(search_, 8);
    // Its end lines up with the list's right edge.
    note->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    WrapWithin(note, 2);
    auto* keywordRow = new QHBoxLayout;
    keywordRow->setSpacing(0);
    keywordRow->addWidget(keywordCaption);
    keywordRow->addWidget(keyword_);
    keywordRow->addSpacing(EmWidth(search_, 1.3));
    keywordRow->addWidget(search_);
    keywordRow->addSpacing(EmWidth(search_, 2));
    keywordRow->addWidget(note, 1);

    // An ignored width keeps the box from widening its column, so the buttons and the locate row
    // decide how wide that is.
    batch_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Expanding);
    batch_->setMinimumHeight(EmWidth(batch_, 4));
    SetWidthInEms(locateId_, 7.3);
    SetMinimumWidthInEms(locate_, 8.7);
    auto* locateRow = new QHBoxLayout;
    locateRow->setSpacing(0);
    locateRow->addWidget(locateCaption);
    locateRow->addWidget(locateId_);

    // A layout built on the page makes the page the parent of the widgets put into it; until then
    // the labels, boxes and buttons have none.
    auto* grid = new QGridLayout(page);
    grid->setContentsMargins(6, 6, 6, 6);
    grid->addLayout(keywordRow, 0, 0);
    grid->addWidget(batchCaption, 0, 1);
    // The list spans rows 1 to 4, beside the batch box, its button, the locate row and the locate
    // button.
    grid->addWidget(results_, 1, 0, 4, 1);
    grid->addWidget(batch_, 1, 1);
    grid->addWidget(runBatch_, 2, 1, Qt::AlignHCenter);
    grid->addLayout(locateRow, 3, 1);
    grid->addWidget(locate_, 4, 1, Qt::AlignHCenter);
    grid->setColumnStretch(0, 1);
    // Row 1 alone takes extra height, so the batch box grows while the controls under it keep
    // their size.
    grid->setRowStretch(1, 1);

    // The returned task is dropped. A QCoro task starts at once and carries on without its handle,
    // so the run itself has to notice when the window has gone.
    connect(search_, &QPushButton::clicked, this, [this] { RunKeyword(); });
    connect(runBatch_, &QPushButton::clicked, this, [this] { RunBatch(); });
    connect(locate_, &QPushButton::clicked, this, [this] { LocateNext(); });
    // Enter in the keyword box runs what its button runs, unless that is running already.
    connect(keyword_, &QLineEdit::returnPressed, this, [this] {
        if (search_->isEnabled()) search_->click();
    });
}

GbkText SearchTab::Keyword() const { return ReadText(keyword_); }
void SearchTab::SetKeyword(const GbkText& keyword) { WriteText(keyword_, keyword); }
// During a batch the box shows the shrinking work queue, so the typed list is returned from
// batchTyped_ instead; at other times the box is read.
GbkText SearchTab::BatchKeywords() const { return batchTyped_.value_or(ReadText(batch_)); }
void SearchTab::SetBatchKeywords(const GbkText& keywords) { WriteText(batch_, keywords); }
GbkText SearchTab::LocateId() const { return ReadText(locateId_); }
void SearchTab::SetLocateId(const GbkText& id) { WriteText(locateId_, id); }

// This only signals. The buttons come back when the awaited analysis returns and the run reaches
// SetRunning(false).
void SearchTab::Stop() { stop_.Cancel(); }

void SearchTab::SetRunning(bool running) {
    running_ = running;
    // Focus is dealt with before anything is disabled, because Qt passes the focus on by itself
    // when the widget holding it is disabled. The batch box and locate button are included since
    // RunBatch disables them right after this call.
    if (running) KeepFocusOutOf({search_, runBatch_, batch_, locate_}, results_);
    // Each run needs a fresh token, or an earlier stop would cancel it too. Callers therefore copy
    // stop_ into their context after SetRunning(true), not before.
    if (running) stop_ = Cancellation();
    search_->setEnabled(!running);
    // Either run disables both buttons, so a click cannot start a second run that would write into
    // the same list.
    runBatch_->setEnabled(!running);
}

QCoro::Task<> SearchTab::RunKeyword() {
    HandlerScope scope(window_);
    WriteText(search_, Text("查询中……"));
    SetRunning(true);
    results_->Model()->Clear();
    // Searched and recorded without the blanks around it, so " 鞋子 " and "鞋子" are one keyword.
    const GbkText keyword = TrimKeyword(ReadText(keyword_));

    AnalysisContext context = scope.Context();
    context.stop = stop_;
    // The sink, the status and the collector are locals of the coroutine, so they live on across
    // the await while the analysis reports to them. All must be attached before events is moved
    // into the call.
    ResultSink sink(results_, scope);
    AnalysisEvents events;
    sink.AddTo(events);
    AnalysisStatus status(window_, scope, ToQString(keyword));
    status.AddTo(events);
    status.Start();
    history::RunCollector run(history::RunKind::Keyword, keyword, history::Now());
    run.AddTo(events);
    const AnalysisSummary summary =
        co_await AnalyseKeyword(std::move(context), keyword, std::move(events));
    // The wait can outlast the window, and this tab with it. From here on members may be touched
    // only because this check has passed.
    if (scope.Gone()) co_return;

    status.Finish(summary, stop_.Cancelled());
    // A cancelled run is not recorded. The decision rests on the analysis's own summary; stop_
    // goes to the status only.
    if (!summary.cancelled) window_.RecordRun(run.Run());
    WriteText(search_, Text("查询"));
    SetRunning(false);
    results_->clearSelection();
}

QCoro::Task<> SearchTab::RunBatch() {
    HandlerScope scope(window_);
    // A list of blank lines is no batch: nothing to search, and nothing "完成".
    if (CleanKeywordList(ReadText(batch_)).empty()) {
        window_.ShowStatus(QString::fromUtf8("批量：没有关键词可查询"));
        // Nothing has been locked or cleared yet, so leaving here needs no undoing and the
        // previous results stay in the list.
        co_return;
    }
    WriteText(runBatch_, Text("批量查询中…"));
    SetRunning(true);
    locate_->setEnabled(false);
    results_->Model()->Clear();
    batch_->setEnabled(false);

    // The box shows the work queue while the batch runs: the keyword in hand is its first line,
    // finished ones leave it. What was typed comes back at the end.
    const GbkText typed = ReadText(batch_);
    // Stored before the first queue update can overwrite the box, so BatchKeywords never returns a
    // half-finished queue.
    batchTyped_ = typed;
    AnalysisContext context = scope.Context();
    context.stop = stop_;
    ResultSink sink(results_, scope);
    AnalysisEvents events;
    sink.AddTo(events);
    // Capturing scope by reference works because it lives in the coroutine until the run ends; the
    // check keeps a late update from writing to a box that no longer exists.
    events.onQueue = [this, &scope](const GbkText& queue) {
        if (!scope.Gone()) WriteText(batch_, queue);
    };
    // The two numbers are not needed here. The group must be added before the keyword's rows come,
    // as the sink puts the rows that follow under it.
    events.onKeyword = [&sink, &scope](int, int, const GbkText& keyword) {
        if (!scope.Gone()) sink.AddGroup(keyword);
    };
    AnalysisStatus status(window_, scope, QString::fromUtf8("批量"));
    status.AddTo(events);
    status.Start();
    history::RunCollector run(history::RunKind::Batch, {}, history::Now());
    run.AddTo(events);
    const AnalysisSummary summary =
        co_await RunKeywordBatch(std::move(context), typed, std::move(events));
    if (scope.Gone()) co_return;
    // The outcome goes to the status bar: the window stays free to use at once.
    status.Finish(summary, stop_.Cancelled());
    if (!summary.cancelled) window_.RecordRun(run.Run());
    batch_->setEnabled(true);
    WriteText(runBatch_, Text("开始批量查询"));
    SetRunning(false);
    locate_->setEnabled(true);
    // The text goes back before batchTyped_ is cleared, so BatchKeywords gives the typed list at
    // every moment in between.
    WriteText(batch_, typed);
    batchTyped_.reset();
    results_->clearSelection();
}

void SearchTab::LocateNext() {
    results_->setFocus(Qt::OtherFocusReason);
    // The rows as shown: after a sort, "next" is the next one down the list.
    const std::vector<QModelIndex> rows = results_->Model()->RowsInOrder();
    const QModelIndex selected = results_->SelectedRow();
    std::vector<GbkText> goodsIds;
    goodsIds.reserve(rows.size());
    // -1 stands for no selected row.
    int selection = -1;
    for (const QModelIndex& row : rows) {
        if (selected.isValid() && row == selected.siblingAtColumn(0)) {
            selection = static_cast<int>(goodsIds.size());
        }
        // Each row adds one entry, group headers included, so a position in goodsIds is also a
        // position in rows. That is what allows the found number to index rows below.
        goodsIds.push_back(Cell(*results_->Model()->RowAt(row), GoodsColumn::GoodsId));
    }

    const GbkText id = TrimSpaces(ReadText(locateId_));
    if (const auto found = NextMatchingRow(goodsIds, selection, id)) {
        results_->SelectRow(rows[static_cast<size_t>(*found)]);
        return;
    }
    // Clearing the selection makes SelectedRow invalid, so the next press searches with -1 again
    // and not from the last match.
    results_->clearSelection();
    window_.ShowStatus(QString::fromUtf8("找不到了（商品ID %1）").arg(ToQString(id)));
}

}  // namespace vantrel
