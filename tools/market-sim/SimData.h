#pragma once
// The imitation marketplace's data: deterministic goods, pages, suggestions and categories
// derived from a seed, and the answer texts built from them. All texts are UTF-8; names are
// kept in the form they take inside a JSON string (escapes included).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::sim {

// The promotion record of one goods item, as its answer writes the numbers.
struct SimAd {
    std::string maxCost;  // thousandths; "1000000000" means no daily limit
    int costType = 0;
    std::string meli;     // a JSON number, e.g. "0.85"; empty: not in the record
    std::string initBid;  // thousandths; empty: not in the record (an opaque "bid" instead)
};

// One goods item of a search or category answer.
struct SimGoods {
    std::string goodsId;
    std::string name;     // JSON string content
    int groupPrice = 0;   // in fen
    int normalPrice = 0;  // in fen
    int marketPrice = 0;  // in fen
    int64_t sales = 0;
    std::optional<SimAd> ad;
};

// The goods data embedded in a goods page, each field as written in the page.
struct SimGoodsPage {
    std::string goodsId;
    std::string goodsName;         // JSON string content
    std::string mallName;          // JSON string content
    std::string minNormalPrice;    // "12.9"
    std::string minGroupPrice;     // "9.9"
    std::string goodsNum;          // bare number
    std::string sales;             // bare number
    std::string soldQuantity;      // "3456" or "10万+"
    std::string localGroupsTotal;  // bare number
};

struct SimCategory {
    std::string id;
    std::string name;
};

struct SimUpdateOffer {
    std::string url;  // empty: the simulator's own download route
    std::string version;
};

// Largest number of promoted records one answer carries.
inline constexpr int kMaxPromoted = 1000;

uint64_t SimHash(std::string_view text, uint64_t seed);

// The goods list of a keyword search: promoted goods at positions 0, 6, 12, ... with organic
// goods between them. promoted: exact count (clamped to 0..1000), else derived from the keyword.
// A promoted goods with the bid (thousandths), quality (a JSON number) and daily limit given, for
// answers whose order and figures a test sets itself.
SimGoods PromotedGoods(const std::string& goodsId, const std::string& bid, const std::string& meli,
                       const std::string& limit = "50000");

std::vector<SimGoods> MakeSearchGoods(std::string_view keyword, uint64_t seed,
                                      std::optional<int> promoted);
std::string SearchAnswer(const std::vector<SimGoods>& goods, uint64_t seed);
// The same answer grown to at least minBytes by organic filler records, an equal share before
// each promoted record (the last promoted record thus comes near the end); the records of the
// goods themselves and their order are unchanged.
std::string PaddedSearchAnswer(const std::vector<SimGoods>& goods, uint64_t seed, size_t minBytes);

// Any digit string is a goods id with a page; anything else has none (nullopt).
std::optional<SimGoodsPage> MakeGoodsPage(std::string_view goodsId, uint64_t seed);
// The goods data sits in `window.rawData`, after a block of recommended goods (with names,
// prices and shops of their own) and beside its shop's object.
std::string GoodsPageHtml(const SimGoodsPage& page);
// The same page grown to at least minBytes: styles ahead of the data, scripts after it, so that
// the fields sit well inside the page as on real ones.
std::string PaddedGoodsPageHtml(const SimGoodsPage& page, size_t minBytes);
// The page served for an id without goods: the site's "not found" page, without goods data.
std::string MissingGoodsPageHtml();

// Words the suggestion box offers for a word; some answers repeat the word or differ from
// earlier words only in letter case.
std::vector<std::string> MakeSuggestions(std::string_view word, uint64_t seed,
                                         std::optional<int> count);
// The first array of the answer holds the words; every other word is percent-escaped.
std::string SuggestAnswer(const std::vector<std::string>& words, uint64_t seed);

// Sub-categories of a parent (at most 20).
std::vector<SimCategory> MakeSubcategories(std::string_view parentId, uint64_t seed,
                                           std::optional<int> count);
// A groups answer of the tree form: a few goods whose ads do not fit the promotion pattern,
// then "opt_infos", "debugInfo" and "flip".
std::string GroupsTreeAnswer(std::string_view parentId, const std::vector<SimCategory>& subs,
                             uint64_t seed);
// The goods of a category promotion request; one in six carries an ad. In the capture's form
// (the 2018 answer's) the ads have cost type 1 and neither bid nor quality factor.
std::vector<SimGoods> MakeCategoryGoods(std::string_view categoryId, uint64_t seed,
                                        std::optional<int> promoted, bool captureForm = false);
std::string GroupsPromotionAnswer(const std::vector<SimGoods>& goods, uint64_t seed);

// The level-1 categories of the maker's page (count clamped to 0..16).
std::vector<SimCategory> LevelOneCategories(int count);
// The maker's information page: the level-1 list between "yiji" and "mulu" and, when offered,
// "xiazai" url "|" version "banben".
std::string MakerInfoPage(const std::vector<SimCategory>& levelOne,
                          const std::optional<SimUpdateOffer>& offer);

// JSON string content of arbitrary UTF-8 text.
std::string JsonEscape(std::string_view text);
// Every byte as "%XX".
std::string PercentEscapeAll(std::string_view text);

}  // namespace vantrel::sim
