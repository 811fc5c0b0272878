/*
 * Turns a page or a groups answer into GBK list text, reads such text back into name and id pairs,
 * and builds the request addresses for the levels below. LevelOneListFromPage and
 * SubcategoryListFromAnswer both aim at the line form that ParseCategoryList splits, so one parser
 * serves every level. No state is kept between calls.
 */
#include "market/Category.h"

#include "market/AnswerReader.h"
#include "text/CodePage.h"
#include "text/TextUtil.h"
#include "web/UrlCoding.h"

namespace vantrel {
namespace {

// The pieces of a text between separators, found only where a character begins.
std::vector<std::string_view> SplitAtSeparator(std::string_view text, std::string_view separator) {
    std::vector<std::string_view> pieces;
    size_t begin = 0;
    for (;;) {
        // Find counts positions from 1, hence the + 1 going in and the - 1 coming out. In "AB—12"
        // it answers 3, the piece is "AB", and the next search begins at offset 4, past the
        // two-byte dash.
        const int found = Find(text, separator, static_cast<int>(begin) + 1);
        if (found < 0) break;
        const size_t at = static_cast<size_t>(found - 1);
        pieces.push_back(text.substr(begin, at - begin));
        begin = at + separator.size();
    }
    pieces.push_back(text.substr(begin));
    return pieces;
}

}  // namespace

CategoryListText LevelOneListFromPage(std::string_view page) {
    const GbkText list = ExtractBetween(AsText(page), "yiji", "mulu");
    // The conversion comes first because the separator put in here is already GBK; inserted
    // earlier, its bytes would be read as UTF-8.
    return ReplacePairs(Utf8ToGbk(list),
                        {{"----", "\r\n"}, {"&mdash;", GbkText(kCategorySeparator)}});
}

GbkText MakeSubcategoryUrl(const Hosts& hosts, const GbkText& parentId, int level) {
    const char* suffix = nullptr;
    if (level == 2) {
        suffix = "/groups?offset=0&opt_type=1&size=20&sort_type=DEFAULT&pdduid=0";
    } else if (level == 3) {
        suffix = "/groups?opt_type=2&offset=0&size=20&sort_type=DEFAULT&pdduid=0";
    } else {
        return {};
    }
    return HostOrigin(hosts.operation) + "/operation/" + parentId + suffix;
}

CategoryListText SubcategoryListFromAnswer(std::string_view answer) {
    return JoinCategoryList(ReadSubcategoryAnswer(answer).entries);
}

CategoryListText JoinCategoryList(const std::vector<CategoryEntry>& entries) {
    CategoryListText lines;
    for (const CategoryEntry& entry : entries) {
        lines += entry.name;
        lines += kCategorySeparator;
        lines += entry.id;
        lines += "\r\n";
    }
    return lines;
}

std::vector<CategoryEntry> ParseCategoryList(std::string_view listText) {
    std::vector<CategoryEntry> entries;
    for (const GbkText& line : SplitLines(AsText(listText))) {
        const auto pieces = SplitAtSeparator(line, kCategorySeparator);
        // The size is tested before pieces[1] is read. Pieces after the second are ignored, and an
        // empty name is kept.
        if (pieces.size() < 2 || IsBlank(pieces[1])) continue;
        entries.push_back({GbkText(pieces[0]), GbkText(pieces[1])});
    }
    return entries;
}

GbkText MakeCategoryPromotionUrl(const Hosts& hosts, const GbkText& level3Id) {
    return HostOrigin(hosts.operation) + "/operation/" + level3Id +
           "/groups?opt_type=1&offset=0&size=1000&sort_type=DEFAULT";
}

}  // namespace vantrel
