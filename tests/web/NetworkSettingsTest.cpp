// The seller's network settings: which way a request takes (a proxy from the environment, none,
// a given address), and sign-in cookies read from a cookies.txt or a Cookie header, sent where
// they belong and stored where no other user can read them.

#include <sys/stat.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "WebTest.h"
#include "web/Network.h"

namespace vantrel::test {
namespace {

// The proxy variables curl reads, set for one test and put back afterwards.
class ProxyEnvironment {
public:
    explicit ProxyEnvironment(const std::map<std::string, std::string>& values) {
        for (const char* name : kNames) {
            if (const char* old = std::getenv(name)) saved_[name] = old;
            unsetenv(name);
        }
        for (const auto& [name, value] : values) setenv(name.c_str(), value.c_str(), 1);
    }
    ~ProxyEnvironment() {
        for (const char* name : kNames) unsetenv(name);
        for (const auto& [name, value] : saved_) setenv(name.c_str(), value.c_str(), 1);
    }

private:
    static constexpr const char* kNames[] = {"http_proxy",  "HTTP_PROXY", "https_proxy",
                                             "HTTPS_PROXY", "all_proxy",  "ALL_PROXY",
                                             "no_proxy",    "NO_PROXY"};
    std::map<std::string, std::string> saved_;
};

class NetworkSettings : public WebTest {};

ProxySetting Setting(ProxySetting::Mode mode, std::string address = {}) {
    return {.mode = mode, .address = std::move(address)};
}

TEST_F(NetworkSettings, RequestTakesTheWayItsProxySettingGives) {
    using Mode = ProxySetting::Mode;
    // "PROXY" in a value stands for the logging proxy's address, "ORIGIN" for the origin's host.
    struct Case {
        const char* name;
        std::optional<ProxySetting> setting;
        std::map<std::string, std::string> environment;
        const char* callerProxy;  // the fetch's own proxy option
        bool viaProxy;
    };
    const std::vector<Case> cases = {
        {"system, http_proxy", Setting(Mode::System), {{"http_proxy", "PROXY"}}, "", true},
        {"system, all_proxy", Setting(Mode::System), {{"ALL_PROXY", "PROXY"}}, "", true},
        {"system, host in no_proxy",
         Setting(Mode::System),
         {{"http_proxy", "PROXY"}, {"no_proxy", "example.org,ORIGIN"}},
         "",
         false},
        {"system, host in NO_PROXY",
         Setting(Mode::System),
         {{"http_proxy", "PROXY"}, {"NO_PROXY", "ORIGIN"}},
         "",
         false},
        // curl reads only the lower-case name for http addresses.
        {"system, upper-case HTTP_PROXY",
         Setting(Mode::System),
         {{"HTTP_PROXY", "PROXY"}},
         "",
         false},
        {"system, no variables", Setting(Mode::System), {}, "", false},
        {"none", Setting(Mode::None), {{"http_proxy", "PROXY"}}, "", false},
        {"address", Setting(Mode::Address, "http://PROXY"), {}, "", true},
        // A proxy chosen in the settings is not undone by the environment.
        {"address, no_proxy set",
         Setting(Mode::Address, "http://PROXY"),
         {{"no_proxy", "ORIGIN"}},
         "",
         true},
        {"caller's proxy, no_proxy set", std::nullopt, {{"no_proxy", "ORIGIN"}}, "PROXY", true},
        // Requests that carry no setting keep ignoring the environment.
        {"unset", std::nullopt, {{"http_proxy", "PROXY"}}, "", false},
        // The caller's own proxy option wins over every setting.
        {"caller's proxy", Setting(Mode::None), {}, "PROXY", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CaptureServer& origin = StartCapture();
        CaptureServer& proxy = StartCapture();
        const std::string proxyHost = "127.0.0.1:" + std::to_string(proxy.Port());
        const auto fill = [&](std::string text) {
            for (const auto& [token, value] :
                 {std::pair<std::string, std::string>{"PROXY", proxyHost},
                  {"ORIGIN", "127.0.0.1"}}) {
                for (size_t at; (at = text.find(token)) != std::string::npos;) {
                    text.replace(at, token.size(), value);
                }
            }
            return text;
        };
        std::map<std::string, std::string> environment;
        for (const auto& [name, value] : c.environment) environment[name] = fill(value);
        const ProxyEnvironment scoped(environment);
        std::optional<ProxySetting> setting = c.setting;
        if (setting) setting->address = fill(setting->address);

        for (const bool timed : {true, false}) {
            PageAnswer page;
            if (timed) {
                TimedFetchOptions options;
                options.networkProxy = setting;
                if (*c.callerProxy != '\0') options.proxy = GbkText(fill(c.callerProxy));
                page = Timed(origin.Url("/page?q=1"), options);
            } else {
                PageAccessOptions options;
                options.networkProxy = setting;
                if (*c.callerProxy != '\0') options.proxy = GbkText(fill(c.callerProxy));
                page = Access(origin.Url("/page?q=1"), options);
            }
            EXPECT_TRUE(page.Answered()) << page.exchange.reason;
            exchange::CloseIdleConnections();
        }
        const std::vector<CapturedRequest> proxied = proxy.Requests();
        if (c.viaProxy) {
            ASSERT_EQ(proxied.size(), 2u);
            EXPECT_EQ(origin.RequestCount(), 0u);
            // A proxy gets the whole address.
            EXPECT_EQ(proxied[0].requestLine, "GET " + origin.Url("/page?q=1") + " HTTP/1.1");
        } else {
            EXPECT_EQ(proxied.size(), 0u);
            ASSERT_EQ(origin.RequestCount(), 2u);
            EXPECT_EQ(origin.Requests()[0].requestLine, "GET /page?q=1 HTTP/1.1");
        }
    }
}

TEST_F(NetworkSettings, ProxyTextIsReadOrRefusedWithAReason) {
    using Mode = ProxySetting::Mode;
    struct Case {
        const char* text;
        std::optional<ProxySetting> expected;  // none: refused
    };
    const std::vector<Case> cases = {
        {"none", Setting(Mode::None)},
        {" System ", Setting(Mode::System)},
        {"http://proxy.example:3128", Setting(Mode::Address, "http://proxy.example:3128")},
        {"socks5://127.0.0.1:1080/", Setting(Mode::Address, "socks5://127.0.0.1:1080/")},
        {"http://user:secret@proxy.example:8080",
         Setting(Mode::Address, "http://user:secret@proxy.example:8080")},
        {"HTTP://[::1]:8080", Setting(Mode::Address, "HTTP://[::1]:8080")},
        {"https://proxy.example:443", std::nullopt},
        {"socks4://proxy.example:1080", std::nullopt},
        {"ftp://user:secret@proxy.example", std::nullopt},
        {"proxy.example:3128", std::nullopt},
        {"http://", std::nullopt},
        {"http://proxy.example:3128/path", std::nullopt},
        {"http://proxy.example:99999", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ProxySetting setting;
        std::string error;
        const bool read = ParseProxySetting(c.text, &setting, &error);
        ASSERT_EQ(read, c.expected.has_value()) << error;
        if (read) {
            EXPECT_EQ(setting, *c.expected);
        } else {
            EXPECT_FALSE(error.empty());
            // The text may hold a password.
            EXPECT_EQ(error.find("secret"), std::string::npos);
        }
    }
}

const std::string kCookiesFile =
    "# Netscape HTTP Cookie File\n"
    "# https://curl.se/docs/http-cookies.html\n"
    "\n"
    ".market.example\tTRUE\t/\tFALSE\t0\tsession\tS1\r\n"
    "#HttpOnly_search.market.example\tFALSE\t/\tTRUE\t4102444800\ttoken\tT2\n"
    "mobile.market.example\tFALSE\t/goods\tFALSE\t4102444800\tshown\tV3\n"
    "other.example\tFALSE\t/\tFALSE\t0\telsewhere\tE4\n"
    "market.example\tFALSE\t/\tFALSE\t1000\told\tX5\n"
    "market.example\tFALSE\t/\tFALSE\t0\tempty\n";

TEST_F(NetworkSettings, CookiesFileGivesEachHostItsOwnCookies) {
    const CookieImport import = ParseSignInCookies(kCookiesFile);
    ASSERT_EQ(import.error, "");
    EXPECT_EQ(import.cookies.form, SignInCookies::Form::CookiesFile);
    EXPECT_EQ(import.expired, 1);
    struct Case {
        const char* host;
        const char* path;
        bool tls;
        const char* header;
    };
    const std::vector<Case> cases = {
        {"search.market.example", "/search?q=1", true, "session=S1; token=T2"},
        {"mobile.market.example", "/goods/2.html?goods_id=1", true, "session=S1; shown=V3"},
        {"mobile.market.example", "/goods", true, "session=S1; shown=V3"},
        {"mobile.market.example", "/goods2.html", true, "session=S1"},
        {"market.example", "/", true, "session=S1; empty="},
        {"MARKET.example", "/", true, "session=S1; empty="},
        {"notmarket.example", "/", true, ""},
        {"other.example", "/", true, "elsewhere=E4"},
        {"sub.other.example", "/", true, ""},
        // Plain http to a host elsewhere carries none of them, secure or not.
        {"search.market.example", "/search", false, ""},
        {"other.example", "/", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.host) + c.path + (c.tls ? " https" : " http"));
        EXPECT_EQ(import.cookies.HeaderFor(c.host, c.path, c.tls), c.header);
    }
}

TEST_F(NetworkSettings, CookieHeaderTextGoesToEveryHostOverTlsOrOnLoopback) {
    for (const char* text :
         {"a=1; b=x=y ;c=", "Cookie: a=1; b=x=y; c=\r\n", "\xEF\xBB\xBF a=1;b=x=y;c="}) {
        SCOPED_TRACE(text);
        const CookieImport import = ParseSignInCookies(text);
        ASSERT_EQ(import.error, "");
        EXPECT_EQ(import.cookies.form, SignInCookies::Form::Header);
        EXPECT_EQ(import.cookies.HeaderFor("any.host", "/x", true), "a=1; b=x=y; c=");
        EXPECT_EQ(import.cookies.HeaderFor("any.host", "/x", false), "");
        for (const char* loopback : {"localhost", "127.0.0.1", "127.1.2.3", "::1", "[::1]"}) {
            EXPECT_EQ(import.cookies.HeaderFor(loopback, "/x", false), "a=1; b=x=y; c=")
                << loopback;
        }
        for (const char* elsewhere : {"128.0.0.1", "localhost.example", "::2", "10.0.0.1"}) {
            EXPECT_EQ(import.cookies.HeaderFor(elsewhere, "/x", false), "") << elsewhere;
        }
    }
}

TEST_F(NetworkSettings, BadCookieTextNamesItsLineButNoValue) {
    struct Case {
        const char* text;
        const char* lineNumber;  // empty: the text as a whole
    };
    const std::vector<Case> cases = {
        {"# Netscape HTTP Cookie File\n\nmarket.example\tTRUE\t/\tFALSE\t0\tsid\n"
         "market.example\tTRUE\tSECRETVALUE\n",
         "line 4"},
        {"market.example\tMAYBE\t/\tFALSE\t0\tsid\tSECRETVALUE\n", "line 1"},
        {"market.example\tTRUE\t/\tFALSE\tsoon\tsid\tSECRETVALUE\n", "line 1"},
        {"\tTRUE\t/\tFALSE\t0\tsid\tSECRETVALUE\n", "line 1"},
        {"sid=SECRETVALUE\nSECRETVALUE\n", "line 2"},
        {"sid=SECRET\x01VALUE", "line 1"},
        {"# only comments\n\n", ""},
        {"market.example\tTRUE\t/\tFALSE\t1000\tsid\tSECRETVALUE\n", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const CookieImport import = ParseSignInCookies(c.text);
        ASSERT_FALSE(import.error.empty());
        if (*c.lineNumber != '\0') {
            EXPECT_TRUE(import.error.starts_with(c.lineNumber)) << import.error;
        }
        EXPECT_EQ(import.error.find("SECRET"), std::string::npos) << import.error;
    }
}

TEST_F(NetworkSettings, SignInCookiesGoWithTheFirstHopBesideTheStore) {
    CaptureServer& elsewhere = StartCapture();
    CaptureServer& market = StartCapture([&](const CapturedRequest& request) {
        if (request.requestLine.starts_with("GET /away")) {
            // Another host: the store's cookies of 127.0.0.1 do not go there either.
            const std::string there = "http://localhost:" + std::to_string(elsewhere.Port());
            return CaptureServer::Response("", "Location: " + there + "/there\r\n", 302, "Found");
        }
        return CaptureServer::Response("ok", "Set-Cookie: sid=fresh\r\n");
    });
    auto signIn =
        std::make_shared<const SignInCookies>(ParseSignInCookies("sid=imported; token=T").cookies);
    const auto fetch = [&](const std::string& path) {
        TimedFetchOptions options;
        options.signIn = signIn;
        return Timed(market.Url(path), options);
    };
    ASSERT_TRUE(fetch("/first").Answered());
    // The answer's own cookie of the same name now goes instead of the imported one.
    ASSERT_TRUE(fetch("/second").Answered());
    ASSERT_TRUE(fetch("/away").Answered());
    // Caller cookies replace the store, and the sign-in cookies with it.
    TimedFetchOptions own;
    own.signIn = signIn;
    own.cookies = GbkText("mine=1");
    ASSERT_TRUE(Timed(market.Url("/own"), own).Answered());

    const std::vector<CapturedRequest> requests = market.Requests();
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[0].Header("Cookie"), "sid=imported; token=T");
    EXPECT_EQ(requests[1].Header("Cookie"), "sid=fresh; token=T");
    EXPECT_EQ(requests[2].Header("Cookie"), "sid=fresh; token=T");
    EXPECT_EQ(requests[3].Header("Cookie"), "mine=1");
    ASSERT_EQ(elsewhere.RequestCount(), 1u);
    EXPECT_EQ(elsewhere.Requests()[0].Header("Cookie"), "");
}

TEST_F(NetworkSettings, StoredCookiesAreOnlyTheOwnersAndReadBackTheSame) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const std::string path = folder.filePath("cookies.txt").toStdString();
    // A file left readable by others is replaced, not reused.
    std::ofstream(path) << "old";
    ASSERT_EQ(chmod(path.c_str(), 0644), 0);
    // Even a permissive umask leaves the file to its owner.
    const mode_t mask = umask(0);
    for (const std::string& text : {kCookiesFile, std::string("a=1; b=2")}) {
        SCOPED_TRACE(text);
        const CookieImport import = ParseSignInCookies(text);
        ASSERT_EQ(import.error, "");
        std::string error;
        ASSERT_TRUE(StoreSignInCookies(import.cookies, path, &error)) << error;
        struct stat status {};
        ASSERT_EQ(stat(path.c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 0777, 0600u);
        const CookieImport again = ReadSignInCookies(path);
        ASSERT_EQ(again.error, "");
        EXPECT_EQ(again.cookies.form, import.cookies.form);
        for (const char* host :
             {"search.market.example", "mobile.market.example", "other.example"}) {
            EXPECT_EQ(again.cookies.HeaderFor(host, "/goods/1", true),
                      import.cookies.HeaderFor(host, "/goods/1", true));
        }
    }
    umask(mask);
    // Nothing is left beside it.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList{"cookies.txt"});
    std::string error;
    EXPECT_FALSE(StoreSignInCookies(ParseSignInCookies("a=1").cookies,
                                    folder.filePath("missing/cookies.txt").toStdString(), &error));
    EXPECT_FALSE(error.empty());
}

TEST_F(NetworkSettings, CookieFilesOverOneMebibyteAreRefusedUnread) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const std::string atBound = folder.filePath("at-bound.txt").toStdString();
    const std::string overBound = folder.filePath("over-bound.txt").toStdString();
    // A valid Cookie header padded with blank lines up to the bound is still read.
    std::string text = "a=1; b=2\n";
    text.resize(kMaxSignInCookieFileBytes, '\n');
    std::ofstream(atBound, std::ios::binary) << text;
    std::ofstream(overBound, std::ios::binary) << text << "\n";
    EXPECT_EQ(ReadSignInCookies(atBound).error, "");
    EXPECT_EQ(ReadSignInCookies(atBound).cookies.cookies.size(), 2u);
    // A device without an end is bounded as well.
    for (const std::string& path : {overBound, std::string("/dev/zero")}) {
        const CookieImport import = ReadSignInCookies(path);
        EXPECT_EQ(import.error, "larger than 1 MiB, which no cookie file is") << path;
        EXPECT_TRUE(import.cookies.empty());
    }
}

}  // namespace
}  // namespace vantrel::test
