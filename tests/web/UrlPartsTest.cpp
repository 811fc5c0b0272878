#include <gtest/gtest.h>

#include "web/Fetch.h"

namespace vantrel {
namespace {

struct UrlCase {
    const char* url;
    const char* host;
    const char* path;
    int port;
};

// Ports 80 and 443 cannot be bound by a test, so the split of addresses that use them is
// checked here; the exchange tests cover explicit ports.
TEST(UrlParts, SplitsHostPathAndPort) {
    const UrlCase cases[] = {
        {"http://Example.COM:8080/x?y=1", "example.com", "/x?y=1", 8080},
        {"http://example.com", "example.com", "/", 80},
        {"http://example.com/", "example.com", "/", 80},
        // An https address goes to the port it names, else 443 (RequestFor below).
        {"https://shop.example.com/a/b", "shop.example.com", "/a/b", 0},
        {"https://example.com:8443/", "example.com", "/", 0},
        {"example.com:82/p", "example.com", "/p", 82},
        {"HTTP://example.com:81/q", "http", "/q", 81},
        {"http://example.com:abc/", "example.com", "/", 0},
        {"http://example.com:/", "example.com", "/", 0},
        {"http://example.com/a?next=http://other/", "example.com", "/a?next=http://other/", 80},
        {"http://t/x", "t", "/x", 80},
        {"http://127.0.0.1:5000", "127.0.0.1", "/", 5000},
    };
    for (const UrlCase& c : cases) {
        SCOPED_TRACE(c.url);
        const GbkText url = c.url;
        EXPECT_EQ(UrlHost(url), c.host);
        EXPECT_EQ(UrlPath(url), c.path);
        EXPECT_EQ(UrlPort(url), c.port);
    }
}

TEST(UrlParts, RequestForHttpsTakesItsNamedPortElse443) {
    const std::pair<const char*, int> cases[] = {
        {"https://shop.example.com/a/b", 443},    {"https://example.com:8443/", 8443},
        {"HTTPS://127.0.0.1:9443", 9443},         {"https://example.com:abc/", 443},
        {"https://example.com/a?next=x:81", 443}, {"http://example.com:8080/", 8080},
    };
    for (const auto& [url, port] : cases) {
        const FetchRequest request = RequestFor(url);
        EXPECT_EQ(request.port, port) << url;
    }
    EXPECT_TRUE(RequestFor("https://example.com:8443/").tls);
}

}  // namespace
}  // namespace vantrel
