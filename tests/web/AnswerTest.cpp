// What the timed fetch hands back: bodies, decodings, header blocks and cookies.

#include <optional>
#include <string>

#include "WebTest.h"
#include "web/Fetch.h"

namespace vantrel::test {
namespace {

class Answers : public WebTest {};

// Fetches with the out-parameters given, leaving everything else at its default.
ByteBuffer FetchWithOuts(GbkText url, GbkText* headers, GbkText* cookies,
                         std::optional<int> decoding = std::nullopt,
                         std::optional<bool> follow = std::nullopt) {
    return FetchPageTimed(url, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                          std::nullopt, headers, decoding, cookies, follow);
}

TEST_F(Answers, SetCookieLinesGiveTheReturnedCookieText) {
    CaptureServer& server = StartCapture([](const CapturedRequest&) {
        return CaptureServer::Response(
            "body",
            "Set-Cookie: a=1; Path=/\r\n"
            "X-Other: y\r\n"
            "Set-Cookie: b=2; Expires=Wed, 21 Oct 2037 07:28:00 GMT\r\n");
    });
    GbkText headers = "old";
    GbkText cookies = "old";
    EXPECT_EQ(FetchWithOuts(server.Url("/"), &headers, &cookies), "body");
    EXPECT_EQ(cookies, "a=1;b=2;");
    EXPECT_EQ(headers,
              "HTTP/1.1 200 OK\r\nContent-Length: 4\r\nSet-Cookie: a=1; Path=/\r\nX-Other: y\r\n"
              "Set-Cookie: b=2; Expires=Wed, 21 Oct 2037 07:28:00 GMT\r\n\r\n");
}

TEST_F(Answers, CookieOfOneAnswerIsSentWithTheNextRequestToThatHost) {
    std::string seen;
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
    GbkText login = server.Url("/login");
    GbkText page = server.Url("/page");
    EXPECT_EQ(FetchPageTimed(login), "in");
    EXPECT_EQ(FetchPageTimed(page), "page");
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
    GbkText headers;
    GbkText cookies;
    EXPECT_EQ(FetchWithOuts(server.Url("/from"), &headers, &cookies), "arrived");
    EXPECT_TRUE(headers.starts_with("HTTP/1.1 200 OK\r\n")) << headers;

    EXPECT_EQ(FetchWithOuts(server.Url("/from"), &headers, &cookies, std::nullopt, false), "moved");
    EXPECT_TRUE(headers.starts_with("HTTP/1.1 302 Found\r\n")) << headers;
    EXPECT_NE(headers.find("Location: /to\r\n"), std::string::npos) << headers;
}

TEST_F(Answers, ChunkedBodyIsJoined) {
    LocalHttpServer& server = StartHttp([](httplib::Server& s) {
        s.Get("/chunked", [](const httplib::Request&, httplib::Response& response) {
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
    GbkText url = server.Url("/chunked");
    EXPECT_EQ(FetchPageTimed(url), "piece0;piece1;piece2;");
}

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
        CaptureServer& server = StartCapture(
            [body = c.body](const CapturedRequest&) { return CaptureServer::Response(body); });
        EXPECT_EQ(FetchWithOuts(server.Url("/"), nullptr, nullptr, c.decoding), c.expected);
    }
}

TEST_F(Answers, HeaderBlockOfAnySizeIsReturnedWholeWithItsCookies) {
    const std::string filler(3000, 'x');
    const std::string extra = "X-Filler: " + filler + "\r\nSet-Cookie: big=1; Path=/\r\n";
    CaptureServer& server = StartCapture(
        [&](const CapturedRequest&) { return CaptureServer::Response("fine", extra); });
    GbkText headers;
    GbkText cookies;
    EXPECT_EQ(FetchWithOuts(server.Url("/"), &headers, &cookies), "fine");
    EXPECT_EQ(headers, "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n" + extra + "\r\n");
    EXPECT_GT(headers.size(), 2048u);
    EXPECT_EQ(cookies, "big=1;");
}

TEST_F(Answers, UnreachableServerGivesEmptyAnswerAndEmptyOuts) {
    int port = 0;
    {
        CaptureServer closed;
        port = closed.Port();
    }
    GbkText headers = "old";
    GbkText cookies = "old";
    EXPECT_EQ(FetchWithOuts("http://127.0.0.1:" + std::to_string(port) + "/", &headers, &cookies),
              "");
    EXPECT_EQ(headers, "");
    EXPECT_EQ(cookies, "");
}

}  // namespace
}  // namespace vantrel::test
