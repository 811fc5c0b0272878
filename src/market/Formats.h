#pragma once
// The records read from the marketplace's answers and the cell texts built from them.

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "text/GbkText.h"

namespace vantrel {

// One placement of an answer; every field as the answer wrote it, strings unescaped. A field the
// answer did not hold is empty.
struct PromotionSlot {
    GbkText max_cost;   // daily spending limit, thousandths of the money unit
    GbkText cost_type;  // read, never shown
    GbkText meli;       // quality factor, a decimal number
    GbkText goods_id;   // decimal digits
    GbkText init_bid;   // the bid, thousandths of the money unit
};

// The details cut from a goods page (already GBK), JSON escapes decoded.
struct GoodsDetail {
    GbkText goodsName;
    GbkText mallName;
    GbkText minNormalPrice;
    GbkText minGroupPrice;
    GbkText goodsNum;
    GbkText sales;
    GbkText soldQuantity;
    GbkText localGroupsTotal;
};

// The fourteen cells of a result-list row, in the order of GoodsColumn.
enum class GoodsColumn {
    Id,  // order number within the answer
    Name,
    GoodsId,
    Price,
    GroupPrice,
    Rank,
    Quality,
    Bid,
    DailyLimit,  // "不限额" for no limit
    Sales,
    GroupBuys,
    ShopName,
    ShopGoods,
    ShopSales,
};
inline constexpr int kPromotedGoodsColumns = 14;
using PromotedGoodsRow = std::array<GbkText, kPromotedGoodsColumns>;

// The column titles of the result lists (UTF-8), in the order of GoodsColumn.
inline constexpr std::array<const char*, kPromotedGoodsColumns> kGoodsColumnTitles = {
    "id",   "商品名称", "商品ID",   "单价",   "团价",     "排名",     "质量分",
    "出价", "日限额",   "单品销量", "团购数", "店铺名称", "商品数量", "总店销量"};

inline const GbkText& Cell(const PromotedGoodsRow& row, GoodsColumn column) {
    return row[static_cast<size_t>(column)];
}

// The eight fields of a goods page that is already GBK, each at the first occurrence of its key:
// the reading of pages without readable embedded data. A field whose markers are missing is
// empty.
GoodsDetail ParseGoodsDetail(std::string_view page);

// Row k (from 1) of an answer: sequence number, rank 1 + 6 (k - 1), the converted numbers and
// the page fields.
PromotedGoodsRow MakePromotedGoodsRow(int k, const PromotionSlot& slot, const GoodsDetail& detail);

// Number conversions of the row. Full-width forms of ASCII characters count as ASCII.
// Leading white space, a sign and decimal digits; no digits give 0; saturates at 32 bits.
int32_t TextToInteger(std::string_view text);
// The leading decimal number (sign, digits, point, exponent) rounded to single precision; no
// number gives 0.
float TextToSingle(std::string_view text);
// The "%.13g" form, independent of the process locale.
GbkText FormatNumber(double value);

}  // namespace vantrel
