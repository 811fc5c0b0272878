// The keyword analysis end to end against the imitation marketplace, and the pure helpers of
// the batch ranking and of locate-next.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MarketTestSupport.h"
#include "market/Analysis.h"
#include "market/KeywordAnalysis.h"
#include "support/SimContext.h"
#include "text/CodePage.h"
#include "text/Json.h"

namespace vantrel {
namespace {

// Drives AnalyseKeyword to its end and compares what its callbacks report with what the simulator
// served and logged. Analyse wires the callbacks into a Run, and each slot or row event carries
// the number of goods pages requested by then, so one list of strings checks the order of
// callbacks and fetches together. The simulator and its request log are shared state: a test sets
// the promoted count or the faults before the run, and one that analyses more than once clears the
// log or the rules in between. The table tests of the text and row helpers use no simulator.
GbkText G(const char* utf8) { return Utf8ToGbk(utf8); }

TEST(CleanKeywordList, RemovesBlankLinesAndOneOuterBreak) {
    struct Case {
        const char* name;
        GbkText input;
        GbkText expected;
    };
    // Blank lines between two lines of text go, however many there are, but at the ends of the
    // text only one break is taken off. So "a\r\nb\r\n\r\n" keeps one of its two trailing breaks,
    // and "\r\n\r\na\r\nb" still starts with an empty line. Spaces and tabs make a line blank only
    // between text; a full-width space counts as content.
    const std::vector<Case> cases = {
        {"start text", G("鞋子\r\n男鞋"), G("鞋子\r\n男鞋")},
        {"empty line between", "a\r\n\r\nb", "a\r\nb"},
        {"run of blank lines", "a\r\n\r\n  \r\n\t\r\n\r\nb", "a\r\nb"},
        {"full-width space is not white space", G("a\r\n　\r\nb"), G("a\r\n　\r\nb")},
        {"one trailing break removed", "a\r\nb\r\n", "a\r\nb"},
        {"only one trailing break removed", "a\r\nb\r\n\r\n", "a\r\nb\r\n"},
        {"one leading break removed", "\r\na\r\nb", "a\r\nb"},
        {"two leading breaks keep an empty first line", "\r\n\r\na\r\nb", "\r\na\r\nb"},
        {"last line of spaces stays", "a\r\n  ", "a\r\n  "},
        {"leading spaces of a keyword stay", "a\r\n  b", "a\r\n  b"},
        {"blank lines and a trailing break", "a\r\n\r\n \r\nb\r\n\r\nc\r\n", "a\r\nb\r\nc"},
        {"empty text", "", ""},
        {"single break", "\r\n", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(CleanKeywordList(c.input), c.expected) << c.name;
}

// The stars also fill column 2, which holds the goods id in an ordinary row, so a search for a
// goods id passes over the header rows.
TEST(MakeKeywordHeaderRow, BracketsAndStars) {
    const PromotedGoodsRow row = MakeKeywordHeaderRow(G("鞋子"));
    EXPECT_EQ(row[0], "");
    EXPECT_EQ(row[1], G("【鞋子】"));
    for (int column = 2; column <= 10; ++column) EXPECT_EQ(row[column], G("★★")) << column;
    EXPECT_EQ(row[11], G("【鞋子】"));
    EXPECT_EQ(row[12], "");
    EXPECT_EQ(row[13], "");
    // An empty keyword still gets its brackets, so the header row stays visible.
    EXPECT_EQ(MakeKeywordHeaderRow("")[1], G("【】"));
}

TEST(NextMatchingRow, StepsForwardWithoutWrapping) {
    const std::vector<GbkText> ids = {G("★★"), "1", "7038867", "2", G("★★"), "7038867", "3"};
    struct Case {
        std::vector<GbkText> ids;
        int selection;
        GbkText id;
        std::optional<int> expected;
    };
    // The search starts at the row after the selection, but no later than the last row, and runs
    // to the end. With seven ids, selection 2 starts at row 3 and finds row 5; selection 5 starts
    // at row 6, which holds "3", and finds nothing. With three ids and selection 2 the start is
    // held at row 2, so a matching last row is found again. Selection -1 means none and starts at
    // row 0.
    const std::vector<Case> cases = {
        {ids, -1, "7038867", 2},
        {ids, 2, "7038867", 5},
        {ids, 5, "7038867", std::nullopt},
        {ids, 6, "7038867", std::nullopt},
        {ids, 1, "7038867", 2},
        {ids, -1, "703886", std::nullopt},  // whole cell only
        {ids, -1, G("★★"), 0},              // a header matches only its own stars
        {ids, -1, "", std::nullopt},
        {{"1", "2", "9"}, 2, "9", 2},  // a selected last row that matches stays
        {{"9", "2", "9"}, 2, "9", 2},  // no wrap to the first row
        {{"9"}, -1, "9", 0},
        {{"9"}, 0, "9", 0},
        {{}, -1, "9", std::nullopt},
        {{"a", "A"}, -1, "A", 1},  // letter case counts
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NextMatchingRow(c.ids, c.selection, c.id), c.expected)
            << "selection " << c.selection << " id " << c.id;
    }
}

class AnalyseKeywordTest : public test::OnSim {
protected:
    // Counts by the path alone, whatever the goods id, and covers everything logged since the log
    // was last cleared.
    static int GoodsRequests() {
        int count = 0;
        for (const auto& target : test::Sim().RequestLog()) {
            if (target.starts_with("/goods2.html")) ++count;
        }
        return count;
    }

    struct Run {
        std::vector<std::string> events;
        std::vector<PromotedGoodsRow> rows;
        std::vector<GbkText> failed;
        AnalysisSummary summary;
    };
    static Run Analyse(const GbkText& keyword) {
        // The callbacks hold references to this local, so the analysis must have finished before
        // the function returns; Await sees to that.
        Run run;
        AnalysisEvents events;
        events.onSlot = [&](int k, const PromotionSlot&) {
            run.events.push_back("slot " + std::to_string(k) + " after " +
                                 std::to_string(GoodsRequests()) + " pages");
        };
        events.onRow = [&](int k, const PromotedGoodsRow& row) {
            run.events.push_back("row " + std::to_string(k) + " after " +
                                 std::to_string(GoodsRequests()) + " pages");
            run.rows.push_back(row);
        };
        // A failed page is recorded apart from the events, so the event list shows only slots and
        // rows.
        events.onPageFailed = [&](const FailedPage& page) { run.failed.push_back(page.goodsId); };
        run.summary = test::Await(AnalyseKeyword(test::SimContext(), keyword, events));
        return run;
    }
};

// What the row shows of a page's name: the JSON text up to the first quote-comma.
GbkText ShownName(const std::string& jsonName) { return DecodeJsonString(Utf8ToGbk(jsonName)); }

TEST_F(AnalyseKeywordTest, RowsInAnswerOrderEachAfterItsPage) {
    auto& sim = test::Sim();
    sim.SetPromotedCount(4);
    // The expected goods come from the simulator itself for the same keyword, after the count is
    // set, because the count decides how many there are.
    const auto promoted = sim.PromotedSearchGoods("鞋子");
    ASSERT_EQ(promoted.size(), 4u);

    const Run run = Analyse(G("鞋子"));

    // Slot k is reported with k - 1 pages requested and row k with k. That holds only while pages
    // are fetched one at a time; fetching ahead would raise the count seen at slot 2.
    const std::vector<std::string> expectedEvents = {"slot 1 after 0 pages", "row 1 after 1 pages",
                                                     "slot 2 after 1 pages", "row 2 after 2 pages",
                                                     "slot 3 after 2 pages", "row 3 after 3 pages",
                                                     "slot 4 after 3 pages", "row 4 after 4 pages"};
    EXPECT_EQ(run.events, expectedEvents);
    ASSERT_EQ(run.rows.size(), 4u);
    for (size_t i = 0; i < run.rows.size(); ++i) {
        const PromotedGoodsRow& row = run.rows[i];
        const auto page = sim.GoodsPage(promoted[i].goodsId);
        ASSERT_TRUE(page);
        EXPECT_EQ(row[0], std::to_string(i + 1));
        EXPECT_EQ(row[2], promoted[i].goodsId);
        // Column 5 starts at 1 and grows by six a slot: 1, 7, 13, 19 for these four rows.
        EXPECT_EQ(row[5], std::to_string(1 + 6 * i));
        // The page holds its goods name as JSON text, so escapes must be decoded after the
        // conversion to GBK; the mall name below needs the conversion only.
        EXPECT_EQ(row[1], ShownName(page->goodsName));
        EXPECT_EQ(row[3], page->minNormalPrice);
        EXPECT_EQ(row[4], page->minGroupPrice);
        EXPECT_EQ(row[9], page->sales);
        EXPECT_EQ(row[10], page->localGroupsTotal);
        EXPECT_EQ(row[11], Utf8ToGbk(page->mallName));
        EXPECT_EQ(row[12], page->goodsNum);
        EXPECT_EQ(row[13], Utf8ToGbk(page->soldQuantity));
        // Columns 6 to 8 depend on the advertisement alone, so a row built from the same values
        // with empty page details must agree. This checks that the analysis hands over the right
        // values, not the calculation itself.
        const PromotionSlot slot{promoted[i].ad->maxCost, "", promoted[i].ad->meli,
                                 promoted[i].goodsId, promoted[i].ad->initBid};
        const PromotedGoodsRow fromSlot = MakePromotedGoodsRow(static_cast<int>(i + 1), slot, {});
        EXPECT_EQ(row[6], fromSlot[6]);
        EXPECT_EQ(row[7], fromSlot[7]);
        EXPECT_EQ(row[8], fromSlot[8]);
    }
    // One search, then the goods pages in slot order.
    const auto log = sim.RequestLog();
    ASSERT_EQ(log.size(), 5u);
    // The keyword goes in as GBK but is sent as percent-encoded UTF-8: three bytes for each of the
    // two characters.
    EXPECT_EQ(log[0], "/search?q=%E9%9E%8B%E5%AD%90&page=1&size=1000&sort=default");
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(log[i + 1], "/goods2.html?goods_id=" + promoted[i].goodsId);
    }
}

TEST_F(AnalyseKeywordTest, FailedGoodsPagesLeavePageColumnsEmpty) {
    auto& sim = test::Sim();
    sim.SetPromotedCount(3);
    const auto promoted = sim.PromotedSearchGoods("男鞋");
    ASSERT_EQ(promoted.size(), 3u);
    // One page answers with an error status and the other drops the connection; both must end in
    // the same kind of row.
    sim.FailGoodsPage(promoted[1].goodsId, sim::Fault::NotFound);
    sim.FailGoodsPage(promoted[2].goodsId, sim::Fault::CloseConnection);

    const Run run = Analyse(G("男鞋"));

    ASSERT_EQ(run.rows.size(), 3u);
    EXPECT_FALSE(run.rows[0][1].empty());
    EXPECT_EQ(run.failed, std::vector<GbkText>({promoted[1].goodsId, promoted[2].goodsId}));
    EXPECT_EQ(run.summary.failedPages, 2);
    // A row whose page failed still counts as a row, so the two totals overlap.
    EXPECT_EQ(run.summary.rows, 3);
    for (size_t i = 1; i < 3; ++i) {
        const PromotedGoodsRow& row = run.rows[i];
        // These eight columns come from the goods page. The other six, checked below, come from
        // the slot and survive the failure.
        for (int column : {1, 3, 4, 9, 10, 11, 12, 13}) {
            EXPECT_EQ(row[column], "") << "row " << i << " column " << column;
        }
        EXPECT_EQ(row[0], std::to_string(i + 1));
        EXPECT_EQ(row[2], promoted[i].goodsId);
        EXPECT_EQ(row[5], std::to_string(1 + 6 * i));
        EXPECT_FALSE(row[6].empty());
        EXPECT_FALSE(row[7].empty());
        EXPECT_FALSE(row[8].empty());
    }
}

TEST_F(AnalyseKeywordTest, SearchWithoutRecordsGivesNoRowsAndNoPageRequests) {
    auto& sim = test::Sim();
    const std::vector<std::pair<const char*, std::string>> answers = {
        {"time-out text", G("超时返回，指定网站不能访问，或者你的网络出现问题，你可以把参数中的"
                            "＂超时返回＂的值设置长一些。")},
        {"empty body", ""},
        {"real category answer", test::ReadRealFixture("operation-groups-2018-08.json")},
    };
    for (const auto& [name, body] : answers) {
        sim.ClearRules();
        // Without this the zero count below would cover the earlier bodies too, instead of this
        // one alone.
        sim.ClearRequestLog();
        sim.ServePath("/search?", body);
        const Run run = Analyse(G("鞋子"));
        EXPECT_TRUE(run.events.empty()) << name;
        EXPECT_EQ(GoodsRequests(), 0) << name;
    }
    sim.ClearRules();
    sim.FailPath("/search?", sim::Fault::NotFound);
    EXPECT_TRUE(Analyse(G("鞋子")).rows.empty());
    sim.ClearRules();
    sim.FailPath("/search?", sim::Fault::CloseConnection);
    EXPECT_TRUE(Analyse(G("鞋子")).rows.empty());
}

TEST_F(AnalyseKeywordTest, KeywordSentAsTyped) {
    auto& sim = test::Sim();
    sim.SetPromotedCount(2);
    // Outer and inner spaces are all sent, each as %20; trimming would search for another keyword
    // and bring other goods.
    const Run spaced = Analyse(G(" 鞋 子 "));
    ASSERT_FALSE(sim.RequestLog().empty());
    EXPECT_EQ(sim.RequestLog()[0],
              "/search?q=%20%E9%9E%8B%20%E5%AD%90%20&page=1&size=1000&sort=default");
    ASSERT_EQ(spaced.rows.size(), 2u);
    EXPECT_EQ(spaced.rows[0][2], sim.PromotedSearchGoods(" 鞋 子 ")[0].goodsId);

    sim.ClearRequestLog();
    // An empty keyword is not skipped: it is searched with an empty q and its rows are reported
    // like any others.
    const Run empty = Analyse("");
    ASSERT_FALSE(sim.RequestLog().empty());
    EXPECT_EQ(sim.RequestLog()[0], "/search?q=&page=1&size=1000&sort=default");
    EXPECT_EQ(empty.rows.size(), 2u);
}

TEST_F(AnalyseKeywordTest, CancelledAnalysisStopsAfterTheCurrentPage) {
    auto& sim = test::Sim();
    sim.SetPromotedCount(5);
    AnalysisContext context = test::SimContext();
    int rows = 0;
    AnalysisEvents events;
    events.onRow = [&](int k, const PromotedGoodsRow&) {
        ++rows;
        // Cancelling from inside the callback of row 2 leaves that row delivered and stops before
        // slot 3 is fetched, hence two rows and two page requests out of five. The analysis still
        // returns a summary, marked as cancelled.
        if (k == 2) context.cancel.Cancel();
    };
    const AnalysisSummary summary = test::Await(AnalyseKeyword(context, G("鞋子"), events));
    EXPECT_TRUE(summary.cancelled);
    EXPECT_EQ(rows, 2);
    EXPECT_EQ(GoodsRequests(), 2);
}

}  // namespace
}  // namespace vantrel
