#include "app/ResultLists.h"

#include <QHeaderView>
#include <QLabel>
#include <algorithm>
#include <array>

#include "app/HandlerScope.h"
#include "app/PageLayout.h"
#include "app/ResultView.h"

namespace vantrel {

ResultView* NewResultList(ResultListKind kind) {
    // The category list gives the goods name more room.
    const int nameWidth = kind == ResultListKind::Search ? 120 : 250;
    std::array<int, kPromotedGoodsColumns> widths{30, nameWidth, 100, 50, 50,  50, 60,
                                                  50, 60,        60,  50, 100, 60, 60};
    // The widths suit a Chinese character 12 pixels wide; a larger font widens the columns
    // with their titles.
    QLabel measure;
    const double larger = std::max(1.0, EmWidth(&measure, 1) / 12.0);
    for (int& width : widths) width = static_cast<int>(width * larger);
    auto* list = new ResultView(widths);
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
