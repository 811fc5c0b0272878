// A goods page: its detail fields, raw and after the UTF-8 conversion the analyses apply, and
// the row built from them. The slot of the row is made of the page's own fields, so that the
// number conversions see whatever the page holds.

#include <climits>
#include <string>

#include "FuzzSupport.h"
#include "market/Formats.h"
#include "text/CodePage.h"

using namespace vantrel;

namespace {

void CheckRow(int k, const GoodsDetail& detail) {
    const PromotionSlot slot{.max_cost = detail.goodsNum,
                             .cost_type = detail.sales,
                             .meli = detail.minNormalPrice,
                             .goods_id = detail.mallName,
                             .init_bid = detail.localGroupsTotal};
    const PromotedGoodsRow row = MakePromotedGoodsRow(k, slot, detail);
    FUZZ_CHECK(row[1] == detail.goodsName);
    FUZZ_CHECK(row[2] == slot.goods_id);
    FUZZ_CHECK(row[5] == std::to_string(1 + 6 * static_cast<long long>(k - 1)));
    // A field the page lacks is an empty cell, never a 0.
    FUZZ_CHECK(row[6].empty() == slot.meli.empty());
    FUZZ_CHECK(row[7].empty() == slot.init_bid.empty());
    FUZZ_CHECK(row[8].empty() == slot.max_cost.empty());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string page = vantrel::fuzz::Bytes(data, size);
    const GoodsDetail raw = ParseGoodsDetail(page);
    const GoodsDetail converted = ParseGoodsDetail(Utf8ToGbk(page));
    CheckRow(1, raw);
    CheckRow(static_cast<int>(size % 1000) + 1, converted);
    CheckRow(INT_MAX, converted);

    (void)TextToInteger(page);
    (void)TextToSingle(page);
    (void)FormatNumber(static_cast<double>(TextToSingle(page)) * 100);
    (void)FormatNumber(TextToInteger(page) / 1000.0);
    return 0;
}
