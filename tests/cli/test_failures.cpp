// What vantrel-cli says when the marketplace fails part of the way: the rows it still has, one
// stderr line per failed request, and an exit status that tells "no marketplace" (3) from
// "rows incomplete" (4).

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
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
        Sim().SetSuggestionCount(std::nullopt);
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

// The real category answer gives its 20 placements as rows, but none says its bid or quality
// score: the rows come out, the gap is named and the result does not pass for whole.
TEST_F(CliFailures, PlacementsWithoutFieldsAreRowsNamedAsIncomplete) {
    std::ifstream in(std::string(VANTREL_FIXTURES_DIR) + "/real/operation-groups-2018-08.json",
                     std::ios::binary);
    const std::string capture{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ASSERT_FALSE(capture.empty());
    Sim().ServePath("/operation/77/", capture, 200, "application/json;charset=UTF-8");
    const CliRun run = RunCli({"category", "77"});
    EXPECT_EQ(run.exitCode, 4) << run.err;
    EXPECT_EQ(run.err, "vantrel-cli: 20 placements without bid and quality score\n");
    const auto rows = ParseTsv(run.out);
    ASSERT_EQ(rows.size(), 21u);  // the titles and one row per placement
    EXPECT_EQ(rows[1][2], "2173242127");
    EXPECT_EQ(rows[20][2], "2225024941");
    // The fields named together are translated one by one and joined in the user's language.
    const CliRun chinese = RunCli({"category", "77"}, {}, {{"LANG", "zh_CN.UTF-8"}});
    EXPECT_EQ(chinese.err, "vantrel-cli: 20 个推广位没有出价和质量分\n");
}

// What an answer gave less of than it held is said on stderr, whatever the command; only what
// leaves rows out changes the status.
TEST_F(CliFailures, AnswersGivingLessThanTheyHoldAreSaid) {
    Sim().SetPromotedCount(2);
    Sim().SetSuggestionCount(1);
    const auto promoted = Sim().PromotedSearchGoods("鞋子");
    ASSERT_EQ(promoted.size(), 2u);
    std::string manyWords = "{\"suggest_list\":[";
    for (int i = 0; i < 203; ++i) manyWords += (i ? ",\"w" : "\"w") + std::to_string(i) + "\"";
    manyWords += "]}";
    const struct {
        const char* name;
        std::vector<std::string> arguments;
        std::string input;
        std::vector<std::pair<std::string, std::string>> served;  // target (a prefix), body
        int status;
        std::string message;
    } cases[] = {
        {"batch search not JSON",
         {"batch"},
         "鞋子\n",
         {{"/search?q=", "<html>busy</html>"}},
         4,
         "vantrel-cli: keyword '鞋子': the answer is not JSON\n"},
        {"goods page without embedded data",
         {"search", "鞋子"},
         "",
         {{"/goods2.html?goods_id=" + promoted[1].goodsId, "<html>plain</html>"}},
         0,
         "vantrel-cli: 1 goods page(s) read without their embedded data\n"},
        {"suggestions past the second-level limit",
         {"suggest", "seed"},
         "",
         {{"/search_suggest?query=seed", manyWords}},
         0,
         "vantrel-cli: 3 first-level word(s) not asked about: the expansion asks about at most "
         "200\n"},
        {"suggestion answer not JSON",
         {"suggest", "seed"},
         "",
         {{"/search_suggest?query=seed", "{\"suggest_list\":[\"a\"]}"},
          {"/search_suggest?query=a", "<html>busy</html>"}},
         4,
         "vantrel-cli: 1 suggestion answer(s) not JSON\n"},
    };
    for (const auto& c : cases) {
        Sim().ClearRules();
        for (const auto& [target, body] : c.served) {
            Sim().ServePath(target, body);
        }
        const CliRun run = RunCli(c.arguments, c.input);
        EXPECT_EQ(run.exitCode, c.status) << c.name << "\n" << run.err;
        EXPECT_EQ(run.err, c.message) << c.name;
    }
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
