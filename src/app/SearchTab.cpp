// The search tab: the keyword analysis of 按钮1, the batch ranking of 按钮3 and the locate-next
// step of 按钮4, all on 超级列表框1.

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTreeWidget>
#include <vector>

#include "app/Controls.h"
#include "app/Handlers.h"
#include "app/MainWindow.h"
#include "app/MessageBox.h"
#include "market/BatchRanking.h"
#include "market/KeywordAnalysis.h"
#include "text/CodePage.h"
#include "text/TextUtil.h"
#include "web/EventPump.h"

namespace vantrel {
namespace {

GbkText Text(const char* utf8) { return Utf8ToGbk(utf8); }

void WriteRow(QTreeWidget* list, int row, const PromotedGoodsRow& cells) {
    for (int column = 0; column < kPromotedGoodsColumns; ++column) {
        SetCell(list, row, column, cells[static_cast<size_t>(column)]);
    }
}

// Rows go into 超级列表框1 as the analysis delivers them: an empty row before each goods page is
// read, its cells once the row is complete. The window can be gone by the time a wait returns
// (the program is ending); rows are then dropped.
class RowSink {
public:
    explicit RowSink(MainWindow& window) : window_(&window) {}

    bool Alive() const { return !window_.isNull(); }
    SlotStarted OnSlot() {
        return [this](int) {
            if (window_) row_ = AppendRow(window_->超级列表框1);
        };
    }
    RowFinished OnRow() {
        return [this](int, const PromotedGoodsRow& cells) {
            if (window_) WriteRow(window_->超级列表框1, row_, cells);
        };
    }

private:
    QPointer<MainWindow> window_;
    int row_ = -1;
};

}  // namespace

void On按钮1Clicked(MainWindow& window) {
    WriteText(window.按钮1, Text("查询中……"));
    window.按钮1->setEnabled(false);
    window.按钮3->setEnabled(false);
    ClearRows(window.超级列表框1);
    const GbkText keyword = ReadText(window.编辑框1);

    RowSink sink(window);
    AnalyseKeyword(keyword, sink.OnSlot(), sink.OnRow());
    if (!sink.Alive()) return;

    WriteText(window.按钮1, Text("查询"));
    window.按钮1->setEnabled(true);
    window.按钮3->setEnabled(true);
    ClearSelection(window.超级列表框1);
}

void RunBatchRanking(MainWindow& window) {
    WriteText(window.按钮3, Text("批量查询中…"));
    window.按钮1->setEnabled(false);
    window.按钮3->setEnabled(false);
    window.按钮4->setEnabled(false);
    ClearRows(window.超级列表框1);
    window.编辑框5->setEnabled(false);

    // The box is the work queue: its first line is the keyword in hand, finished ones leave it.
    const GbkText typed = ReadText(window.编辑框5);
    RowSink sink(window);
    BatchSteps steps;
    steps.onQueue = [&](const GbkText& queue) {
        if (sink.Alive()) WriteText(window.编辑框5, queue);
    };
    steps.onKeyword = [&](int, int, const GbkText& keyword) {
        if (!sink.Alive()) return;
        WriteRow(window.超级列表框1, AppendRow(window.超级列表框1), MakeKeywordHeaderRow(keyword));
    };
    steps.pause = PauseResponsive;
    steps.onSlot = sink.OnSlot();
    steps.onRow = sink.OnRow();
    RunKeywordBatch(typed, steps);
    if (!sink.Alive()) return;

    // The controls stay disabled until the user has closed the message.
    ShowMessage(Text("批量查询完成"));
    if (!sink.Alive()) return;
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
