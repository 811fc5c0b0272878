#pragma once
// The marketplace's answers read as what they are: JSON. Records are read by their keys in any
// order (ASCII letter case ignored), values decoded (strings unescaped, numbers as written), and
// only what becomes a cell is converted to GB18030.

#include <string_view>
#include <vector>

#include "market/Category.h"
#include "market/Formats.h"
#include "text/GbkText.h"

namespace vantrel {

// The most placements one answer gives rows for; the rest are counted, not read.
inline constexpr int kMaxPlacements = 1000;

// What a search or category answer gave.
struct SlotReading {
    bool json = false;                   // the answer is a JSON object or array
    std::vector<PromotionSlot> records;  // the placements read, in answer order
    int placements = 0;                  // placement records found, read or not
    int badIds = 0;                      // placements whose goods id is not decimal digits
    int beyondLimit = 0;                 // placements after the first kMaxPlacements
    // Placements read without these fields (their cells stay empty).
    int missingBid = 0;
    int missingQuality = 0;
    int missingLimit = 0;
    int missingAny = 0;  // placements read without at least one of the three
};

// A search answer: the `ad` records of its items whose scene is the search placement (2).
// `readable`: how many bytes from answer.data() may be read (its buffer's capacity); with room
// for the parser's padding beyond the answer it is read in place, without a copy.
SlotReading ReadSearchAnswer(std::string_view answer, size_t readable = 0);
// A category answer: every `ad` record of its goods list.
SlotReading ReadCategoryAnswer(std::string_view answer, size_t readable = 0);

// A goods or category id fit for a request: 1 to 20 decimal digits.
bool IsCheckedId(std::string_view id);

struct GoodsPageReading {
    GoodsDetail detail;
    bool embedded = false;  // read from the page's embedded data; false: first occurrences
};

// A goods page (UTF-8): the fields of the goods object in its embedded `window.rawData` whose id
// is goodsId (else the one under "goods", else the first), the shop fields from the shop object
// beside it. A page without readable embedded data falls back to ParseGoodsDetail.
GoodsPageReading ReadGoodsPage(std::string_view page, std::string_view goodsId);

struct SubcategoryReading {
    bool json = false;
    std::vector<CategoryEntry> entries;  // GBK names, checked ids, in answer order
    int badIds = 0;                      // entries left out for their id
};

// The "opt_infos" list of a groups answer.
SubcategoryReading ReadSubcategoryAnswer(std::string_view answer);

// The strings of the answer's first array (JSON-unescaped, then percent-decoded, to GBK);
// nothing when the answer is not JSON.
std::vector<GbkText> ReadSuggestionWords(std::string_view answer, bool* json = nullptr);

}  // namespace vantrel
