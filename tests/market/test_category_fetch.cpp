// The category and suggestion requests against the imitation marketplace: the addresses sent,
// and what comes back.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MarketTestSupport.h"
#include "market/Analysis.h"
#include "market/Category.h"
#include "market/Suggestions.h"
#include "support/SimContext.h"
#include "text/CodePage.h"

namespace vantrel {
namespace {

using MarketRequests = test::OnSim;

// Sends the category and suggestion requests to the imitation marketplace and compares both the
// results and the addresses it logged. Each test first sets what the imitation should answer, then
// awaits the request, and finally reads the request log. Positions in that log are checked
// exactly, so an additional request made earlier in a test would shift them. The two helpers here
// reduce a load to its list text or its collected rows.
CategoryListText SubcategoryList(const GbkText& parent, int level) {
    return test::Await(LoadSubcategoryList(test::SimContext(), parent, level)).list;
}

// Rows of a category's promoted goods; onSlot/onRow as given.
std::vector<PromotedGoodsRow> CategoryRows(const GbkText& id, AnalysisEvents events = {}) {
    std::vector<PromotedGoodsRow> rows;
    // The caller's handler is copied before the field is overwritten; a wrapper calling
    // events.onRow would call itself without end.
    auto onRow = events.onRow;
    events.onRow = [&](int k, const PromotedGoodsRow& row) {
        rows.push_back(row);
        if (onRow) onRow(k, row);
    };
    // The wrapper holds rows and onRow by reference, so the query has to finish before this
    // function returns.
    test::Await(QueryCategoryPromotion(test::SimContext(), id, events));
    return rows;
}

TEST_F(MarketRequests, LevelOneListFromTheMakersPage) {
    test::Sim().SetLevelOneCount(5);
    const auto expected = sim::LevelOneCategories(5);
    const auto entries = ParseCategoryList(test::Await(LoadLevelOneList(test::SimContext())).list);
    ASSERT_EQ(entries.size(), expected.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        // The imitation keeps names in UTF-8 while the loaded list is GBK, hence the conversion
        // before comparing.
        EXPECT_EQ(entries[i].name, Utf8ToGbk(expected[i].name)) << i;
        EXPECT_EQ(entries[i].id, expected[i].id) << i;
    }
    EXPECT_EQ(test::Sim().RequestLog(), std::vector<std::string>({"/info.asp?id=70"}));
}

TEST_F(MarketRequests, SubcategoryRequestsOfBothLevels) {
    auto& sim = test::Sim();
    sim.SetSubcategoryCount(3);
    // The expected entries come from the imitation itself, so the test does not depend on which
    // names it invents.
    const auto subs = sim.Subcategories("1917");
    GbkText expected;
    for (const auto& sub : subs) expected += Utf8ToGbk(sub.name) + "\xA1\xAA" + sub.id + "\r\n";

    EXPECT_EQ(SubcategoryList("1917", 2), expected);
    EXPECT_EQ(SubcategoryList("1917", 3), expected);
    EXPECT_EQ(SubcategoryList("1917", 4), "");  // no request form, no request
    const std::vector<std::string> targets = {
        "/operation/1917/groups?offset=0&opt_type=1&size=20&sort_type=DEFAULT&pdduid=0",
        "/operation/1917/groups?opt_type=2&offset=0&size=20&sort_type=DEFAULT&pdduid=0",
    };
    EXPECT_EQ(sim.RequestLog(), targets);

    // A dropped connection gives an empty list instead of an exception, the same text as a level
    // without a request form.
    sim.FailPath("/operation/1917/", sim::Fault::CloseConnection);
    EXPECT_EQ(SubcategoryList("1917", 2), "");
}

TEST_F(MarketRequests, PromotionRowsInOrderEachBeforeTheNextPage) {
    auto& sim = test::Sim();
    sim.SetCategoryPromotedCount(3);
    const auto promoted = sim.PromotedCategoryGoods("2243");
    ASSERT_EQ(promoted.size(), 3u);

    std::vector<std::string> events;
    // Counts the goods pages requested up to the moment it is called, which lets each event record
    // how far the fetching had come.
    auto pages = [&] {
        int count = 0;
        for (const auto& target : sim.RequestLog()) count += target.starts_with("/goods2.html");
        return std::to_string(count);
    };
    AnalysisEvents analysis;
    analysis.onSlot = [&](int k, const PromotionSlot&) {
        events.push_back("slot " + std::to_string(k) + " " + pages());
    };
    analysis.onRow = [&](int k, const PromotedGoodsRow&) {
        events.push_back("row " + std::to_string(k) + " " + pages());
    };
    const auto rows = CategoryRows("2243", analysis);
    // The second figure is the number of pages requested so far. "slot 2 1" means the second
    // placement was announced after one page, and "row 2 2" that its row followed its own page.
    // Fetching pages ahead, or holding rows back until the end, would change these figures.
    EXPECT_EQ(events, std::vector<std::string>(
                          {"slot 1 0", "row 1 1", "slot 2 1", "row 2 2", "slot 3 2", "row 3 3"}));
    ASSERT_EQ(rows.size(), 3u);
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i][0], std::to_string(i + 1));
        EXPECT_EQ(rows[i][2], promoted[i].goodsId);
        // Ranks go up by six per placement: 1, 7, 13.
        EXPECT_EQ(rows[i][5], std::to_string(1 + 6 * i));
    }
    const auto log = sim.RequestLog();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log[0], "/operation/2243/groups?opt_type=1&offset=0&size=1000&sort_type=DEFAULT");
}

TEST_F(MarketRequests, PromotionOfTheRealAnswerRequestsEachPlacementsPage) {
    auto& sim = test::Sim();
    // The recorded answer replaces the imitation's own for this category only; the goods pages
    // still come from the imitation.
    sim.ServePath("/operation/77/", test::ReadRealFixture("operation-groups-2018-08.json"), 200,
                  "application/json;charset=UTF-8");
    int slotsSeen = 0;
    AnalysisEvents events;
    events.onSlot = [&](int, const PromotionSlot&) { ++slotsSeen; };
    EXPECT_EQ(CategoryRows("77", events).size(), 20u);
    EXPECT_EQ(slotsSeen, 20);
    const auto log = sim.RequestLog();
    // One request for the placements plus one page for each of the 20, so entries 1 and 20 belong
    // to the first and last placement.
    ASSERT_EQ(log.size(), 21u);
    EXPECT_EQ(log[1], "/goods2.html?goods_id=2173242127");
    EXPECT_EQ(log[20], "/goods2.html?goods_id=2225024941");
}

TEST_F(MarketRequests, SuggestionRequestSendsTheWordAsTyped) {
    auto& sim = test::Sim();
    sim.SetSuggestionCount(4);
    const GbkText seed = Utf8ToGbk(" 男鞋");
    std::vector<GbkText> expected;
    for (const auto& word : sim.Suggestions(" 男鞋")) expected.push_back(Utf8ToGbk(word));
    const SuggestionExpansion expansion = test::Await(ExpandSuggestions(test::SimContext(), seed));
    EXPECT_EQ(expansion.seedWords, expected);
    ASSERT_FALSE(sim.RequestLog().empty());
    // The leading space is sent as %20 instead of being trimmed, and the GBK word goes out as
    // UTF-8 bytes.
    EXPECT_EQ(sim.RequestLog()[0], "/search_suggest?query=%20%E7%94%B7%E9%9E%8B");
}

TEST_F(MarketRequests, SuggestionExpansionAsksAboutTwoHundredWordsAtMost) {
    auto& sim = test::Sim();
    sim.SetSuggestionCount(1);
    std::string answer = "{\"suggest_list\":[";
    // Builds the words w0 to w202, with a comma before each but the first.
    for (int i = 0; i < 203; ++i) answer += (i ? ",\"w" : "\"w") + std::to_string(i) + "\"";
    sim.ServePath("/search_suggest?query=seed", answer + "]}", 200, "application/json", true);
    const SuggestionExpansion expansion =
        test::Await(ExpandSuggestions(test::SimContext(), "seed"));
    EXPECT_EQ(expansion.seedWords.size(), 203u);
    // Of 203 words 200 are asked about and 3 are only counted. With the seed's own request that
    // makes 201, and since numbering starts at w0 the last word asked is w199.
    EXPECT_EQ(expansion.wordsNotAsked, 3);
    EXPECT_EQ(sim.RequestLog().size(), 201u);
    EXPECT_EQ(sim.RequestLog().back(), "/search_suggest?query=w199");

    // The earlier answer for this address has to go before the HTML one is set up.
    sim.ClearRules();
    sim.ServePath("/search_suggest?query=seed", "<html>busy</html>", 200, "text/html", true);
    const SuggestionExpansion notJson = test::Await(ExpandSuggestions(test::SimContext(), "seed"));
    // Status 200 does not make an answer usable: a body that is not JSON is counted and
    // contributes no words.
    EXPECT_EQ(notJson.notJson, 1);
    EXPECT_TRUE(notJson.seedWords.empty());
}

}  // namespace
}  // namespace vantrel
