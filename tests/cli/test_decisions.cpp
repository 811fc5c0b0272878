// The seller's decisions in vantrel-cli, run as a child process against the imitation: `bids`
// in its formats, `batch --overview` and `history --overview` of the recorded batch, and
// workbooks read back beside the CSV of the same rows.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <filesystem>
#include <fstream>

#include "CliTestSupport.h"
#include "support/XlsxReadBack.h"

namespace vantrel::test {
namespace {

namespace fs = std::filesystem;

// Drives the command line as a child process over goods lists set by the test, then compares its
// exit status, parsed stdout and stderr notes with values worked out by hand from bid × quality
// score. Each test gets a temporary folder that holds the history database and any written tables,
// so a batch recorded by one run can be read back by a later run of the same test. Goods lists go
// in through Sim() before the child starts, since a run sees only what is set at that moment.
// Workbooks are checked against the CSV or overview of the same rows, with a type prefix on each
// cell.
class CliDecisions : public ::testing::Test {
protected:
    // mkdtemp replaces the X characters in place, so it needs the string's own writable buffer,
    // and dir_ is taken from that buffer only after the call succeeded. Rules and goods left in
    // Sim() by earlier tests are dropped before the list is set.
    void SetUp() override {
        std::string name = (fs::temp_directory_path() / "cli-decisions-XXXXXX").string();
        ASSERT_NE(mkdtemp(name.data()), nullptr);
        dir_ = name;
        Sim().ClearRules();
        Sim().ClearSearchGoods();
        // 2.00 × 90 = 180, 1.50 × 100 = 150, 1.20 × 125 = 150, 0.80 × 95 = 76.
        Sim().SetSearchGoods("bid-kw", {sim::PromotedGoods("101", "2000", "0.9", "1000000000"),
                                        sim::PromotedGoods("102", "1500", "1"),
                                        sim::PromotedGoods("103", "1200", "1.25", "1000000000"),
                                        sim::PromotedGoods("105", "800", "0.95")});
    }
    // The error_code overload of remove_all reports trouble instead of throwing, so a leftover
    // file cannot turn a passed test into a failed one.
    void TearDown() override {
        Sim().ClearSearchGoods();
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }

    // Adding --history here keeps every run of a test on one database inside dir_, and the fixed
    // clock makes recorded times repeatable. It is passed as one word with "=", so it cannot be
    // taken for the value of an option before it.
    CliRun Run(std::vector<std::string> arguments, const std::string& input = {}) {
        arguments.push_back("--history=" + (dir_ / "history.sqlite3").string());
        return RunCli(arguments, input, {{"VANTREL_NOW", "2026-03-01T08:00:00Z"}});
    }

    // A missing file reads as an empty string, which then shows up as a wrong row count in the
    // caller. Binary mode keeps line endings as they were written.
    std::string File(const std::string& name) {
        std::ifstream in(dir_ / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    fs::path dir_;
};

TEST_F(CliDecisions, BidsTypedOwnAndContradicted) {
    const CliRun typed = Run({"bids", "bid-kw", "--quality", "90", "--format", "csv"});
    EXPECT_EQ(typed.exitCode, 0) << typed.err;
    // The needed bid is the lowest whole cent whose product with the typed quality beats the goods
    // at that position. Position 1 has 180: 180 / 90 is exactly 2.00, a tie, so 2.01 is needed;
    // position 2 has 150: 150 / 90 = 1.667, so 1.67. Ranks go up by 6 from one position to the
    // next.
    const Table expected = {{"位置", "排名", "当前出价", "质量分", "需出价"},
                            {"1", "1", "2", "90", "2.01"},
                            {"2", "7", "1.5", "100", "1.67"},
                            {"3", "13", "1.2", "125", "1.67"},
                            {"4", "19", "0.8", "95", "0.85"}};
    EXPECT_EQ(ParseCsv(typed.out), expected);
    // Four goods make three neighbouring pairs: 180 ≥ 150, 150 ≥ 150 and 150 ≥ 76. The equal pair
    // counts as agreeing.
    EXPECT_NE(typed.err.find("排序与出价×质量分一致：3/3"), std::string::npos) << typed.err;
    EXPECT_EQ(typed.err.find("80 %"), std::string::npos) << typed.err;

    // The own goods gives Q (95); JSON has ASCII keys and numbers.
    const CliRun own = Run({"bids", "bid-kw", "--goods", "105", "--format", "json"});
    EXPECT_EQ(own.exitCode, 0) << own.err;
    const QJsonArray rows = QJsonDocument::fromJson(QByteArray::fromStdString(own.out)).array();
    ASSERT_EQ(rows.size(), 4);
    // With Q 95 the first place takes 180 / 95 = 1.895, rounded up to 1.90. The last place is the
    // goods' own: 76 / 95 is exactly 0.80, and a tie is not enough, so 0.81.
    EXPECT_EQ(rows[0].toObject()["needed_bid"].toDouble(), 1.9);
    EXPECT_EQ(rows[3].toObject()["needed_bid"].toDouble(), 0.81);
    EXPECT_EQ(rows[3].toObject()["quality_score"].toDouble(), 95);
    EXPECT_EQ(rows[3].toObject()["position"].toInt(), 4);

    // Not placed and nothing typed: the needed bids stay empty and stderr says why.
    const CliRun none = Run({"bids", "bid-kw", "--goods", "999", "--format", "jsonl"});
    EXPECT_EQ(none.exitCode, 0) << none.err;
    EXPECT_NE(none.out.find("\"needed_bid\":null"), std::string::npos) << none.out;
    EXPECT_NE(none.err.find("999 is not placed"), std::string::npos) << none.err;

    // An order the model cannot explain is flagged.
    Sim().SetSearchGoods(
        "bid-kw", {sim::PromotedGoods("101", "800", "0.9"), sim::PromotedGoods("102", "1500", "1"),
                   sim::PromotedGoods("103", "2000", "1")});
    // The products now rise down the list, 72, 150, 200, so neither of the two pairs agrees. That
    // is a warning only: the exit status stays 0.
    const CliRun contradicted = Run({"bids", "bid-kw", "--quality", "90"});
    EXPECT_EQ(contradicted.exitCode, 0) << contradicted.err;
    EXPECT_NE(contradicted.err.find("一致：0/2; fewer than 80 % agree"), std::string::npos)
        << contradicted.err;
}

TEST_F(CliDecisions, UsageErrors) {
    // Wrong counts of arguments, values out of range or not numeric, repeated options, options of
    // another command, unknown formats and a missing option value all have to end the same way.
    const std::vector<std::vector<std::string>> cases = {
        {"bids"},
        {"bids", "a", "b"},
        {"bids", "kw", "--quality", "0"},
        {"bids", "kw", "--quality", "abc"},
        {"bids", "kw", "--goods", "1", "--goods", "2"},
        {"bids", "kw", "--goods", "12a"},
        {"bids", "kw", "--alert", "3"},
        {"history", "1", "--locate", "5"},
        {"history", "--overview", "last", "--locate", "x5"},
        {"search", "kw", "--overview"},
        {"search", "kw", "--quality", "90"},
        {"history", "--overview", "abc"},
        {"history", "--overview", "1", "--keyword", "k"},
        {"history", "1", "--quality", "90"},
        {"search", "kw", "--format", "xls"},
        {"search", "kw", "--output"},
    };
    for (const auto& arguments : cases) {
        // A usage error must leave stdout empty, so that a script reading it does not take a
        // message for data.
        const CliRun run = RunCli(arguments);
        EXPECT_EQ(run.exitCode, 2) << arguments[0] << " " << arguments.back() << "\n" << run.err;
        EXPECT_EQ(run.out, "");
    }
}

// A search written as a workbook holds the rows of the CSV, numbers as numbers; --output works
// for CSV as well, with nothing on stdout.
TEST_F(CliDecisions, SearchWorkbookHasTheRowsOfTheCsv) {
    const std::string csvPath = (dir_ / "rows.csv").string();
    const CliRun csv = Run({"search", "bid-kw", "--format", "csv", "--output", csvPath});
    EXPECT_EQ(csv.exitCode, 0) << csv.err;
    EXPECT_EQ(csv.out, "");
    const Table rows = ParseCsv(File("rows.csv"));
    // The titles and four goods. This is asserted before the cell loop, which indexes by these
    // sizes.
    ASSERT_EQ(rows.size(), 5u);

    const std::string xlsxPath = (dir_ / "rows.xlsx").string();
    const CliRun xlsx = Run({"search", "bid-kw", "--output", xlsxPath});  // chosen by the name
    EXPECT_EQ(xlsx.exitCode, 0) << xlsx.err;
    EXPECT_EQ(xlsx.out, "");
    const std::vector<ReadSheet> sheets = ReadXlsx(xlsxPath);
    ASSERT_EQ(sheets.size(), 1u);
    EXPECT_EQ(sheets[0].frozen, "A2");
    // Fourteen columns, A to N, and five rows including the titles; the frozen pane starts at A2,
    // so the title row stays in view.
    EXPECT_EQ(sheets[0].filter, "A1:N5");
    ASSERT_EQ(sheets[0].rows.size(), rows.size());
    for (size_t r = 0; r < rows.size(); ++r) {
        ASSERT_EQ(sheets[0].rows[r].size(), rows[r].size()) << r;
        for (size_t c = 0; c < rows[r].size(); ++c) {
            const std::string& cell = sheets[0].rows[r][c];
            // Cells read back carry a two-character type prefix, "n:" or "s:", which is cut off to
            // compare the text alone; an empty cell has no prefix. The types themselves are
            // checked after the loop.
            const std::string value = cell.empty() ? "" : cell.substr(2);
            EXPECT_EQ(value, rows[r][c]) << r << "," << c;
        }
    }
    EXPECT_EQ(sheets[0].rows[1][7], "n:2");       // bid
    EXPECT_EQ(sheets[0].rows[1][8], "s:不限额");  // daily limit
    EXPECT_EQ(sheets[0].rows[1][2], "s:101");     // goods id stays text
}

// One batch, written as a workbook: the goods rows with their keyword, the overview as its second
// sheet; the same overview as `batch --overview` prints it and as `history --overview` reads it
// back from the recorded run.
TEST_F(CliDecisions, BatchOverviewLiveAndFromTheHistory) {
    Sim().SetSearchGoods("kw-a", {sim::PromotedGoods("11", "3000", "0.8", "1000000000"),
                                  sim::PromotedGoods("7038867", "2500", "0.9", "80000"),
                                  sim::PromotedGoods("12", "1000", "1.1", "1000000000")});
    Sim().SetSearchGoods("kw-b", {sim::PromotedGoods("21", "1800", "0.75", "60000"),
                                  sim::PromotedGoods("22", "1200", "1", "1000000000"),
                                  sim::PromotedGoods("23", "900", "1.2", "70000"),
                                  sim::PromotedGoods("7038867", "400", "0.9", "90000")});
    // For kw-a the located goods is second, hence rank 7; two of three goods are unlimited, 66.7
    // %; the last place has 1.00 × 110 = 110, and 110 / 90 = 1.222 gives 1.23. In kw-b an even
    // count averages the middle two: bids (1.2 + 0.9) / 2 = 1.05, scores (90 + 100) / 2 = 95.
    // There the located goods itself is last, 0.4 × 90 = 36, so it takes 0.41.
    const Table overview = {
        {"关键词", "推广数", "最佳排名", "最高出价", "出价中位数", "最低出价", "质量分中位数",
         "不限额%", "入榜需出价"},
        {"kw-a", "3", "7", "3", "2.5", "1", "90", "66.7", "1.23"},
        {"kw-b", "4", "19", "1.8", "1.05", "0.4", "95", "25", "0.41"},
    };

    const std::string book = (dir_ / "batch.xlsx").string();
    // This run is recorded, and the history check further down depends on it.
    const CliRun batch =
        Run({"batch", "--locate", "7038867", "--format", "xlsx", "--output", book}, "kw-a\nkw-b\n");
    EXPECT_EQ(batch.exitCode, 0) << batch.err;
    const std::vector<ReadSheet> sheets = ReadXlsx(book);
    ASSERT_EQ(sheets.size(), 2u);
    EXPECT_EQ(sheets[0].name, "推广商品");
    ASSERT_EQ(sheets[0].rows.size(), 3u);  // the located rows, as in CSV
    EXPECT_EQ(sheets[0].rows[0][0], "s:关键词");
    EXPECT_EQ(sheets[0].rows[1][0], "s:kw-a");
    EXPECT_EQ(sheets[0].rows[2][0], "s:kw-b");
    // The goods id sits one column further right than in a search, because the keyword comes
    // first.
    EXPECT_EQ(sheets[0].rows[2][3], "s:7038867");
    EXPECT_EQ(sheets[1].name, "关键词概览");
    EXPECT_EQ(sheets[1].filter, "A1:I3");
    ASSERT_EQ(sheets[1].rows.size(), 3u);
    EXPECT_EQ(sheets[1].rows[1], (std::vector<std::string>{"s:kw-a", "n:3", "n:7", "n:3", "n:2.5",
                                                           "n:1", "n:90", "n:66.7", "n:1.23"}));

    // "last" picks the batch above, the only run in this test's database. An id that was not
    // recorded ends with status 6.
    const CliRun recorded =
        Run({"history", "--overview", "last", "--locate", "7038867", "--format", "csv"});
    EXPECT_EQ(recorded.exitCode, 0) << recorded.err;
    EXPECT_EQ(ParseCsv(recorded.out), overview);
    EXPECT_EQ(Run({"history", "--overview", "999"}).exitCode, 6);

    // Computed from fresh answers and kept out of the history, this must give the same table as
    // the recorded run.
    const CliRun live =
        Run({"batch", "--overview", "--locate", "7038867", "--format", "tsv", "--no-record"},
            "kw-a\nkw-b\n");
    EXPECT_EQ(live.exitCode, 0) << live.err;
    EXPECT_EQ(ParseTsv(live.out), overview);
}

}  // namespace
}  // namespace vantrel::test
