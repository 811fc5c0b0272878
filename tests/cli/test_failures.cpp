// What vantrel-cli says when the marketplace fails part of the way: the rows it still has, one
// stderr line per failed request, and an exit status that tells "no marketplace" (3) from
// "rows incomplete" (4).

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "CliTestSupport.h"

namespace vantrel::test {
namespace {

class CliFailures : public ::testing::Test {
protected:
    void SetUp() override { Sim().ClearRules(); }
    void TearDown() override {
        Sim().ClearRules();
        Sim().SetPromotedCount(std::nullopt);
    }
};

int Lines(const std::string& text) {
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

TEST_F(CliFailures, FailedRequestsTableOfStatusesAndMessages) {
    Sim().SetPromotedCount(3);
    const auto promoted = Sim().PromotedSearchGoods("鞋子");
    ASSERT_EQ(promoted.size(), 3u);
    const std::string page = "/goods2.html?goods_id=" + promoted[1].goodsId;
    const struct {
        const char* name;
        std::string failingPath;  // empty: the goods-page host refuses connections
        sim::Fault fault;
        int status;
        int rows;                 // rows printed (all three when only a page fails); -1: some
        std::string errorNeedle;  // in the stderr line
    } cases[] = {
        {"page cut off mid-body", page, sim::Fault::DropMidBody, 4, 3, "cut off"},
        {"page never answers", page, sim::Fault::NeverAnswer, 4, 3, "no data"},
        {"page connection closed", page, sim::Fault::CloseConnection, 4, 3, promoted[1].goodsId},
        {"page host refuses", "", sim::Fault::NotFound, 4, 3, "goods page"},
        {"page redirect loop", page, sim::Fault::RedirectToSelf, 4, 3, "too many redirects"},
        {"search refused", "/search?", sim::Fault::CloseConnection, 3, 0, "/search?q="},
        {"search redirect loop", "/search?", sim::Fault::RedirectToSelf, 3, 0,
         "too many redirects"},
        // The records complete in the received half are still listed, and the cut is said.
        {"search cut off", "/search?", sim::Fault::DropMidBody, 3, -1, "cut off"},
        {"search never answers", "/search?", sim::Fault::NeverAnswer, 3, 0, "no answer in time"},
    };
    for (const auto& c : cases) {
        Sim().ClearRules();
        std::map<std::string, std::string> environment;
        if (c.failingPath.empty()) {
            environment["VANTREL_MOBILE_HOST"] = ClosedHost();
        } else {
            Sim().FailPath(c.failingPath, c.fault);
        }
        const CliRun run = RunCli({"search", "鞋子", "--timeout", "1"}, {}, environment);
        EXPECT_EQ(run.exitCode, c.status) << c.name << "\n" << run.err;
        const Table rows = ParseTsv(run.out);
        if (c.rows >= 0) {
            EXPECT_EQ(static_cast<int>(rows.size()), c.rows == 0 ? 0 : c.rows + 1) << c.name;
        }
        const int failedLines = c.failingPath.empty() ? 3 : 1;
        EXPECT_EQ(Lines(run.err), failedLines) << c.name << "\n" << run.err;
        EXPECT_NE(run.err.find(c.errorNeedle), std::string::npos) << c.name << "\n" << run.err;
    }
}

TEST_F(CliFailures, BatchGoesOnPastAFailedPageAndEndsIncomplete) {
    Sim().SetPromotedCount(2);
    const auto promoted = Sim().PromotedSearchGoods("男鞋");
    ASSERT_EQ(promoted.size(), 2u);
    Sim().FailGoodsPage(promoted[0].goodsId, sim::Fault::CloseConnection);
    const CliRun run = RunCli({"batch", "--timeout", "2"}, "鞋子\n男鞋\n");
    EXPECT_EQ(run.exitCode, 4) << run.err;
    EXPECT_EQ(Lines(run.err), 1) << run.err;
    EXPECT_NE(run.err.find("keyword '男鞋'"), std::string::npos) << run.err;
    // Two header rows and two rows each, under the titles.
    EXPECT_EQ(ParseTsv(run.out).size(), 7u);
}

// Records in a form the pattern does not read must not pass for "nothing promoted".
TEST_F(CliFailures, AnswerFormThisVersionDoesNotReadIsReported) {
    std::ifstream in(std::string(VANTREL_FIXTURES_DIR) + "/real/operation-groups-2018-08.json",
                     std::ios::binary);
    const std::string capture{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ASSERT_FALSE(capture.empty());
    Sim().ServePath("/operation/77/", capture, 200, "application/json;charset=UTF-8");
    const CliRun run = RunCli({"category", "77"});
    EXPECT_EQ(run.exitCode, 4) << run.err;
    EXPECT_EQ(run.err,
              "vantrel-cli: the answer holds 20 promotion records in a form this version does "
              "not read\n");
    EXPECT_EQ(ParseTsv(run.out).size(), 1u);  // the titles alone
}

TEST_F(CliFailures, OversizedInputIsRefusedWithItsCause) {
    Sim().ClearRequestLog();
    const struct {
        const char* name;
        std::vector<std::string> arguments;
        std::string input;
        const char* message;
    } cases[] = {
        {"oversized keyword list", {"batch"}, std::string(size_t{17} << 20, 'k'), "16 MiB"},
        {"search keyword too long", {"search", std::string(9000, 'k')}, "", "too long"},
        {"batch keyword too long", {"batch"}, "ok\n" + std::string(9000, 'k') + "\n", "keyword 2"},
    };
    for (const auto& c : cases) {
        const CliRun run = RunCli(c.arguments, c.input);
        EXPECT_EQ(run.exitCode, 2) << c.name << "\n" << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << c.name << "\n" << run.err;
        EXPECT_EQ(run.out, "") << c.name;
    }
    EXPECT_TRUE(Sim().RequestLog().empty());
}

}  // namespace
}  // namespace vantrel::test
