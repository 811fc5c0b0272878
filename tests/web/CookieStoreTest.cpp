// The cookie store: what it keeps, its caps, and the domains it refuses.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "web/Exchange.h"

namespace vantrel::exchange {
namespace {

class CookieStore : public ::testing::Test {
protected:
    void SetUp() override { ForgetStoredCookies(); }
    void TearDown() override { ForgetStoredCookies(); }
};

TEST_F(CookieStore, KeepsHostOnlyOrMatchingDomainCookiesAndRefusesForeignOnes) {
    struct Case {
        const char* host;
        const char* setCookie;
        std::vector<std::string> stored;
    };
    const Case cases[] = {
        {"shop.example.com", "a=1; Path=/", {"shop.example.com\tFALSE\t/\tFALSE\t0\ta\t1"}},
        {"shop.example.com",
         "b=2; Domain=.example.com; Path=/x; Secure",
         {".example.com\tTRUE\t/x\tTRUE\t0\tb\t2"}},
        {"shop.example.com", "c=3; Domain=other.com", {}},
        {"shop.example.com", "d=4; Domain=com", {}},
        {"127.0.0.1", "e=5; Domain=0.0.1", {}},
        {"shop.example.com", "no equals sign", {}},
        {"shop.example.com",
         "f=6; Expires=Wed, 21 Oct 2037 07:28:00 GMT",
         {"shop.example.com\tFALSE\t/\tFALSE\t2139722880\tf\t6"}},
        {"shop.example.com",
         "g=7; Max-Age=9223372036854775807",
         {"shop.example.com\tFALSE\t/\tFALSE\t9223372036854775807\tg\t7"}},
        // Already expired: it replaces a kept cookie of that name and is never sent.
        {"shop.example.com", "h=8; Max-Age=-5", {"shop.example.com\tFALSE\t/\tFALSE\t1\th\t8"}},
        // Without Path, or with one that is no path, a cookie is for the whole host.
        {"shop.example.com", "i=9", {"shop.example.com\tFALSE\t/\tFALSE\t0\ti\t9"}},
        {"shop.example.com", "j=10; Path=goods", {"shop.example.com\tFALSE\t/\tFALSE\t0\tj\t10"}},
        // Domain attributes naming a public suffix are refused...
        {"shop.example.com.cn", "k=11; Domain=com.cn", {}},
        {"www.shop.co.uk", "l=12; Domain=.co.uk", {}},
        {"someone.github.io", "m=13; Domain=github.io", {}},
        // ... while the registrable domain under one is taken,
        {"shop.example.com.cn",
         "n=14; Domain=example.com.cn",
         {".example.com.cn\tTRUE\t/\tFALSE\t0\tn\t14"}},
        // and a host that is a public suffix itself gets a cookie of its own alone.
        {"github.io", "o=15; Domain=github.io", {"github.io\tFALSE\t/\tFALSE\t0\to\t15"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setCookie);
        ForgetStoredCookies();
        StoreCookie(c.host, c.setCookie);
        EXPECT_EQ(StoredCookies(), c.stored);
    }
}

TEST_F(CookieStore, MatchesHostParentDomainsAndPaths) {
    StoreCookie("shop.example.com", "host=1");
    StoreCookie("shop.example.com", "wide=2; Domain=example.com");
    StoreCookie("other.example.com", "sibling=3");
    StoreCookie("other.example.com", "shared=4; Domain=example.com; Path=/goods");
    StoreCookie("shop.example.com", "deep=5; Path=/goods/list");
    StoreCookie("shop.example.com", "secret=6; Secure");
    // curl's order: longer paths, then longer domains, then longer names, then older.
    EXPECT_EQ(CookieHeaderFor("shop.example.com", "/", false), "host=1; wide=2");
    EXPECT_EQ(CookieHeaderFor("SHOP.example.com", "/goods?id=1", false),
              "shared=4; host=1; wide=2");
    EXPECT_EQ(CookieHeaderFor("shop.example.com", "/goods/list/7", true),
              "deep=5; shared=4; secret=6; host=1; wide=2");
    EXPECT_EQ(CookieHeaderFor("shop.example.com", "/goodsx", false), "host=1; wide=2");
    EXPECT_EQ(CookieHeaderFor("example.com", "/", false), "wide=2");
    EXPECT_EQ(CookieHeaderFor("elsewhere.com", "/", false), "");
}

TEST_F(CookieStore, AnswersFollowTheSecureOriginRules) {
    StoreAnswerCookie("shop.example.com", false, "plain=1");
    StoreAnswerCookie("shop.example.com", false, "s=2; Secure");
    StoreAnswerCookie("shop.example.com", true, "t=3; Secure");
    StoreAnswerCookie("shop.example.com", true, "__Secure-u=4");
    StoreAnswerCookie("shop.example.com", true, "__Host-v=5; Secure; Path=/; Domain=example.com");
    StoreAnswerCookie("shop.example.com", true, "__Host-w=6; Secure; Path=/");
    StoreAnswerCookie("shop.example.com", false, "long=" + std::string(6000, 'x'));
    EXPECT_EQ(CookieHeaderFor("shop.example.com", "/", true), "__Host-w=6; plain=1; t=3");
    EXPECT_TRUE(IsSecureOrigin(false, "127.0.0.1"));
    EXPECT_TRUE(IsSecureOrigin(false, "localhost"));
    EXPECT_TRUE(IsSecureOrigin(true, "shop.example.com"));
    EXPECT_FALSE(IsSecureOrigin(false, "shop.example.com"));
}

std::vector<std::string> NamesOf(const std::vector<std::string>& lines) {
    std::vector<std::string> names;
    for (const std::string& line : lines) {
        size_t tab = 0;
        for (int i = 0; i < 5; ++i) tab = line.find('\t', tab) + 1;
        names.push_back(line.substr(tab, line.find('\t', tab) - tab));
    }
    return names;
}

TEST_F(CookieStore, AtMost150PerHostTheOldestGoingFirst) {
    StoreCookie("shop.example.com", "sid=kept");
    for (int i = 0; i < 200; ++i) {
        StoreCookie("shop.example.com", "c" + std::to_string(i) + "=1");
        // A cookie set again counts as new.
        if (i % 40 == 0) StoreCookie("shop.example.com", "sid=kept" + std::to_string(i));
    }
    const std::vector<std::string> names = NamesOf(StoredCookies());
    ASSERT_EQ(names.size(), kMaxCookiesPerHost);
    EXPECT_EQ(std::count(names.begin(), names.end(), "sid"), 1);
    // The 150 set last: c51 to c199 and sid, set again after c160.
    EXPECT_EQ(std::count(names.begin(), names.end(), "c50"), 0);
    EXPECT_EQ(std::count(names.begin(), names.end(), "c51"), 1);
    EXPECT_EQ(names.back(), "c199");
    // Another host keeps its own.
    StoreCookie("other.example.com", "mine=1");
    EXPECT_EQ(CookieHeaderFor("other.example.com", "/", false), "mine=1");
    // A request carries the host's cookies, capped as well.
    const std::string header = CookieHeaderFor("shop.example.com", "/", false);
    EXPECT_EQ(static_cast<size_t>(std::count(header.begin(), header.end(), ';')) + 1,
              kMaxCookiesSent);
}

TEST_F(CookieStore, AtMost3000InAllTheOldestGoingFirst) {
    for (int host = 0; host < 25; ++host) {
        for (int i = 0; i < 150; ++i) {
            StoreCookie("h" + std::to_string(host) + ".example.com", "c" + std::to_string(i) + "=1");
        }
    }
    const std::vector<std::string> lines = StoredCookies();
    ASSERT_EQ(lines.size(), kMaxCookiesInAll);
    EXPECT_TRUE(lines.front().starts_with("h5.example.com\t")) << lines.front();
    EXPECT_EQ(CookieHeaderFor("h4.example.com", "/", false), "");
    EXPECT_NE(CookieHeaderFor("h5.example.com", "/", false), "");
}

TEST_F(CookieStore, FreshCookiesOfManyAnswersKeepMatchingCheap) {
    // 1000 answers of 50 fresh cookies each: the store stays at its cap.
    for (int page = 0; page < 1000; ++page) {
        for (int i = 0; i < 50; ++i) {
            StoreAnswerCookie("mobile.example.com", false,
                              "p" + std::to_string(page) + "_" + std::to_string(i) + "=v");
        }
        (void)CookieHeaderFor("mobile.example.com", "/goods2.html", false);
    }
    EXPECT_EQ(StoredCookies().size(), kMaxCookiesPerHost);
}

}  // namespace
}  // namespace vantrel::exchange
