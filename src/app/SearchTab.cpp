#include "app/SearchTab.h"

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
SearchTab::SearchTab(MainWindow& window, QWidget* page, PageLayout& layout)
    : QObject(&window), window_(window) {
    setObjectName("searchTab");
    auto* label = layout.Add(page, new QLabel, "标签1", {16, 32, 48, 24});
    WriteText(label, Text("关键词："));
    keyword_ = layout.Add(page, new QLineEdit, "编辑框1", {64, 32, 112, 24});
    keyword_->setAlignment(Qt::AlignCenter);
    search_ = layout.Add(page, new QPushButton, "按钮1", {192, 32, 96, 24});
    WriteText(search_, Text("查询"));
    label = layout.Add(page, new QLabel, "标签8", {365, 32, 556, 24});
    WriteText(label,
              Text("关键词查询模式每次查询都会自动清除缓存，与用户第一次搜索该关键词的排名一致,"
                   "也是最真实的排名"));
    results_ = layout.Add(page, NewResultList(ResultListKind::Search), "超级列表框1",
                          {8, 65, 920, 336}, kGrowWide | kGrowTall);
    label = layout.Add(page, new QLabel, "标签9", {938, 35, 120, 24}, kMoveRight);
    WriteText(label, Text("多个关键词批量查询："));
    batch_ = layout.Add(page, new QPlainTextEdit, "编辑框5", {937, 65, 120, 226},
                        kMoveRight | kGrowTall);
    WriteText(batch_, Text("鞋子\r\n男鞋"));
    runBatch_ =
        layout.Add(page, new QPushButton, "按钮3", {954, 299, 88, 24}, kMoveRight | kMoveDown);
    WriteText(runBatch_, Text("开始批量查询"));
    label = layout.Add(page, new QLabel, "标签10", {931, 345, 48, 16}, kMoveRight | kMoveDown);
    WriteText(label, Text("定位ID："));
    locateId_ =
        layout.Add(page, new QLineEdit, "编辑框8", {973, 341, 88, 24}, kMoveRight | kMoveDown);
    locateId_->setAlignment(Qt::AlignCenter);
    WriteText(locateId_, Text("7038867"));
    locate_ =
        layout.Add(page, new QPushButton, "按钮4", {947, 371, 104, 24}, kMoveRight | kMoveDown);
    WriteText(locate_, Text("定位下一个"));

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
GbkText SearchTab::BatchKeywords() const { return batchTyped_.value_or(ReadText(batch_)); }
void SearchTab::SetBatchKeywords(const GbkText& keywords) { WriteText(batch_, keywords); }
GbkText SearchTab::LocateId() const { return ReadText(locateId_); }
void SearchTab::SetLocateId(const GbkText& id) { WriteText(locateId_, id); }

void SearchTab::Stop() { stop_.Cancel(); }

void SearchTab::SetRunning(bool running) {
    running_ = running;
    if (running) stop_ = Cancellation();
    search_->setEnabled(!running);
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
    if (scope.Gone()) co_return;

    status.Finish(summary, stop_.Cancelled());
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
    batchTyped_ = typed;
    AnalysisContext context = scope.Context();
    context.stop = stop_;
    ResultSink sink(results_, scope);
    AnalysisEvents events;
    sink.AddTo(events);
    events.onQueue = [this, &scope](const GbkText& queue) {
        if (!scope.Gone()) WriteText(batch_, queue);
    };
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
    int selection = -1;
    for (const QModelIndex& row : rows) {
        if (selected.isValid() && row == selected.siblingAtColumn(0)) {
            selection = static_cast<int>(goodsIds.size());
        }
        goodsIds.push_back(Cell(*results_->Model()->RowAt(row), GoodsColumn::GoodsId));
    }

    const GbkText id = TrimSpaces(ReadText(locateId_));
    if (const auto found = NextMatchingRow(goodsIds, selection, id)) {
        results_->SelectRow(rows[static_cast<size_t>(*found)]);
        return;
    }
    results_->clearSelection();
    window_.ShowStatus(QString::fromUtf8("找不到了（商品ID %1）").arg(ToQString(id)));
}

}  // namespace vantrel
