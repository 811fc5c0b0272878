// vantrel-cli's network options: --proxy (the environment's proxy by default, none, an address)
// and --cookies (sign-in cookies for the marketplace hosts only, never shown).

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <chrono>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "CliTestSupport.h"
#include "cli/Commands.h"
#include "support/CaptureServer.h"

namespace vantrel::test {
namespace {

// Runs the program with network options and checks both ends: its exit code and messages, and the
// requests that reached the simulator or a logging proxy. The simulator is shared by the tests, so
// SetUp clears its rules and request log and fixes small result counts, which makes the number of
// requests predictable. Tests that run the program several times and count requests clear the log
// before each run. Files for the options live in a temporary folder that goes away with the
// fixture.
class CliNetwork : public ::testing::Test {
protected:
    void SetUp() override {
        Sim().ClearRules();
        Sim().ClearSearchGoods();
        Sim().SetPromotedCount(2);
        Sim().SetCategoryPromotedCount(2);
        Sim().SetSuggestionCount(2);
        Sim().ClearRequestLog();
    }
    void TearDown() override {
        Sim().SetPromotedCount(std::nullopt);
        Sim().SetSuggestionCount(std::nullopt);
    }

    // The stream is a temporary, closed at the end of its statement, so the text is written out
    // before a child opens the file. A second call with the same name overwrites the first file.
    std::string WriteFile(const std::string& name, const std::string& text) {
        const std::string path = folder_.filePath(QString::fromStdString(name)).toStdString();
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

private:
    QTemporaryDir folder_;
};

std::string SimHost() { return HostsFromEnvironment().search; }

// Each case runs the same search and differs only in options and environment; the place where the
// requests arrive tells which proxy setting won.
TEST_F(CliNetwork, SearchGoesThroughTheProxyTheOptionsAndEnvironmentGive) {
    struct Case {
        const char* name;
        std::vector<std::string> options;                // "PROXY": the logging proxy
        std::map<std::string, std::string> environment;  // likewise
        bool viaProxy;
    };
    const std::vector<Case> cases = {
        {"system by default", {}, {{"http_proxy", "http://PROXY"}}, true},
        {"system by name", {"--proxy", "system"}, {{"http_proxy", "http://PROXY"}}, true},
        {"system, host in no_proxy",
         {},
         {{"http_proxy", "http://PROXY"}, {"no_proxy", "localhost,127.0.0.1"}},
         false},
        {"none", {"--proxy=none"}, {{"http_proxy", "http://PROXY"}}, false},
        {"address", {"--proxy", "http://PROXY"}, {}, true},
        {"no proxy anywhere", {}, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new server for each case starts with a count of zero. Its port is known only now,
        // which is why the table holds a placeholder.
        CaptureServer proxy;
        const std::string address = "127.0.0.1:" + std::to_string(proxy.Port());
        const auto fill = [&](std::string text) {
            if (const size_t at = text.find("PROXY"); at != std::string::npos) {
                text.replace(at, 5, address);
            }
            return text;
        };
        std::vector<std::string> arguments = {"search", "鞋子"};
        for (const std::string& option : c.options) arguments.push_back(fill(option));
        std::map<std::string, std::string> environment;
        for (const auto& [name, value] : c.environment) environment[name] = fill(value);
        Sim().ClearRequestLog();

        const CliRun run = RunCli(arguments, {}, environment);
        if (c.viaProxy) {
            // The proxy answers every request with "ok": no records, so nothing more follows.
            ASSERT_EQ(proxy.RequestCount(), 1u) << run.err;
            // A client sends the full URL in the request line only when it talks to an HTTP proxy;
            // a direct request would carry just the path. The count asserted above guarantees that
            // element 0 exists.
            EXPECT_TRUE(
                proxy.Requests()[0].requestLine.starts_with("GET http://" + SimHost() + "/"))
                << proxy.Requests()[0].requestLine;
            EXPECT_TRUE(Sim().RequestLog().empty());
        } else {
            EXPECT_EQ(run.exitCode, 0) << run.err;
            EXPECT_EQ(proxy.RequestCount(), 0u);
            EXPECT_EQ(Sim().RequestLog().size(), 3u);  // the search and two goods pages
        }
    }
}

TEST_F(CliNetwork, ProxyOtherThanHttpOrSocks5IsAUsageError) {
    // Two schemes that are not supported, an address without a scheme, and an empty value.
    for (const char* proxy : {"https://127.0.0.1:3128", "ftp://127.0.0.1", "127.0.0.1:3128", ""}) {
        SCOPED_TRACE(proxy);
        const CliRun run = RunCli({"search", "鞋子", "--proxy", proxy});
        EXPECT_EQ(run.exitCode, cli::kExitUsage);
        EXPECT_NE(run.err.find("--proxy"), std::string::npos) << run.err;
        // The option has to be refused before anything is sent. No run here may send a request, so
        // the log needs no clearing between them.
        EXPECT_TRUE(Sim().RequestLog().empty());
    }
}

TEST_F(CliNetwork, SignInCookiesGoToTheMarketplaceHostsOnly) {
    const std::string host = SimHost().substr(0, SimHost().find(':'));
    struct Case {
        const char* name;
        std::string text;
        bool sent;  // to the marketplace's requests
    };
    // The first file covers two special forms of a cookie line: the #HttpOnly_ prefix, which must
    // not be taken for a comment, and a domain with a leading dot. Expiry 0 marks a session
    // cookie, and the other expiry lies far in the future.
    const std::vector<Case> cases = {
        {"cookies.txt",
         "# Netscape HTTP Cookie File\n\n#HttpOnly_" + host +
             "\tFALSE\t/\tFALSE\t0\tsid\tSECRETVALUE\n." + host +
             "\tTRUE\t/\tFALSE\t4102444800\tuser\tSECRETUSER\n",
         true},
        {"header", "Cookie: sid=SECRETVALUE; user=SECRETUSER\n", true},
        {"cookies.txt for another domain", "market.example\tTRUE\t/\tFALSE\t0\tsid\tSECRETVALUE\n",
         false},
    };
    // The maker's page lists the level-1 categories; the rest are marketplace requests.
    const std::vector<std::vector<std::string>> marketplace = {{"search", "鞋子"},
                                                               {"suggest", "鞋子"},
                                                               {"categories", "14", "--level", "2"},
                                                               {"category", "6475"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = WriteFile("cookies", c.text);
        // Taken by value, because the options appended below must not pile up in the shared table
        // from case to case.
        for (std::vector<std::string> arguments : marketplace) {
            SCOPED_TRACE(arguments[0]);
            arguments.insert(arguments.end(), {"--cookies", file, "--format", "json"});
            Sim().ClearRequestLog();
            const CliRun run = RunCli(arguments);
            EXPECT_EQ(run.exitCode, 0) << run.err;
            const std::vector<std::string> cookies = Sim().RequestCookies();
            // Without this check a run that sent no request would pass the loop below unnoticed.
            ASSERT_FALSE(cookies.empty());
            for (const std::string& line : cookies) {
                // Comparing with c.sent tests both directions: with a matching domain each logged
                // request must carry the cookie, otherwise none may.
                EXPECT_EQ(line.find("sid=SECRETVALUE") != std::string::npos, c.sent) << line;
                EXPECT_EQ(line.find("user=SECRETUSER") != std::string::npos, c.sent) << line;
            }
            // Both cookie values begin with SECRET, so one search covers the two of them.
            EXPECT_EQ(run.out.find("SECRET"), std::string::npos);
            EXPECT_EQ(run.err.find("SECRET"), std::string::npos);
        }
        Sim().ClearRequestLog();
        // This request reaches the simulator too, yet must arrive without cookies, even when the
        // file names the simulator's host.
        const CliRun run = RunCli({"categories", "--cookies", file});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        ASSERT_EQ(Sim().RequestLog().size(), 1u);
        EXPECT_EQ(Sim().RequestCookies()[0], "");
    }
}

// The message has to say which line is wrong without quoting it, since the line may hold a cookie
// value.
TEST_F(CliNetwork, UnreadableCookieFileIsAUsageErrorThatShowsNoValue) {
    struct Case {
        const char* text;  // nullptr: no file
        const char* says;
    };
    const std::vector<Case> cases = {
        {"# Netscape HTTP Cookie File\n127.0.0.1\tFALSE\t/\tFALSE\t0\tsid\tSECRETVALUE\n"
         "127.0.0.1\tMAYBE\t/\tFALSE\t0\tuser\tSECRETUSER\n",
         "line 3"},
        {"sid=SECRETVALUE; SECRETUSER\n", "line 1"},
        {"# nothing\n", "no cookie"},
        {nullptr, "cannot be opened"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.says);
        // Adding a suffix to the path of a file just written gives a name in an existing folder
        // that itself does not exist.
        const std::string file =
            c.text != nullptr ? WriteFile("bad", c.text) : WriteFile("x", "") + ".missing";
        const CliRun run = RunCli({"search", "鞋子", "--cookies", file});
        EXPECT_EQ(run.exitCode, cli::kExitUsage);
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find("SECRET"), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_TRUE(Sim().RequestLog().empty());
    }
}

TEST_F(CliNetwork, TimeoutAlsoBoundsAGoodsPageThatKeepsTrickling) {
    sim::SimGoods goods;
    goods.goodsId = "9001";
    goods.name = "goods 9001";
    goods.groupPrice = 990;
    goods.normalPrice = 1290;
    goods.ad = sim::SimAd{"50000", 0, "0.85", "1500"};
    Sim().SetSearchGoods("慢", {goods});
    sim::MarketSimOptions options = Sim().Options();
    // The options belong to the shared simulator, so the old ones are kept and put back after the
    // run.
    const sim::MarketSimOptions before = options;
    options.trickleIntervalMs = 200;
    Sim().SetOptions(options);
    // A byte every 0.2 s never trips the no-data limit of 1 s; the whole page would take 8 s.
    Sim().FailPathWithBody("/goods2.html?goods_id=9001", sim::Fault::Trickle, std::string(40, 'x'));

    const auto start = std::chrono::steady_clock::now();
    const CliRun run = RunCli({"search", "慢", "--timeout", "1"});
    const auto elapsed = std::chrono::steady_clock::now() - start;
    Sim().ClearRules();
    Sim().SetOptions(before);
    // The search itself was answered and only the goods page ran out of time, so the run counts as
    // incomplete.
    EXPECT_EQ(run.exitCode, cli::kExitIncomplete) << run.err;
    EXPECT_NE(run.err.find("timed out"), std::string::npos) << run.err;
    // Six seconds leave room for the 1 s limit and the program's start, but stay below the 8 s
    // that the whole page would need.
    EXPECT_LT(elapsed, std::chrono::seconds(6));
}

}  // namespace
}  // namespace vantrel::test
