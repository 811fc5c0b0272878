/*
 * Turns the text cells of ranking rows into exact decimals and estimates from them which bid would
 * outrank a placement. A decimal is an integer mantissa with a count of decimal places, so
 * products of bid and quality are compared as 128-bit integers, without floating-point rounding.
 * ParseDecimal is the way in for cell text, and a cell it can't read becomes an absent value that
 * the later steps skip or pass on. EstimateBids works through the rows one by one, while
 * OverviewOf condenses a keyword's rows into a single summary; both rely on NeededCents for the
 * bid. No state is kept between calls.
 */
#include "market/Bids.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <string>

#include "text/CodePage.h"

namespace vantrel {
namespace {

using Wide = __int128;

// 10^n for n up to 38 (the largest power a signed 128-bit value holds).
std::optional<Wide> PowerOfTen(int n) {
    // Exponents outside 0 to 37 give nothing, and callers pass that on as "no result".
    if (n < 0 || n > 37) return std::nullopt;
    Wide power = 1;
    for (int i = 0; i < n; ++i) power *= 10;
    return power;
}

// Overflow comes back as nothing instead of a wrapped number, so a caller can give up on the
// value.
std::optional<Wide> Multiply(Wide a, Wide b) {
    Wide product = 0;
    if (__builtin_mul_overflow(a, b, &product)) return std::nullopt;
    return product;
}

// A product of two decimals, exact.
struct Product {
    Wide mantissa = 0;
    int scale = 0;
};

// Two 64-bit mantissas always fit a 128-bit product, so this step needs no overflow check. 2.5 ×
// 80 becomes mantissa 2000 with scale 1.
Product Times(Decimal a, Decimal b) {
    return {Wide(a.mantissa) * Wide(b.mantissa), a.scale + b.scale};
}

// -1, 0, 1; nothing when the two cannot be brought to one scale exactly (never for the
// figures of an answer: a few thousand in money, a few hundred in score).
std::optional<int> Compare(const Product& a, const Product& b) {
    // Both sides are raised to the larger scale, so one of the two powers is always 1. For 1.5 and
    // 1.25 the mantissas 15 and 125 become 150 and 125.
    const int scale = std::max(a.scale, b.scale);
    const auto powerA = PowerOfTen(scale - a.scale);
    const auto powerB = PowerOfTen(scale - b.scale);
    if (!powerA || !powerB) return std::nullopt;
    const auto left = Multiply(a.mantissa, *powerA);
    const auto right = Multiply(b.mantissa, *powerB);
    if (!left || !right) return std::nullopt;
    return *left < *right ? -1 : (*left > *right ? 1 : 0);
}

// Drops trailing zeros after the point, so equal values get the same mantissa and scale: 1500 with
// scale 3 becomes 15 with scale 1. Zeros before the point stay, because the loop ends at scale 0.
Decimal Normalised(Decimal value) {
    while (value.scale > 0 && value.mantissa % 10 == 0) {
        value.mantissa /= 10;
        --value.scale;
    }
    if (value.mantissa == 0) value.scale = 0;
    return value;
}

GbkText Number(int64_t value) { return std::to_string(value); }

// Takes its own copy of the values, so sorting leaves the caller's list in its order.
std::optional<Decimal> Median(std::vector<Decimal> values) {
    if (values.empty()) return std::nullopt;
    std::sort(values.begin(), values.end(), [](Decimal a, Decimal b) {
        return Compare(Times(a, {1, 0}), Times(b, {1, 0})).value_or(0) < 0;
    });
    const size_t middle = values.size() / 2;
    if (values.size() % 2 == 1) return values[middle];
    // The mean of the middle two, one more decimal place so that it stays exact.
    const Decimal a = values[middle - 1];
    const Decimal b = values[middle];
    const int scale = std::max(a.scale, b.scale);
    const auto powerA = PowerOfTen(scale - a.scale);
    const auto powerB = PowerOfTen(scale - b.scale);
    if (!powerA || !powerB) return std::nullopt;
    const Wide sum = Wide(a.mantissa) * *powerA + Wide(b.mantissa) * *powerB;
    // Half of a sum is the sum times 5 with one more decimal place. For 0.3 and 0.4 the sum 7
    // gives 35 with scale 2, which is 0.35.
    const Wide half = sum * 5;
    if (half > Wide(INT64_MAX) || half < Wide(INT64_MIN)) return std::nullopt;
    return Normalised({static_cast<int64_t>(half), scale + 1});
}

// Both row loops use this to pass over header rows before counting, so these rows are neither
// skipped cells nor placements.
bool IsHeaderRow(const PromotedGoodsRow& row) {
    // A batch's header row carries "★★" in its goods-id cell, never digits.
    return Cell(row, GoodsColumn::GoodsId) == "\xA1\xEF\xA1\xEF";
}

constexpr std::string_view kUnlimitedGbk = "\xB2\xBB\xCF\xDE\xB6\xEE";  // 不限额

}  // namespace

// The whole text must be a number: empty text, a lone sign or point, a second point, or a trailing
// space or unit all give nothing. Forms such as ".5" and "5." are accepted.
std::optional<Decimal> ParseDecimal(std::string_view text) {
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    Wide mantissa = 0;
    int digits = 0;    // significant digits taken
    int fraction = 0;  // digits after the point
    bool anyDigit = false;
    bool point = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '.' && !point) {
            point = true;
            continue;
        }
        if (c < '0' || c > '9') break;
        anyDigit = true;
        // Leading zeros don't use up the digit limit, but those after the point still move the
        // scale. "0.05" ends with mantissa 5 and two fraction digits.
        if (mantissa == 0 && c == '0') {
            if (point) ++fraction;
            continue;
        }
        // Eighteen digits always fit a signed 64-bit integer; a longer number is refused, not
        // rounded.
        if (++digits > 18) return std::nullopt;
        mantissa = mantissa * 10 + (c - '0');
        if (point) ++fraction;
    }
    if (!anyDigit) return std::nullopt;
    int exponent = 0;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        const char* begin = text.data() + i;
        // std::from_chars takes a minus sign but no plus sign, so the plus is stepped over here.
        if (i < text.size() && text[i] == '+') ++begin;
        const auto [end, code] = std::from_chars(begin, text.data() + text.size(), exponent);
        if (code != std::errc() || end == begin || exponent < -40 || exponent > 40) {
            return std::nullopt;
        }
        i = static_cast<size_t>(end - text.data());
    }
    if (i != text.size()) return std::nullopt;
    // A positive exponent uses up fraction digits first, and what is left multiplies the mantissa.
    // "1.5e3" has one fraction digit, so the scale is -2 and 15 becomes 1500 with scale 0.
    int scale = fraction - exponent;
    if (scale < 0) {
        const auto power = PowerOfTen(-scale);
        if (!power) return std::nullopt;
        const auto scaled = Multiply(mantissa, *power);
        if (!scaled) return std::nullopt;
        mantissa = *scaled;
        scale = 0;
    }
    // The exponent may have pushed the mantissa past 64 bits. The cap on the scale keeps the gap
    // between two parsed values within what PowerOfTen can give.
    if (mantissa > Wide(INT64_MAX) || scale > 36) return std::nullopt;
    const auto value = static_cast<int64_t>(mantissa);
    return Normalised({negative ? -value : value, scale});
}

GbkText FormatDecimal(Decimal value) {
    value = Normalised(value);
    const bool negative = value.mantissa < 0;
    // Negating as unsigned also works for the smallest 64-bit value, which has no positive
    // counterpart.
    const uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(value.mantissa)
                                        : static_cast<uint64_t>(value.mantissa);
    std::string digits = std::to_string(magnitude);
    if (value.scale > 0) {
        // Pads with zeros until one digit stands before the point. Mantissa 5 with scale 2 becomes
        // "005", then "0.05".
        if (digits.size() <= static_cast<size_t>(value.scale)) {
            digits.insert(0, static_cast<size_t>(value.scale) - digits.size() + 1, '0');
        }
        digits.insert(digits.size() - static_cast<size_t>(value.scale), 1, '.');
    }
    return negative ? "-" + digits : digits;
}

GbkText FormatCents(int64_t cents) {
    const bool negative = cents < 0;
    const uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(cents) : cents;
    std::string text = std::to_string(magnitude / 100) + ".";
    const uint64_t rest = magnitude % 100;
    // The cents always take two digits, so 105 gives "1.05".
    if (rest < 10) text += '0';
    text += std::to_string(rest);
    return negative ? "-" + text : text;
}

std::optional<Decimal> BidOf(std::string_view cell) { return ParseDecimal(cell); }

// Undoes the noise of a factor held as a float and shown times 100. A cell of "12.3000003397" is
// divided by 100 and narrowed to float, whose shortest form is "0.123"; moving the point back
// gives exactly 12.3. Wherever a step fails, the number as shown is returned.
std::optional<Decimal> QualityOf(std::string_view cell) {
    const std::optional<Decimal> shown = ParseDecimal(cell);
    if (!shown) return std::nullopt;
    double value = 0;
    const auto [end, code] = std::from_chars(cell.data(), cell.data() + cell.size(), value);
    if (code != std::errc() || end != cell.data() + cell.size()) return shown;
    // The factor the row was made from, and its shortest decimal form.
    const auto factor = static_cast<float>(value / 100);
    char buffer[64];
    const auto [last, error] =
        std::to_chars(buffer, buffer + sizeof buffer, factor, std::chars_format::fixed);
    if (error != std::errc()) return shown;
    std::optional<Decimal> sent = ParseDecimal(std::string_view(buffer, last - buffer));
    if (!sent) return shown;
    // Times 100: two places fewer, or two more digits when there are no places left.
    if (sent->scale >= 2) {
        sent->scale -= 2;
    } else {
        // With fewer than two decimal places the mantissa grows instead: 0.5 is 5 with scale 1, so
        // it becomes 50 with scale 0.
        const auto power = PowerOfTen(2 - sent->scale);
        const auto scaled = Multiply(sent->mantissa, *power);
        if (!scaled || *scaled > Wide(INT64_MAX) || *scaled < Wide(INT64_MIN)) return shown;
        *sent = {static_cast<int64_t>(*scaled), 0};
    }
    return Normalised(*sent);
}

std::optional<Decimal> OwnQuality(std::span<const PromotedGoodsRow> rows, const GbkText& goodsId) {
    // Without this an empty id would match a row whose goods-id cell is empty.
    if (goodsId.empty()) return std::nullopt;
    for (const PromotedGoodsRow& row : rows) {
        if (Cell(row, GoodsColumn::GoodsId) != goodsId) continue;
        // The same goods may stand in several rows; an unreadable quality cell moves the search on
        // to the next one.
        if (auto quality = QualityOf(Cell(row, GoodsColumn::Quality))) return quality;
    }
    return std::nullopt;
}

// The lowest bid in cents whose product with `quality` is strictly above the holder's. Against a
// bid of 2.5 at quality 80, a quality of 50 needs 20000 / 50 + 1 = 401 cents, since 4.01 × 50 =
// 200.5 beats 200.
std::optional<int64_t> NeededCents(Decimal bid, Decimal holderQuality, Decimal quality) {
    // With a zero or negative quality no raise in the bid could lift the product above the
    // holder's, and the division below needs a positive divisor.
    if (quality.mantissa <= 0) return std::nullopt;
    const Product holder = Times(bid, holderQuality);
    if (holder.mantissa < 0) return 1;
    // c / 100 × Q > P  ⇔  c × Q.m × 10^P.scale > P.m × 10^(Q.scale + 2); the smallest such c
    // is the floor of the quotient plus one, so an exact tie costs one cent more.
    const int shift = quality.scale + 2 - holder.scale;
    Wide numerator = holder.mantissa;
    Wide denominator = quality.mantissa;
    // A negative shift scales the denominator instead, so both sides stay integers.
    const auto power = PowerOfTen(shift >= 0 ? shift : -shift);
    if (!power) return std::nullopt;
    const auto scaled = Multiply(shift >= 0 ? numerator : denominator, *power);
    if (!scaled) return std::nullopt;
    (shift >= 0 ? numerator : denominator) = *scaled;
    const Wide cents = numerator / denominator + 1;
    if (cents > Wide(INT64_MAX)) return std::nullopt;
    return static_cast<int64_t>(cents);
}

std::array<GbkText, 5> BidEstimate::Cells() const {
    return {position, rank, bid, quality, neededCents ? FormatCents(*neededCents) : GbkText()};
}

GbkText BidEstimates::AgreementLine() const {
    // No pairs gives empty text rather than "0/0".
    if (pairs == 0) return {};
    return Utf8ToGbk("排序与出价×质量分一致：" + std::to_string(agreeing) + "/" +
                     std::to_string(pairs));
}

// Rows are expected in ranking order, because each product is compared with the last readable one
// before it. Products of 300, 200 and 250 give two pairs, one of them agreeing.
BidEstimates EstimateBids(std::span<const PromotedGoodsRow> rows, std::optional<Decimal> quality) {
    BidEstimates estimates;
    std::optional<Product> previous;
    for (const PromotedGoodsRow& row : rows) {
        if (IsHeaderRow(row)) continue;
        const std::optional<Decimal> bid = BidOf(Cell(row, GoodsColumn::Bid));
        const std::optional<Decimal> score = QualityOf(Cell(row, GoodsColumn::Quality));
        // A skipped row leaves `previous` alone, so the readable rows on either side of it form a
        // pair.
        if (!bid || !score) {
            ++estimates.skipped;
            continue;
        }
        BidEstimate estimate;
        estimate.position = Cell(row, GoodsColumn::Id);
        if (estimate.position.empty()) {
            estimate.position = Number(static_cast<int64_t>(estimates.positions.size()) + 1);
        }
        estimate.rank = Cell(row, GoodsColumn::Rank);
        estimate.goodsId = Cell(row, GoodsColumn::GoodsId);
        estimate.bid = Cell(row, GoodsColumn::Bid);
        // Shows the recovered score that the calculation uses, while the bid keeps its cell text.
        estimate.quality = FormatDecimal(*score);
        if (quality) estimate.neededCents = NeededCents(*bid, *score, *quality);
        const Product product = Times(*bid, *score);
        if (previous) {
            ++estimates.pairs;
            // Equal products may stand in either order.
            if (Compare(*previous, product).value_or(0) >= 0) ++estimates.agreeing;
        }
        previous = product;
        estimates.positions.push_back(std::move(estimate));
    }
    return estimates;
}

// An absent figure becomes an empty cell, so it can't be mistaken for a real zero.
std::array<GbkText, kOverviewColumns> KeywordOverview::Cells() const {
    const auto decimal = [](const std::optional<Decimal>& value) {
        return value ? FormatDecimal(*value) : GbkText();
    };
    return {keyword,
            Number(placements),
            bestRank ? Number(*bestRank) : GbkText(),
            decimal(highestBid),
            decimal(medianBid),
            decimal(lowestBid),
            decimal(medianQuality),
            decimal(unlimitedPercent),
            entryCents ? FormatCents(*entryCents) : GbkText()};
}

KeywordOverview OverviewOf(const KeywordRows& keyword, const GbkText& ownGoodsId,
                           std::optional<Decimal> typedQuality) {
    KeywordOverview overview;
    overview.keyword = keyword.keyword;
    std::vector<Decimal> bids;
    std::vector<Decimal> scores;
    int limits = 0;
    int unlimited = 0;
    std::optional<Product> weakest;
    Decimal weakestBid;
    Decimal weakestScore;
    for (const PromotedGoodsRow& row : keyword.rows) {
        if (IsHeaderRow(row)) continue;
        ++overview.placements;
        if (!ownGoodsId.empty() && Cell(row, GoodsColumn::GoodsId) == ownGoodsId) {
            int rank = 0;
            const GbkText& cell = Cell(row, GoodsColumn::Rank);
            const auto [end, code] = std::from_chars(cell.data(), cell.data() + cell.size(), rank);
            // The rank cell must be a whole integer to count; among several own rows the smallest
            // rank wins.
            if (code == std::errc() && end == cell.data() + cell.size() &&
                (!overview.bestRank || rank < *overview.bestRank)) {
                overview.bestRank = rank;
            }
        }
        const std::optional<Decimal> bid = BidOf(Cell(row, GoodsColumn::Bid));
        const std::optional<Decimal> score = QualityOf(Cell(row, GoodsColumn::Quality));
        // Bids and scores are gathered separately, so a row lacking one still counts towards the
        // figures of the other.
        if (bid) bids.push_back(*bid);
        if (score) scores.push_back(*score);
        if (bid && score) {
            const Product product = Times(*bid, *score);
            // The strict comparison keeps the earlier row on a tie. The bid and score are kept
            // beside the product because NeededCents takes the two factors.
            if (!weakest || Compare(product, *weakest).value_or(0) < 0) {
                weakest = product;
                weakestBid = *bid;
                weakestScore = *score;
            }
        }
        const GbkText& limit = Cell(row, GoodsColumn::DailyLimit);
        if (!limit.empty()) {
            ++limits;
            if (limit == kUnlimitedGbk) ++unlimited;
        }
    }
    const auto less = [](Decimal a, Decimal b) {
        return Compare(Times(a, {1, 0}), Times(b, {1, 0})).value_or(0) < 0;
    };
    // The iterators returned for an empty list must not be dereferenced, so both figures stay
    // absent without bids.
    if (!bids.empty()) {
        overview.highestBid = *std::max_element(bids.begin(), bids.end(), less);
        overview.lowestBid = *std::min_element(bids.begin(), bids.end(), less);
    }
    overview.medianBid = Median(bids);
    overview.medianQuality = Median(scores);
    // Rows with an empty limit cell are outside the percentage. Two unlimited out of three give
    // (4000 + 3) / 6 = 667 tenths, shown as 66.7.
    if (limits > 0) {
        // Percent to one decimal, rounded half up.
        const int64_t tenths = (int64_t{unlimited} * 2000 + limits) / (2 * limits);
        overview.unlimitedPercent = Normalised({tenths, 1});
    }
    // A score found in the keyword's own rows goes before the typed one, which serves only as a
    // fallback.
    std::optional<Decimal> quality = OwnQuality(keyword.rows, ownGoodsId);
    if (!quality) quality = typedQuality;
    if (weakest && quality) overview.entryCents = NeededCents(weakestBid, weakestScore, *quality);
    return overview;
}

}  // namespace vantrel
