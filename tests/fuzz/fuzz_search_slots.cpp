// A keyword search answer: its promotion slots and the rows built from them.

#include <string>

#include "FuzzSupport.h"
#include "market/Formats.h"

using namespace vantrel;

// Each slot is turned into a row with an empty goods page, so the checked cells depend on the slot
// and its position alone.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const ByteBuffer answer = vantrel::fuzz::Bytes(data, size);
    const std::vector<PromotionSlot> slots = ParseSearchSlots(answer);
    const GoodsDetail noPage;
    for (size_t i = 0; i < slots.size(); ++i) {
        const int k = static_cast<int>(i) + 1;
        const PromotedGoodsRow row = MakePromotedGoodsRow(k, slots[i], noPage);
        FUZZ_CHECK(row[0] == std::to_string(k));
        FUZZ_CHECK(row[2] == slots[i].goods_id);
        // Positions count from 1 and advance by 6 for each slot: the third slot, k = 3, gives 13.
        FUZZ_CHECK(row[5] == std::to_string(1 + 6 * (k - 1)));
        for (const GbkText& cell : row) FUZZ_CHECK(cell.find('\0') == std::string::npos);
    }
    return 0;
}
