/*
 * Generates goods, categories and suggestions from a seed, and writes them as the JSON and HTML a
 * client would receive. The makers hash their key text with the seed into a small generator and
 * draw fields from it, so equal inputs give equal data without stored state. The answer functions
 * take those values and draw only the surrounding details from generators of their own. Goods
 * names are already in JSON string form and are inserted as they are, while category names and
 * suggestions are escaped on output. Adding, removing or reordering draws changes what follows for
 * a given seed.
 */
#include "SimData.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace vantrel::sim {
namespace {

// splitmix64: small, fast and the same on every platform.
struct Rng {
    // Any start value will do, 0 included: each call first adds an odd constant, so the state runs
    // through all 64-bit values before it repeats.
    uint64_t state;
    uint64_t Next() {
        uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Inclusive range.
    int64_t Range(int64_t low, int64_t high) {
        // Range(1, 28) takes Next() % 28, which is 0 to 27, and adds 1. The bounds must be in
        // order: high = low - 1 would divide by zero.
        return low + static_cast<int64_t>(Next() % static_cast<uint64_t>(high - low + 1));
    }
    // Uses up one draw whatever the result, so adding a call shifts the values drawn after it. n
    // must be above zero.
    bool OneIn(int n) { return Next() % static_cast<uint64_t>(n) == 0; }
    template <typename T, size_t N>
    const T& Pick(const std::array<T, N>& items) {
        return items[Next() % N];
    }
};

template <typename... Args>
std::string Format(const char* format, Args... args) {
    char buffer[512];
    const int n = std::snprintf(buffer, sizeof buffer, format, args...);
    // snprintf returns the length it wanted, not the length it wrote, so text beyond 511
    // characters is cut there, and a negative error result gives an empty string.
    return std::string(buffer, static_cast<size_t>(std::clamp(n, 0, int{sizeof buffer} - 1)));
}

std::string Hex(Rng& rng, int digits) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    for (int i = 0; i < digits; ++i) out += kDigits[rng.Next() % 16];
    return out;
}

std::string Token(Rng& rng, int length) {
    static constexpr char kChars[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string out;
    // The index runs from 0 to 63, so the alphabet must keep its 64 characters: 26 + 26 + 10 + 2.
    for (int i = 0; i < length; ++i) out += kChars[rng.Next() % 64];
    return out;
}

// The size of each list is part of the draw, so adding an entry changes the generated names for
// existing seeds.
constexpr std::array<const char*, 18> kAdjectives = {
    "2018新款", "夏季", "韩版", "加绒", "透气", "百搭", "潮流", "休闲", "ins超火",
    "网红同款", "大码", "学生", "简约", "复古", "男士", "女士", "儿童", "情侣"};
constexpr std::array<const char*, 18> kProducts = {
    "运动鞋", "帆布鞋", "板鞋",   "小白鞋", "连衣裙",     "T恤",    "牛仔裤", "卫衣",   "双肩包",
    "保温杯", "抽纸",   "数据线", "手机壳", "床上四件套", "收纳盒", "拖鞋",   "老爹鞋", "雪地靴"};
constexpr std::array<const char*, 8> kSuffixes = {"包邮",   "清仓",   "特价",     "【买一送一】",
                                                  "送袜子", "两件装", "官方正品", ""};
constexpr std::array<const char*, 3> kEmoji = {"🔥", "💥", "👟"};
constexpr std::array<const char*, 10> kBrands = {
    "步履不停", "小米粒", "优品汇", "极简生活", "潮牌", "百货", "鸿运", "乐享", "暖暖", "森林"};
constexpr std::array<const char*, 4> kShopKinds = {"旗舰店", "专营店", "的小店", "工厂店"};
// Kept as text so that different spellings of a number, such as "1.0", "1" and "0.917", reach the
// answer unchanged.
constexpr std::array<const char*, 10> kMeliForms = {"0.85", "0.98", "1.0",  "1.25", "0.5",
                                                    "0.73", "1",    "0.62", "1.1",  "0.917"};
constexpr std::array<const char*, 9> kMaxCosts = {
    "50000", "100000", "200000", "300000", "500000", "1000000", "2000000", "5000000", "1000000000"};

// A goods name in JSON string form; some carry an escaped quote (one of them followed by a
// comma), some an emoji or a CJK Extension B character that GBK cannot hold, some \u escapes
// (a surrogate pair among them) and an escaped slash.
std::string GoodsName(Rng& rng) {
    std::string name;
    // Forms 0 to 5 each add one special feature and 6 to 11 add none, so about half of the names
    // are plain.
    const int64_t form = rng.Range(0, 11);
    if (form == 0) name += rng.Pick(kEmoji);
    // Two different adjectives.
    const size_t first = rng.Next() % kAdjectives.size();
    // The offset from the first runs from 1 to 17 out of 18, so it never comes back to the same
    // entry. With first = 17 and a draw of 0, the sum 18 wraps to entry 0.
    const size_t second = (first + 1 + rng.Next() % (kAdjectives.size() - 1)) % kAdjectives.size();
    name += kAdjectives[first];
    // The backslashes are part of the stored name. Escaping the name again when writing JSON would
    // double them.
    if (form == 1) name += "\\\"爆款\\\",";
    if (form == 2) name += "\\\"正品\\\"";
    name += kAdjectives[second];
    name += rng.Pick(kProducts);
    name += rng.Pick(kSuffixes);
    if (form == 3) name += "💥";
    if (form == 4) name += "\\u4e2d\\ud83d\\udd25";  // 中🔥
    if (form == 5) name = "𠮷" + name + "1\\/2";     // U+20BB7
    return name;
}

std::string MallName(Rng& rng) {
    std::string name = rng.Pick(kBrands);
    if (rng.OneIn(9)) name += "🔥";
    return name + rng.Pick(kShopKinds);
}

// Fen to the page's price text: "12", "12.9" or "12.95".
std::string Yuan(int fen) {
    // 1200 gives "12" and 1290 gives "12.9". 1205 needs the zero-padded form, "12.05", as it would
    // otherwise read as "12.5".
    const int cents = fen % 100;
    if (cents == 0) return std::to_string(fen / 100);
    if (cents % 10 == 0) return Format("%d.%d", fen / 100, cents / 10);
    return Format("%d.%02d", fen / 100, cents);
}

std::string SoldQuantity(int64_t total) {
    if (total >= 100000) return "10万+";
    // Cut to one decimal, not rounded: 12999 gives 1 and 2999 / 1000 = 2, so "1.2万", and 99999
    // gives "9.9万".
    if (total >= 10000)
        return Format("%lld.%lld万", static_cast<long long>(total / 10000),
                      static_cast<long long>(total % 10000 / 1000));
    return std::to_string(total);
}

std::string GoodsIdFrom(Rng& rng) { return std::to_string(rng.Range(100000000, 4199999999)); }

// Everything that belongs to the goods itself (name, prices, sales) follows from its id, so the
// search list and the goods page agree.
SimGoods GoodsFromId(const std::string& goodsId, uint64_t seed) {
    // A generator of its own, so the caller's draws have no influence on the goods.
    Rng rng{SimHash(goodsId, seed)};
    SimGoods goods;
    goods.goodsId = goodsId;
    goods.name = GoodsName(rng);
    static constexpr std::array<int, 4> kOff = {10, 0, 20, 50};
    // Prices are whole fen. A draw of 13 less an offset of 10 gives 1290, 3 more yuan make the
    // normal price 1590, and the market price is 1590 * 2 + 900 = 4080. The normal price is at
    // least 100 above the group price.
    goods.groupPrice = static_cast<int>(rng.Range(2, 299)) * 100 - rng.Pick(kOff);
    goods.normalPrice = goods.groupPrice + static_cast<int>(rng.Range(1, 30)) * 100;
    goods.marketPrice = goods.normalPrice * 2 + 900;
    goods.sales = rng.Range(0, 999) * rng.Range(1, 200);
    // No ad is set here: it belongs to the placement, and the list makers add it to the goods they
    // promote.
    return goods;
}

SimAd MakeAd(Rng& rng, bool searchForm) {
    SimAd ad;
    // The list holds "1000000000" as well, so that value comes up in 1/4 + 3/4 * 1/9, a third of
    // all ads.
    ad.maxCost = rng.OneIn(4) ? "1000000000" : rng.Pick(kMaxCosts);
    // Only the search form spends a draw here, so the two forms diverge from this point even with
    // equal generator states.
    ad.costType = searchForm && rng.OneIn(5) ? 1 : 0;
    if (rng.OneIn(3)) {
        ad.meli = rng.Pick(kMeliForms);
    } else {
        // Written with three decimals and then trimmed: 1250 becomes "1.250" and then "1.25". 1000
        // loses all its zeros, leaving "1.", and gets one back to become "1.0", since JSON does
        // not allow a bare point at the end.
        const int64_t thousandths = rng.Range(300, 1600);
        ad.meli = Format("%lld.%03lld", static_cast<long long>(thousandths / 1000),
                         static_cast<long long>(thousandths % 1000));
        while (ad.meli.back() == '0') ad.meli.pop_back();
        if (ad.meli.back() == '.') ad.meli += '0';
    }
    ad.initBid = std::to_string(rng.Range(10, 500) * 10);
    return ad;
}

std::string CateList(Rng& rng) {
    return Format("[%lld,%lld,%lld,0]", static_cast<long long>(rng.Range(1, 20000)),
                  static_cast<long long>(rng.Range(1, 20000)),
                  static_cast<long long>(rng.Range(1, 20000)));
}

// The parts of a goods record around its ad, in the marketplace's order.
std::string GoodsHead(const SimGoods& goods, Rng& rng) {
    // Returns an object that is still open. The caller may append an ad, whose text brings its own
    // leading comma, and must then append GoodsTail, which closes the record.
    const std::string day = Format("2018-08-%02lld", static_cast<long long>(rng.Range(1, 28)));
    // Drawn once and used for both the thumbnail and the image, while the larger thumbnail draws a
    // name of its own.
    const std::string picture = Hex(rng, 32);
    return "{\"goods_id\":" + goods.goodsId + ",\"goods_name\":\"" + goods.name +
           "\",\"short_name\":\"" + goods.name +
           "\",\"thumb_url\":\"http://t00img.yangkeduo.com/"
           "goods/images/" +
           day + "/" + picture +
           ".jpeg\",\"hd_thumb_url\":\"http://"
           "t00img.yangkeduo.com/goods/images/" +
           day + "/" + Hex(rng, 32) +
           ".jpeg\",\"image_url\":\"http://t00img.yangkeduo.com/goods/images/" + day + "/" +
           picture +
           ".jpeg\",\"country\":\"\",\"hd_thumb_wm\":\"\",\"event_type\":0,"
           "\"goods_type\":1,\"mall_id\":" +
           std::to_string(rng.Range(1000000, 399999999)) +
           ",\"is_app\":0,\"price\":" + std::to_string(goods.groupPrice) +
           ",\"normal_price\":" + std::to_string(goods.normalPrice) +
           ",\"market_price\":" + std::to_string(goods.marketPrice) +
           ",\"sales\":" + std::to_string(goods.sales) + ",\"cnt\":" + std::to_string(goods.sales) +
           ",\"sales_tip\":\"已拼" + std::to_string(goods.sales) +
           "件\",\"tag_list\":[{\"text\":\"极速退款\",\"type\":8}],\"icon\":{\"width\":0,"
           "\"id\":-1,\"url\":null,\"height\":0}";
}

std::string GoodsTail(const SimGoods& goods) {
    // The two braces at the end close the group and then the record that GoodsHead opened.
    return ",\"image_wm\":\"\",\"thumb_wm\":\"\",\"tag\":-1,\"group\":{\"price\":" +
           std::to_string(goods.groupPrice) + ",\"customer_num\":2}}";
}

// An object of "key":value members in an order of the generator's choosing: the marketplace
// gives no order, and a reader must not rely on one.
std::string Shuffled(std::vector<std::string> members, Rng& rng) {
    // A Fisher-Yates shuffle from the back: each place takes one of the members not yet placed.
    // Members move as whole strings, so nested objects inside them stay intact.
    for (size_t i = members.size(); i > 1; --i) std::swap(members[i - 1], members[rng.Next() % i]);
    std::string text = "{";
    for (size_t i = 0; i < members.size(); ++i) {
        if (i > 0) text += ',';
        text += members[i];
    }
    return text + "}";
}

// A search placement's record, its keys in varied order.
std::string SearchAd(const SimGoods& goods, Rng& rng) {
    // The goods must carry an ad; callers test for it first. The same holds for CategoryAd.
    const SimAd& ad = *goods.ad;
    std::vector<std::string> members = {
        "\"needAdLogo\":true",
        "\"exp_list\":[{\"bucket\":\"9999\",\"name\":\"algoLayerSearch1\",\"exp\":"
        "\"algoLayerSearch1\",\"strategy\":\"SearchBase\"}]",
        "\"mall_id\":" + std::to_string(rng.Range(1000000, 399999999)),
        "\"match_type\":16",
        "\"match_level\":1.0",
        "\"max_cost\":" + ad.maxCost,
        "\"cost_type\":" + std::to_string(ad.costType),
        "\"scene_id\":2",
        "\"goods_id\":" + goods.goodsId,
        "\"cate_list\":" + CateList(rng),
        "\"location_type\":1",
        "\"search_id\":\"" + Token(rng, 64) + "\"",
        "\"target\":1",
        "\"ad_id\":" + std::to_string(rng.Range(1000000, 99999999)),
        "\"bid_power\":1.0",
        "\"match_weight\":1.0",
        "\"scenes_type\":1",
        "\"bid\":\"" + Token(rng, 120) + "==\"",
        "\"plan_id\":" + std::to_string(rng.Range(100000, 9999999))};
    // An empty value leaves the key out altogether, since a key with nothing after its colon would
    // not be valid JSON.
    if (!ad.meli.empty()) members.push_back("\"meli\":" + ad.meli);
    if (!ad.initBid.empty()) members.push_back("\"init_bid\":" + ad.initBid);
    return ",\"ad\":" + Shuffled(std::move(members), rng);
}

// The record of another placement (a recommendation slot, scene 1 or 5) on an organic goods
// item of a search answer: no search placement, no row.
std::string OtherPlacementAd(const SimGoods& goods, Rng& rng) {
    // Does not read goods.ad, and is used for items without one, so such an item is organic in the
    // data although its record has an "ad" object.
    return ",\"ad\":" +
           Shuffled({"\"max_cost\":" + std::string(rng.Pick(kMaxCosts)), "\"cost_type\":0",
                     "\"meli\":0.7", "\"scene_id\":" + std::string(rng.OneIn(2) ? "1" : "5"),
                     "\"goods_id\":" + goods.goodsId, "\"init_bid\":200",
                     "\"cate_list\":" + CateList(rng)},
                    rng);
}

// The category form: the keys of a placement in varied order, the bid and the quality factor
// among them.
std::string CategoryAd(const SimGoods& goods, Rng& rng) {
    const SimAd& ad = *goods.ad;
    std::vector<std::string> members = {
        "\"needAdLogo\":false",
        "\"max_cost\":" + ad.maxCost,
        "\"cost_type\":" + std::to_string(ad.costType),
        "\"cache_search_id\":\"" + Token(rng, 64) + "\"",
        "\"scene_id\":1",
        "\"goods_id\":" + goods.goodsId,
        "\"cate_list\":" + CateList(rng),
        "\"location_type\":1",
        "\"target\":1",
        "\"ad_id\":" + std::to_string(rng.Range(1000000, 99999999)),
        "\"plan_id\":" + std::to_string(rng.Range(100000, 9999999))};
    // initBid decides between two forms: with a value the record has "init_bid", and without one
    // it gets an opaque "bid" token instead, so it never has both.
    if (!ad.initBid.empty()) members.push_back("\"init_bid\":" + ad.initBid);
    if (!ad.meli.empty()) members.push_back("\"meli\":" + ad.meli);
    // The capture's form: no bid, no quality factor, an opaque bid token instead.
    if (ad.initBid.empty()) members.push_back("\"bid\":\"" + Token(rng, 88) + "==\"");
    if (rng.OneIn(3)) members.push_back("\"bid_power\":1.0");
    return ",\"ad\":" + Shuffled(std::move(members), rng);
}

// The capture's form: cost type 1, no bid, scene 1 (fits neither promotion pattern).
std::string TreeAd(const SimGoods& goods, Rng& rng) {
    // The keys stay in a fixed order here, and the limit and cost type are constants, so goods.ad
    // is not needed.
    return ",\"ad\":{\"needAdLogo\":false,\"max_cost\":100000,\"cost_type\":1,\"opt_list\":[" +
           std::to_string(rng.Range(1000, 3000)) +
           "],\"trigger_goods_id\":0,\"mall_id\":" + std::to_string(rng.Range(1000000, 399999999)) +
           ",\"cache_search_id\":\"" + Token(rng, 64) +
           "\",\"scene_id\":1,\"goods_id\":" + goods.goodsId + ",\"cate_list\":" + CateList(rng) +
           ",\"ad_id\":" + std::to_string(rng.Range(1000000, 99999999)) + "}";
}

}  // namespace

uint64_t SimHash(std::string_view text, uint64_t seed) {
    // FNV-1a over the bytes, followed by one generator step that mixes in the seed.
    uint64_t hash = 0xCBF29CE484222325ull;
    for (const char c : text) {
        // The cast keeps bytes of UTF-8 text from being sign-extended where char is signed, which
        // would change the hash from one platform to another.
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001B3ull;
    }
    // The multiplication spreads small seeds over all 64 bits, so neighbouring seeds such as 1 and
    // 2 start far apart. Seed 0 leaves the text's hash as it is.
    Rng rng{hash ^ (seed * 0x9E3779B97F4A7C15ull)};
    return rng.Next();
}

SimGoods PromotedGoods(const std::string& goodsId, const std::string& bid, const std::string& meli,
                       const std::string& limit) {
    SimGoods goods;
    goods.goodsId = goodsId;
    goods.name = "goods " + goodsId;
    goods.groupPrice = 990;
    goods.normalPrice = 1290;
    // Follows the member order of SimAd, which is not the order of the parameters. The three texts
    // have the same type, so a swap would still compile.
    goods.ad = SimAd{limit, 0, meli, bid};
    return goods;
}

std::vector<SimGoods> MakeSearchGoods(std::string_view keyword, uint64_t seed,
                                      std::optional<int> promoted) {
    Rng rng{SimHash(keyword, seed)};
    // A given count spends no draw. Asking for 10 therefore yields other goods than a seed that
    // happens to draw 10.
    const int count =
        promoted ? std::clamp(*promoted, 0, kMaxPromoted) : static_cast<int>(rng.Range(0, 24));
    const int tail = static_cast<int>(rng.Range(10, 40));
    std::vector<SimGoods> goods;
    // The exact final size: 3 promoted and a tail of 12 make 3 * 6 + 12 = 30 goods, with the
    // promoted ones at indexes 0, 6 and 12.
    goods.reserve(static_cast<size_t>(count) * 6 + static_cast<size_t>(tail));
    for (int k = 0; k < count; ++k) {
        // One promoted place in every six, then five organic places.
        SimGoods ad = GoodsFromId(GoodsIdFrom(rng), seed);
        // Drawn from the list's generator and not from the goods' own, so the same id can have
        // another bid under another keyword while its name and prices stay equal.
        ad.ad = MakeAd(rng, true);
        goods.push_back(std::move(ad));
        for (int i = 0; i < 5; ++i) goods.push_back(GoodsFromId(GoodsIdFrom(rng), seed));
    }
    // At least 10 organic goods close the list, so a generated answer is not empty even with no
    // promoted goods.
    for (int i = 0; i < tail; ++i) goods.push_back(GoodsFromId(GoodsIdFrom(rng), seed));
    return goods;
}

std::string SearchAnswer(const std::vector<SimGoods>& goods, uint64_t seed) {
    return PaddedSearchAnswer(goods, seed, 0);
}

std::string PaddedSearchAnswer(const std::vector<SimGoods>& goods, uint64_t seed, size_t minBytes) {
    Rng rng{seed ^ goods.size()};
    std::string text;
    text.reserve(std::max(goods.size() * 900 + 512, minBytes + 4096));
    // The total here and the count in "flip" cover the goods passed in. Filler records are not
    // included.
    text += "{\"server_time\":" + std::to_string(1534125256 + rng.Range(0, 86400)) +
            ",\"total\":" + std::to_string(goods.size()) + ",\"goods_list\":[";
    // Filler records go before every promoted item, in equal shares, so that the promoted ones
    // are spread over the whole answer and the last of them comes near its end. They draw from
    // their own generator: the rest of the answer stays what it is without padding.
    std::string filler;
    size_t fillerCount = 0;
    const size_t promoted = static_cast<size_t>(std::count_if(
        goods.begin(), goods.end(), [](const SimGoods& g) { return g.ad.has_value(); }));
    if (minBytes > 0) {
        Rng fillerRng{seed ^ 0xF111E5ull};
        const SimGoods organic = GoodsFromId("100000007", seed);
        // The filler carries its own trailing comma, so it can be put directly before any record.
        filler = GoodsHead(organic, fillerRng) + GoodsTail(organic) + ",";
        // Measures the answer without padding by calling itself with 0, which skips this block, so
        // the recursion is one level deep.
        const size_t base = PaddedSearchAnswer(goods, seed, 0).size();
        // Without goods the list ends with a filler record, which then has no comma.
        const size_t wanted = minBytes + (goods.empty() ? 1 : 0);
        // Rounded up to whole records: a minimum of 10000 with a base of 7000 and a filler of 800
        // bytes gives (3000 + 799) / 800 = 4 records and an answer of 10200 bytes.
        fillerCount = wanted > base ? (wanted - base + filler.size() - 1) / filler.size() : 0;
    }
    // At least 1, so that the shares can be computed without dividing by zero when nothing is
    // promoted.
    const size_t shares = std::max<size_t>(promoted, 1);
    const auto fillerFor = [&](size_t share) {
        // The difference of two running totals, so rounding loses no record: 10 fillers over 4
        // shares have totals 2, 5, 7 and 10, giving 2, 3, 2 and 3.
        return fillerCount * (share + 1) / shares - fillerCount * share / shares;
    };
    bool first = true;
    size_t share = 0;
    for (const SimGoods& item : goods) {
        if (!first) text += ',';
        first = false;
        if (item.ad) {
            // The share is worked out once, in the loop's start, so share advances by one for each
            // promoted item. The separating comma has already been written, and each filler ends
            // with the next one.
            for (size_t i = fillerFor(share++); i > 0; --i) text += filler;
        }
        text += GoodsHead(item, rng);
        if (item.ad) {
            text += SearchAd(item, rng);
        } else if (rng.OneIn(6)) {
            text += OtherPlacementAd(item, rng);
        }
        text += GoodsTail(item);
    }
    if (promoted == 0 && fillerCount > 0) {
        // Without promoted goods the filler closes the list.
        if (!goods.empty()) text += ',';
        // The last filler's comma must go because the closing bracket follows. The test for a
        // filler count above zero matters: without it, pop_back would remove a character of the
        // list itself.
        for (size_t i = 0; i < fillerCount; ++i) text += filler;
        text.pop_back();
    }
    text += "],\"flip\":\"" + std::to_string(goods.size()) + ";0;0;0;" + Token(rng, 16) +
            "\",\"search_id\":\"" + Token(rng, 64) +
            "\",\"filter\":{\"price\":[],\"property\":[]},\"expansion\":null}";
    return text;
}

std::optional<SimGoodsPage> MakeGoodsPage(std::string_view goodsId, uint64_t seed) {
    // The id is later written into JSON without quotes, so only digits will do, and 19 of them fit
    // an unsigned 64-bit number. Any id of that form has a page, whether or not a list has offered
    // it.
    if (goodsId.empty() || goodsId.size() > 19 ||
        !std::all_of(goodsId.begin(), goodsId.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    const SimGoods goods = GoodsFromId(std::string(goodsId), seed);
    // Another seed than the one behind the goods, so the shop's details do not repeat the draws
    // that chose the goods name.
    Rng rng{SimHash(goodsId, seed + 1)};
    SimGoodsPage page;
    page.goodsId = goods.goodsId;
    page.goodsName = goods.name;
    page.mallName = MallName(rng);
    // Text in yuan, where the search list has whole fen: 1290 there is "12.9" here.
    page.minNormalPrice = Yuan(goods.normalPrice);
    page.minGroupPrice = Yuan(goods.groupPrice);
    page.goodsNum = std::to_string(rng.Range(1, 99999));
    page.sales = std::to_string(goods.sales);
    // The shop's figure is the goods' sales times 1 to 40, so it is never below them: 400 sales
    // times 30 are 12000, shown as "1.2万".
    page.soldQuantity = SoldQuantity(goods.sales * rng.Range(1, 40));
    page.localGroupsTotal = std::to_string(rng.Range(0, 50));
    return page;
}

// "You may also like": goods of their own, with every field the goods object has, ahead of it.
std::string RecommendationBlock(Rng& rng) {
    std::string block = "\"recommend\":{\"title\":\"猜你喜欢\",\"list\":[";
    for (int i = 0; i < 4; ++i) {
        if (i > 0) block += ',';
        // These ids have 9 or 10 digits, so a page always comes back and is used without a check.
        // The constant seed makes the recommended goods independent of the simulator's seed.
        const auto other = MakeGoodsPage(std::to_string(rng.Range(100000000, 4199999999)), 11);
        block += "{\"goodsID\":" + other->goodsId + ",\"goodsName\":\"" + other->goodsName +
                 "\",\"minGroupPrice\":\"" + other->minGroupPrice + "\",\"minNormalPrice\":\"" +
                 other->minNormalPrice + "\",\"goodsNum\":" + other->goodsNum +
                 ",\"sales\":" + other->sales + ",\"localGroupsTotal\":" + other->localGroupsTotal +
                 ",\"mallName\":\"" + other->mallName + "\",\"soldQuantity\":\"" +
                 other->soldQuantity + "\"}";
    }
    return block + "]}";
}

std::string GoodsPageHtml(const SimGoodsPage& page) {
    // Depends on the goods id alone, so the same page data gives the same HTML each time. The
    // simulator's seed acts only through the fields passed in.
    Rng rng{SimHash(page.goodsId, 7)};
    const std::string mallId = std::to_string(rng.Range(1000000, 399999999));
    // Each highest price repeats the lowest, and the single sku uses the same pair, so a reader
    // gets the same price from whichever of these keys it takes.
    const std::string goods = Shuffled(
        {"\"serverTime\":" + std::to_string(1534125256 + rng.Range(0, 86400)),
         "\"goodsID\":" + page.goodsId, "\"goodsType\":1",
         "\"goodsName\":\"" + page.goodsName + "\"", "\"shareDesc\":\"" + page.goodsName + "\"",
         "\"minGroupPrice\":\"" + page.minGroupPrice + "\"",
         "\"maxGroupPrice\":\"" + page.minGroupPrice + "\"",
         "\"minNormalPrice\":\"" + page.minNormalPrice + "\"",
         "\"maxNormalPrice\":\"" + page.minNormalPrice + "\"",
         "\"minOnSaleGroupPrice\":\"" + page.minGroupPrice + "\"", "\"goodsNum\":" + page.goodsNum,
         "\"sales\":" + page.sales, "\"sideSalesTip\":\"已拼" + page.sales + "件\"",
         "\"isOnSale\":true",
         "\"skus\":[{\"skuID\":" + std::to_string(rng.Range(10000000, 99999999)) +
             ",\"quantity\":" + std::to_string(rng.Range(1, 999)) + ",\"groupPrice\":\"" +
             page.minGroupPrice + "\",\"normalPrice\":\"" + page.minNormalPrice +
             "\",\"specs\":[{\"spec_key\":\"颜色\",\"spec_value\":\"黑色\"}]}]",
         "\"localGroups\":[]"},
        rng);
    // The group count closes the goods object: a reader must not keep its brace.
    const std::string goodsObject =
        goods.substr(0, goods.size() - 1) + ",\"localGroupsTotal\":" + page.localGroupsTotal + "}";
    // The recommendations come before the page's own goods and use the same key names, so the
    // first match for a key belongs to other goods. The review text has braces, brackets and
    // escaped quotes inside a string, so a reader that counts braces must keep track of strings.
    std::string html =
        "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>拼多多商城</title>"
        "<meta name=\"viewport\" content=\"width=device-width,initial-scale=1,user-scalable=no\">"
        "<link rel=\"stylesheet\" href=\"//static.yangkeduo.com/m-assets/goods." +
        Hex(rng, 8) +
        ".css\"></head><body><div id=\"main\"></div><script>window.rawData= {\"store\":{"
        "\"initDataObj\":{" +
        RecommendationBlock(rng) + ",\"goods\":" + goodsObject + ",\"mall\":{\"mallID\":" + mallId +
        ",\"mallName\":\"" + page.mallName + "\",\"mallLogo\":\"http://t00img.yangkeduo.com/msfe/" +
        Hex(rng, 32) + ".png\",\"soldQuantity\":\"" + page.soldQuantity +
        "\",\"isGuideMall\":false},\"review\":{\"reviewNum\":" +
        std::to_string(rng.Range(0, 9999)) +
        ",\"goodReviewRatio\":0.98,\"text\":\"鞋子很舒服，{\\\"好评\\\"}] \"}}}};"
        "</script><script src=\"//static.yangkeduo.com/m-assets/goods." +
        Hex(rng, 8) + ".js\"></script></body></html>";
    return html;
}

std::string PaddedGoodsPageHtml(const SimGoodsPage& page, size_t minBytes) {
    std::string html = GoodsPageHtml(page);
    if (html.size() >= minBytes) return html;
    // Inline styles ahead of the goods data and scripts after it, as heavy pages carry them.
    constexpr std::string_view kRule = ".g{margin:0 auto;padding:0;color:#333}\n";
    constexpr std::string_view kCode = "function f(a){return a&&a.b?{c:a.b}:[];}\n";
    // The number of bytes to add. With 1000 wanted, the style block grows to 522 and the script
    // block to 509, so the page passes the minimum by less than one line of code.
    const size_t wanted = minBytes - html.size();
    std::string style = "<style>";
    style.reserve(wanted / 2 + kRule.size() + 16);
    while (style.size() < wanted / 2) style += kRule;
    style += "</style>";
    std::string script = "<script>";
    // For a small shortfall the style block can already exceed what is wanted, and the unsigned
    // subtraction wraps. The added slack brings it back: with 16 wanted the style has 54 bytes,
    // and 16 - 54 + 57 = 19. The slack must stay in the sum.
    script.reserve(wanted - style.size() + kCode.size() + 16);
    while (style.size() + script.size() + 9 < wanted) script += kCode;
    script += "</script>";
    const size_t head = html.find("</head>");
    const size_t body = html.rfind("</body>");
    // Both positions were found before anything was inserted. The later one is filled first, so
    // the position in the head still holds for the second insertion.
    html.insert(body == std::string::npos ? html.size() : body, script);
    html.insert(head == std::string::npos ? 0 : head, style);
    return html;
}

std::string MissingGoodsPageHtml() {
    // Keeps the frame of a goods page, with null where the goods object would be, so a reader must
    // check the value and not just find the key.
    return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>拼多多商城</title></head>"
           "<body><div id=\"main\"></div><script>window.rawData= {\"store\":{\"initDataObj\":"
           "{\"goods\":null,\"errorMsg\":\"商品不存在\"}}};</script></body></html>";
}

std::vector<std::string> MakeSuggestions(std::string_view word, uint64_t seed,
                                         std::optional<int> count) {
    static constexpr std::array<const char*, 14> kTails = {
        "夏季", "透气", "2018新款", "ins",  "INS",  "韩版", "加绒",
        "运动", "休闲", "潮流",     "学生", "百搭", "真皮", "低帮"};
    std::vector<std::string> words;
    // No suggestions for an empty word, even when a count was asked for.
    if (word.empty()) return words;
    Rng rng{SimHash(word, seed + 2)};
    const int n = count ? std::clamp(*count, 0, 30) : static_cast<int>(rng.Range(4, 10));
    const size_t start = rng.Next() % kTails.size();
    for (int i = 0; i < n; ++i) {
        // Now and then the box offers the word itself again.
        if (i == 3 && rng.OneIn(3)) {
            // Takes the fourth place instead of adding one, so the number of suggestions stays n.
            words.emplace_back(word);
            continue;
        }
        // Steps of 5 through 14 tails visit each once before any returns, since 5 and 14 share no
        // factor: from 0 the order is 0, 5, 10, 1, 6. Counts above 14 start to repeat.
        words.push_back(std::string(word) +
                        kTails[(start + static_cast<size_t>(i) * 5) % kTails.size()]);
    }
    return words;
}

std::string SuggestAnswer(const std::vector<std::string>& words, uint64_t seed) {
    Rng rng{seed ^ words.size()};
    std::string text = "{\"server_time\":" + std::to_string(1534125256 + rng.Range(0, 86400)) +
                       ",\"suggest_list\":[";
    for (size_t i = 0; i < words.size(); ++i) {
        if (i > 0) text += ',';
        text += '"';
        // Every second word has all its bytes percent-escaped, so a reader must cope with both
        // forms in one list. The escaped form holds only percent signs and hex digits, and needs
        // no JSON escaping.
        text += i % 2 == 1 ? PercentEscapeAll(words[i]) : JsonEscape(words[i]);
        text += '"';
    }
    text += "],\"query_tag\":{\"name\":\"\",\"type\":0},\"search_id\":\"" + Token(rng, 32) + "\"}";
    return text;
}

std::vector<SimCategory> MakeSubcategories(std::string_view parentId, uint64_t seed,
                                           std::optional<int> count) {
    static constexpr std::array<const char*, 36> kNames = {
        "灯具灯饰", "五金工具", "柜类架类", "沙发茶几", "床和床垫", "厨房卫浴",
        "桌类椅类", "办公户外", "家装建材", "全屋定制", "成套家具", "连衣裙",
        "T恤",      "衬衫",     "半身裙",   "裤子",     "外套",     "毛衣",
        "运动鞋",   "帆布鞋",   "凉鞋",     "靴子",     "零食",     "水果",
        "坚果",     "茶叶",     "饮料",     "纸巾",     "洗护",     "收纳",
        "厨具",     "床品",     "手机壳",   "数据线",   "耳机",     "充电宝"};
    Rng rng{SimHash(parentId, seed + 3)};
    const int n = count ? std::clamp(*count, 0, 20) : static_cast<int>(rng.Range(5, 20));
    const int64_t base = rng.Range(1000, 9000);
    const size_t start = rng.Next() % kNames.size();
    std::vector<SimCategory> subs;
    for (int i = 0; i < n; ++i) {
        // Ids rise by 11 and so stay distinct: a base of 1000 gives 1000, 1011, 1022. With at most
        // 20 entries out of 36 names, no name occurs twice in an answer.
        subs.push_back({std::to_string(base + i * 11),
                        kNames[(start + static_cast<size_t>(i)) % kNames.size()]});
    }
    return subs;
}

std::string GroupsTreeAnswer(std::string_view parentId, const std::vector<SimCategory>& subs,
                             uint64_t seed) {
    Rng rng{SimHash(parentId, seed + 4)};
    std::string text = "{\"filter\":{\"promotion\":{\"id\":3,\"status\":\"on\"}},\"server_time\":" +
                       std::to_string(1534125256 + rng.Range(0, 86400)) + ",\"goods_list\":[";
    // The goods here are independent of the subcategories and vary between 6 and 12. Every fourth
    // has an ad, at indexes 0, 4 and, with 9 or more goods, 8.
    const int goodsCount = static_cast<int>(rng.Range(6, 12));
    for (int i = 0; i < goodsCount; ++i) {
        if (i > 0) text += ',';
        const SimGoods goods = GoodsFromId(GoodsIdFrom(rng), seed);
        text += GoodsHead(goods, rng);
        if (i % 4 == 0) text += TreeAd(goods, rng);
        text += GoodsTail(goods);
    }
    text += "],\"opt_infos\":[";
    for (size_t i = 0; i < subs.size(); ++i) {
        if (i > 0) text += ',';
        // Priorities count from 1. These names are plain text, so they are escaped here, unlike
        // goods names.
        text += "{\"id\":" + subs[i].id + ",\"priority\":" + std::to_string(i + 1) +
                ",\"opt_name\":\"" + JsonEscape(subs[i].name) + "\"}";
    }
    text += "],\"debugInfo\":{},\"flip\":\"" + std::to_string(goodsCount) + ";21;0;100\"}";
    return text;
}

std::vector<SimGoods> MakeCategoryGoods(std::string_view categoryId, uint64_t seed,
                                        std::optional<int> promoted, bool captureForm) {
    Rng rng{SimHash(categoryId, seed + 5)};
    // Each promoted item brings five organic ones and there is no tail, so a count of 3 gives 18
    // goods and a count of 0 gives an empty list.
    const int count =
        promoted ? std::clamp(*promoted, 0, kMaxPromoted) : static_cast<int>(rng.Range(3, 30));
    std::vector<SimGoods> goods;
    for (int k = 0; k < count; ++k) {
        SimGoods ad = GoodsFromId(GoodsIdFrom(rng), seed);
        // Drawn in full even when the capture form then replaces most of it. That form makes
        // further draws, so the two forms share only the first promoted item's id and then drift
        // apart.
        ad.ad = MakeAd(rng, false);
        if (captureForm) {
            // As in the 2018 capture: cost type 1, limits of 100 to 1500, now and then none.
            ad.ad->costType = 1;
            ad.ad->meli.clear();
            ad.ad->initBid.clear();
            // A multiple of 100000 from 100000 to 1500000, except in about one of 12 ads.
            ad.ad->maxCost =
                rng.OneIn(12) ? "1000000000" : std::to_string(rng.Range(1, 15) * 100000);
        }
        goods.push_back(std::move(ad));
        for (int i = 0; i < 5; ++i) goods.push_back(GoodsFromId(GoodsIdFrom(rng), seed));
    }
    return goods;
}

std::string GroupsPromotionAnswer(const std::vector<SimGoods>& goods, uint64_t seed) {
    Rng rng{seed ^ (goods.size() * 31)};
    std::string text = "{\"filter\":{\"promotion\":{\"id\":3,\"status\":\"on\"}},\"server_time\":" +
                       std::to_string(1534125256 + rng.Range(0, 86400)) + ",\"goods_list\":[";
    bool first = true;
    for (const SimGoods& item : goods) {
        if (!first) text += ',';
        first = false;
        text += GoodsHead(item, rng);
        // Goods without an ad get no "ad" object here, whereas a search answer gives some of them
        // another placement's record.
        if (item.ad) text += CategoryAd(item, rng);
        text += GoodsTail(item);
    }
    text += "],\"opt_infos\":[],\"debugInfo\":{},\"flip\":\"" + std::to_string(goods.size()) +
            ";21;0;1000\"}";
    return text;
}

std::vector<SimCategory> LevelOneCategories(int count) {
    static const std::array<SimCategory, 16> kLevelOne = {{{"14", "女装"},
                                                           {"743", "男装"},
                                                           {"1281", "鞋包"},
                                                           {"1", "母婴"},
                                                           {"4", "食品"},
                                                           {"13", "水果"},
                                                           {"16", "美妆"},
                                                           {"15", "百货"},
                                                           {"818", "家纺"},
                                                           {"1917", "家装"},
                                                           {"18", "电器"},
                                                           {"1543", "手机"},
                                                           {"1451", "运动"},
                                                           {"1282", "内衣"},
                                                           {"2048", "汽车"},
                                                           {"3279", "医药"}}};
    // The order of the table is fixed and the count takes entries from its front: 3 gives the ids
    // 14, 743 and 1281. Counts outside 0 to 16 are clamped.
    const size_t n = static_cast<size_t>(std::clamp(count, 0, 16));
    return {kLevelOne.begin(), kLevelOne.begin() + static_cast<std::ptrdiff_t>(n)};
}

std::string MakerInfoPage(const std::vector<SimCategory>& levelOne,
                          const std::optional<SimUpdateOffer>& offer) {
    std::string list;
    for (size_t i = 0; i < levelOne.size(); ++i) {
        // Goes between entries only. Three categories come out as
        // "女装&mdash;14----男装&mdash;743----鞋包—1281".
        if (i > 0) list += "----";
        // The page mostly writes the dash as an entity; one entry has it literally.
        list += levelOne[i].name + (i == 2 ? "—" : "&mdash;") + levelOne[i].id;
    }
    std::string page =
        "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>软件信息</title></head><body>"
        "<h1>软件信息</h1><p>欢迎使用，本页内容由软件自动读取，请勿修改。</p>"
        "<div class=\"cats\" style=\"display:none\">yiji" +
        list + "mulu</div>";
    // Without an offer the whole block is missing, markers included, so a reader must not take
    // their presence for granted.
    if (offer) {
        page += "<div class=\"up\" style=\"display:none\">xiazai" + offer->url + "|" +
                offer->version + "banben</div>";
    }
    page += "<p>联系我们：在线客服</p></body></html>";
    return page;
}

std::string JsonEscape(std::string_view text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    out += Format("\\u%04x", static_cast<unsigned>(c));
                } else {
                    out += c;
                }
        }
    }
    return out;
}

std::string PercentEscapeAll(std::string_view text) {
    std::string out;
    // Works on bytes and spares none, not even letters: "A" becomes "%41" and "夏" becomes
    // "%E5%A4%8F". The unsigned cast keeps each at two digits.
    for (const char c : text) out += Format("%%%02X", static_cast<unsigned char>(c));
    return out;
}

}  // namespace vantrel::sim
