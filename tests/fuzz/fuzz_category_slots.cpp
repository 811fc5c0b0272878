// A category promotion answer: its promotion slots and the rows built from them.

#include <string>

#include "FuzzSupport.h"
#include "market/Category.h"

using namespace vantrel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string answer = vantrel::fuzz::Bytes(data, size);
    const std::vector<PromotionSlot> slots = ParseCategorySlots(answer);
    const GoodsDetail noPage;
    for (size_t i = 0; i < slots.size(); ++i) {
        FUZZ_CHECK(slots[i].cost_type == "0");
        const PromotedGoodsRow row =
            MakePromotedGoodsRow(static_cast<int>(i) + 1, slots[i], noPage);
        FUZZ_CHECK(row[2] == slots[i].goods_id);
    }
    return 0;
}
