#include "market/KeywordAnalysis.h"

#include "text/TextUtil.h"

namespace vantrel {
namespace {

constexpr std::string_view kOpenBracket = "\xA1\xBE";    // 【
constexpr std::string_view kCloseBracket = "\xA1\xBF";   // 】
constexpr std::string_view kStars = "\xA1\xEF\xA1\xEF";  // ★★

}  // namespace

GbkText CleanKeywordList(std::string_view text) {
    // A keyword is what the user means by a line: blanks pasted around it (a spreadsheet's tabs,
    // full-width spaces) are not searched, and a blank line is no keyword. CR and LF never occur
    // inside a GB18030 character, so any of them ends a line.
    const std::string_view list = AsText(text);
    GbkText cleaned;
    size_t begin = 0;
    while (begin <= list.size()) {
        size_t end = list.find_first_of("\r\n", begin);
        if (end == std::string_view::npos) end = list.size();
        const GbkText keyword = TrimKeyword(list.substr(begin, end - begin));
        if (!keyword.empty()) {
            if (!cleaned.empty()) cleaned += "\r\n";
            cleaned += keyword;
        }
        begin = end + 1;
    }
    return cleaned;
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
