#pragma once
// What a promoted position costs, and how a batch's keywords compare: arithmetic over the rows
// of an analysis, no requests. The marketplace orders paid placements by bid × quality score,
// so the bid that takes a position is the one whose product with the seller's own quality score
// passes the product of the position's holder.
//
// Money and scores are exact decimals here: a needed bid is compared with a product at the
// cent, and a binary fraction would put an exact tie on either side of it.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "market/Formats.h"
#include "text/GbkText.h"

namespace vantrel {

// mantissa × 10^-scale; scale is never negative.
struct Decimal {
    int64_t mantissa = 0;
    int scale = 0;
};

// A plain decimal number ("0.9", "-12", "95.5", "1e-05"); nothing for anything else or for
// more significant digits than an exact 64-bit mantissa holds.
std::optional<Decimal> ParseDecimal(std::string_view text);
// The shortest plain form: "0.9", "95", "-0.125".
GbkText FormatDecimal(Decimal value);
// The value in hundredths, rounded half away from zero: what a cent figure shows.
GbkText FormatCents(int64_t cents);

// A bid cell as the decimal it shows.
std::optional<Decimal> BidOf(std::string_view cell);
// A quality-score cell as the figure the marketplace sent: the cells pass through single
// precision ("0.95" shows as 94.99999880791), so the shortest decimal that gives back the same
// single-precision factor is taken, times 100.
std::optional<Decimal> QualityOf(std::string_view cell);

// The seller's quality score in these rows: that of the first row of the goods id that has one.
std::optional<Decimal> OwnQuality(std::span<const PromotedGoodsRow> rows, const GbkText& goodsId);

// The columns of the estimate (UTF-8): 位置, 排名, 当前出价, 质量分, 需出价.
inline constexpr std::array<const char*, 5> kBidTitles = {"位置", "排名", "当前出价", "质量分",
                                                          "需出价"};

struct BidEstimate {
    GbkText position;  // the placement's number within the answer
    GbkText rank;
    GbkText goodsId;
    GbkText bid;      // as the row shows it
    GbkText quality;  // the score as the marketplace sent it (QualityOf)
    // Cents that pass the holder's bid × quality at the seller's score; nothing without one.
    std::optional<int64_t> neededCents;

    // The five cells under kBidTitles; the needed bid empty when there is none.
    std::array<GbkText, 5> Cells() const;
};

struct BidEstimates {
    std::vector<BidEstimate> positions;  // placements with a bid and a score, in answer order
    int skipped = 0;                     // placements without a bid or a score
    // Neighbouring placements (of those kept) whose order agrees with bid × quality.
    int agreeing = 0;
    int pairs = 0;

    // At least 80 % of the pairs agree (or there is no pair to disagree).
    bool ModelHolds() const { return agreeing * 5 >= pairs * 4; }
    // "排序与出价×质量分一致：18/19"; empty when there is no pair.
    GbkText AgreementLine() const;
};

// The estimate for one answer's rows (goods rows only; header rows are skipped like placements
// without a bid). `quality`: the seller's score; nothing leaves every needed bid empty.
BidEstimates EstimateBids(std::span<const PromotedGoodsRow> rows, std::optional<Decimal> quality);

// The smallest bid in cents whose product with `quality` is strictly above bid × holderQuality;
// nothing when `quality` is not positive or the figures are out of range.
std::optional<int64_t> NeededCents(Decimal bid, Decimal holderQuality, Decimal quality);

// ---- a batch's keywords side by side ----------------------------------------------------------

struct KeywordRows {
    GbkText keyword;
    std::vector<PromotedGoodsRow> rows;
};

// The columns of the overview (UTF-8).
inline constexpr int kOverviewColumns = 9;
inline constexpr std::array<const char*, kOverviewColumns> kOverviewTitles = {
    "关键词",   "推广数",       "最佳排名", "最高出价",  "出价中位数",
    "最低出价", "质量分中位数", "不限额%",  "入榜需出价"};
// Their JSON keys, in the same order.
inline constexpr std::array<const char*, kOverviewColumns> kOverviewKeys = {
    "keyword",    "placements",     "best_rank",       "highest_bid", "median_bid",
    "lowest_bid", "median_quality", "unlimited_share", "entry_bid"};

struct KeywordOverview {
    GbkText keyword;
    int placements = 0;
    std::optional<int> bestRank;  // the seller's goods; nothing when it is not placed
    std::optional<Decimal> highestBid, medianBid, lowestBid, medianQuality;
    std::optional<Decimal> unlimitedPercent;  // of the placements with a daily limit, one decimal
    // To pass the weakest placement at the seller's score.
    std::optional<int64_t> entryCents;

    std::array<GbkText, kOverviewColumns> Cells() const;
};

// One keyword's figures. ownGoodsId: the seller's goods (empty: none); its score in these rows
// is taken first, `typedQuality` when it is not placed.
KeywordOverview OverviewOf(const KeywordRows& keyword, const GbkText& ownGoodsId,
                           std::optional<Decimal> typedQuality);

}  // namespace vantrel
