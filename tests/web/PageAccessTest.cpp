// The page access: its header text, its notice, its limits.

#include <QTimer>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "WebTest.h"
#include "web/Fetch.h"
#include "web/Notice.h"

namespace vantrel::test {
namespace {

using namespace std::chrono_literals;

// The bytes are written as hex escapes, so the expected text does not depend on the encoding the
// source file is read in. The comparison is byte for byte, and a different wording or encoding of
// the notice fails the test.
const std::string kMethodNotice =
    "\xa1\xbe\xcd\xf8\xd2\xb3\x5f\xb7\xc3\xce\xca\xa1\xbf\xc3\xfc\xc1\xee\xb5\xc4\xb5\xda\xb6"
    "\xfe\xb8\xf6\xa1\xbe\xb7\xc3\xce\xca\xb7\xbd\xca\xbd\xa1\xbf\xb2\xce\xca\xfd\xd3\xd0\xce"
    "\xf3\x2c\xc7\xeb\xb7\xb5\xbb\xd8\xd0\xde\xb8\xc4";

class PageAccess : public WebTest {
protected:
    // The notice function is cleared before the base class cleans up. The functions installed here
    // capture locals of the test body by reference, and those are gone by now. The base TearDown
    // cancels transfers and runs queued events, so code resumed there must not find such a
    // function still installed.
    void TearDown() override {
        SetNoticeFunction({});
        WebTest::TearDown();
    }
};

// Access method 2 is refused before any network use: the caller gets an empty body and no answer,
// and the only visible effect is the notice.
TEST_F(PageAccess, RefusedAccessMethodShowsTheNoticeAndSendsNothing) {
    CaptureServer& server = StartCapture();
    std::vector<GbkText> notices;
    SetNoticeFunction(
        [&](const GbkText& message, std::optional<int> style, std::optional<GbkText> title) {
            // The notice passes neither a style nor a title. Both arrive as empty optionals, which
            // is different from a zero or an empty text.
            EXPECT_FALSE(style.has_value());
            EXPECT_FALSE(title.has_value());
            notices.push_back(message);
            return 0;
        });
    PageAccessOptions options;
    options.accessMethod = 2;
    // The blanks around the address check that trimming comes before the refusal: page.url below
    // is the trimmed address although nothing was fetched.
    const PageAnswer page = Access(" " + server.Url("/x") + " ", options);
    EXPECT_EQ(page.body, "");
    EXPECT_FALSE(page.Answered());
    // Comparing the whole vector also checks the count, so a notice raised twice fails.
    EXPECT_EQ(notices, std::vector<GbkText>{kMethodNotice});
    EXPECT_EQ(page.url, server.Url("/x"));
    // The server is up and the address is valid, so a count of 0 shows that the method alone
    // stopped the request.
    EXPECT_EQ(server.RequestCount(), 0u);
}

TEST_F(PageAccess, NoticeWithoutAnInstalledFunctionReportsMinusOne) {
    // The function is cleared here too, so the result does not rest on what ran before. With none
    // installed the call returns -1, which differs from the 0 that the installed functions in this
    // file return.
    SetNoticeFunction({});
    EXPECT_EQ(RaiseNotice("x"), -1);
}

TEST_F(PageAccess, UrlIsTrimmedPrefixedAndWrittenBack) {
    CaptureServer& server = StartCapture();
    const std::string bare = "127.0.0.1:" + std::to_string(server.Port()) + "/goods?id=5";
    // Both ends mix ASCII spaces with the byte pair A1 A1, in different orders, so trimming has to
    // take either kind in any sequence. Trimming only one kind would leave bytes in front of the
    // host or at the end of the query.
    const PageAnswer page = Access("  \xA1\xA1" + bare + " \xA1\xA1");
    EXPECT_EQ(page.body, "ok");
    EXPECT_EQ(page.url, "http://" + bare);
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].requestLine, "GET /goods?id=5 HTTP/1.1");
}

TEST_F(PageAccess, ComposedHeaderTextIsSentAndWrittenBack) {
    // One row gives the caller's input and the lines the server should see after Host and the
    // default user agent. The same list also yields the expected page.sentHeaders, so the text
    // reported to the caller and the lines on the wire are checked against one source.
    struct Case {
        const char* name;
        GbkText callerHeaders;
        std::vector<std::string> sentAfterAgent;  // {ACCEPT}, {URL} stand for the defaults
        int method = 0;
        std::optional<GbkText> postData;
        std::optional<GbkText> cookies;
    };
    // The second row marks a difference from the timed fetch: here a caller's Accept-Language line
    // replaces only the default Accept-Language, while in the timed fetch it also drops the Accept
    // line. In the last row the body "q=1" has 3 bytes, hence Content-Length: 3.
    const Case cases[] = {
        {"defaults appended after the caller's line",
         "X-Trace: 7\r\n",
         {"X-Trace: 7", "Accept: {ACCEPT}", "Referer: {URL}", "Accept-Language: zh-cn"},
         0,
         std::nullopt,
         std::nullopt},
        {"an Accept-Language line still gets the Accept line",
         "Accept-Language: en\r\n",
         {"Accept-Language: en", "Accept: {ACCEPT}", "Referer: {URL}"},
         0,
         std::nullopt,
         std::nullopt},
        {"a caller user agent is not used",
         "User-Agent: Other\r\n",
         {"User-Agent: Other", "Accept: {ACCEPT}", "Referer: {URL}", "Accept-Language: zh-cn"},
         0,
         std::nullopt,
         std::nullopt},
        {"post data and cookies",
         "",
         {"Accept: {ACCEPT}", "Referer: {URL}", "Accept-Language: zh-cn",
          "Content-Type: application/x-www-form-urlencoded", "Content-Length: 3", "Cookie: c=3"},
         1,
         GbkText("q=1"),
         GbkText("c=3")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row gets its own server, so requests[0] belongs to this row. The servers stay up
        // until TearDown.
        CaptureServer& server = StartCapture();
        const GbkText url = server.Url("/p");
        PageAccessOptions options;
        options.accessMethod = c.method;
        options.extraHeaders = c.callerHeaders;
        options.postData = c.postData;
        options.cookies = c.cookies;
        const PageAnswer page = Access(url, options);
        EXPECT_EQ(page.body, "ok");
        const GbkText& headers = page.sentHeaders;

        std::vector<std::string> expected;
        // The reported text begins with the caller's header text unchanged, and the added lines
        // follow in the order they are sent.
        std::string expectedText = c.callerHeaders;
        // The line is copied because the rows are const and the placeholders are filled in per
        // server: the Referer contains a port known only at run time.
        for (std::string line : c.sentAfterAgent) {
            if (line == "Accept: {ACCEPT}") line = "Accept: " + kAcceptValue;
            if (line == "Referer: {URL}") line = "Referer: " + url;
            expected.push_back(line);
        }
        for (size_t i = 0; i < expected.size(); ++i) {
            // Lines already in the caller's text are skipped so that they are not expected twice.
            // With "X-Trace: 7\r\n" the first line is found and skipped, and Accept, Referer and
            // Accept-Language are appended. This is a substring search, so a new row must not have
            // a caller line that contains an added line as part of it.
            if (c.callerHeaders.find(expected[i]) == std::string::npos) {
                expectedText += expected[i] + "\r\n";
            }
        }
        if (c.cookies) expectedText += "\r\n";  // the cookie line ends in an empty line
        // The reported text has neither the Host line nor the default user agent. Both are checked
        // only on the wire, below.
        EXPECT_EQ(headers, expectedText);

        const auto requests = server.Requests();
        ASSERT_EQ(requests.size(), 1u);
        std::vector<std::string> sent = requests[0].headers;
        // This must stop the test on failure, since sent[1] is read and two elements may be erased
        // below.
        ASSERT_GE(sent.size(), 2u);
        EXPECT_EQ(sent[0], "Host: 127.0.0.1:" + std::to_string(server.Port()));
        // A caller's User-Agent line takes the place of the default one right after Host. It is
        // part of the row's expected lines, so only Host is removed in that case. Otherwise Host
        // and the default agent are both removed before the comparison.
        const bool callerAgent = c.callerHeaders.starts_with("User-Agent");
        if (!callerAgent) {
            EXPECT_EQ(sent[1], "User-Agent: " + kAccessAgent);
            sent.erase(sent.begin(), sent.begin() + 2);
        } else {
            sent.erase(sent.begin());
        }
        EXPECT_EQ(sent, expected);
        if (c.postData) {
            EXPECT_EQ(requests[0].body, *c.postData);
        }
    }
}

// The first answer sets a cookie and redirects. The second echoes the Cookie header it received,
// so the body itself shows that the cookie was stored and sent within the same call.
TEST_F(PageAccess, FollowsRedirectsKeepsCookiesAndReturnsHeaders) {
    LocalHttpServer& server = StartHttp([](httplib::Server& s) {
        s.Get("/from", [](const httplib::Request&, httplib::Response& response) {
            response.set_header("Set-Cookie", "visit=1; Path=/");
            response.set_redirect("/to");
        });
        s.Get("/to", [](const httplib::Request& request, httplib::Response& response) {
            response.set_content("cookie " + request.get_header_value("Cookie") + " \xE4\xB8\xAD",
                                 "text/plain");
        });
    });
    PageAccessOptions options;
    // With decoding type 1 the body is converted from UTF-8 to GBK: the three bytes E4 B8 AD sent
    // by the server arrive as the two bytes D6 D0.
    options.decodingType = 1;
    const PageAnswer page = Access(server.Url("/from"), options);
    const GbkText& headers = page.exchange.headerBlock;
    EXPECT_EQ(page.body, "cookie visit=1 \xD6\xD0");
    EXPECT_EQ(page.exchange.status, 200);
    // Only the last answer's headers are returned. If those of the redirect were kept as well, the
    // block would start with its status line and not with 200.
    EXPECT_TRUE(headers.starts_with("HTTP/1.1 200 OK\r\n")) << headers;
    EXPECT_TRUE(headers.ends_with("\r\n\r\n")) << headers;
}

TEST_F(PageAccess, EventsAreDispatchedWhileTheBodyIsRead) {
    Gate secondHalf;
    // This is atomic because the server's handler thread writes it and the test thread reads it.
    std::atomic<bool> openedInTime{false};
    LocalHttpServer& server = StartHttp([&](httplib::Server& s) {
        s.Get("/slow", [&](const httplib::Request&, httplib::Response& response) {
            response.set_chunked_content_provider(
                "text/plain", [&, part = 0](size_t, httplib::DataSink& sink) mutable {
                    // The provider is called once per part, and the counter lives in the mutable
                    // lambda: call 0 sends the first half, call 1 waits for the gate and sends the
                    // second, call 2 ends the body.
                    if (part == 0) {
                        sink.write("first;", 6);
                    } else if (part == 1) {
                        // The second half is held back until the timer below has fired. If reading
                        // the body blocked the event loop, the timer could not fire; the wait
                        // would then give up after 20 s and the test would fail instead of
                        // hanging.
                        openedInTime = secondHalf.Wait(20s);
                        sink.write("second", 6);
                    } else {
                        sink.done();
                    }
                    ++part;
                    return true;
                });
        });
    });
    bool fired = false;
    // A zero timer fires only once the event loop runs, and here that happens inside Access.
    QTimer::singleShot(0, [&] {
        fired = true;
        secondHalf.Open();
    });
    EXPECT_EQ(Access(server.Url("/slow")).body, "first;second");
    EXPECT_TRUE(fired);
    EXPECT_TRUE(openedInTime.load());
}

TEST_F(PageAccess, NoDataLimitEndsAStalledAnswerAndTimeLimitTheWholeOne) {
    // Half a body, then silence; and an answer that trickles a byte every 40 ms.
    ScriptedServer& stalled = StartScripted(
        {{"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nhalf;"}}, ScriptedServer::Ending::Hang);
    std::vector<ScriptedServer::Step> trickle = {{"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n"}};
    // Each gap of 40 ms is well under the no-data limit of 250 ms, so that limit must start again
    // with every byte. Played to the end, the answer would take 100 x 40 ms = 4 s.
    for (int i = 0; i < 100; ++i) trickle.push_back({"x", 40ms});
    ScriptedServer& slow = StartScripted(trickle, ScriptedServer::Ending::Close);

    PageAccessOptions quiet;
    quiet.noDataLimit = 250ms;
    const PageAnswer stalledPage = Access(stalled.Url("/"), quiet);
    // Five of the ten announced bytes arrive before the silence. The status and the partial body
    // are kept, and only the outcome tells the caller that the answer is incomplete.
    EXPECT_EQ(stalledPage.exchange.outcome, FetchOutcome::NoData);
    EXPECT_EQ(stalledPage.exchange.status, 200);
    EXPECT_EQ(stalledPage.body, "half;");
    EXPECT_GE(stalledPage.exchange.elapsed, 250ms);
    EXPECT_LT(stalledPage.exchange.elapsed, 5s);

    // Data keeps coming, so only the overall limit ends it; nothing is encoded into the body.
    PageAccessOptions whole;
    whole.noDataLimit = 250ms;
    whole.timeLimit = 400ms;
    const PageAnswer slowPage = Access(slow.Url("/"), whole);
    EXPECT_EQ(slowPage.exchange.outcome, FetchOutcome::TimedOut);
    EXPECT_GE(slowPage.exchange.elapsed, 400ms);
    // The bound lies below the 4 s of the full answer, so passing it shows that the fetch was cut
    // off and did not simply finish.
    EXPECT_LT(slowPage.exchange.elapsed, 3s);
    // How many bytes arrive by the limit depends on timing, so only the content is checked. An
    // empty body passes too, but a time-out text like that of the timed fetch would not.
    EXPECT_EQ(slowPage.body.find_first_not_of('x'), std::string::npos) << slowPage.body;
}

TEST_F(PageAccess, EmptyUrlGivesEmptyResultWithoutNotice) {
    int notices = 0;
    SetNoticeFunction([&](const GbkText&, std::optional<int>, std::optional<GbkText>) {
        ++notices;
        return 0;
    });
    const PageAnswer page = Access("   ");
    EXPECT_EQ(page.body, "");
    EXPECT_EQ(page.url, "http://");
    EXPECT_EQ(page.exchange.outcome, FetchOutcome::Unreachable);
    EXPECT_EQ(notices, 0);
}

}  // namespace
}  // namespace vantrel::test
