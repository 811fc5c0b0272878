#pragma once
// The search-promotion analysis of one keyword, and the helpers of the batch ranking.

#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "market/Formats.h"
#include "text/GbkText.h"

namespace vantrel {

// Called with slot k (from 1) before its goods page is requested.
using SlotStarted = std::function<void(int k)>;
// Called with row k once it is complete, before the next goods page is requested.
using RowFinished = std::function<void(int k, const PromotedGoodsRow& row)>;

// The search request for the keyword (timed, 60 s) and its promoted records, in answer order.
// A failed or timed-out search gives none.
std::vector<PromotionSlot> SearchPromotionSlots(const GbkText& keyword);

// Each slot completed with its goods page, one after another; either callback may be empty.
void CompleteSlots(const std::vector<PromotionSlot>& promoted, const SlotStarted& onSlot,
                   const RowFinished& onRow);

// SearchPromotionSlots followed by CompleteSlots. The keyword is used exactly as given.
void AnalyseKeyword(const GbkText& keyword, const SlotStarted& onSlot, const RowFinished& onRow);

// A keyword list with one leading CR LF, one trailing CR LF and every blank line between
// keywords removed.
GbkText CleanKeywordList(std::string_view text);

// The header row of one keyword's block in the batch ranking.
PromotedGoodsRow MakeKeywordHeaderRow(const GbkText& keyword);

// The row the locate-next step selects: the first row after the selection (-1 = none) whose
// goods id equals id; else the selected last row when it matches; else none.
std::optional<int> NextMatchingRow(const std::vector<GbkText>& goodsIds, int selection,
                                   const GbkText& id);

}  // namespace vantrel
