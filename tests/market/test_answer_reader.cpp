// The marketplace's answers read as JSON: the real capture, answer shapes through the analyses
// against the imitation, goods pages, bounds, and first requests answered with an error.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MarketTestSupport.h"
#include "market/Analysis.h"
#include "market/AnswerReader.h"
#include "support/SimContext.h"
#include "text/CodePage.h"
#include "text/Json.h"

namespace vantrel {
namespace {

// Lets expected texts be written in UTF-8 in this source and compared with the GBK cells of the
// rows.
GbkText G(const char* utf8) { return Utf8ToGbk(utf8); }

const GbkText kUnlimited = G("不限额");

// Reads the capture without any request: ReadCategoryAnswer gives the records, and
// MakePromotedGoodsRow turns each into the cells that a user's list would hold.
TEST(ReadCategoryAnswer, RealCaptureGivesTwentyPlacementsWithoutBids) {
    const std::string answer = test::ReadRealFixture("operation-groups-2018-08.json");
    ASSERT_FALSE(answer.empty());
    const SlotReading reading = ReadCategoryAnswer(answer);
    EXPECT_TRUE(reading.json);
    // The goods ids and daily limits of the file, in the order of its goods list.
    const std::vector<std::pair<const char*, const char*>> expected = {
        {"2173242127", "100"},  {"25616252", "100"},    {"7957172", "100"},
        {"447293894", "300"},   {"2394032235", "1000"}, {"241186052", "100"},
        {"134525469", "100"},   {"19180922", "1500"},   {"525760125", "1000"},
        {"2228684619", "150"},  {"592484998", "120"},   {"2269208336", "900"},
        {"2514171925", "100"},  {"734368130", "700"},   {"1633276683", "400"},
        {"7641436", "500"},     {"951090751", "450"},   {"1311337016", "300"},
        {"118329340", nullptr}, {"2225024941", "200"}};
    // The sizes must match before the loop, which indexes the records by the length of the
    // expected list.
    ASSERT_EQ(reading.records.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        // Rows are numbered from 1. The third argument is left empty, so the cells checked here
        // come from the record alone.
        const PromotedGoodsRow row =
            MakePromotedGoodsRow(static_cast<int>(i + 1), reading.records[i], {});
        EXPECT_EQ(row[2], expected[i].first) << i;
        // A null limit in the table stands for the unlimited text. Only 118329340 has it, and
        // missingLimit is still 0 below, so an unlimited placement is not counted as one whose
        // limit is missing.
        EXPECT_EQ(row[8], expected[i].second ? GbkText(expected[i].second) : kUnlimited) << i;
        // Cell 6 is the quality score and cell 7 the bid. A value the answer lacks stays an empty
        // cell rather than becoming 0.
        EXPECT_EQ(row[6], "") << i;
        EXPECT_EQ(row[7], "") << i;
        EXPECT_EQ(reading.records[i].cost_type, "1") << i;
    }
    // Each counter counts placements on its own: all twenty lack both values, so both reach 20.
    EXPECT_EQ(reading.missingBid, 20);
    EXPECT_EQ(reading.missingQuality, 20);
    EXPECT_EQ(reading.missingLimit, 0);
    // Its placements are scene 1: none is a search placement.
    EXPECT_TRUE(ReadSearchAnswer(answer).records.empty());
    EXPECT_TRUE(ReadSearchAnswer(answer).json);
}

// ---- answer shapes through the analyses ----

std::string Ad(const std::string& members) { return "\"ad\":{" + members + "}"; }

// A goods item with an ad of the usual keys (ids as numbers), in the given order of its text.
std::string Item(const std::string& id, const std::string& adMembers) {
    // The id stands outside the ad as well, independent of the one in adMembers. The row with the
    // CR LF id relies on this: its outer id is a clean 61, yet no row appears, so the id is taken
    // from the ad.
    return "{\"goods_id\":" + id + ",\"goods_name\":\"x\"," + Ad(adMembers) + ",\"tag\":-1}";
}

// The arguments are pasted in as raw JSON, so a caller can pass a number or a quoted string. By
// default the placement is a search placement (scene 2) whose cells read about 65 for quality and
// 200 for the daily limit.
std::string Placement(const std::string& id, const std::string& scene = "2",
                      const std::string& meli = "0.65", const std::string& maxCost = "200000") {
    return "\"max_cost\":" + maxCost + ",\"cost_type\":0,\"meli\":" + meli +
           ",\"scene_id\":" + scene + ",\"goods_id\":" + id + ",\"init_bid\":350,\"cate_list\":[1]";
}

std::string Answer(const std::vector<std::string>& items) {
    std::string text = "{\"server_time\":1534125256,\"goods_list\":[";
    // The comma goes before each item but the first, so an empty vector gives "[]" and the answer
    // stays valid JSON.
    for (size_t i = 0; i < items.size(); ++i) text += (i ? "," : "") + items[i];
    return text + "],\"flip\":\"x\"}";
}

// Everything one analysis reports, gathered by List from its callbacks and its final summary so
// that a test can compare it afterwards.
struct Listing {
    std::vector<PromotedGoodsRow> rows;
    std::vector<std::string> notes;
    std::vector<std::pair<int, int>> unread;  // held, read
    AnalysisSummary summary;
};

// Runs one analysis against the imitation and waits for its end. The callbacks write into the
// local listing by reference, so the analysis must be over before this returns.
Listing List(bool category) {
    Listing listing;
    AnalysisEvents events;
    events.onRow = [&](int, const PromotedGoodsRow& row) { listing.rows.push_back(row); };
    // One answer can give several note lines; they are joined into one flat list across all
    // requests of the analysis.
    events.onAnswerNotes = [&](const RequestReport&, const AnswerNotes& notes) {
        for (const std::string& line : DescribeAnswerNotes(notes)) listing.notes.push_back(line);
    };
    events.onUnreadRecords = [&](const RequestReport&, int held, int read) {
        listing.unread.emplace_back(held, read);
    };
    // The category analysis asks under /operation/ and the keyword analysis under /search?, the
    // two paths the tests serve. The capture-form test looks up the goods of category 9001, so
    // that id has to stay the same in both places.
    listing.summary =
        test::Await(category ? QueryCategoryPromotion(test::SimContext(), "9001", events)
                             : AnalyseKeyword(test::SimContext(), "x", events));
    return listing;
}

std::vector<GbkText> Ids(const Listing& listing) {
    std::vector<GbkText> ids;
    for (const auto& row : listing.rows) ids.push_back(row[2]);
    return ids;
}

using AnswerShapes = test::OnSim;

TEST_F(AnswerShapes, RowsAndReportOfEachShape) {
    // Starts from an ordinary placement and puts five of its keys in capitals; cost_type and
    // cate_list keep their case. The row that uses it also writes "AD", so key matching is tested
    // at both levels.
    std::string capitals = Placement("41");
    for (const char* key : {"max_cost", "meli", "scene_id", "goods_id", "init_bid"}) {
        std::string upper = key;
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        // The replacement has the same length, so the rest of the text stays in place. Each key
        // must occur in Placement, because replace throws when find returns npos.
        capitals.replace(capitals.find(key), upper.size(), upper);
    }
    // At least 5u << 20 = 5,242,880 bytes are asked for. The goods come from the same call, with
    // the same arguments, as the loop below, which works out the ids to expect.
    const std::string fiveMegabytes =
        sim::PaddedSearchAnswer(sim::MakeSearchGoods("x", 3, 3), 3, 5u << 20);
    std::vector<GbkText> fiveIds;
    for (const auto& goods : sim::MakeSearchGoods("x", 3, 3)) {
        // Goods without an ad are ordinary list entries and give no row.
        if (goods.ad) fiveIds.push_back(goods.goodsId);
    }
    // One answer is served to both analyses. The two id lists differ where a placement's scene is
    // not 2: the keyword analysis drops it, the category analysis keeps it.
    struct Case {
        const char* name;
        std::string answer;
        std::vector<GbkText> searchIds;    // rows of the keyword analysis
        std::vector<GbkText> categoryIds;  // rows of the category analysis
        std::vector<std::string> searchNotes;
        bool incomplete;  // for the keyword analysis
    };
    // The order matters: cases 3 to 6 are fetched by index after the loop, so a new row belongs at
    // the end. A missing bid, a refused id and an answer that is not JSON each make the result
    // incomplete; an empty goods list does not.
    const std::vector<Case> cases = {
        {"keys reordered",
         Answer({Item("11",
                      "\"init_bid\":350,\"goods_id\":11,\"scene_id\":2,\"meli\":1,"
                      "\"max_cost\":5000"),
                 Item("12", Placement("12"))}),
         {"11", "12"},
         {"11", "12"},
         {},
         false},
        {"keys in capitals", Answer({"{\"AD\":{" + capitals + "}}"}), {"41"}, {"41"}, {}, false},
        {"other placements mixed in",
         Answer({Item("21", Placement("21", "1")), Item("22", Placement("22")),
                 Item("23", Placement("23", "5")), Item("24", Placement("24"))}),
         {"22", "24"},
         {"21", "22", "23", "24"},
         {},
         false},
        // A misspelt last key no longer makes the next record take this one's numbers.
        {"near-miss between two good records",
         Answer({Item("31", Placement("31")),
                 Item("32",
                      "\"max_cost\":777000,\"cost_type\":0,\"meli\":0.1099,\"scene_id\":2,"
                      "\"goods_id\":32,\"init_bid\":1,\"cate_lst\":[1]"),
                 Item("33", Placement("33"))}),
         {"31", "32", "33"},
         {"31", "32", "33"},
         {},
         false},
        {"missing init_bid",
         Answer({Item("51", "\"max_cost\":5000,\"meli\":1,\"scene_id\":2,\"goods_id\":51"),
                 Item("52", Placement("52"))}),
         {"51", "52"},
         {"51", "52"},
         {"1 placement without bid"},
         true},
        {"id with CR LF",
         Answer({Item("61", Placement("\"61\\r\\nHost: evil.example\\r\\nX-Injected: yes\"")),
                 Item("62", Placement("62"))}),
         {"62"},
         {"62"},
         {},
         true},
        {"malformed JSON",
         Answer({Item("71", Placement("71"))}).substr(0, 60) + "]}",
         {},
         {},
         {"the answer is not JSON"},
         true},
        {"empty items list", Answer({}), {}, {}, {}, false},
        {"an answer of 5 MB", fiveMegabytes, fiveIds, {}, {}, false},
    };
    auto& sim = test::Sim();
    for (const Case& c : cases) {
        // Rules and log are shared by the whole run of cases. Without clearing, an earlier answer
        // could still be served and earlier targets would be checked under this case's name.
        sim.ClearRules();
        sim.ClearRequestLog();
        sim.ServePath("/search?", c.answer);
        sim.ServePath("/operation/", c.answer);
        const Listing search = List(false);
        EXPECT_EQ(Ids(search), c.searchIds) << c.name;
        EXPECT_EQ(search.notes, c.searchNotes) << c.name;
        EXPECT_EQ(search.summary.Incomplete(), c.incomplete) << c.name;
        // Even the malformed answer was delivered, so it counts under notJson and not as a failed
        // request.
        EXPECT_EQ(search.summary.failedRequests, 0) << c.name;
        // The large answer is only tried on the keyword analysis, so its empty category list is no
        // expectation. The std::string makes this a comparison of text, not of pointers.
        if (c.name != std::string("an answer of 5 MB")) {
            EXPECT_EQ(Ids(List(true)), c.categoryIds) << c.name;
        }
        // The log covers both analyses of the case. A line break inside a target would end the
        // request line early and turn the rest of the id into header lines, so the refused id must
        // not reach any target.
        for (const std::string& target : sim.RequestLog()) {
            EXPECT_EQ(target.find_first_of("\r\n"), std::string::npos) << c.name;
            EXPECT_EQ(target.find("evil"), std::string::npos) << c.name;
        }
    }

    // The near-miss's neighbour keeps its own numbers; the missing bid is an empty cell.
    sim.ClearRules();
    sim.ServePath("/search?", cases[3].answer);
    const Listing nearMiss = List(false);
    ASSERT_EQ(nearMiss.rows.size(), 3u);
    // The limit is shown as max_cost divided by 1000: 777000 gives 777 for record 32, and record
    // 33 after it keeps its own 200.
    EXPECT_EQ(nearMiss.rows[1][8], "777");
    // The multiplication by 100 is done in double; in single precision the product would round to
    // 65.
    EXPECT_EQ(nearMiss.rows[2][6], "64.99999761581");  // 0.65 in single precision
    EXPECT_EQ(nearMiss.rows[2][8], "200");
    // Served again without clearing the rules: the newer answer for the same path replaces the one
    // before.
    sim.ServePath("/search?", cases[4].answer);
    const Listing missing = List(false);
    ASSERT_EQ(missing.rows.size(), 2u);
    // Only the bid is empty; the quality score of the same record is still read, with meli 1 shown
    // as 100.
    EXPECT_EQ(missing.rows[0][7], "");
    EXPECT_EQ(missing.rows[0][6], "100");
    EXPECT_EQ(missing.summary.missingFields, 1);
    sim.ServePath("/search?", cases[5].answer);
    const Listing injected = List(false);
    EXPECT_EQ(injected.summary.unreadRecords, 1);
    // The answer held two placements and one had a usable id, hence the pair 2 and 1 and a single
    // unread record.
    EXPECT_EQ(injected.unread, (std::vector<std::pair<int, int>>{{2, 1}}));
    sim.ServePath("/search?", cases[6].answer);
    EXPECT_EQ(List(false).summary.notJson, 1);
}

// The same capture as above, now through requests, events and goods pages, so the notes and the
// summary are checked as well as the records.
TEST_F(AnswerShapes, RealCaptureThroughTheCategoryAnalysis) {
    auto& sim = test::Sim();
    sim.ServePath("/operation/", test::ReadRealFixture("operation-groups-2018-08.json"));
    const Listing listing = List(true);
    ASSERT_EQ(listing.rows.size(), 20u);
    EXPECT_EQ(listing.rows[0][2], "2173242127");
    EXPECT_EQ(listing.rows[18][8], kUnlimited);
    // Their goods pages are read.
    EXPECT_EQ(listing.rows[0][1],
              DecodeJsonString(Utf8ToGbk(sim.GoodsPage("2173242127")->goodsName)));
    // Placements that lack both values are told in one line, not in one line for each value.
    EXPECT_EQ(listing.notes,
              std::vector<std::string>{"20 placements without bid and quality score"});
    // Counts placements, not values: twenty records with two gaps each give 20, not 40.
    EXPECT_EQ(listing.summary.missingFields, 20);
    EXPECT_TRUE(listing.summary.Incomplete());
    EXPECT_EQ(listing.summary.failedPages, 0);
}

TEST_F(AnswerShapes, ImitationCaptureFormGivesEmptyBidAndQuality) {
    auto& sim = test::Sim();
    // Changes a copy of the current options so that the other settings stay; the fixture's
    // TearDown puts the saved ones back.
    auto options = sim.Options();
    options.categoryPromotedCount = 4;
    options.categoryCaptureForm = true;
    sim.SetOptions(options);
    // Asked for after SetOptions, because the number of promoted goods follows from the options
    // just set.
    const auto promoted = sim.PromotedCategoryGoods("9001");
    const Listing listing = List(true);
    ASSERT_EQ(listing.rows.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(listing.rows[i][2], promoted[i].goodsId);
        EXPECT_EQ(listing.rows[i][6], "");
        EXPECT_EQ(listing.rows[i][7], "");
        // The capture form leaves out bid and quality but still carries the daily limit.
        EXPECT_FALSE(listing.rows[i][8].empty());
    }
    EXPECT_EQ(listing.notes,
              std::vector<std::string>{"4 placements without bid and quality score"});
}

TEST_F(AnswerShapes, FirstRequestAnsweredWithAnErrorFails) {
    auto& sim = test::Sim();
    // Gives the error page below real placements to hold, so that ignoring them is a decision and
    // not for want of any.
    sim.SetPromotedCount(2);
    for (const int status : {404, 407, 500, 503}) {
        sim.ClearRules();
        sim.ClearRequestLog();
        // An error page that even holds placements gives no rows of them.
        sim.ServePath("/search?", sim::SearchAnswer(sim.SearchGoods("x"), 1), status);
        // Fresh for each status; otherwise a report left from the round before could satisfy the
        // checks if the event never came.
        RequestReport report;
        AnalysisEvents events;
        events.onFirstRequest = [&](const RequestReport& request, int) { report = request; };
        const AnalysisSummary summary =
            test::Await(AnalyseKeyword(test::SimContext(), "x", events));
        EXPECT_EQ(summary.failedRequests, 1) << status;
        // The body of an error answer is not judged as JSON, so one failure is not counted twice.
        EXPECT_EQ(summary.notJson, 0) << status;
        EXPECT_FALSE(report.Answered()) << status;
        EXPECT_EQ(DescribeRequest(report), "answered with status " + std::to_string(status));
        // A single target in the log means no retry, no further result page and no goods page
        // after the failure.
        EXPECT_EQ(sim.RequestLog().size(), 1u) << status;
    }
}

TEST(ReadSearchAnswer, ReadsTheFirstThousandPlacements) {
    std::vector<std::string> items;
    // Three more placements than are read, so both the cut and the count of what lies beyond it
    // show.
    for (int i = 1; i <= 1003; ++i)
        items.push_back(Item(std::to_string(i), Placement(std::to_string(i))));
    const SlotReading reading = ReadSearchAnswer(Answer(items));
    ASSERT_EQ(reading.records.size(), 1000u);
    // The kept records are the first in the answer's order, so the last of them has id 1000.
    EXPECT_EQ(reading.records.back().goods_id, "1000");
    EXPECT_EQ(reading.beyondLimit, 3);
    // Built by hand to test the sentence apart from the reader; its total is the sum of both
    // fields, 1000 + 3 = 1003.
    const AnswerNotes notes{.placements = 1000, .beyondLimit = 3};
    EXPECT_EQ(
        DescribeAnswerNotes(notes),
        std::vector<std::string>{"the answer holds 1003 placements; the first 1000 are read"});
}

// Checks the record fields before any conversion to cells: a meli of 0.85 stays "0.85" here, where
// a row would show a percentage.
TEST(ReadSearchAnswer, IdsAndValuesAsWritten) {
    struct Case {
        const char* name;
        std::string ad;
        bool read;
        GbkText goodsId, meli, maxCost;
    };
    // Ids are kept digit for digit, so 12345678901234567890, too large for a signed 64-bit number,
    // comes through unrounded; a twenty-first digit is refused. Keys match without regard to case,
    // which makes "meli" and "Meli" one repeated key whose first value counts.
    const std::vector<Case> cases = {
        {"id as a string", "\"scene_id\":2,\"goods_id\":\"7038867\",\"meli\":0.85", true, "7038867",
         "0.85", ""},
        {"scene as a string", "\"scene_id\":\"2\",\"goods_id\":5", true, "5", "", ""},
        {"twenty digits", "\"scene_id\":2,\"goods_id\":12345678901234567890", true,
         "12345678901234567890", "", ""},
        {"twenty-one digits", "\"scene_id\":2,\"goods_id\":123456789012345678901", false, "", "",
         ""},
        {"negative id", "\"scene_id\":2,\"goods_id\":-5", false, "", "", ""},
        {"id with a space", "\"scene_id\":2,\"goods_id\":\"1 2\"", false, "", "", ""},
        {"no id", "\"scene_id\":2,\"meli\":1", false, "", "", ""},
        {"number at the end of its object", "\"scene_id\":2,\"goods_id\":9,\"max_cost\":2000", true,
         "9", "", "2000"},
        {"null is no value", "\"scene_id\":2,\"goods_id\":9,\"meli\":null", true, "9", "", ""},
        {"first of a repeated key", "\"scene_id\":2,\"goods_id\":9,\"meli\":1,\"Meli\":2", true,
         "9", "1", ""},
        {"spaces around values", "\"scene_id\" : 2 , \"goods_id\" : 9 , \"meli\" : 1.5 ", true, "9",
         "1.5", ""},
    };
    for (const Case& c : cases) {
        // The item is built without an outer goods_id, so the row without an id has nothing else
        // to take one from.
        const SlotReading reading = ReadSearchAnswer(Answer({"{" + Ad(c.ad) + "}"}));
        ASSERT_EQ(reading.records.size(), c.read ? 1u : 0u) << c.name;
        // An absent id is counted like a malformed one, and either drops the whole record.
        EXPECT_EQ(reading.badIds, c.read ? 0 : 1) << c.name;
        if (!c.read) continue;
        EXPECT_EQ(reading.records[0].goods_id, c.goodsId) << c.name;
        EXPECT_EQ(reading.records[0].meli, c.meli) << c.name;
        EXPECT_EQ(reading.records[0].max_cost, c.maxCost) << c.name;
    }
    // The third text is an answer that stops inside its list; it counts as no JSON, just like an
    // empty one or an HTML page.
    for (const char* text : {"", "<html>404</html>", "{\"goods_list\":[", "\xD6\xD0\xCE\xC4"}) {
        EXPECT_FALSE(ReadSearchAnswer(text).json) << text;
    }
    // A broken byte costs only the characters it hits; a zero byte ends the answer, which keeps
    // the placements before it and is said to be no JSON.
    const std::string broken =
        Answer({"{\"goods_name\":\"\xFF\xE4\xB8\"," + Ad(Placement("5")) + "}",
                Item("6", Placement("6"))});
    // FF never occurs in UTF-8, and E4 B8 begins a three-byte character that the closing quote
    // interrupts. That quote must still end the name, or the string would swallow the ad after it.
    EXPECT_TRUE(ReadSearchAnswer(broken).json);
    EXPECT_EQ(ReadSearchAnswer(broken).records.size(), 2u);
    const std::string cut = Answer({Item("5", Placement("5")), Item("6", Placement("6"))});
    // The text after the zero byte would complete the JSON if the reader skipped the zero, so a
    // false result shows that reading stopped there.
    EXPECT_FALSE(ReadSearchAnswer(cut.substr(0, cut.find("{\"goods_id\":6")) + '\0' + "{}]}").json);
    // Read in place when the buffer has room beyond the answer; the same placements either way.
    std::string roomy = Answer({Item("5", Placement("5")), Item("6", Placement("6"))});
    // The length is taken before the buffer grows. After the resize, nines remain behind the
    // terminating zero, so a reader that ran past the answer's end would meet digits rather than
    // blank memory.
    const size_t length = roomy.size();
    roomy.reserve(length + 4096);
    roomy.append(100, '9');
    roomy.resize(length);
    // The second argument tells the reader how large the buffer is; the reserve above ensures at
    // least 4096 bytes beyond the text.
    EXPECT_EQ(ReadSearchAnswer(roomy, roomy.capacity()).records.size(), 2u);
    EXPECT_TRUE(IsCheckedId("0"));
    EXPECT_FALSE(IsCheckedId(""));
    // The explicit length keeps the zero byte in the string, which would otherwise be the valid id
    // "1".
    EXPECT_FALSE(IsCheckedId(std::string("1\0", 2)));
}

// ---- goods pages ----

std::string Page(const std::string& rawData) {
    // Surrounds the data with two decoys. The first script holds the assignment only inside a
    // string, and a later object has a goodsName of its own, placed after the data so that first
    // occurrences still find the right one.
    return "<html><head><script>var a = \"window.rawData = {\";</script></head><body><script>"
           "window.rawData = " +
           rawData + ";\nwindow.other = {\"goodsName\":\"wrong\"};</script></body></html>";
}

TEST(ReadGoodsPage, FieldsOfTheGoodsItself) {
    // Uses the same keys as the goods, with other values. Placed first in most pages below, it
    // would win if the reader simply took first occurrences.
    const std::string recommend =
        "\"recommend\":{\"list\":[{\"goodsID\":5,\"goodsName\":\"推荐\",\"sales\":1,"
        "\"mallName\":\"别家\",\"minGroupPrice\":\"1\"}]}";
    // The name has escaped quotes, a surrogate pair that decodes to one emoji, and an unclosed
    // "{[" that would upset any counting of brackets that ignores strings.
    const std::string goods =
        "{\"goodsID\":7,\"goodsName\":\"男鞋 \\\"正品\\\",透气 \\ud83d\\udd25 {[\",\"sales\":12,"
        "\"minGroupPrice\":\"9.9\",\"minNormalPrice\":\"12.9\",\"goodsNum\":300,"
        "\"localGroupsTotal\":2}";
    const std::string mall = "{\"mallName\":\"步履不停🔥旗舰店\",\"soldQuantity\":\"10万+\"}";
    // A true embedded means the fields came from the parsed page data; false means they were
    // picked from the page text by first occurrence.
    struct Case {
        const char* name;
        std::string page;
        std::string goodsId;
        bool embedded;
        const char* goodsName;
        const char* mallName;
        const char* localGroupsTotal;
    };
    const char* kName = "男鞋 \"正品\",透气 🔥 {[";
    // The goods object is chosen by id, and failing that by the key "goods", as the row asking for
    // 8 shows. For the shop inside the goods, the closing brace is cut off and added again after
    // the mall. The first row is used again after the loop, so it must stay first.
    const std::vector<Case> cases = {
        {"recommendation first",
         Page("{\"store\":{" + recommend + ",\"goods\":" + goods + ",\"mall\":" + mall + "}}"), "7",
         true, kName, "步履不停🔥旗舰店", "2"},
        {"the object under goods when no id matches",
         Page("{\"store\":{" + recommend + ",\"goods\":" + goods + ",\"mall\":" + mall + "}}"), "8",
         true, kName, "步履不停🔥旗舰店", "2"},
        {"shop inside the goods object",
         Page("{" + recommend + ",\"item\":" + goods.substr(0, goods.size() - 1) +
              ",\"mall\":" + mall + "}}"),
         "7", true, kName, "步履不停🔥旗舰店", "2"},
        {"no shop beside it: empty, not the recommendation's",
         Page("{" + recommend + ",\"goods\":" + goods + "}"), "7", true, kName, "", "2"},
        {"script, not JSON: first occurrences",
         Page("{store: {goods: " + goods + ", mall: " + mall + "}}"), "7", false, kName,
         "步履不停🔥旗舰店", "2"},
        {"no embedded data: first occurrences",
         "<div>\"goodsName\":\"鞋\",\"mallName\":\"店\",\"localGroupsTotal\":3}</div>", "7", false,
         "鞋", "店", "3"},
        {"no goods at all", Page("{\"goods\":null}"), "7", true, "", "", ""},
        {"page cut off inside the shop: the goods that arrived whole",
         "<script>window.rawData = {\"goods\":" + goods + ",\"mall\":{\"mallName\":\"步履", "7",
         true, kName, "", "2"},
    };
    for (const Case& c : cases) {
        const GoodsPageReading reading = ReadGoodsPage(c.page, c.goodsId);
        EXPECT_EQ(reading.embedded, c.embedded) << c.name;
        // Converted back to UTF-8 so that the expected names can be plain literals and a failure
        // prints readable text.
        EXPECT_EQ(GbkToUtf8(reading.detail.goodsName), c.goodsName) << c.name;
        EXPECT_EQ(GbkToUtf8(reading.detail.mallName), c.mallName) << c.name;
        EXPECT_EQ(reading.detail.localGroupsTotal, c.localGroupsTotal) << c.name;
    }
    // Checks the remaining fields on the page where the recommendation comes first: its sales of 1
    // and price of "1" must not show. Numbers and strings both arrive as text, and soldQuantity
    // comes from the shop object.
    const GoodsDetail detail = ReadGoodsPage(cases[0].page, "7").detail;
    EXPECT_EQ(detail.sales, "12");
    EXPECT_EQ(detail.minGroupPrice, "9.9");
    EXPECT_EQ(detail.minNormalPrice, "12.9");
    EXPECT_EQ(detail.goodsNum, "300");
    EXPECT_EQ(detail.soldQuantity, G("10万+"));
}

TEST(ReadGoodsPage, DeepNestingEndsTheReadingNotTheProgram) {
    // Well-formed JSON, refused for its depth alone: 200,000 open levels could exhaust the stack
    // of a reader that recurses without a bound.
    const std::string deep = std::string(200000, '[') + std::string(200000, ']');
    const GoodsPageReading page =
        ReadGoodsPage(Page("{\"goodsName\":\"x\",\"a\":" + deep + "}"), "1");
    EXPECT_FALSE(page.embedded);
    EXPECT_EQ(page.detail.goodsName, "x");  // by first occurrence
    std::string objects;
    for (int i = 0; i < 100000; ++i) objects += "{\"a\":";
    // Starts as true, so the false expected below must have been written by the call.
    bool json = true;
    // The same bound for nested objects, through another reader: 100,000 levels, all properly
    // closed, give no words.
    EXPECT_TRUE(ReadSuggestionWords(objects + "[]" + std::string(100000, '}'), &json).empty());
    EXPECT_FALSE(json);
}

TEST(ReadGoodsPage, ImitationPagesOfRealSize) {
    for (const char* id : {"100000007", "2173242127", "4199999999"}) {
        const auto page = sim::MakeGoodsPage(id, 1);
        // Not each id need have a page, so this is checked before the page is dereferenced.
        ASSERT_TRUE(page);
        const std::string html = sim::PaddedGoodsPageHtml(*page, 300 * 1024);
        ASSERT_GE(html.size(), 300u * 1024);
        // The data sits well inside the page.
        const size_t at = html.find("window.rawData");
        // Confirms that the padding lies on both sides of the data, so the reader has to search
        // through filler before it and stop correctly before the filler after it.
        EXPECT_GT(at, html.size() / 4);
        EXPECT_LT(at, html.size() * 3 / 4);
        const GoodsPageReading reading = ReadGoodsPage(html, id);
        ASSERT_TRUE(reading.embedded) << id;
        // The imitation keeps the goods name as JSON string text with its escapes, so the expected
        // value is decoded first; the shop name is compared without that step.
        EXPECT_EQ(reading.detail.goodsName, DecodeJsonString(Utf8ToGbk(page->goodsName))) << id;
        EXPECT_EQ(reading.detail.mallName, Utf8ToGbk(page->mallName)) << id;
        EXPECT_EQ(reading.detail.localGroupsTotal, page->localGroupsTotal) << id;
        EXPECT_EQ(reading.detail.sales, page->sales) << id;
    }
}

}  // namespace
}  // namespace vantrel
