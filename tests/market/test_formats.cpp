// Addresses, the first-occurrence reading of goods pages and the row's number forms (no network).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MarketTestSupport.h"
#include "market/AnswerReader.h"
#include "market/Endpoints.h"
#include "market/Formats.h"
#include "text/CodePage.h"

namespace vantrel {
namespace {

// Compares addresses, goods-page fields and row cells with fixed expected texts. Page text is cut
// into a GoodsDetail whose fields stay text, and MakePromotedGoodsRow joins it with a
// PromotionSlot into one row, turning the slot's score, bid and limit into display numbers on the
// way. Parser and rows work in GBK, so Chinese literals pass through this helper first. The
// imitation marketplace lends its host for the addresses and its page builder for a full goods
// page.
GbkText G(const char* utf8) { return Utf8ToGbk(utf8); }

// The host and port belong to the running imitation, so they are checked and cut off and the
// tables need only path and query. HostsFromEnvironment has to point at the imitation for this to
// match.
std::string SearchPath(const GbkText& url) {
    const std::string prefix = "http://" + test::Sim().HostAndPort();
    EXPECT_TRUE(url.starts_with(prefix)) << url;
    return url.substr(prefix.size());
}

TEST(MakeSearchUrl, EncodesTheKeywordAsTyped) {
    struct Case {
        const char* name;
        GbkText keyword;
        std::string path;
    };
    // The GBK keyword is sent as percent-encoded UTF-8, so one Chinese character becomes three
    // encoded bytes. Only letters, digits and the four marks , - . / pass unchanged. Underscore
    // and tilde are encoded as well, although many URL encoders leave them alone.
    const std::vector<Case> cases = {
        {"chinese", G("鞋子"), "/search?q=%E9%9E%8B%E5%AD%90&page=1&size=1000&sort=default"},
        {"spaces kept and encoded", G(" 男 鞋 "),
         "/search?q=%20%E7%94%B7%20%E9%9E%8B%20&page=1&size=1000&sort=default"},
        {"safe set unchanged", "Az09,-./", "/search?q=Az09,-./&page=1&size=1000&sort=default"},
        {"others encoded", "a+b&c=d?%_~",
         "/search?q=a%2Bb%26c%3Dd%3F%25%5F%7E&page=1&size=1000&sort=default"},
        {"empty keyword", "", "/search?q=&page=1&size=1000&sort=default"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SearchPath(MakeSearchUrl(HostsFromEnvironment(), c.keyword)), c.path) << c.name;
}

TEST(MakeGoodsPageUrl, InsertsTheIdUnchanged) {
    EXPECT_EQ(SearchPath(MakeGoodsPageUrl(HostsFromEnvironment(), "7038867")),
              "/goods2.html?goods_id=7038867");
    // Unlike the keyword, the identifier is not encoded: the space stays a space.
    EXPECT_EQ(SearchPath(MakeGoodsPageUrl(HostsFromEnvironment(), "1 2")),
              "/goods2.html?goods_id=1 2");
}

TEST(ReadGoodsPage, TheEightFieldsOfAnImitationPage) {
    // Every field gets a different value, so two fields swapped by the reader would show up.
    sim::SimGoodsPage page;
    page.goodsId = "1";
    page.goodsName = "男鞋 透气";
    page.mallName = "步履不停旗舰店";
    page.minNormalPrice = "12.9";
    page.minGroupPrice = "9.9";
    page.goodsNum = "300";
    page.sales = "1234";
    page.soldQuantity = "10万+";
    page.localGroupsTotal = "7";
    // The page's recommendations come first; the goods' own fields are read.
    const GoodsDetail detail = ReadGoodsPage(sim::GoodsPageHtml(page), "1").detail;
    EXPECT_EQ(detail.goodsName, G("男鞋 透气"));
    EXPECT_EQ(detail.mallName, G("步履不停旗舰店"));
    EXPECT_EQ(detail.minNormalPrice, "12.9");
    EXPECT_EQ(detail.minGroupPrice, "9.9");
    EXPECT_EQ(detail.goodsNum, "300");
    EXPECT_EQ(detail.sales, "1234");
    EXPECT_EQ(detail.soldQuantity, G("10万+"));
    EXPECT_EQ(detail.localGroupsTotal, "7");
}

TEST(ParseGoodsDetail, FieldsAsCut) {
    struct Case {
        const char* name;
        std::string page;
        GbkText goodsName;
        GbkText sales;
    };
    // A quote after a backslash belongs to the name, even when a comma follows it, and in the
    // unclosed case it leaves the name without an end and so empty. Bare values end at a comma or
    // closing brace and keep their spaces, as " 7 " shows.
    const std::vector<Case> cases = {
        // A name ends at its first unescaped quote; escapes are decoded.
        {"escaped quote and comma", "{\"goodsName\":\"男鞋\\\"特价\\\",加绒\",\"sales\":5,",
         G("男鞋\"特价\",加绒"), "5"},
        {"escaped quote without comma", "{\"goodsName\":\"\\\"正品\\\"男鞋\",\"sales\":5,",
         G("\"正品\"男鞋"), "5"},
        {"markers in other case", "{\"GOODSNAME\":\"鞋\",\"Sales\":6,", G("鞋"), "6"},
        {"no spaces trimmed", "\"goodsName\":\" 鞋 \",\"sales\": 7 ,", G(" 鞋 "), " 7 "},
        {"opening marker missing", "{\"name\":\"鞋\",\"sold\":5,", "", ""},
        // A bare value ends at its comma or with its object: no brace kept.
        {"bare value at the end of its object", "{\"goodsName\":\"鞋\"}{\"sales\":5}", G("鞋"),
         "5"},
        {"bare value before a comma", "{\"goodsName\":\"鞋\",\"sales\":5},{", G("鞋"), "5"},
        {"string never closed", "{\"goodsName\":\"鞋\\\"}", "", ""},
        {"empty page", "", "", ""},
    };
    for (const auto& c : cases) {
        const GoodsDetail detail = ParseGoodsDetail(Utf8ToGbk(c.page));
        EXPECT_EQ(detail.goodsName, c.goodsName) << c.name;
        EXPECT_EQ(detail.sales, c.sales) << c.name;
        // None of these pages has a mall name, so a value here would have been cut from some other
        // field.
        EXPECT_EQ(detail.mallName, "") << c.name;
    }
}

// The slot is filled by position: max_cost, a fixed "0", meli, goods id, init_bid. Reordering the
// fields of PromotionSlot would silently change what these tests feed in.
PromotionSlot Slot(const char* maxCost, const char* meli, const char* initBid) {
    return {maxCost, "0", meli, "7038867", initBid};
}

TEST(MakePromotedGoodsRow, NumberForms) {
    struct Case {
        GbkText meli, initBid, maxCost;
        GbkText quality, bid, limit;
    };
    const GbkText unlimited = G("不限额");
    // The score is shown times 100, bid and limit divided by 1000: 0.5 gives 50, 350 gives 0.35,
    // 50000 gives 50. Text after the leading number is ignored, and text without one gives 0. Bid
    // and limit are read as integers, so 350.9 counts as 350 and 1e9 as 1, shown as 0.001. Only
    // exactly 1000000000 reads as unlimited; one less or one more is shown as a figure.
    const std::vector<Case> cases = {
        {"0.5", "350", "50000", "50", "0.35", "50"},
        {"1.25", "1200", "1000000000", "125", "1.2", unlimited},
        {"0.85", "1500", "300000", "85.00000238419", "1.5", "300"},
        {"0.98", "10", "1000000001", "98.00000190735", "0.01", "1000000.001"},
        {"1", "0", "999999999", "100", "0", "999999.999"},
        {"abc", "abc", "abc", "0", "0", "0"},
        // Not in the answer: an empty cell, never a 0 that reads as a figure.
        {"", "", "", "", "", ""},
        {"nan", "x1", "inf", "0", "0", "0"},
        {" 0.5x", " 350 ", "  50000abc", "50", "0.35", "50"},
        {"-0.5", "-350", "-50000", "-50", "-0.35", "-50"},
        {"1e-2", "350.9", "1000000000.7", "0.9999999776483", "0.35", unlimited},
        {".5", "+1500", "1e9", "50", "1.5", "0.001"},
        // Full-width digits, point and sign count as ASCII.
        {G("０．５"), G("１２００"), G("－５００００"), "50", "1.2", "-50"},
        {G("　１"), G("　３５０"), G("　１０００００００００"), "100", "0.35", unlimited},
        // Beyond 32 bits the integer stays at the largest value.
        {"2", "99999999999", "-99999999999", "200", "2147483.647", "-2147483.648"},
    };
    for (const auto& c : cases) {
        // The row gets an empty GoodsDetail because the three cells checked, 6 to 8, depend on the
        // slot alone.
        const PromotedGoodsRow row =
            MakePromotedGoodsRow(1, {c.maxCost, "0", c.meli, "1", c.initBid}, {});
        EXPECT_EQ(row[6], c.quality) << "meli " << c.meli;
        EXPECT_EQ(row[7], c.bid) << "init_bid " << c.initBid;
        EXPECT_EQ(row[8], c.limit) << "max_cost " << c.maxCost;
    }
}

TEST(MakePromotedGoodsRow, CellsInTheirColumns) {
    GoodsDetail detail;
    detail.goodsName = "name";
    detail.mallName = "mall";
    detail.minNormalPrice = "12.9";
    detail.minGroupPrice = "9.9";
    detail.goodsNum = "300";
    detail.sales = "1234";
    detail.soldQuantity = "5678";
    detail.localGroupsTotal = "7";
    // The columns do not follow the order of the detail's fields: stock and sold quantity stand
    // last, after the mall name. The rank 13 comes from position 3, as 1 + 6 × 2.
    const PromotedGoodsRow expected = {"3",    "name", "7038867", "12.9", "9.9",  "13",  "50",
                                       "0.35", "50",   "1234",    "7",    "mall", "300", "5678"};
    EXPECT_EQ(MakePromotedGoodsRow(3, Slot("50000", "0.5", "350"), detail), expected);

    // A page that failed: only the slot's columns are filled.
    const PromotedGoodsRow bare = MakePromotedGoodsRow(1, Slot("", "", ""), {});
    const PromotedGoodsRow expectedBare = {"1", "", "7038867", "", "", "1", "",
                                           "",  "", "",        "", "", "",  ""};
    EXPECT_EQ(bare, expectedBare);
    // The rank is 1 + 6 × (k − 1), so position 100 gives 595. It needs nothing from the slot or
    // the page, and an empty slot still gets one.
    for (const auto& [k, rank] : std::vector<std::pair<int, const char*>>{
             {1, "1"}, {2, "7"}, {3, "13"}, {4, "19"}, {100, "595"}}) {
        EXPECT_EQ(MakePromotedGoodsRow(k, {}, {})[5], rank) << k;
    }
}

TEST(FormatNumber, PrintsLikeG13) {
    // Up to 13 significant digits, trailing zeros dropped. A 13-digit whole number is printed in
    // full, while one with 14 digits switches to an exponent and loses its last digit. Small
    // values switch between 0.0001 and 0.00001. The last case shows where 85.00000238419 comes
    // from: 0.85 has no exact single-precision form, and 13 digits are enough to reveal the
    // difference.
    const std::vector<std::pair<double, const char*>> cases = {
        {0, "0"},
        {50, "50"},
        {0.35, "0.35"},
        {1000000, "1000000"},
        {1234567890123.0, "1234567890123"},
        {12345678901234.0, "1.234567890123e+13"},
        {0.0001, "0.0001"},
        {0.00001, "1e-05"},
        {-2.5, "-2.5"},
        {static_cast<double>(0.85f) * 100, "85.00000238419"},
    };
    for (const auto& [value, text] : cases) EXPECT_EQ(FormatNumber(value), text) << text;
}

// Goods-page bytes (UTF-8, as served) to the field read: escapes decoded, every character kept.
TEST(ParseGoodsDetail, NameBytesToField) {
    struct Case {
        std::string json;   // the name as the page writes it
        std::string shown;  // UTF-8
    };
    const Case cases[] = {
        {"数据线【买一送一】💥", "数据线【买一送一】💥"},
        {R"(网红同款\"爆款\")", "网红同款\"爆款\""},
        {R"(\u4e2d)", "中"},
        {R"(\ud83d\udca5)", "💥"},
        {R"(1\/2)", "1/2"},
        {R"(a\\b)", "a\\b"},
        {"a,b", "a,b"},
        {R"(a\nb)", "a\nb"},
        {"𠮷野家", "𠮷野家"},
    };
    for (const auto& c : cases) {
        const std::string page = "<script>window.rawData={\"goodsName\":\"" + c.json +
                                 "\",\"mallName\":\"百货🔥专营店\",\"sales\":3,}";
        const GoodsDetail detail = ParseGoodsDetail(Utf8ToGbk(page));
        EXPECT_EQ(GbkToUtf8(detail.goodsName), c.shown) << c.json;
        // The mall name follows the goods name on the page, so this shows that no name, whatever
        // quotes or commas it holds, disturbs the field after it.
        EXPECT_EQ(GbkToUtf8(detail.mallName), "百货🔥专营店");
    }
}

}  // namespace
}  // namespace vantrel
