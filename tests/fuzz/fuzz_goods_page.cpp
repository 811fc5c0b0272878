// A goods page read from its embedded data (or, without readable data, by first occurrences),
// for a requested id taken from the input's end.

#include <string>

#include "FuzzSupport.h"
#include "market/AnswerReader.h"

using namespace vantrel;

namespace {

bool SameDetail(const GoodsDetail& a, const GoodsDetail& b) {
    return a.goodsName == b.goodsName && a.mallName == b.mallName &&
           a.minNormalPrice == b.minNormalPrice && a.minGroupPrice == b.minGroupPrice &&
           a.goodsNum == b.goodsNum && a.sales == b.sales && a.soldQuantity == b.soldQuantity &&
           a.localGroupsTotal == b.localGroupsTotal;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string page = vantrel::fuzz::Bytes(data, size);
    const std::string goodsId = std::to_string(size > 0 ? data[size - 1] : 0);
    const GoodsPageReading reading = ReadGoodsPage(page, goodsId);
    const GoodsDetail& d = reading.detail;
    for (const GbkText* cell : {&d.goodsName, &d.mallName, &d.minNormalPrice, &d.minGroupPrice,
                                &d.goodsNum, &d.sales, &d.soldQuantity, &d.localGroupsTotal}) {
        FUZZ_CHECK(cell->find('\0') == std::string::npos);
    }
    // The reader keeps its buffers between pages: a second reading is the same.
    const GoodsPageReading again = ReadGoodsPage(page, goodsId);
    FUZZ_CHECK(again.embedded == reading.embedded);
    FUZZ_CHECK(SameDetail(again.detail, d));
    const PromotedGoodsRow row = MakePromotedGoodsRow(1, {}, d);
    FUZZ_CHECK(row[1] == d.goodsName);
    return 0;
}
