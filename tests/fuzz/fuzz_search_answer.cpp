// A keyword search answer read as JSON: its placements, their counts and the rows built from
// them.

#include <string>

#include "FuzzSupport.h"
#include "market/AnswerReader.h"

using namespace vantrel;

namespace {

// What every slot reading promises, whatever the answer.
void CheckReading(const SlotReading& reading) {
    const int read = static_cast<int>(reading.records.size());
    FUZZ_CHECK(read <= kMaxPlacements);
    FUZZ_CHECK(reading.placements == read + reading.badIds + reading.beyondLimit);
    FUZZ_CHECK(reading.missingAny <= read);
    FUZZ_CHECK(reading.missingBid <= reading.missingAny);
    FUZZ_CHECK(reading.missingQuality <= reading.missingAny);
    FUZZ_CHECK(reading.missingLimit <= reading.missingAny);
    const GoodsDetail noPage;
    for (int k = 1; k <= read; ++k) {
        const PromotionSlot& slot = reading.records[k - 1];
        // Only an id of digits goes on to a goods page's address.
        FUZZ_CHECK(IsCheckedId(slot.goods_id));
        const PromotedGoodsRow row = MakePromotedGoodsRow(k, slot, noPage);
        FUZZ_CHECK(row[0] == std::to_string(k));
        FUZZ_CHECK(row[2] == slot.goods_id);
        FUZZ_CHECK(row[5] == std::to_string(1 + 6 * (k - 1)));
        FUZZ_CHECK(row[6].empty() == slot.meli.empty());
        FUZZ_CHECK(row[7].empty() == slot.init_bid.empty());
        FUZZ_CHECK(row[8].empty() == slot.max_cost.empty());
        for (const GbkText& cell : row) FUZZ_CHECK(cell.find('\0') == std::string::npos);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const ByteBuffer answer = vantrel::fuzz::Bytes(data, size);
    const SlotReading reading = ReadSearchAnswer(answer);
    CheckReading(reading);
    // The reader keeps its buffers between answers: a second reading is the same.
    const SlotReading again = ReadSearchAnswer(answer);
    FUZZ_CHECK(again.records.size() == reading.records.size());
    FUZZ_CHECK(again.placements == reading.placements);
    // Every search placement is also a placement of the same answer read as a category's.
    const SlotReading category = ReadCategoryAnswer(answer);
    CheckReading(category);
    FUZZ_CHECK(category.placements >= reading.placements);
    return 0;
}
