#include "app/ResultLists.h"

#include <QHeaderView>
#include <QTreeWidget>

#include "app/Controls.h"
#include "app/HandlerScope.h"
#include "market/KeywordAnalysis.h"

namespace vantrel {
namespace {

// Column widths of the search tab's list and of the category tab's.
constexpr int kWidths[2][kPromotedGoodsColumns] = {
    {30, 120, 100, 50, 50, 50, 60, 50, 60, 60, 50, 100, 60, 60},
    {30, 250, 100, 50, 50, 50, 60, 50, 60, 60, 50, 100, 60, 60},
};

void WriteRow(QTreeWidget* list, int row, const PromotedGoodsRow& cells) {
    for (int column = 0; column < kPromotedGoodsColumns; ++column) {
        SetCell(list, row, column, cells[static_cast<size_t>(column)]);
    }
}

}  // namespace

QTreeWidget* NewResultList(ResultListKind kind) {
    auto* list = new QTreeWidget;
    list->setColumnCount(kPromotedGoodsColumns);
    list->setRootIsDecorated(false);
    list->setItemsExpandable(false);
    list->setUniformRowHeights(true);
    list->setAllColumnsShowFocus(true);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setContextMenuPolicy(Qt::CustomContextMenu);
    auto* header = list->headerItem();
    for (int column = 0; column < kPromotedGoodsColumns; ++column) {
        header->setText(column, QString::fromUtf8(kGoodsColumnTitles[static_cast<size_t>(column)]));
        header->setTextAlignment(column,
                                 column == 0 ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignCenter);
    }
    list->header()->setStretchLastSection(false);
    list->header()->setSectionsMovable(false);
    list->header()->setMinimumSectionSize(1);
    const int which = kind == ResultListKind::Search ? 0 : 1;
    for (int column = 0; column < kPromotedGoodsColumns; ++column) {
        list->header()->resizeSection(column, kWidths[which][column]);
    }
    return list;
}

void ResultSink::AddTo(AnalysisEvents& events) {
    events.onSlot = [this](int, const PromotionSlot&) {
        if (!scope_.Gone()) row_ = AppendRow(list_);
    };
    events.onRow = [this](int, const PromotedGoodsRow& cells) {
        if (!scope_.Gone()) WriteRow(list_, row_, cells);
    };
}

void ResultSink::AddGroup(const GbkText& keyword) {
    WriteRow(list_, AppendRow(list_), MakeKeywordHeaderRow(keyword));
}

}  // namespace vantrel
