// Host values at the command line: checked before anything is sent, a bad one a usage error
// naming its variable, and a scheme given or left out reaching the imitation alike.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CliTestSupport.h"

namespace vantrel::test {
namespace {

// Runs the program through RunCli with host variables set, then compares the exit status, both
// output streams and the simulator's request log. The first test clears the shared log before each
// bad value, so an entry found afterwards comes from that run alone. The second takes a run with
// no host variable passed as its baseline and expects the same output from each spelling of the
// loopback host.
TEST(CliHosts, AValueThatIsNoHostIsAUsageErrorNamingItsVariable) {
    const struct {
        const char* variable;
        const char* value;
        const char* reason;
    } cases[] = {
        {"VANTREL_SEARCH_HOST", "bad:host:1", "port"},
        {"VANTREL_SEARCH_HOST", "http://http://127.0.0.1", "port"},
        {"VANTREL_OPERATION_HOST", "ftp://127.0.0.1", "scheme"},
        {"VANTREL_MOBILE_HOST", "127.0.0.1:0", "port"},
        {"VANTREL_MAKER_HOST", "127.0.0.1/info.asp", ":PORT"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.variable) + "=" + c.value);
        Sim().ClearRequestLog();
        const CliRun run = RunCli({"search", "a"}, {}, {{c.variable, c.value}});
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_TRUE(run.err.starts_with(std::string("vantrel-cli: ") + c.variable + ": "))
            << run.err;
        EXPECT_NE(run.err.find(c.reason), std::string::npos) << run.err;
        // The first newline is also the last character, so the message is one complete line.
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
        EXPECT_TRUE(Sim().RequestLog().empty());
    }
}

TEST(CliHosts, ALoopbackHostWithOrWithoutItsSchemeIsTheSame) {
    const std::string port = std::to_string(Sim().Port());
    const CliRun plain = RunCli({"search", "鞋子", "--no-record"});
    ASSERT_EQ(plain.exitCode, 0) << plain.err;
    // The scheme is matched whatever its case, and a bare name with a port does as well.
    for (const std::string& value :
         {"http://127.0.0.1:" + port, "HTTP://localhost:" + port, "localhost:" + port}) {
        SCOPED_TRACE(value);
        const CliRun run = RunCli({"search", "鞋子", "--no-record"}, {},
                                  {{"VANTREL_SEARCH_HOST", value}, {"VANTREL_MOBILE_HOST", value}});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.out, plain.out);
    }
}

}  // namespace
}  // namespace vantrel::test
