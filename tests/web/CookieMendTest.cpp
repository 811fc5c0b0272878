// Cookies of answers reaching later requests: a cookie without Path goes to every path of its
// host, the store's caps hold for answers too, and public-suffix domains are refused.

#include <algorithm>
#include <string>
#include <vector>

#include "WebTest.h"
#include "web/Fetch.h"

namespace vantrel::test {
namespace {

class CookieMend : public WebTest {};

// The answers of an imitation marketplace: the category groups set a cookie without Path.
std::string Marketplace(const CapturedRequest& request) {
    if (request.requestLine.starts_with("GET /operation/14/groups")) {
        return CaptureServer::Response("{}", "Set-Cookie: api_uid=rB8; Expires=Wed, 21 Oct 2037 "
                                             "07:28:00 GMT\r\nSet-Cookie: scoped=1; Path=/operation\r\n");
    }
    return CaptureServer::Response("goods");
}

TEST_F(CookieMend, CookieWithoutPathIsSentToEveryPathOfItsHost) {
    struct Case {
        const char* name;
        bool timedFirst;
        bool callerCookiesFirst;
        bool timedThen;
    };
    const Case cases[] = {
        {"timed fetch, then timed fetch", true, false, true},
        {"page access, then timed fetch", false, false, true},
        {"timed fetch, then page access", true, false, false},
        {"timed fetch with the caller's cookies, then timed fetch", true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        exchange::ForgetStoredCookies();
        CaptureServer& server = StartCapture(Marketplace);
        const std::string groups = server.Url("/operation/14/groups?opt_id=1");
        if (c.timedFirst) {
            TimedFetchOptions options;
            if (c.callerCookiesFirst) options.cookies = GbkText("mine=1");
            EXPECT_EQ(Timed(groups, options).body, "{}");
        } else {
            EXPECT_EQ(Access(groups).body, "{}");
        }
        const std::string goods = server.Url("/goods2.html?goods_id=7");
        EXPECT_EQ(c.timedThen ? Timed(goods).body : Access(goods).body, "goods");
        const auto requests = server.Requests();
        ASSERT_EQ(requests.size(), 2u);
        EXPECT_EQ(requests[1].Header("Cookie"), "api_uid=rB8");
    }
}

TEST_F(CookieMend, ManyAnswersWithFreshCookiesSendOnlyTheNewest150) {
    int page = 0;
    CaptureServer& server = StartCapture([&](const CapturedRequest&) {
        std::string cookies;
        for (int i = 0; i < 50; ++i) {
            cookies += "Set-Cookie: p" + std::to_string(page) + "_" + std::to_string(i) + "=v\r\n";
        }
        ++page;
        return CaptureServer::Response("goods", cookies);
    });
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(Timed(server.Url("/goods2.html?goods_id=" + std::to_string(i))).body, "goods");
    }
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 5u);
    const std::string last = requests[4].Header("Cookie");
    EXPECT_EQ(std::count(last.begin(), last.end(), '='), 150);
    EXPECT_EQ(last.find("p0_"), std::string::npos);
    EXPECT_NE(last.find("p1_0=v"), std::string::npos);
    EXPECT_NE(last.find("p3_49=v"), std::string::npos);
}

TEST_F(CookieMend, PublicSuffixDomainsOfAnswersAreRefused) {
    // The proxy stands in for hosts under a public suffix.
    CaptureServer& proxy = StartCapture([](const CapturedRequest& request) {
        if (request.requestLine.find("/set ") != std::string::npos) {
            return CaptureServer::Response(
                "set", "Set-Cookie: wide=1; Domain=com.cn\r\n"
                       "Set-Cookie: site=2; Domain=example.com.cn\r\n"
                       "Set-Cookie: own=3\r\n");
        }
        return CaptureServer::Response("ok");
    });
    TimedFetchOptions options;
    options.proxy = "127.0.0.1:" + std::to_string(proxy.Port());
    EXPECT_EQ(Timed("http://shop.example.com.cn/set", options).body, "set");
    EXPECT_EQ(Timed("http://www.example.com.cn/next", options).body, "ok");
    EXPECT_EQ(Timed("http://shop.example.com.cn/again", options).body, "ok");
    EXPECT_EQ(Timed("http://other.com.cn/elsewhere", options).body, "ok");
    const auto requests = proxy.Requests();
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[1].Header("Cookie"), "site=2");
    EXPECT_EQ(requests[2].Header("Cookie"), "own=3; site=2");
    EXPECT_EQ(requests[3].Header("Cookie"), "");
}

TEST_F(CookieMend, RedirectsFollowCurlsRulesForMethodsAndCallerCookies) {
    CaptureServer& target = StartCapture();
    const std::string elsewhere = target.Url("/landed");
    CaptureServer& server = StartCapture([&](const CapturedRequest& request) {
        if (request.requestLine.starts_with("POST /found ")) {
            return CaptureServer::Response("", "Location: /after-found\r\n", 302, "Found");
        }
        if (request.requestLine.starts_with("POST /temporary ")) {
            return CaptureServer::Response("", "Location: /after-temporary\r\n", 307,
                                           "Temporary Redirect");
        }
        if (request.requestLine.starts_with("GET /away ")) {
            return CaptureServer::Response(
                "", "Set-Cookie: visit=1\r\nLocation: " + elsewhere + "\r\n", 302, "Found");
        }
        return CaptureServer::Response("arrived");
    });
    TimedFetchOptions post;
    post.accessMethod = 1;
    post.postBody = ByteBuffer("k=v");
    post.extraHeaders = GbkText("Authorization: Basic eDp5\r\n");
    EXPECT_EQ(Timed(server.Url("/found"), post).body, "arrived");
    EXPECT_EQ(Timed(server.Url("/temporary"), post).body, "arrived");
    TimedFetchOptions withCookies;
    withCookies.cookies = GbkText("mine=1");
    withCookies.extraHeaders = GbkText("Authorization: Basic eDp5\r\n");
    EXPECT_EQ(Timed(server.Url("/away"), withCookies).body, "ok");
    EXPECT_EQ(Access(server.Url("/away")).body, "ok");

    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 6u);
    // 302 turns the POST into a GET without a body: the lines about the body stay behind
    // (curl 7.88 would send them on, and the server wait for a body that never comes), the
    // caller's other lines go on.
    EXPECT_EQ(requests[1].requestLine, "GET /after-found HTTP/1.1");
    EXPECT_EQ(requests[1].Header("Content-Length"), "");
    EXPECT_EQ(requests[1].Header("Content-Type"), "");
    EXPECT_EQ(requests[1].Header("Authorization"), "Basic eDp5");
    // 307 keeps the POST and its body.
    EXPECT_EQ(requests[3].requestLine, "POST /after-temporary HTTP/1.1");
    EXPECT_EQ(requests[3].Header("Content-Length"), "3");
    EXPECT_EQ(requests[3].body, "k=v");
    const auto landed = target.Requests();
    ASSERT_EQ(landed.size(), 2u);
    // The caller's Cookie and Authorization lines stay with the first origin (another port
    // here); stored cookies go by host, so the store's cookie of the redirect arrives.
    EXPECT_EQ(landed[0].Header("Cookie"), "");
    EXPECT_EQ(landed[0].Header("Authorization"), "");
    EXPECT_EQ(landed[0].Header("Referer"), server.Url("/away"));
    EXPECT_EQ(landed[1].Header("Cookie"), "visit=1");
}

}  // namespace
}  // namespace vantrel::test
