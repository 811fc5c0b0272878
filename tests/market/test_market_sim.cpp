// The imitation marketplace itself: its answers fit the formats the program reads, it is
// deterministic, its fault switches work and it stops promptly.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "MarketSim.h"
#include "MarketTestSupport.h"
#include "market/AnswerReader.h"
#include "market/Category.h"
#include "market/Formats.h"
#include "market/Suggestions.h"
#include "text/CodePage.h"
#include "text/Json.h"

namespace vantrel {
namespace {

using sim::MarketSim;

// Polls a condition the server thread changes, for at most ten seconds.
template <typename Condition>
bool WaitFor(Condition condition) {
    // The steady clock keeps the limit right when the system time is changed. The condition is
    // tested before the deadline on each pass, so a change during the last sleep still counts. On
    // time-out the result is false, which lets the caller's assertion fail instead of hanging.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

TEST(MarketSim, SameSeedSameAnswersOtherSeedOthers) {
    sim::MarketSimOptions three;
    three.seed = 3;
    sim::MarketSimOptions four;
    four.seed = 4;
    // Two separate servers share seed 3, so equal bodies show that an answer depends on the seed
    // and the request, not on the instance or its port.
    MarketSim a(three);
    MarketSim b(three);
    MarketSim c(four);
    ASSERT_TRUE(a.Start());
    ASSERT_TRUE(b.Start());
    ASSERT_TRUE(c.Start());
    const std::string target = "/search?q=%E9%9E%8B%E5%AD%90&page=1&size=1000&sort=default";
    httplib::Client ca("127.0.0.1", a.Port()), cb("127.0.0.1", b.Port()), cc("127.0.0.1", c.Port());
    const auto ra = ca.Get(target.c_str());
    const auto rb = cb.Get(target.c_str());
    const auto rc = cc.Get(target.c_str());
    // A request without an answer gives an empty result, so all three are checked before their
    // bodies are read.
    ASSERT_TRUE(ra && rb && rc);
    EXPECT_EQ(ra->body, rb->body);
    EXPECT_NE(ra->body, rc->body);
    // The query arrives percent-encoded: the answer is the one of the decoded keyword.
    EXPECT_EQ(ra->body, sim::SearchAnswer(a.SearchGoods("鞋子"), 3));
}

TEST(MarketSim, PromotedCountFollowsTheOption) {
    for (int count : {0, 1, 7, 200}) {
        const auto goods = sim::MakeSearchGoods("鞋", 1, count);
        EXPECT_EQ(ReadSearchAnswer(sim::SearchAnswer(goods, 1)).records.size(),
                  static_cast<size_t>(count));
    }
    // A count above the limit is cut to kMaxPromoted. Goods without an advertisement may be in the
    // list too, so only those with one are counted.
    const auto most = sim::MakeSearchGoods("鞋", 1, 5000);
    EXPECT_EQ(
        std::count_if(most.begin(), most.end(), [](const auto& g) { return g.ad.has_value(); }),
        sim::kMaxPromoted);
}

TEST(MarketSim, GoodsPagesCarryEveryField) {
    int quoted = 0;
    int outsideGbk = 0;
    for (int i = 0; i < 300; ++i) {
        // The step spreads the ids, from 100000000 up to 102367781 for the last of the 300, so the
        // loop meets many different pages.
        const auto page = sim::MakeGoodsPage(std::to_string(100000000 + i * 7919), 1);
        ASSERT_TRUE(page);
        const GoodsPageReading reading = ReadGoodsPage(sim::GoodsPageHtml(*page), page->goodsId);
        ASSERT_TRUE(reading.embedded);
        const GoodsDetail& detail = reading.detail;
        EXPECT_FALSE(detail.goodsName.empty());
        EXPECT_FALSE(detail.mallName.empty());
        EXPECT_EQ(detail.minNormalPrice, page->minNormalPrice);
        EXPECT_EQ(detail.minGroupPrice, page->minGroupPrice);
        EXPECT_EQ(detail.goodsNum, page->goodsNum);
        EXPECT_EQ(detail.sales, page->sales);
        EXPECT_EQ(detail.localGroupsTotal, page->localGroupsTotal);
        EXPECT_EQ(detail.soldQuantity, Utf8ToGbk(page->soldQuantity));
        // The name is still JSON text here, so an escaped quote is a backslash followed by a
        // quote.
        if (page->goodsName.find("\\\"") != std::string::npos) ++quoted;
        // A character outside GBK (four UTF-8 bytes) comes through whole.
        EXPECT_EQ(detail.goodsName, DecodeJsonString(Utf8ToGbk(page->goodsName)));
        // In UTF-8 a byte from F0 up starts a four-byte character. The cast is needed because char
        // may be signed, and F0 would then be negative and never reach the bound.
        if (std::any_of(page->goodsName.begin(), page->goodsName.end(),
                        [](char c) { return static_cast<unsigned char>(c) >= 0xF0; })) {
            ++outsideGbk;
        }
    }
    // Some names carry an escaped quote and some a character GBK cannot hold.
    EXPECT_GT(quoted, 0);
    // If no generated name had such a character, the name comparison in the loop would pass
    // without ever testing one.
    EXPECT_GT(outsideGbk, 0);
    // An id with a letter in it yields no page at all, while the page for missing goods can be
    // read and gives an empty name.
    EXPECT_FALSE(sim::MakeGoodsPage("12a", 1));
    EXPECT_EQ(ReadGoodsPage(sim::MissingGoodsPageHtml(), "1").detail.goodsName, "");
}

TEST(MarketSim, CategoryAndSuggestionAnswersFitTheirReaders) {
    // Tree form: the sub-categories; its few ads are not search placements.
    const auto subs = sim::MakeSubcategories("1917", 1, std::nullopt);
    ASSERT_GE(subs.size(), 5u);
    ASSERT_LE(subs.size(), 20u);
    const std::string tree = sim::GroupsTreeAnswer("1917", subs, 1);
    // Reading takes two steps: the list text is cut out of the answer, then parsed into entries.
    // The size is checked before the loop, which indexes both lists together.
    const auto entries = ParseCategoryList(SubcategoryListFromAnswer(tree));
    ASSERT_EQ(entries.size(), subs.size());
    for (size_t i = 0; i < subs.size(); ++i) {
        EXPECT_EQ(entries[i].id, subs[i].id);
        EXPECT_EQ(entries[i].name, Utf8ToGbk(subs[i].name));
    }
    EXPECT_TRUE(ReadSearchAnswer(tree).records.empty());

    // Promotion form: every ad, in order, none a search placement.
    const auto goods = sim::MakeCategoryGoods("2243", 1, 12);
    const std::string promotion = sim::GroupsPromotionAnswer(goods, 1);
    const auto slots = ReadCategoryAnswer(promotion).records;
    // Holds pointers into goods, which must therefore stay unchanged while they are used.
    // Filtering keeps the order, so promoted item i belongs to slot i.
    std::vector<const sim::SimGoods*> promoted;
    for (const auto& item : goods) {
        if (item.ad) promoted.push_back(&item);
    }
    ASSERT_EQ(slots.size(), 12u);
    ASSERT_EQ(promoted.size(), 12u);
    for (size_t i = 0; i < slots.size(); ++i) {
        EXPECT_EQ(slots[i].goods_id, promoted[i]->goodsId);
        EXPECT_EQ(slots[i].max_cost, promoted[i]->ad->maxCost);
        EXPECT_EQ(slots[i].meli, promoted[i]->ad->meli);
        EXPECT_EQ(slots[i].init_bid, promoted[i]->ad->initBid);
    }
    // The same advertisements that the category reader returns must stay invisible to the search
    // reader, or category goods would be taken for search results.
    EXPECT_TRUE(ReadSearchAnswer(promotion).records.empty());

    // Suggestions: the words, percent-escaped or not.
    const auto words = sim::MakeSuggestions("男鞋", 1, 8);
    std::vector<GbkText> expected;
    for (const auto& word : words) expected.push_back(Utf8ToGbk(word));
    EXPECT_EQ(ParseSuggestionAnswer(sim::SuggestAnswer(words, 1)), expected);
    EXPECT_TRUE(sim::MakeSuggestions("", 1, 8).empty());

    // The maker's page: the level-1 list and the offer.
    const std::string page =
        sim::MakerInfoPage(sim::LevelOneCategories(16), sim::SimUpdateOffer{"http://h/f", "2.1"});
    const auto levelOne = ParseCategoryList(LevelOneListFromPage(page));
    ASSERT_EQ(levelOne.size(), 16u);
    EXPECT_EQ(levelOne[0].name, Utf8ToGbk("女装"));
    EXPECT_EQ(levelOne[0].id, "14");
    EXPECT_EQ(levelOne[2].id, "1281");  // the entry written with a literal dash
    EXPECT_NE(page.find("xiazaihttp://h/f|2.1banben"), std::string::npos);
    // A page with no categories and no offer must give an empty list rather than a failure.
    EXPECT_TRUE(ParseCategoryList(LevelOneListFromPage(
                                      sim::MakerInfoPage(sim::LevelOneCategories(0), std::nullopt)))
                    .empty());
}

TEST(MarketSim, RulesServeAndFail) {
    MarketSim market;
    ASSERT_TRUE(market.Start());
    httplib::Client client("127.0.0.1", market.Port());

    const std::string real = test::ReadRealFixture("operation-groups-2018-08.json");
    market.ServePath("/operation/", real, 200, "application/json");
    const auto groups = client.Get("/operation/1917/groups?opt_type=1&offset=0&size=20");
    ASSERT_TRUE(groups);
    EXPECT_EQ(groups->body, real);

    // The new rule covers a narrower path, so category 1917 now fails while category 5 still falls
    // through to the rule set before it.
    market.FailPath("/operation/1917/", sim::Fault::NotFound);  // the later rule wins
    const auto missing = client.Get("/operation/1917/groups?opt_type=1");
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->status, 404);
    ASSERT_TRUE(client.Get("/operation/5/groups?opt_type=1"));
    EXPECT_EQ(client.Get("/operation/5/groups?opt_type=1")->body, real);

    market.FailGoodsPage("12", sim::Fault::CloseConnection);
    // A dropped connection gives no result at all, unlike the 404 above, which is a result with a
    // status.
    EXPECT_FALSE(client.Get("/goods2.html?goods_id=12"));
    const auto other = client.Get("/goods2.html?goods_id=123");  // exact id only
    ASSERT_TRUE(other);
    EXPECT_NE(other->body.find("goodsName"), std::string::npos);

    market.ClearRules();
    const auto generated = client.Get("/operation/5/groups?opt_type=1&size=20");
    ASSERT_TRUE(generated);
    EXPECT_NE(generated->body, real);
    // With no rules left, an unknown path is still answered, with 404.
    EXPECT_EQ(client.Get("/nothing/here")->status, 404);

    const auto log = market.RequestLog();
    ASSERT_FALSE(log.empty());
    // Clearing the rules leaves the log alone, so the very first request is still at its front.
    EXPECT_EQ(log.front(), "/operation/1917/groups?opt_type=1&offset=0&size=20");
}

TEST(MarketSim, UpdateOfferAndDownload) {
    MarketSim market;
    ASSERT_TRUE(market.Start());
    httplib::Client client("127.0.0.1", market.Port());
    EXPECT_EQ(client.Get("/info.asp?id=70")->body.find("banben"), std::string::npos);

    // With an empty address in the offer the server puts in its own download address, as the url
    // built below shows.
    market.SetUpdateOffer(sim::SimUpdateOffer{"", "2.1"});
    // The length is given because the third byte is zero and would end a plain C string after
    // "MZ". It is 11: two letters, two control bytes and the seven of "payload".
    market.SetDownloadBytes(std::string("MZ\0\x01payload", 11));
    const std::string page = client.Get("/info.asp?id=70")->body;
    const std::string url = "http://" + market.HostAndPort() + "/download/Corvane2.1";
    EXPECT_NE(page.find("xiazai" + url + "|2.1banben"), std::string::npos);
    const auto file = client.Get("/download/Corvane2.1");
    ASSERT_TRUE(file);
    EXPECT_EQ(file->body, std::string("MZ\0\x01payload", 11));
}

TEST(MarketSim, StopsPromptlyWithHeldAndIdleConnections) {
    MarketSim market;
    ASSERT_TRUE(market.Start());
    market.FailPath("/search?", sim::Fault::NeverAnswer);

    // An idle kept-alive connection and a request that is never answered.
    httplib::Client idle("127.0.0.1", market.Port());
    // Keep-alive leaves this connection open after its answer, so Stop has to end one idle
    // connection as well as the held request.
    idle.set_keep_alive(true);
    ASSERT_TRUE(idle.Get("/goods2.html?goods_id=1"));

    // Starts as true, so the false checked below must have been written by the thread.
    bool heldAnswered = true;
    std::thread held([&] {
        httplib::Client client("127.0.0.1", market.Port());
        // Five minutes is far longer than the test should take, so it is Stop that ends the
        // request and not the client's own time limit.
        client.set_read_timeout(300, 0);
        heldAnswered = static_cast<bool>(client.Get("/search?q=x"));
    });
    // Stop must not come before the request has reached the server, or nothing would be held when
    // it runs.
    ASSERT_TRUE(WaitFor([&] { return market.HeldRequests() == 1; }));
    market.Stop();
    // The join comes before the flag is read, since the thread writes it without a lock.
    held.join();
    EXPECT_FALSE(heldAnswered);
    EXPECT_EQ(market.HeldRequests(), 0);
}

TEST(MarketSim, LatencyDelaysButStopCutsItShort) {
    sim::MarketSimOptions slow;
    // The delay is 600 seconds and the client waits up to 900, so a server that sat out the delay
    // would still deliver its answer and the last check would fail.
    slow.latencyMs = 600000;
    MarketSim market(slow);
    ASSERT_TRUE(market.Start());
    bool answered = true;
    std::thread waiting([&] {
        httplib::Client client("127.0.0.1", market.Port());
        client.set_read_timeout(900, 0);
        answered = static_cast<bool>(client.Get("/"));
    });
    // The request is logged before the delay begins, so an entry in the log shows that it has
    // arrived and is waiting.
    ASSERT_TRUE(WaitFor([&] { return !market.RequestLog().empty(); }));
    market.Stop();
    waiting.join();
    EXPECT_FALSE(answered);
}

// The whole answer to one GET, as bytes, on a connection the server closes.
std::string RawGet(int port, const std::string& target) {
    // Returns the bytes as they came, headers included. The string is empty if the socket, the
    // connection or the sending fails, and holds what had arrived if the answer breaks off.
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return {};
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string answer;
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        // Asking the server to close the connection gives the read loop its end: recv returns 0
        // once the whole answer is in, or -1 on an error.
        const std::string request =
            "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
        // MSG_NOSIGNAL turns a write to a closed connection into an error; otherwise SIGPIPE would
        // end the test program. A partly sent request counts as failed.
        if (send(fd, request.data(), request.size(), MSG_NOSIGNAL) ==
            static_cast<ssize_t>(request.size())) {
            char buffer[65536];
            ssize_t n = 0;
            while ((n = recv(fd, buffer, sizeof buffer, 0)) > 0) answer.append(buffer, n);
        }
    }
    close(fd);
    return answer;
}

TEST(MarketSim, HugeHeadersPutTheCookieFarDownThenTheWholeAnswer) {
    MarketSim market;
    ASSERT_TRUE(market.Start());
    market.FailGoodsPage("12", sim::Fault::HugeHeaders);
    const std::string raw = RawGet(market.Port(), "/goods2.html?goods_id=12");
    const size_t end = raw.find("\r\n\r\n");
    ASSERT_NE(end, std::string::npos);
    // The two extra bytes keep the break of the last header line, so every line in this string
    // ends with one.
    const std::string headers = raw.substr(0, end + 2);
    EXPECT_GE(headers.size(), sim::kHugeHeaderBytes);
    // The leading break ties the match to the start of a header line.
    const size_t cookie = headers.find("\r\nSet-Cookie: sim_far=kept");
    ASSERT_NE(cookie, std::string::npos);
    EXPECT_GT(cookie, sim::kHugeHeaderBytes - 1024);
    // Skipping two bytes passes the break before the cookie; the next break ends its line. If the
    // position behind that is still short of the end, another header follows.
    EXPECT_LT(headers.find("\r\n", cookie + 2) + 2, headers.size());  // not the last line
    EXPECT_EQ(raw.substr(end + 4), sim::GoodsPageHtml(*market.GoodsPage("12")));
}

TEST(MarketSim, TrickledAndHeldAnswersEndWithTheirRulesOrTheServer) {
    sim::MarketSimOptions options;
    // At one byte a second the 16 bytes need about sixteen seconds, which leaves time to clear the
    // rules halfway. The hold limit of ten minutes keeps the held request from ending by itself.
    options.trickleIntervalMs = 1000;
    options.holdLimitMs = 600000;
    MarketSim market(options);
    ASSERT_TRUE(market.Start());
    const std::string body = "0123456789abcdef";

    // One byte a second of a body of its own, ended by ClearRules; a held request as well.
    market.FailPathWithBody("/slow", sim::Fault::Trickle, body);
    market.FailPath("/held", sim::Fault::NeverAnswer);
    std::string trickled;
    std::thread reader([&] { trickled = RawGet(market.Port(), "/slow"); });
    std::thread holder([&] { RawGet(market.Port(), "/held"); });
    // Both requests must be under way before the rules are cleared; one arriving later would find
    // no rule and get an ordinary answer.
    ASSERT_TRUE(
        WaitFor([&] { return market.TricklingRequests() == 1 && market.HeldRequests() == 1; }));
    market.ClearRules();
    EXPECT_TRUE(WaitFor([&] { return market.HeldRequests() == 0; }));
    reader.join();
    holder.join();
    ASSERT_NE(trickled.find("\r\n\r\n"), std::string::npos);
    const std::string sent = trickled.substr(trickled.find("\r\n\r\n") + 4);
    // Shorter than the body shows that the answer was cut off, and the next check that what did
    // arrive is its unchanged beginning.
    EXPECT_LT(sent.size(), body.size());
    EXPECT_EQ(sent, body.substr(0, sent.size()));
    EXPECT_TRUE(WaitFor([&] { return market.TricklingRequests() == 0; }));

    // The generated answer trickled, ended by Stop().
    market.FailPath("/search?", sim::Fault::Trickle);
    std::thread searcher([&] { RawGet(market.Port(), "/search?q=x"); });
    ASSERT_TRUE(WaitFor([&] { return market.TricklingRequests() == 1; }));
    market.Stop();
    searcher.join();
    // Read without polling, unlike after ClearRules: once Stop returns, no answer may still be
    // trickling.
    EXPECT_EQ(market.TricklingRequests(), 0);
}

}  // namespace
}  // namespace vantrel
