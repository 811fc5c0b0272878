#include "market/Formats.h"

#include <algorithm>
#include <charconv>
#include <limits>

#include "market/Endpoints.h"
#include "text/CodePage.h"
#include "text/Json.h"
#include "text/TextUtil.h"

namespace vantrel {
namespace {

constexpr std::string_view kUnlimited = "\xB2\xBB\xCF\xDE\xB6\xEE";  // 不限额

// Full-width forms of ASCII characters (GBK row A3, and the ideographic space A1 A1) become
// their ASCII forms; every other character is kept whole.
std::string ToHalfWidth(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const auto lead = static_cast<unsigned char>(text[i]);
        if (lead < 0x80 || i + 1 >= text.size()) {
            out += text[i];
            continue;
        }
        const auto trail = static_cast<unsigned char>(text[i + 1]);
        // A3 A4 is the yen sign and A3 FE the overline: no ASCII counterpart.
        if (lead == 0xA3 && trail >= 0xA1 && trail <= 0xFE && trail != 0xA4 && trail != 0xFE) {
            out += static_cast<char>(trail - 0x80);
        } else if (lead == 0xA1 && trail == 0xA1) {
            out += ' ';
        } else {
            out += text[i];
            out += text[i + 1];
        }
        ++i;
    }
    return out;
}

// A bare value (a number) after its marker: up to the comma, or the end of its object or list.
GbkText BareValueAfter(std::string_view text, std::string_view marker) {
    const int found = Find(text, marker, 1, true);
    if (found < 1) return {};
    const std::string_view rest = text.substr(static_cast<size_t>(found - 1) + marker.size());
    const size_t end = rest.find_first_of(",}]");
    if (end == std::string_view::npos) return {};
    return DecodeJsonString(rest.substr(0, end));
}

bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

int32_t TextToInteger(std::string_view text) {
    const std::string s = ToHalfWidth(AsText(text));
    size_t i = 0;
    while (i < s.size() && IsSpace(s[i])) ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    int64_t value = 0;
    constexpr int64_t kLimit = int64_t{std::numeric_limits<int32_t>::max()} + 1;
    for (; i < s.size() && IsDigit(s[i]); ++i) {
        value = std::min(value * 10 + (s[i] - '0'), kLimit);
    }
    if (negative) return static_cast<int32_t>(-value);
    return static_cast<int32_t>(std::min<int64_t>(value, std::numeric_limits<int32_t>::max()));
}

float TextToSingle(std::string_view text) {
    const std::string s = ToHalfWidth(AsText(text));
    size_t i = 0;
    while (i < s.size() && IsSpace(s[i])) ++i;
    const size_t begin = i;
    // Only the plain decimal form counts: no "inf", "nan" or hexadecimal.
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    size_t digits = 0;
    while (i < s.size() && IsDigit(s[i])) ++i, ++digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && IsDigit(s[i])) ++i, ++digits;
    }
    if (digits == 0) return 0.0f;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        size_t j = i + 1;
        if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
        if (j < s.size() && IsDigit(s[j])) {
            while (j < s.size() && IsDigit(s[j])) ++j;
            i = j;
        }
    }
    // from_chars takes no leading plus sign.
    size_t from = begin;
    if (s[from] == '+') ++from;
    float value = 0.0f;
    const auto result = std::from_chars(s.data() + from, s.data() + i, value);
    if (result.ec == std::errc::result_out_of_range) {
        // Too small is zero; too large keeps its sign as infinity.
        const std::string_view number(s.data() + from, i - from);
        const size_t exponent = number.find_first_of("eE");
        if (exponent != std::string_view::npos && number.substr(exponent + 1).starts_with('-')) {
            return 0.0f;
        }
        return s[from] == '-' ? -std::numeric_limits<float>::infinity()
                              : std::numeric_limits<float>::infinity();
    }
    return result.ec == std::errc() ? value : 0.0f;
}

GbkText FormatNumber(double value) {
    char buffer[64];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 13);
    return GbkText(buffer, result.ptr);
}

GoodsDetail ParseGoodsDetail(std::string_view page) {
    const std::string_view text = AsText(page);
    GoodsDetail detail;
    // A string field ends at its first unescaped quote; a bare one (a number) at the comma.
    detail.goodsName = JsonStringAfter(text, "goodsName\":\"");
    detail.mallName = JsonStringAfter(text, "mallName\":\"");
    detail.minNormalPrice = JsonStringAfter(text, "minNormalPrice\":\"");
    detail.minGroupPrice = JsonStringAfter(text, "minGroupPrice\":\"");
    detail.goodsNum = BareValueAfter(text, "goodsNum\":");
    detail.sales = BareValueAfter(text, "sales\":");
    detail.soldQuantity = JsonStringAfter(text, "soldQuantity\":\"");
    detail.localGroupsTotal = BareValueAfter(text, "localGroupsTotal\":");
    return detail;
}

PromotedGoodsRow MakePromotedGoodsRow(int k, const PromotionSlot& slot, const GoodsDetail& detail) {
    PromotedGoodsRow row;
    row[0] = std::to_string(k);
    row[1] = detail.goodsName;
    row[2] = slot.goods_id;
    row[3] = detail.minNormalPrice;
    row[4] = detail.minGroupPrice;
    row[5] = std::to_string(1 + 6 * static_cast<int64_t>(k - 1));
    // A field the answer did not hold stays an empty cell: a 0 would read as a real figure.
    // The quality factor goes through single precision first, as the marketplace's figures did.
    if (!slot.meli.empty())
        row[6] = FormatNumber(static_cast<double>(TextToSingle(slot.meli)) * 100);
    if (!slot.init_bid.empty()) row[7] = FormatNumber(TextToInteger(slot.init_bid) / 1000.0);
    if (!slot.max_cost.empty()) {
        const GbkText limit = FormatNumber(TextToInteger(slot.max_cost) / 1000.0);
        row[8] = limit == "1000000" ? GbkText(kUnlimited) : limit;
    }
    row[9] = detail.sales;
    row[10] = detail.localGroupsTotal;
    row[11] = detail.mallName;
    row[12] = detail.goodsNum;
    row[13] = detail.soldQuantity;
    return row;
}

}  // namespace vantrel
