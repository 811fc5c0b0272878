// The marketplace over TLS: the imitation serving https with a certificate made here, the
// sign-in cookies going there and never over plain http to a host elsewhere, and the hosts'
// schemes.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MarketSim.h"
#include "MarketTestSupport.h"
#include "market/Analysis.h"
#include "market/Category.h"
#include "market/Endpoints.h"
#include "market/Suggestions.h"
#include "support/AwaitTask.h"
#include "support/TempDir.h"
#include "support/TlsFiles.h"
#include "text/CodePage.h"

namespace vantrel {
namespace {

// A parse error is reported as a failure of the running test but does not stop it; whatever was
// parsed is still returned. The tests pass either tab-separated Netscape cookie-file lines or a
// bare name=value pair, which names no domain.
std::shared_ptr<const SignInCookies> Cookies(const std::string& text) {
    CookieImport import = ParseSignInCookies(text);
    EXPECT_EQ(import.error, "");
    return std::make_shared<const SignInCookies>(std::move(import.cookies));
}

// One origin stands in for all four hosts, so every kind of request reaches the same server. The
// first request gets 20 seconds, less than the 30 after which Await aborts the whole test program.
AnalysisContext ContextFor(const std::string& host) {
    AnalysisContext context;
    context.hosts = {.search = host, .operation = host, .mobile = host, .maker = host};
    context.network.proxy.mode = ProxySetting::Mode::None;
    context.limits.firstRequest = std::chrono::seconds(20);
    return context;
}

class Tls : public ::testing::Test {
protected:
    // The assertions here are fatal, and gtest skips the test body after a fatal failure in SetUp,
    // so the tests may use sim_ without a null check.
    void SetUp() override {
        files_ = test::MakeTlsFiles(folder_.Path());
        ASSERT_FALSE(files_.caCertificate.empty())
            << "OpenSSL could not make the test certificates";
        sim::MarketSimOptions options;
        // Two promoted goods fix the numbers expected below: one search plus two goods pages makes
        // three requests and two rows.
        options.promotedCount = 2;
        options.tlsCertificateFile = files_.serverCertificate;
        options.tlsKeyFile = files_.serverKey;
        sim_ = std::make_unique<sim::MarketSim>(options);
        ASSERT_TRUE(sim_->Start());
    }

    // Members are destroyed in reverse order, so the server goes before the folder that holds its
    // certificate and key.
    test::TempDir folder_;
    test::TlsFiles files_;
    std::unique_ptr<sim::MarketSim> sim_;
};

// The fourth field of a cookie line is its Secure flag: token has it and session does not. Over
// https both must be sent, in the order of the lines.
TEST_F(Tls, SearchOverHttpsSendsSignInCookiesSecureOnesToo) {
    const std::string host = sim_->HostAndPort();
    ASSERT_TRUE(host.starts_with("https://"));
    AnalysisContext context = ContextFor(host);
    // Trust in the certificate comes from this setting alone; the next test leaves it out and
    // expects a refusal.
    context.network.caCertFile = files_.caCertificate;
    context.network.signIn = Cookies(
        "# Netscape HTTP Cookie File\n"
        "127.0.0.1\tFALSE\t/\tTRUE\t0\ttoken\tT1\n"
        "127.0.0.1\tFALSE\t/\tFALSE\t0\tsession\tS1\n");
    // Counting answers guards against a callback that never runs: its own expectations would then
    // be skipped without a failure.
    int answered = 0;
    AnalysisEvents events;
    events.onFirstRequest = [&](const RequestReport& request, int) {
        EXPECT_TRUE(request.url.starts_with("https://127.0.0.1:")) << request.url;
        answered += request.Answered() && request.status == 200 ? 1 : 0;
    };
    const AnalysisSummary summary = test::Await(AnalyseKeyword(context, Utf8ToGbk("鞋子"), events));
    EXPECT_EQ(answered, 1);
    EXPECT_EQ(summary.rows, 2);
    EXPECT_EQ(summary.failedPages, 0);
    const std::vector<std::string> cookies = sim_->RequestCookies();
    // Fatal on a wrong count, because the loop below would pass on an empty list.
    ASSERT_EQ(cookies.size(), 3u);  // the search and two goods pages
    for (const std::string& line : cookies) EXPECT_EQ(line, "token=T1; session=S1");
}

// Without caCertFile the server's issuer is unknown, so the TLS handshake fails before any HTTP is
// sent. The empty request log shows that no request, and so no cookie, got through.
TEST_F(Tls, CertificateOfAnUntrustedAuthorityIsRefused) {
    AnalysisContext context = ContextFor(sim_->HostAndPort());
    context.network.signIn = Cookies("session=S1");
    RequestReport first;
    AnalysisEvents events;
    events.onFirstRequest = [&](const RequestReport& request, int) { first = request; };
    const AnalysisSummary summary = test::Await(AnalyseKeyword(context, Utf8ToGbk("鞋子"), events));
    EXPECT_EQ(first.outcome, FetchOutcome::Unreachable);
    EXPECT_EQ(summary.failedRequests, 1);
    EXPECT_EQ(summary.rows, 0);
    EXPECT_TRUE(sim_->RequestLog().empty());
}

// A host elsewhere is reached here through a proxy on loopback (the imitation takes the
// proxy's part and logs what came to it), which is what anyone on the way would read.
TEST(SignInCookiesOverHttp, GoOnlyToLoopbackHosts) {
    struct Case {
        const char* name;
        std::string host;
        bool throughProxy;
        // The exact Cookie header expected at the imitation; empty when none may be sent.
        const char* sent;
    };
    const std::string port = std::to_string(test::Sim().Port());
    const std::vector<Case> cases = {
        {"a host elsewhere over http", "http://market.example", true, ""},
        {"a host elsewhere over http, port given", "http://market.example:8080", true, ""},
        {"loopback by name", "localhost:" + port, false, "session=S1"},
        {"loopback by address, http written out", "http://127.0.0.1:" + port, false, "session=S1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases use the same imitation, so clearing its log makes entry 0 and the count of one
        // belong to this case.
        test::Sim().ClearRequestLog();
        AnalysisContext context = ContextFor(c.host);
        // With an http proxy the client connects to the proxy's address and passes the host name
        // on, so market.example never has to resolve.
        if (c.throughProxy) {
            context.network.proxy = {.mode = ProxySetting::Mode::Address,
                                     .address = "http://127.0.0.1:" + port};
        }
        context.network.signIn = Cookies("session=S1");
        context.limits.batchPause = std::chrono::milliseconds(0);
        // With no promoted goods there are no goods pages to fetch, which leaves the search as the
        // only request logged.
        test::Sim().SetPromotedCount(0);
        AnalysisEvents events;
        (void)test::Await(AnalyseKeyword(context, "a", events));
        const std::vector<std::string> log = test::Sim().RequestLog();
        ASSERT_EQ(log.size(), 1u);
        EXPECT_NE(log[0].find("/search?q=a"), std::string::npos) << log[0];
        EXPECT_EQ(test::Sim().RequestCookies()[0], c.sent);
    }
    // Drops the zero set in the loop, as the imitation outlives this test.
    test::Sim().SetPromotedCount(std::nullopt);
}

TEST(HostOrigin, SchemeGivenOrHttpsOrLoopbackHttp) {
    struct Case {
        const char* value;
        const char* origin;
    };
    const std::vector<Case> cases = {
        {"apiv3.market.example", "https://apiv3.market.example"},
        {"market.example:8443", "https://market.example:8443"},
        {"http://market.example", "http://market.example"},
        {"HTTPS://127.0.0.1:9", "https://127.0.0.1:9"},
        {"127.0.0.1:8080", "http://127.0.0.1:8080"},
        {"127.8.9.10", "http://127.8.9.10"},
        {"LocalHost:1", "http://LocalHost:1"},
        {"[::1]:80", "http://[::1]:80"},
        {"128.0.0.1:80", "https://128.0.0.1:80"},
        {"localhost.market.example", "https://localhost.market.example"},
    };
    for (const Case& c : cases) EXPECT_EQ(HostOrigin(c.value), c.origin) << c.value;
    // Each host has a different form, so a URL built from the wrong one shows at once. Suggestions
    // share the search host, and subcategories share the operation host.
    const Hosts hosts{.search = "s.example",
                      .operation = "http://o.example:81",
                      .mobile = "127.0.0.1:2",
                      .maker = "https://m.example"};
    EXPECT_EQ(MakeSearchUrl(hosts, "a"),
              "https://s.example/search?q=a&page=1&size=1000&sort=default");
    EXPECT_TRUE(
        MakeCategoryPromotionUrl(hosts, "9").starts_with("http://o.example:81/operation/9/"));
    EXPECT_TRUE(MakeSubcategoryUrl(hosts, "9", 2).starts_with("http://o.example:81/operation/9/"));
    EXPECT_EQ(MakeGoodsPageUrl(hosts, "7"), "http://127.0.0.1:2/goods2.html?goods_id=7");
    EXPECT_TRUE(MakeSuggestionUrl(hosts, "a").starts_with("https://s.example/search_suggest?"));
    EXPECT_EQ(MakerInfoPageUrl(hosts), "https://m.example/info.asp?id=70");
}

TEST(CheckHostValue, AcceptsSchemeHostPortOnly) {
    struct Case {
        const char* value;
        bool good;
    };
    // Ports run from 1 to 65535, so both 0 and 65536 are refused, as is a colon with nothing after
    // it. A path is refused even when it is a lone slash: the URL builders add their own path
    // straight after the origin.
    const std::vector<Case> cases = {
        {"apiv3.market.example", true},
        {"http://127.0.0.1:8080", true},
        {"https://[::1]:443", true},
        {"HTTP://a-b.example:65535", true},
        {"[2001:db8::1]", true},
        {"", false},
        {"bad:host:1", false},
        {"http://http://a.example", false},
        {"ftp://a.example", false},
        {"a.example:0", false},
        {"a.example:65536", false},
        {"a.example:", false},
        {"a.example:80x", false},
        {"a.example/path", false},
        {"user@a.example", false},
        {"a..example", false},
        {"-a.example", false},
        {"256.1.1.1", false},
        {"[::1", false},
        {"[zz::1]:80", false},
        {"https://", false},
        {"a.example:8080/", false},
        {"a example", false},
    };
    for (const Case& c : cases) {
        // CheckHostValue returns an empty result for a good value. The quotes in the message keep
        // the empty case and the one with a space readable.
        EXPECT_EQ(CheckHostValue(c.value).empty(), c.good) << "'" << c.value << "'";
    }
}

}  // namespace
}  // namespace vantrel
