#include "app/ResultLists.h"

#include <QHeaderView>

#include "app/HandlerScope.h"
#include "app/ResultView.h"

namespace vantrel {

ResultView* NewResultList(ResultListKind kind) {
    // The category list gives the goods name more room.
    const int nameWidth = kind == ResultListKind::Search ? 120 : 250;
    auto* list = new ResultView({30, nameWidth, 100, 50, 50, 50, 60, 50, 60, 60, 50, 100, 60, 60});
    // The columns keep their widths; the shop name, the last column of text, takes what the
    // list grows by.
    list->header()->setSectionResizeMode(static_cast<int>(GoodsColumn::ShopName),
                                         QHeaderView::Stretch);
    return list;
}

void ResultSink::AddTo(AnalysisEvents& events) {
    events.onSlot = [this](int, const PromotionSlot&) {
        if (!scope_.Gone()) row_ = list_->Model()->AddRow(group_);
    };
    events.onRow = [this](int, const PromotedGoodsRow& cells) {
        if (!scope_.Gone()) list_->Model()->SetRow(row_, cells);
    };
}

void ResultSink::AddGroup(const GbkText& keyword) {
    if (!scope_.Gone()) group_ = list_->Model()->AddGroup(keyword);
}

}  // namespace vantrel
