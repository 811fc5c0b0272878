// What the timed fetch hands back: bodies, decodings, header blocks and cookies.

#include <optional>
#include <string>

#include "WebTest.h"
#include "web/Fetch.h"

namespace vantrel::test {
namespace {

// Adds nothing to WebTest; it only gives these tests a group name of their own.
class Answers : public WebTest {};

// Fetches with a decoding and the redirect switch, leaving everything else at its default.
PageAnswer FetchWith(GbkText url, std::optional<int> decoding = std::nullopt,
                     std::optional<bool> follow = std::nullopt) {
    TimedFetchOptions options;
    options.decodingType = decoding;
    options.followRedirects = follow;
    return Timed(std::move(url), options);
}

// Each Set-Cookie line gives its name=value part followed by a semicolon, in the order received,
// with the attributes left out. The comma inside the Expires date must not split a cookie.
TEST_F(Answers, SetCookieLinesGiveTheReturnedCookieText) {
    CaptureServer& server = StartCapture([](const CapturedRequest&) {
        return CaptureServer::Response(
            "body",
            "Set-Cookie: a=1; Path=/\r\n"
            "X-Other: y\r\n"
            "Set-Cookie: b=2; Expires=Wed, 21 Oct 2037 07:28:00 GMT\r\n");
    });
    const PageAnswer page = FetchWith(server.Url("/"));
    EXPECT_EQ(page.body, "body");
    EXPECT_EQ(page.exchange.outcome, FetchOutcome::Answered);
    EXPECT_EQ(page.exchange.status, 200);
    EXPECT_EQ(page.returnedCookies, "a=1;b=2;");
    // The block runs from the status line to the empty line that ends the headers, with the order
    // and the repeated lines kept.
    EXPECT_EQ(page.exchange.headerBlock,
              "HTTP/1.1 200 OK\r\nContent-Length: 4\r\nSet-Cookie: a=1; Path=/\r\nX-Other: y\r\n"
              "Set-Cookie: b=2; Expires=Wed, 21 Oct 2037 07:28:00 GMT\r\n\r\n");
}

// The two fetches share no options, so the cookie can only travel through the store. It goes out
// as plain "session=abc", without the closing semicolon that returnedCookies has.
TEST_F(Answers, CookieOfOneAnswerIsSentWithTheNextRequestToThatHost) {
    std::string seen;
    // The handler runs on a thread of the server, so both it and the test take this lock around
    // the shared text.
    std::mutex mutex;
    LocalHttpServer& server = StartHttp([&](httplib::Server& s) {
        s.Get("/login", [](const httplib::Request&, httplib::Response& response) {
            response.set_header("Set-Cookie", "session=abc; Path=/");
            response.set_content("in", "text/plain");
        });
        s.Get("/page", [&](const httplib::Request& request, httplib::Response& response) {
            std::lock_guard lock(mutex);
            seen = request.get_header_value("Cookie");
            response.set_content("page", "text/plain");
        });
    });
    EXPECT_EQ(Timed(server.Url("/login")).body, "in");
    EXPECT_EQ(Timed(server.Url("/page")).body, "page");
    std::lock_guard lock(mutex);
    EXPECT_EQ(seen, "session=abc");
}

TEST_F(Answers, RedirectsFollowTheSwitch) {
    LocalHttpServer& server = StartHttp([](httplib::Server& s) {
        s.Get("/from", [](const httplib::Request&, httplib::Response& response) {
            response.set_redirect("/to");
            response.set_content("moved", "text/plain");
        });
        s.Get("/to", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("arrived", "text/plain");
        });
    });
    // With the switch left unset, redirects are followed.
    const PageAnswer followed = FetchWith(server.Url("/from"));
    EXPECT_EQ(followed.body, "arrived");
    EXPECT_EQ(followed.exchange.status, 200);
    // The header block is that of the final answer alone; the 302 before it leaves no lines in
    // front.
    EXPECT_TRUE(followed.exchange.headerBlock.starts_with("HTTP/1.1 200 OK\r\n"))
        << followed.exchange.headerBlock;

    // With the switch off, the 302 itself is the answer, with its own body and its Location line.
    const PageAnswer kept = FetchWith(server.Url("/from"), std::nullopt, false);
    const GbkText& headers = kept.exchange.headerBlock;
    EXPECT_EQ(kept.body, "moved");
    EXPECT_EQ(kept.exchange.status, 302);
    EXPECT_TRUE(headers.starts_with("HTTP/1.1 302 Found\r\n")) << headers;
    EXPECT_NE(headers.find("Location: /to\r\n"), std::string::npos) << headers;
}

TEST_F(Answers, ChunkedBodyIsJoined) {
    LocalHttpServer& server = StartHttp([](httplib::Server& s) {
        s.Get("/chunked", [](const httplib::Request&, httplib::Response& response) {
            // The library calls this provider again and again until done() is called; returning
            // false would abort the answer. The counter lives inside the lambda, which is why it
            // is mutable: calls with 0, 1 and 2 each write a piece, and the fourth call ends the
            // body.
            response.set_chunked_content_provider(
                "text/plain", [part = 0](size_t, httplib::DataSink& sink) mutable {
                    if (part == 3) {
                        sink.done();
                        return true;
                    }
                    const std::string piece = "piece" + std::to_string(part++) + ";";
                    sink.write(piece.data(), piece.size());
                    return true;
                });
        });
    });
    EXPECT_EQ(Timed(server.Url("/chunked")).body, "piece0;piece1;piece2;");
}

// Only types 1 and 2 convert, and both end the text at a zero byte; without a type, or with
// another one, the bytes come back unchanged. The bodies with a zero byte are built with their
// length of 7, as the literal alone would end after "abc".
TEST_F(Answers, DecodingTypes) {
    struct Case {
        const char* name;
        std::string body;
        std::optional<int> decoding;
        std::string expected;
    };
    const Case cases[] = {
        {"raw keeps bytes after a zero byte", std::string("abc\0def", 7), std::nullopt,
         std::string("abc\0def", 7)},
        {"type 0 is raw", std::string("abc\0def", 7), 0, std::string("abc\0def", 7)},
        {"type 1 stops at the zero byte", std::string("abc\0def", 7), 1, "abc"},
        {"type 2 stops at the zero byte", std::string("abc\0def", 7), 2, "abc"},
        {"type 1 converts UTF-8", "\xE4\xB8\xAD\xE6\x96\x87", 1, "\xD6\xD0\xCE\xC4"},
        {"type 2 converts Big5 and simplifies", "\xA4\xA4\xA4\xE5\xC5\xE9", 2,
         "\xD6\xD0\xCE\xC4\xCC\xE5"},
        {"other types are raw", "\xE4\xB8\xAD", 7, "\xE4\xB8\xAD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The handler gets its own copy of the body, so it doesn't depend on the table row.
        CaptureServer& server = StartCapture(
            [body = c.body](const CapturedRequest&) { return CaptureServer::Response(body); });
        EXPECT_EQ(FetchWith(server.Url("/"), c.decoding).body, c.expected);
    }
}

TEST_F(Answers, HeaderBlockOfAnySizeIsReturnedWholeWithItsCookies) {
    const std::string filler(3000, 'x');
    // The cookie stands behind the long line, so a block cut short would lose it.
    const std::string extra = "X-Filler: " + filler + "\r\nSet-Cookie: big=1; Path=/\r\n";
    CaptureServer& server = StartCapture(
        [&](const CapturedRequest&) { return CaptureServer::Response("fine", extra); });
    const PageAnswer page = FetchWith(server.Url("/"));
    EXPECT_EQ(page.body, "fine");
    EXPECT_EQ(page.exchange.headerBlock,
              "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n" + extra + "\r\n");
    // Makes sure the block really is longer than 2048 bytes, so the test keeps its point if the
    // filler changes.
    EXPECT_GT(page.exchange.headerBlock.size(), 2048u);
    EXPECT_EQ(page.returnedCookies, "big=1;");
}

TEST_F(Answers, UnreachableServerGivesEmptyAnswerAndEmptyOuts) {
    int port = 0;
    {
        // Starting a server yields a free port, and the end of this scope shuts the server down
        // again, so the fetch below finds no server of this test behind that number.
        CaptureServer closed;
        port = closed.Port();
    }
    const PageAnswer page = FetchWith("http://127.0.0.1:" + std::to_string(port) + "/");
    EXPECT_EQ(page.body, "");
    EXPECT_EQ(page.exchange.headerBlock, "");
    EXPECT_EQ(page.returnedCookies, "");
    EXPECT_EQ(page.exchange.outcome, FetchOutcome::Unreachable);
    // No answer arrived, so there is no HTTP status to report; the outcome and the reason tell the
    // failure apart from an empty page.
    EXPECT_EQ(page.exchange.status, 0);
    // Only the presence of a reason is checked, not its wording.
    EXPECT_FALSE(page.exchange.reason.empty());
}

}  // namespace
}  // namespace vantrel::test
