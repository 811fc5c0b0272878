// A category groups answer read as JSON: its placements and its sub-category list.

#include <string>

#include "FuzzSupport.h"
#include "market/AnswerReader.h"

using namespace vantrel;

// Feeds the same arbitrary bytes to both readers of a category answer and aborts when a promise
// about the results breaks. The placements read are also turned into rows, without a goods page,
// to check that ids survive and no cell holds a NUL byte.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string answer = vantrel::fuzz::Bytes(data, size);
    const SlotReading reading = ReadCategoryAnswer(answer);
    const int read = static_cast<int>(reading.records.size());
    FUZZ_CHECK(read <= kMaxPlacements);
    // Each placement counts exactly once: as read, as having a bad id, or as beyond the limit.
    FUZZ_CHECK(reading.placements == read + reading.badIds + reading.beyondLimit);
    const GoodsDetail noPage;
    for (int k = 1; k <= read; ++k) {
        const PromotionSlot& slot = reading.records[k - 1];
        FUZZ_CHECK(IsCheckedId(slot.goods_id));
        const PromotedGoodsRow row = MakePromotedGoodsRow(k, slot, noPage);
        FUZZ_CHECK(row[2] == slot.goods_id);
        FUZZ_CHECK(row[8].empty() == slot.max_cost.empty());
        for (const GbkText& cell : row) FUZZ_CHECK(cell.find('\0') == std::string::npos);
    }
    const SubcategoryReading list = ReadSubcategoryAnswer(answer);
    FUZZ_CHECK(list.json || list.entries.empty());
    for (const CategoryEntry& entry : list.entries) {
        FUZZ_CHECK(IsCheckedId(entry.id));
        FUZZ_CHECK(entry.name.find('\0') == std::string::npos);
    }
    return 0;
}
