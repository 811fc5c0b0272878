// The exact request lines of the timed fetch, as a raw server receives them.

#include <optional>
#include <string>
#include <vector>

#include "WebTest.h"
#include "web/Fetch.h"

namespace vantrel::test {
namespace {

using Lines = std::vector<std::string>;

// Placeholders in expected lines: {HOST} the server's host and port, {URL} the fetched URL,
// {UA} the default user agent, {ACCEPT} the default accept list.
Lines Expand(const Lines& pattern, const CaptureServer& server, const std::string& url) {
    Lines lines;
    // The line is taken by value, so the pattern keeps its placeholders and can be expanded again
    // for another server.
    for (std::string line : pattern) {
        const auto replace = [&](const std::string& key, const std::string& value) {
            // The search restarts at the front of the line after each replacement, so every
            // occurrence is filled in. It ends only because no value contains its own key; a value
            // that did would loop forever.
            for (size_t at = line.find(key); at != std::string::npos; at = line.find(key)) {
                line.replace(at, key.size(), value);
            }
        };
        replace("{HOST}", "127.0.0.1:" + std::to_string(server.Port()));
        replace("{URL}", url);
        // This is the agent of the timed fetch. The page access has a different default, so these
        // patterns do not fit its requests.
        replace("{UA}", kTimedAgent);
        replace("{ACCEPT}", kAcceptValue);
        lines.push_back(line);
    }
    return lines;
}

// The optionals keep "not given" apart from "given but empty". The expected lines are the complete
// header list including Host, in the order they are sent.
struct HeaderCase {
    const char* name;
    int method;  // 0 GET, 1 POST
    std::optional<GbkText> headers;
    std::optional<GbkText> cookies;
    std::optional<ByteBuffer> body;
    Lines expected;
    // Rows without a body leave this at its default. A null pointer stands for the 5000-byte body
    // of the large post, which is then built where it is compared.
    const char* expectedBody = "";
};

class RequestHeaders : public WebTest {};

TEST_F(RequestHeaders, DefaultGetCarriesPortPathAndTheThreeLinesInOrder) {
    CaptureServer& server = StartCapture();
    const GbkText url = server.Url("/x?y=1");
    EXPECT_EQ(Timed(url).body, "ok");
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].requestLine, "GET /x?y=1 HTTP/1.1");
    // The vectors are compared whole, so an extra line, a missing one or a changed order all fail.
    EXPECT_EQ(requests[0].headers, Expand({"Host: {HOST}", "User-Agent: {UA}", "Accept: {ACCEPT}",
                                           "Referer: {URL}", "Accept-Language: zh-cn"},
                                          server, url));
}

TEST_F(RequestHeaders, CallerLinesCookiesAndPostBodies) {
    // A caller's line takes the place of the default of the same name: a given User-Agent, Referer
    // or Content-Type appears once, and the default is left out. Lengths are counted from the
    // body, so "k=v&x=1234" gives 3 + 1 + 6 = 10. For the large post, an Expect line, which curl
    // can add to big bodies, would show up as an extra line and fail the comparison.
    const HeaderCase cases[] = {
        {"caller user agent and extra line come first, in their order",
         0,
         GbkText("User-Agent: Tester/1.0\r\nX-Trace: 7\r\n"),
         std::nullopt,
         std::nullopt,
         {"Host: {HOST}", "User-Agent: Tester/1.0", "X-Trace: 7", "Accept: {ACCEPT}",
          "Referer: {URL}", "Accept-Language: zh-cn"}},
        {"RefererNo marker removed, no referrer",
         0,
         GbkText("RefererNo\r\n"),
         std::nullopt,
         std::nullopt,
         {"Host: {HOST}", "User-Agent: {UA}", "Accept: {ACCEPT}", "Accept-Language: zh-cn"}},
        {"an Accept-Language line suppresses every Accept line",
         0,
         GbkText("Accept-Language: en\r\n"),
         std::nullopt,
         std::nullopt,
         {"Host: {HOST}", "User-Agent: {UA}", "Accept-Language: en", "Referer: {URL}"}},
        {"caller referrer kept, no second one",
         0,
         GbkText("Referer: http://elsewhere/\r\n"),
         std::nullopt,
         std::nullopt,
         {"Host: {HOST}", "User-Agent: {UA}", "Referer: http://elsewhere/", "Accept: {ACCEPT}",
          "Accept-Language: zh-cn"}},
        {"caller cookies go last",
         0,
         std::nullopt,
         GbkText("a=1"),
         std::nullopt,
         {"Host: {HOST}", "User-Agent: {UA}", "Accept: {ACCEPT}", "Referer: {URL}",
          "Accept-Language: zh-cn", "Cookie: a=1"}},
        {"post with a body gets its form lines",
         1,
         std::nullopt,
         std::nullopt,
         ByteBuffer("k=v&x=1234"),
         {"Host: {HOST}", "User-Agent: {UA}", "Accept: {ACCEPT}", "Referer: {URL}",
          "Accept-Language: zh-cn", "Content-Type: application/x-www-form-urlencoded",
          "Content-Length: 10"},
         "k=v&x=1234"},
        {"post with a body and cookies",
         1,
         GbkText("Content-Type: text/plain\r\n"),
         GbkText("s=9"),
         ByteBuffer("abc"),
         {"Host: {HOST}", "User-Agent: {UA}", "Content-Type: text/plain", "Accept: {ACCEPT}",
          "Referer: {URL}", "Accept-Language: zh-cn", "Content-Length: 3", "Cookie: s=9"},
         "abc"},
        {"large post is sent at once, without waiting for a go-ahead",
         1,
         std::nullopt,
         std::nullopt,
         ByteBuffer(5000, 'z'),
         {"Host: {HOST}", "User-Agent: {UA}", "Accept: {ACCEPT}", "Referer: {URL}",
          "Accept-Language: zh-cn", "Content-Type: application/x-www-form-urlencoded",
          "Content-Length: 5000"},
         nullptr},
        {"post without a body has no form lines",
         1,
         std::nullopt,
         std::nullopt,
         std::nullopt,
         // curl's own length line of an empty body follows the composed lines.
         {"Host: {HOST}", "User-Agent: {UA}", "Accept: {ACCEPT}", "Referer: {URL}",
          "Accept-Language: zh-cn", "Content-Length: 0"}},
    };
    for (const HeaderCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new server per row keeps requests[0] and the connection count free of earlier rows.
        CaptureServer& server = StartCapture();
        const GbkText url = server.Url("/form");
        TimedFetchOptions options;
        options.accessMethod = c.method;
        options.extraHeaders = c.headers;
        options.postBody = c.body;
        options.cookies = c.cookies;
        EXPECT_EQ(Timed(url, options).body, "ok");
        const auto requests = server.Requests();
        ASSERT_EQ(requests.size(), 1u);
        // Method 1 must be sent as POST even in the row without a body; the presence of a body
        // does not decide the method.
        EXPECT_EQ(requests[0].requestLine,
                  std::string(c.method == 1 ? "POST" : "GET") + " /form HTTP/1.1");
        EXPECT_EQ(requests[0].headers, Expand(c.expected, server, url));
        EXPECT_EQ(requests[0].body,
                  c.expectedBody != nullptr ? std::string(c.expectedBody) : std::string(5000, 'z'));
    }
}

TEST_F(RequestHeaders, CallerCookiesReplaceTheStoreForThatRequest) {
    // The answer depends on the path. The space after each path is part of the match, so "/set"
    // would not also match a longer path such as "/settings".
    CaptureServer& server = StartCapture([](const CapturedRequest& request) {
        if (request.requestLine.starts_with("GET /set ")) {
            return CaptureServer::Response("set", "Set-Cookie: sid=42; Path=/\r\n");
        }
        if (request.requestLine.starts_with("GET /own ")) {
            return CaptureServer::Response("own", "Set-Cookie: late=7; Path=/\r\n");
        }
        if (request.requestLine.starts_with("GET /drop ")) {
            // Max-Age=0 expires a cookie at once. The second cookie names no path, so it takes the
            // default path of "/drop", which is "/". That matches the path "late" was stored with;
            // a different path would leave the stored cookie in place.
            return CaptureServer::Response(
                "drop", "Set-Cookie: sid=; Path=/; Max-Age=0\r\nSet-Cookie: late=; Max-Age=0\r\n");
        }
        return CaptureServer::Response("ok");
    });
    const auto withCookies = [](const char* cookies) {
        TimedFetchOptions options;
        options.cookies = GbkText(cookies);
        return options;
    };
    // The order of these six calls matters, because each one relies on the store the earlier ones
    // left behind. The requests are examined together at the end, by position.
    Timed(server.Url("/set"));
    // Given cookies: only they are sent; the answer's cookie is still stored.
    Timed(server.Url("/own"), withCookies("a=1"));
    Timed(server.Url("/plain"));
    // Cookies of spaces only do not switch the store off.
    Timed(server.Url("/blank"), withCookies("  "));
    // An answer to a request with given cookies can also expire stored ones.
    Timed(server.Url("/drop"), withCookies("x=1"));
    Timed(server.Url("/plain"));

    const auto requests = server.Requests();
    // The checks below index up to requests[5], so a wrong count has to stop the test here.
    ASSERT_EQ(requests.size(), 6u);
    // All Cookie lines are collected, not just the first, because one of the requests carries two
    // of them.
    const auto cookieLines = [](const CapturedRequest& request) {
        Lines lines;
        for (const std::string& line : request.headers) {
            if (line.starts_with("Cookie")) lines.push_back(line);
        }
        return lines;
    };
    EXPECT_EQ(cookieLines(requests[0]), Lines{});
    // The store already holds sid=42 at this point, so this shows that the given cookies replace
    // the stored ones and are not added to them.
    EXPECT_EQ(cookieLines(requests[1]), Lines{"Cookie: a=1"});
    const Lines stored = cookieLines(requests[2]);
    ASSERT_EQ(stored.size(), 1u);
    // The order of cookies within the line is not part of what is promised, so both orders pass.
    // The presence of late=7 shows that the answer to "/own" was stored although the request did
    // not use the store.
    EXPECT_TRUE(stored[0] == "Cookie: sid=42; late=7" || stored[0] == "Cookie: late=7; sid=42")
        << stored[0];
    const Lines both = cookieLines(requests[3]);
    // Cookies made of blanks leave the store active and also produce a line of their own: the
    // stored cookies come first, then a Cookie line without a value.
    ASSERT_EQ(both.size(), 2u);
    EXPECT_EQ(both[0], stored[0]);
    EXPECT_EQ(both[1], "Cookie:");
    EXPECT_EQ(cookieLines(requests[4]), Lines{"Cookie: x=1"});
    // Both cookies were expired by the answer to "/drop", so the last request has no Cookie line
    // at all.
    EXPECT_EQ(cookieLines(requests[5]), Lines{});
}

TEST_F(RequestHeaders, FetchesToOneHostReuseTheirConnection) {
    CaptureServer& server = StartCapture();
    // The two kinds of fetch alternate, so one connection for all 3 x 2 = 6 requests shows that
    // they share their idle connections. A separate pool for each kind would give two.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(Timed(server.Url("/timed?i=" + std::to_string(i))).body, "ok");
        EXPECT_EQ(Access(server.Url("/direct?i=" + std::to_string(i))).body, "ok");
    }
    EXPECT_EQ(server.RequestCount(), 6u);
    EXPECT_EQ(server.ConnectionCount(), 1u);
}

TEST_F(RequestHeaders, ProxyCarriesPlainHttpRequests) {
    // An ordinary capture server plays the proxy: for plain HTTP a proxy just receives the request
    // with the full address in its first line, so recording that line is enough.
    CaptureServer& proxy =
        StartCapture([](const CapturedRequest&) { return CaptureServer::Response("via proxy"); });
    const GbkText proxyAddress = "127.0.0.1:" + std::to_string(proxy.Port());
    // The host is only ever named to the proxy, never looked up.
    TimedFetchOptions timed;
    timed.proxy = proxyAddress;
    EXPECT_EQ(Timed("http://shop.example.invalid:8080/item?id=1", timed).body, "via proxy");
    PageAccessOptions access;
    access.proxy = proxyAddress;
    EXPECT_EQ(Access("http://shop.example.invalid/item?id=2", access).body, "via proxy");
    const auto requests = proxy.Requests();
    ASSERT_EQ(requests.size(), 2u);
    // To a proxy, the request line carries the whole address and not only the path. The port is
    // included when the address names one, as with 8080 here; the second address names none and
    // none is added.
    EXPECT_EQ(requests[0].requestLine, "GET http://shop.example.invalid:8080/item?id=1 HTTP/1.1");
    EXPECT_EQ(requests[0].Header("Host"), "shop.example.invalid:8080");
    EXPECT_EQ(requests[1].requestLine, "GET http://shop.example.invalid/item?id=2 HTTP/1.1");
}

TEST_F(RequestHeaders, BlankUrlSendsNothingAndSchemeIsWrittenBack) {
    CaptureServer& server = StartCapture();
    const PageAnswer blank = Timed("  \xA1\xA1 ");
    EXPECT_EQ(blank.body, "");
    EXPECT_EQ(blank.url, "  \xA1\xA1 ");

    const PageAnswer bare = Timed("127.0.0.1:" + std::to_string(server.Port()) + "/p");
    EXPECT_EQ(bare.body, "ok");
    EXPECT_EQ(bare.url, server.Url("/p"));
    // The count of 1 comes from the second address alone, which also confirms that the blank one
    // sent nothing.
    ASSERT_EQ(server.RequestCount(), 1u);

    // The scheme test is case-sensitive. A limit of 0 ends before anything is sent.
    TimedFetchOptions atOnce;
    // A limit of 0 lets the test look at the rewritten address without contacting ports 80 or 443,
    // where no test server listens.
    atOnce.timeLimit = std::chrono::milliseconds(0);
    EXPECT_EQ(Timed("HTTP://127.0.0.1/", atOnce).url, "http://HTTP://127.0.0.1/");
    EXPECT_EQ(Timed("https://127.0.0.1/", atOnce).url, "https://127.0.0.1/");
    EXPECT_EQ(server.RequestCount(), 1u);
}

// An address carrying control bytes (an id from an answer holding CR LF, say) would put lines of
// its own into the request line and the Referer line: neither fetch sends anything for it.
TEST_F(RequestHeaders, AnAddressWithControlBytesSendsNothing) {
    CaptureServer& server = StartCapture();
    // The list covers CR LF, a lone LF, another byte below 0x20, and 0x7F, so a check for line
    // breaks alone would not pass.
    for (const char* tail : {"/goods.html?goods_id=1\r\nHost: evil.example\r\nX-Injected: yes",
                             "/goods.html?goods_id=1\nX-Injected: yes", "/a\x01b", "/a\x7F"}) {
        SCOPED_TRACE(tail);
        const GbkText url = server.Url(tail);
        const PageAnswer timed = Timed(url);
        EXPECT_EQ(timed.exchange.outcome, FetchOutcome::Unreachable);
        // Unreachable is also the outcome of other failures, so the reason is checked to make sure
        // the control byte was the cause.
        EXPECT_NE(timed.exchange.reason.find("control byte"), std::string::npos);
        const PageAnswer access = Access(url);
        EXPECT_EQ(access.exchange.outcome, FetchOutcome::Unreachable);
    }
    // The server is up and each address points to it, so the zero shows that the fetches were
    // stopped before sending.
    EXPECT_EQ(server.RequestCount(), 0u);
}

}  // namespace
}  // namespace vantrel::test
