#pragma once
// Helpers of the keyword analyses: the batch list, its header rows, the locate-next step.

#include <optional>
#include <string_view>
#include <vector>

#include "market/Formats.h"
#include "text/GbkText.h"

namespace vantrel {

// The keywords of a list, one a line (CR, LF or CR LF), each trimmed with TrimKeyword, blank
// lines left out; CR LF between them, none after the last.
GbkText CleanKeywordList(std::string_view text);

// The header row of one keyword's block in the batch ranking.
PromotedGoodsRow MakeKeywordHeaderRow(const GbkText& keyword);

// The row the locate-next step selects: the first row after the selection (-1 = none) whose
// goods id equals id; else the selected last row when it matches; else none.
std::optional<int> NextMatchingRow(const std::vector<GbkText>& goodsIds, int selection,
                                   const GbkText& id);

}  // namespace vantrel
