// What a position costs and the keyword overview: exact arithmetic on hand-made rows, and the
// overview of a small batch run against the imitation marketplace.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "MarketTestSupport.h"
#include "market/Analysis.h"
#include "market/Bids.h"
#include "support/SimContext.h"
#include "text/CodePage.h"

namespace vantrel {
namespace {

GbkText G(const char* utf8) { return Utf8ToGbk(utf8); }

// A row as an answer makes it: bid and score go through the row's own conversions.
PromotedGoodsRow Placement(int k, const std::string& goodsId, const std::string& initBid,
                           const std::string& meli, const std::string& maxCost = "50000") {
    PromotionSlot slot;
    slot.goods_id = goodsId;
    slot.init_bid = initBid;
    slot.meli = meli;
    slot.max_cost = maxCost;
    return MakePromotedGoodsRow(k, slot, GoodsDetail{});
}

std::optional<Decimal> D(const char* text) { return ParseDecimal(text); }

std::vector<std::string> Needed(const BidEstimates& estimates) {
    std::vector<std::string> cells;
    for (const BidEstimate& e : estimates.positions) cells.push_back(e.Cells()[4]);
    return cells;
}

TEST(Decimals, ParseAndFormat) {
    struct Case {
        const char* text;
        const char* formatted;  // nullptr: not a number
    };
    const std::vector<Case> cases = {
        {"0.9", "0.9"},       {"95", "95"},
        {"-0.125", "-0.125"}, {"00.500", "0.5"},
        {"1e-05", "0.00001"}, {"1.5e+3", "1500"},
        {"12.", "12"},        {".5", "0.5"},
        {"", nullptr},        {"abc", nullptr},
        {"1.2.3", nullptr},   {"9 ", nullptr},
        {"1e", nullptr},      {"1234567890123456789012", nullptr},
    };
    for (const Case& c : cases) {
        const auto value = ParseDecimal(c.text);
        if (c.formatted == nullptr) {
            EXPECT_FALSE(value) << c.text;
        } else {
            ASSERT_TRUE(value) << c.text;
            EXPECT_EQ(FormatDecimal(*value), c.formatted) << c.text;
        }
    }
    EXPECT_EQ(FormatCents(201), "2.01");
    EXPECT_EQ(FormatCents(5), "0.05");
    EXPECT_EQ(FormatCents(100000), "1000.00");
}

// The score cell passes through single precision; the figure the marketplace sent comes back.
TEST(QualityOf, GivesBackTheSentFactorTimesHundred) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"0.95", "95"}, {"0.9", "90"}, {"0.85", "85"},   {"1.234", "123.4"},
        {"0.1", "10"},  {"2", "200"},  {"0.003", "0.3"}, {"1.0625", "106.25"},
    };
    for (const auto& [meli, expected] : cases) {
        const PromotedGoodsRow row = Placement(1, "1", "1000", meli);
        const auto quality = QualityOf(Cell(row, GoodsColumn::Quality));
        ASSERT_TRUE(quality) << meli;
        EXPECT_EQ(FormatDecimal(*quality), expected) << meli << " shown as " << row[6];
    }
    EXPECT_FALSE(QualityOf(""));
}

TEST(NeededCents, StrictlyAboveTheHolderAtTheCent) {
    struct Case {
        const char* bid;
        const char* holder;
        const char* own;
        std::optional<int64_t> cents;
    };
    const std::vector<Case> cases = {
        {"2", "90", "90", 201},     // an exact tie costs one cent more
        {"1.5", "100", "90", 167},  // 1.6666… rounds up
        {"0.8", "95", "95", 81},    // one's own position: one cent above one's own bid
        {"1.2", "125", "90", 167},  // 1.6666…
        {"0.76", "100", "100", 77},
        {"0.1", "30", "10", 31},    // 0.3 exactly: a binary fraction
                                    // would land on either side
        {"0.123", "85", "85", 13},  // thousandths of a bid
        {"0", "90", "90", 1},
        {"2", "90", "0", std::nullopt},
        {"2", "90", "-5", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NeededCents(*D(c.bid), *D(c.holder), *D(c.own)), c.cents)
            << c.bid << " x " << c.holder << " / " << c.own;
    }
}

// k1 2.00 × 90 = 180, k2 1.50 × 100 = 150, k3 1.20 × 125 = 150 (a tie agrees), k4 has no bid,
// k5 0.80 × 95 = 76.
std::vector<PromotedGoodsRow> KnownAnswer() {
    std::vector<PromotedGoodsRow> rows = {
        Placement(1, "101", "2000", "0.9", "1000000000"),
        Placement(2, "102", "1500", "1.0"),
        Placement(3, "103", "1200", "1.25", "1000000000"),
        Placement(4, "104", "900", "0.5", "20000"),
        Placement(5, "105", "800", "0.95", "30000"),
    };
    rows[3][static_cast<size_t>(GoodsColumn::Bid)].clear();  // not in the answer
    return rows;
}

TEST(EstimateBids, KnownOrderTypedAndOwnScore) {
    const std::vector<PromotedGoodsRow> rows = KnownAnswer();

    const BidEstimates typed = EstimateBids(rows, D("90"));
    ASSERT_EQ(typed.positions.size(), 4u);
    EXPECT_EQ(typed.skipped, 1);
    EXPECT_EQ(Needed(typed), (std::vector<std::string>{"2.01", "1.67", "1.67", "0.85"}));
    const auto cells = typed.positions[3].Cells();
    EXPECT_EQ(cells[0], "5");
    EXPECT_EQ(cells[1], "25");
    EXPECT_EQ(cells[2], "0.8");
    EXPECT_EQ(cells[3], "95");
    EXPECT_EQ(typed.agreeing, 3);
    EXPECT_EQ(typed.pairs, 3);
    EXPECT_TRUE(typed.ModelHolds());
    EXPECT_EQ(typed.AgreementLine(), G("排序与出价×质量分一致：3/3"));

    // The seller's goods is placed: its own score (95) is taken.
    const auto own = OwnQuality(rows, "105");
    ASSERT_TRUE(own);
    EXPECT_EQ(FormatDecimal(*own), "95");
    EXPECT_EQ(Needed(EstimateBids(rows, own)),
              (std::vector<std::string>{"1.90", "1.58", "1.58", "0.81"}));
    EXPECT_FALSE(OwnQuality(rows, "999"));

    // No score at all: the table without the last column.
    EXPECT_EQ(Needed(EstimateBids(rows, std::nullopt)), (std::vector<std::string>(4, "")));
}

TEST(EstimateBids, AgreementAndTheEightyPercentLine) {
    // Bids at one score: the agreement follows the order of the bids alone.
    struct Case {
        std::vector<std::string> bids;  // thousandths, in answer order
        int agreeing;
        int pairs;
        bool holds;
    };
    const std::vector<Case> cases = {
        {{"5000", "4000", "3000", "2000", "1000"}, 4, 4, true},
        {{"5000", "4000", "4500", "2000", "1000", "500"}, 4, 5, true},  // 80 % exactly
        {{"5000", "6000", "3000", "2000", "1000"}, 3, 4, false},        // 75 %
        {{"1000", "2000", "3000"}, 0, 2, false},                        // the order contradicts
        {{"1000"}, 0, 0, true},
        {{}, 0, 0, true},
    };
    for (const Case& c : cases) {
        std::vector<PromotedGoodsRow> rows;
        for (const std::string& bid : c.bids) {
            rows.push_back(Placement(static_cast<int>(rows.size()) + 1, "1", bid, "1"));
        }
        const BidEstimates estimates = EstimateBids(rows, D("100"));
        EXPECT_EQ(estimates.agreeing, c.agreeing) << c.bids.size();
        EXPECT_EQ(estimates.pairs, c.pairs) << c.bids.size();
        EXPECT_EQ(estimates.ModelHolds(), c.holds) << c.bids.size();
    }
    EXPECT_EQ(EstimateBids({}, D("100")).AgreementLine(), "");
}

TEST(KeywordOverview, FiguresOfOneKeyword) {
    const KeywordRows keyword{G("鞋子"), KnownAnswer()};
    const auto cells = OverviewOf(keyword, "105", std::nullopt).Cells();
    // Bids 2, 1.5, 1.2, 0.8 (k4 has none); scores 90, 100, 125, 50, 95; two of five unlimited;
    // the weakest product is k5's 76, passed at the own score 95 by 0.81.
    const std::array<GbkText, kOverviewColumns> expected = {G("鞋子"), "5",  "25", "2",   "1.35",
                                                            "0.8",     "95", "40", "0.81"};
    EXPECT_EQ(cells, expected);

    // Not placed: no best rank, the typed score for the entry bid; none typed, no entry bid.
    const auto typed = OverviewOf(keyword, "999", D("76")).Cells();
    EXPECT_EQ(typed[2], "");
    EXPECT_EQ(typed[8], "1.01");
    EXPECT_EQ(OverviewOf(keyword, "", std::nullopt).Cells()[8], "");

    const auto empty = OverviewOf({G("空"), {}}, "105", D("90")).Cells();
    const std::array<GbkText, kOverviewColumns> none = {G("空"), "0", "", "", "", "", "", "", ""};
    EXPECT_EQ(empty, none);
}

class OverviewOnSim : public test::OnSim {};

TEST_F(OverviewOnSim, SmallBatchFiguresByHand) {
    auto& sim = test::Sim();
    sim.SetSearchGoods("kw-a", {sim::PromotedGoods("11", "3000", "0.8", "1000000000"),
                                sim::PromotedGoods("7038867", "2500", "0.9", "80000"),
                                sim::PromotedGoods("12", "1000", "1.1", "1000000000")});
    sim.SetSearchGoods("kw-b", {sim::PromotedGoods("21", "1800", "0.75", "60000"),
                                sim::PromotedGoods("22", "1200", "1", "1000000000"),
                                sim::PromotedGoods("23", "900", "1.2", "70000"),
                                sim::PromotedGoods("7038867", "400", "0.9", "90000")});
    AnalysisContext context = test::SimContext();
    context.limits.batchPause = std::chrono::milliseconds(0);
    std::vector<KeywordRows> keywords;
    AnalysisEvents events;
    events.onKeyword = [&](int, int, const GbkText& keyword) { keywords.push_back({keyword, {}}); };
    events.onRow = [&](int, const PromotedGoodsRow& row) { keywords.back().rows.push_back(row); };
    test::Await(RunKeywordBatch(context, "kw-a\r\nkw-b\r\nkw-c", events));
    ASSERT_EQ(keywords.size(), 3u);

    std::map<std::string, std::array<GbkText, kOverviewColumns>> figures;
    for (const KeywordRows& keyword : keywords) {
        figures[keyword.keyword] = OverviewOf(keyword, "7038867", D("100")).Cells();
    }
    // kw-a: products 240, 225, 110; the own score 90 passes 110 with 1.23 (1.2222…).
    EXPECT_EQ(figures["kw-a"], (std::array<GbkText, kOverviewColumns>{"kw-a", "3", "7", "3", "2.5",
                                                                      "1", "90", "66.7", "1.23"}));
    // kw-b: products 135, 120, 108, 36 (the own goods last); scores 75, 100, 120, 90.
    EXPECT_EQ(figures["kw-b"], (std::array<GbkText, kOverviewColumns>{
                                   "kw-b", "4", "19", "1.8", "1.05", "0.4", "95", "25", "0.41"}));
    // kw-c: whatever the imitation places there, the own goods is not among them, so the typed
    // score counts; its figures are checked against its own rows.
    const KeywordRows& c = keywords[2];
    const KeywordOverview overview = OverviewOf(c, "7038867", D("100"));
    EXPECT_EQ(overview.placements, static_cast<int>(c.rows.size()));
    EXPECT_FALSE(overview.bestRank);
}

}  // namespace
}  // namespace vantrel
