#include "market/KeywordAnalysis.h"

#include "text/RegexMatcher.h"

namespace vantrel {
namespace {

constexpr std::string_view kOpenBracket = "\xA1\xBE";    // 【
constexpr std::string_view kCloseBracket = "\xA1\xBF";   // 】
constexpr std::string_view kStars = "\xA1\xEF\xA1\xEF";  // ★★

}  // namespace

GbkText CleanKeywordList(std::string_view text) {
    std::string_view list = AsText(text);
    if (list.starts_with("\r\n")) list.remove_prefix(2);
    if (list.ends_with("\r\n")) list.remove_suffix(2);
    // A line feed, any white space, then a carriage return: everything from the end of one
    // keyword's line to the start of the next non-blank line collapses into one line break.
    RegexMatcher matcher;
    if (!matcher.Create("\\n\\s*\\r", GbkText(list))) return GbkText(list);
    return matcher.ReplaceAll("");
}

PromotedGoodsRow MakeKeywordHeaderRow(const GbkText& keyword) {
    PromotedGoodsRow row;
    GbkText title(kOpenBracket);
    title += AsText(keyword);
    title += kCloseBracket;
    row[1] = title;
    for (int column = 2; column <= 10; ++column) row[column] = GbkText(kStars);
    row[11] = title;
    return row;
}

std::optional<int> NextMatchingRow(const std::vector<GbkText>& goodsIds, int selection,
                                   const GbkText& id) {
    const int n = static_cast<int>(goodsIds.size());
    if (n == 0) return std::nullopt;
    const int start = selection < -1 ? -1 : selection;
    for (int r = start + 1; r < n; ++r) {
        if (goodsIds[r] == id) return r;
    }
    // The selection cannot move past the last row, so a selected last row is looked at again.
    if (start == n - 1 && goodsIds[n - 1] == id) return n - 1;
    return std::nullopt;
}

}  // namespace vantrel
