// Addresses, the search-slot records, goods pages and the row's number forms (no network).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MarketTestSupport.h"
#include "market/Endpoints.h"
#include "market/Formats.h"
#include "text/CodePage.h"

namespace vantrel {
namespace {

GbkText G(const char* utf8) { return Utf8ToGbk(utf8); }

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
    const std::vector<Case> cases = {
        {"chinese", G("鞋子"), "/search?q=%E9%9E%8B%E5%AD%90&page=1&size=1000&sort=default"},
        {"spaces kept and encoded", G(" 男 鞋 "),
         "/search?q=%20%E7%94%B7%20%E9%9E%8B%20&page=1&size=1000&sort=default"},
        {"safe set unchanged", "Az09,-./", "/search?q=Az09,-./&page=1&size=1000&sort=default"},
        {"others encoded", "a+b&c=d?%_~",
         "/search?q=a%2Bb%26c%3Dd%3F%25%5F%7E&page=1&size=1000&sort=default"},
        {"empty keyword", "", "/search?q=&page=1&size=1000&sort=default"},
    };
    for (const auto& c : cases) EXPECT_EQ(SearchPath(MakeSearchUrl(HostsFromEnvironment(), c.keyword)), c.path) << c.name;
}

TEST(MakeGoodsPageUrl, InsertsTheIdUnchanged) {
    EXPECT_EQ(SearchPath(MakeGoodsPageUrl(HostsFromEnvironment(), "7038867")), "/goods2.html?goods_id=7038867");
    EXPECT_EQ(SearchPath(MakeGoodsPageUrl(HostsFromEnvironment(), "1 2")), "/goods2.html?goods_id=1 2");
}

std::string SearchRecord(const std::string& maxCost, const std::string& costType,
                         const std::string& meli, const std::string& goodsId,
                         const std::string& initBid) {
    return "{\"goods_id\":" + goodsId +
           ",\"goods_name\":\"鞋\",\"ad\":{\"mall_id\":5,\"max_cost\":" + maxCost +
           ",\"cost_type\":" + costType + ",\"meli\":" + meli +
           ",\"scene_id\":2,\"goods_id\":" + goodsId + ",\"init_bid\":" + initBid +
           ",\"cate_list\":[1,2,0],\"target\":1}}";
}

TEST(ParseSearchSlots, RecordsInAnswerOrder) {
    const std::string answer = "{\"goods_list\":[" +
                               SearchRecord("50000", "0", "0.85", "111", "350") + "," +
                               "{\"goods_id\":5,\"goods_name\":\"no ad\"}," +
                               SearchRecord("1000000000", "1", "1.25", "222", "1200") + "," +
                               SearchRecord("300000", "0", "0.5", "333", "1500") + "]}";
    const auto slots = ParseSearchSlots(answer);
    ASSERT_EQ(slots.size(), 3u);
    EXPECT_EQ(slots[0].max_cost, "50000");
    EXPECT_EQ(slots[0].cost_type, "0");
    EXPECT_EQ(slots[0].meli, "0.85");
    EXPECT_EQ(slots[0].goods_id, "111");
    EXPECT_EQ(slots[0].init_bid, "350");
    EXPECT_EQ(slots[1].goods_id, "222");
    EXPECT_EQ(slots[1].cost_type, "1");
    EXPECT_EQ(slots[1].max_cost, "1000000000");
    EXPECT_EQ(slots[2].goods_id, "333");
    EXPECT_EQ(slots[2].meli, "0.5");
}

TEST(ParseSearchSlots, NothingWithoutMatchingRecords) {
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"empty", ""},
        {"time-out text", G("超时返回，指定网站不能访问，或者你的网络出现问题，你可以把参数中的"
                            "＂超时返回＂的值设置长一些。")},
        // The category form: cost type then bid, no scene 2.
        {"other key order",
         "\"max_cost\":1,\"cost_type\":0,\"init_bid\":2,\"meli\":1,\"cache_search_id\":\"x\","
         "\"scene_id\":1,\"goods_id\":3,\"cate_list\":[]"},
        {"record after a zero byte",
         std::string("{}\0", 3) + SearchRecord("1", "0", "1", "9", "2")},
        {"real category answer", test::ReadRealFixture("operation-groups-2018-08.json")},
    };
    for (const auto& [name, answer] : cases) EXPECT_TRUE(ParseSearchSlots(answer).empty()) << name;
}

TEST(ParseSearchSlots, KeysAreMatchedWithoutRegardToCase) {
    std::string record = SearchRecord("7", "0", "1", "42", "8");
    for (const char* key : {"max_cost", "scene_id", "cate_list"}) {
        std::string upper = key;
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        record.replace(record.find(key), upper.size(), upper);
    }
    const auto slots = ParseSearchSlots(record);
    ASSERT_EQ(slots.size(), 1u);
    EXPECT_EQ(slots[0].goods_id, "42");
}

TEST(ParseSearchSlots, ImitationAnswerGivesEveryPromotedRecord) {
    const std::vector<sim::SimGoods> goods = sim::MakeSearchGoods("男鞋", 5, 40);
    const auto slots = ParseSearchSlots(sim::SearchAnswer(goods, 5));
    std::vector<const sim::SimGoods*> promoted;
    for (const auto& item : goods) {
        if (item.ad) promoted.push_back(&item);
    }
    ASSERT_EQ(slots.size(), 40u);
    ASSERT_EQ(promoted.size(), 40u);
    for (size_t i = 0; i < slots.size(); ++i) {
        EXPECT_EQ(slots[i].goods_id, promoted[i]->goodsId);
        EXPECT_EQ(slots[i].max_cost, promoted[i]->ad->maxCost);
        EXPECT_EQ(slots[i].cost_type, std::to_string(promoted[i]->ad->costType));
        EXPECT_EQ(slots[i].meli, promoted[i]->ad->meli);
        EXPECT_EQ(slots[i].init_bid, promoted[i]->ad->initBid);
    }
}

TEST(ParseGoodsDetail, CutsTheEightFields) {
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
    const GoodsDetail detail = ParseGoodsDetail(Utf8ToGbk(sim::GoodsPageHtml(page)));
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
    const std::vector<Case> cases = {
        // A name ends at its first unescaped quote; escapes are decoded.
        {"escaped quote and comma", "{\"goodsName\":\"男鞋\\\"特价\\\",加绒\",\"sales\":5,",
         G("男鞋\"特价\",加绒"), "5"},
        {"escaped quote without comma", "{\"goodsName\":\"\\\"正品\\\"男鞋\",\"sales\":5,",
         G("\"正品\"男鞋"), "5"},
        {"markers in other case", "{\"GOODSNAME\":\"鞋\",\"Sales\":6,", G("鞋"), "6"},
        {"no spaces trimmed", "\"goodsName\":\" 鞋 \",\"sales\": 7 ,", G(" 鞋 "), " 7 "},
        {"opening marker missing", "{\"name\":\"鞋\",\"sold\":5,", "", ""},
        {"string ends at its quote, a bare value at its comma",
         "{\"goodsName\":\"鞋\"}{\"sales\":5}", G("鞋"), ""},
        {"string never closed", "{\"goodsName\":\"鞋\\\"}", "", ""},
        {"empty page", "", "", ""},
    };
    for (const auto& c : cases) {
        const GoodsDetail detail = ParseGoodsDetail(Utf8ToGbk(c.page));
        EXPECT_EQ(detail.goodsName, c.goodsName) << c.name;
        EXPECT_EQ(detail.sales, c.sales) << c.name;
        EXPECT_EQ(detail.mallName, "") << c.name;
    }
}

PromotionSlot Slot(const char* maxCost, const char* meli, const char* initBid) {
    return {maxCost, "0", meli, "7038867", initBid};
}

TEST(MakePromotedGoodsRow, NumberForms) {
    struct Case {
        GbkText meli, initBid, maxCost;
        GbkText quality, bid, limit;
    };
    const GbkText unlimited = G("不限额");
    const std::vector<Case> cases = {
        {"0.5", "350", "50000", "50", "0.35", "50"},
        {"1.25", "1200", "1000000000", "125", "1.2", unlimited},
        {"0.85", "1500", "300000", "85.00000238419", "1.5", "300"},
        {"0.98", "10", "1000000001", "98.00000190735", "0.01", "1000000.001"},
        {"1", "0", "999999999", "100", "0", "999999.999"},
        {"abc", "abc", "abc", "0", "0", "0"},
        {"", "", "", "0", "0", "0"},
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
    const PromotedGoodsRow expected = {"3",    "name", "7038867", "12.9", "9.9",  "13",  "50",
                                       "0.35", "50",   "1234",    "7",    "mall", "300", "5678"};
    EXPECT_EQ(MakePromotedGoodsRow(3, Slot("50000", "0.5", "350"), detail), expected);

    // A page that failed: only the slot's columns are filled.
    const PromotedGoodsRow bare = MakePromotedGoodsRow(1, Slot("", "", ""), {});
    const PromotedGoodsRow expectedBare = {"1", "",  "7038867", "", "", "1", "0",
                                           "0", "0", "",        "", "", "",  ""};
    EXPECT_EQ(bare, expectedBare);
    for (const auto& [k, rank] : std::vector<std::pair<int, const char*>>{
             {1, "1"}, {2, "7"}, {3, "13"}, {4, "19"}, {100, "595"}}) {
        EXPECT_EQ(MakePromotedGoodsRow(k, {}, {})[5], rank) << k;
    }
}

TEST(FormatNumber, PrintsLikeG13) {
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
        EXPECT_EQ(GbkToUtf8(detail.mallName), "百货🔥专营店");
    }
}

TEST(CountPromotionRecords, DriftShowsAsFewerRecordsRead) {
    // The 2018 capture: 20 records in a form neither promotion pattern reads.
    const std::string real = test::ReadRealFixture("operation-groups-2018-08.json");
    ASSERT_FALSE(real.empty());
    EXPECT_EQ(CountPromotionRecords(real), 20);
    EXPECT_EQ(ParseSearchSlots(real).size(), 0u);

    // An imitation answer reads whole; with its records' keys reordered it no longer does.
    const auto goods = sim::MakeSearchGoods("鞋", 1, 12);
    std::string answer = sim::SearchAnswer(goods, 1);
    EXPECT_EQ(CountPromotionRecords(answer), 12);
    EXPECT_EQ(ParseSearchSlots(answer).size(), 12u);
    for (size_t at = answer.find(",\"scene_id\":2,"); at != std::string::npos;
         at = answer.find(",\"scene_id\":2,", at + 1)) {
        answer.replace(at, 14, ",\"scene_id\":3,");
    }
    EXPECT_EQ(CountPromotionRecords(answer), 12);
    EXPECT_EQ(ParseSearchSlots(answer).size(), 0u);
    EXPECT_EQ(CountPromotionRecords(""), 0);
    EXPECT_EQ(CountPromotionRecords(std::string("\"ad\":{\0\"ad\":{", 12)), 1);
}

// One record that costs the pattern more than its limits allow hides none of those after it.
TEST(ParseSearchSlots, NearMissRecordKeepsTheRowsAfterIt) {
    const auto goods = sim::MakeSearchGoods("鞋", 1, 50);
    const std::string real = sim::SearchAnswer(goods, 1);
    std::string nearMiss = "{\"ad\":{\"max_cost\":1";
    while (nearMiss.size() < 9000) {
        nearMiss += ",\"cost_type\":0,\"meli\":1,\"scene_id\":2,\"goods_id\":1,\"init_bid\":1";
    }
    nearMiss += "}}\n,";
    const size_t list = real.find('[') + 1;
    const std::string answer = real.substr(0, list) + nearMiss + real.substr(list);
    const auto slots = ParseSearchSlots(answer);
    ASSERT_EQ(slots.size(), 50u);
    EXPECT_EQ(slots.back().goods_id, goods[49 * 6].goodsId);
    EXPECT_EQ(CountPromotionRecords(answer), 51);
}

}  // namespace
}  // namespace vantrel
