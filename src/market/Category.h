#pragma once
// The category tree's addresses and answers: level 1 from the maker's page, levels 2 and 3 and
// the promoted goods of a level-3 category from the marketplace's groups endpoint.

#include <string_view>
#include <vector>

#include "market/Formats.h"
#include "market/Hosts.h"
#include "text/GbkText.h"

namespace vantrel {

// Lines of name, separator, identifier, joined by CR LF.
using CategoryListText = GbkText;

// The separator between name and identifier: the em dash, GBK A1 AA.
inline constexpr std::string_view kCategorySeparator = "\xA1\xAA";

struct CategoryEntry {
    GbkText name;
    GbkText id;
};

// The list part of the maker's page: between "yiji" and "mulu", UTF-8 to GBK, "----" to CR LF,
// "&mdash;" to the separator.
CategoryListText LevelOneListFromPage(std::string_view page);

// The groups request for the sub-categories of parentId; level 2 and level 3 differ in their
// query. The identifier is inserted unencoded. Any other level gives an empty address.
GbkText MakeSubcategoryUrl(const Hosts& hosts, const GbkText& parentId, int level);
// The list text of a groups answer (JSON): its "opt_infos" entries, one line each; an entry whose
// id is not decimal digits is left out.
CategoryListText SubcategoryListFromAnswer(std::string_view answer);

// The lines of the entries: name, separator, id, CR LF each.
CategoryListText JoinCategoryList(const std::vector<CategoryEntry>& entries);

// One pair per usable line, in order. A line without the separator, or with nothing but blanks
// after it, is skipped, so a box filled from the pairs stays parallel to its id list.
std::vector<CategoryEntry> ParseCategoryList(std::string_view listText);

// The groups request listing the promoted goods of a level-3 category.
GbkText MakeCategoryPromotionUrl(const Hosts& hosts, const GbkText& level3Id);
}  // namespace vantrel
