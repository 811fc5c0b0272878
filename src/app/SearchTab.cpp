// The search tab: the keyword analysis of 按钮1, the batch ranking of 按钮3 and the locate-next
// step of 按钮4, all on 超级列表框1.

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <vector>

#include "app/Controls.h"
#include "app/HandlerScope.h"
#include "app/Handlers.h"
#include "app/MainWindow.h"
#include "app/MessageBox.h"
#include "market/Analysis.h"
#include "market/KeywordAnalysis.h"
#include "text/CodePage.h"
#include "text/TextUtil.h"

namespace vantrel {
namespace {

GbkText Text(const char* utf8) { return Utf8ToGbk(utf8); }

void WriteRow(QTreeWidget* list, int row, const PromotedGoodsRow& cells) {
    for (int column = 0; column < kPromotedGoodsColumns; ++column) {
        SetCell(list, row, column, cells[static_cast<size_t>(column)]);
    }
}

// Rows go into 超级列表框1 as the analysis delivers them: an empty row before each goods page is
// read, its cells once the row is complete. Nothing is written once the window is gone.
class RowSink {
public:
    RowSink(MainWindow& window, const HandlerScope& scope) : window_(window), scope_(scope) {}

    void AddTo(AnalysisEvents& events) {
        events.onSlot = [this](int, const PromotionSlot&) {
            if (!scope_.Gone()) row_ = AppendRow(window_.超级列表框1);
        };
        events.onRow = [this](int, const PromotedGoodsRow& cells) {
            if (!scope_.Gone()) WriteRow(window_.超级列表框1, row_, cells);
        };
    }

private:
    MainWindow& window_;
    const HandlerScope& scope_;
    int row_ = -1;
};

}  // namespace

QCoro::Task<> On按钮1Clicked(MainWindow& window) {
    HandlerScope scope(window);
    WriteText(window.按钮1, Text("查询中……"));
    window.按钮1->setEnabled(false);
    window.按钮3->setEnabled(false);
    ClearRows(window.超级列表框1);
    const GbkText keyword = ReadText(window.编辑框1);

    RowSink sink(window, scope);
    AnalysisEvents events;
    sink.AddTo(events);
    co_await AnalyseKeyword(scope.Context(), keyword, std::move(events));
    if (scope.Gone()) co_return;

    WriteText(window.按钮1, Text("查询"));
    window.按钮1->setEnabled(true);
    window.按钮3->setEnabled(true);
    ClearSelection(window.超级列表框1);
}

QCoro::Task<> RunBatchRanking(MainWindow& window) {
    HandlerScope scope(window);
    WriteText(window.按钮3, Text("批量查询中…"));
    window.按钮1->setEnabled(false);
    window.按钮3->setEnabled(false);
    window.按钮4->setEnabled(false);
    ClearRows(window.超级列表框1);
    window.编辑框5->setEnabled(false);

    // The box is the work queue: its first line is the keyword in hand, finished ones leave it.
    const GbkText typed = ReadText(window.编辑框5);
    RowSink sink(window, scope);
    AnalysisEvents events;
    sink.AddTo(events);
    events.onQueue = [&window, &scope](const GbkText& queue) {
        if (!scope.Gone()) WriteText(window.编辑框5, queue);
    };
    events.onKeyword = [&window, &scope](int, int, const GbkText& keyword) {
        if (scope.Gone()) return;
        WriteRow(window.超级列表框1, AppendRow(window.超级列表框1), MakeKeywordHeaderRow(keyword));
    };
    co_await RunKeywordBatch(scope.Context(), typed, std::move(events));
    if (scope.Gone()) co_return;

    // The controls stay disabled until the user has closed the message.
    ShowMessage(Text("批量查询完成"));
    if (scope.Gone()) co_return;
    window.编辑框5->setEnabled(true);
    WriteText(window.按钮3, Text("开始批量查询"));
    window.按钮1->setEnabled(true);
    window.按钮3->setEnabled(true);
    window.按钮4->setEnabled(true);
    WriteText(window.编辑框5, typed);
    ClearSelection(window.超级列表框1);
}

void LocateNextGoods(MainWindow& window) {
    QTreeWidget* list = window.超级列表框1;
    FocusList(list);
    std::vector<GbkText> goodsIds;
    const int rows = RowCount(list);
    goodsIds.reserve(static_cast<size_t>(rows));
    for (int row = 0; row < rows; ++row) goodsIds.push_back(CellText(list, row, 2));

    const GbkText id = TrimSpaces(ReadText(window.编辑框8));
    if (const auto found = NextMatchingRow(goodsIds, SelectedRow(list), id)) {
        SelectRow(list, *found);
        ScrollToRow(list, *found);
        return;
    }
    ClearSelection(list);
    ShowMessage(Text("找不到了"));
}

}  // namespace vantrel
