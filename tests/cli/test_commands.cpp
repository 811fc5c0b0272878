// vantrel-cli run as a child process against the imitation marketplace: the rows of each
// command compared with what the analyses give in-process (what the window lists), every
// output format read back, the exit statuses, and the batch with its pauses.

#include <gtest/gtest.h>
#include <unistd.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "CliTestSupport.h"
#include "market/Category.h"
#include "market/KeywordAnalysis.h"
#include "market/Suggestions.h"
#include "support/SimContext.h"
#include "text/CodePage.h"
#include "text/TextUtil.h"

namespace vantrel::test {
namespace {

class CliCommands : public ::testing::Test {
protected:
    void SetUp() override {
        Sim().ClearRules();
        Sim().ClearSearchGoods();
        Sim().SetPromotedCount(4);
        Sim().SetCategoryPromotedCount(3);
        Sim().SetSuggestionCount(std::nullopt);
    }
    void TearDown() override { Sim().SetPromotedCount(std::nullopt); }
};

Table WithHeader(const std::vector<std::string>& titles, Table rows) {
    rows.insert(rows.begin(), titles);
    return rows;
}

// A goods item with an ad, so that it is a promoted record of a search answer.
sim::SimGoods PromotedGoods(const std::string& goodsId) {
    sim::SimGoods goods;
    goods.goodsId = goodsId;
    goods.name = "goods " + goodsId;
    goods.groupPrice = 990;
    goods.normalPrice = 1290;
    goods.ad = sim::SimAd{"50000", 0, "0.85", "1500"};
    return goods;
}

// A goods page with the eight fields, names given as they stand in the page (UTF-8 bytes).
std::string GoodsPage(const std::string& name, const std::string& mall) {
    return "<script>window.rawData={\"goodsName\":\"" + name +
           "\",\"minGroupPrice\":\"9.9\",\"minNormalPrice\":\"12.9\",\"goodsNum\":12,"
           "\"sales\":345,\"localGroupsTotal\":6,\"mallName\":\"" +
           mall + "\",\"soldQuantity\":\"10万+\",\"x\":1}</script>";
}

TEST_F(CliCommands, SearchPrintsTheRowsOfTheKeywordAnalysis) {
    const std::string keyword = "男士 鞋子";  // the space is sent encoded, as the window does
    const Table expected = KeywordRows(keyword);
    ASSERT_EQ(expected.size(), 4u);

    const CliRun run = RunCli({"search", keyword});  // not a terminal: TSV
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(ParseTsv(run.out), WithHeader(GoodsTitles(), expected));
}

TEST_F(CliCommands, EveryFormatReadsBackToTheSameRows) {
    // One name with a comma and escaped quotes, one shop name with a raw line break, and a
    // page that is not valid UTF-8 at all.
    Sim().SetSearchGoods("odd", {PromotedGoods("9001"), PromotedGoods("9002")});
    Sim().ServePath("/goods2.html?goods_id=9001", GoodsPage("逗号,和\\\"引号\\\" 尾", "店\r\n铺"),
                    200, "text/html; charset=utf-8", true);
    Sim().ServePath("/goods2.html?goods_id=9002", GoodsPage("bad\xFF\xFE name\x01", "m\\"), 200,
                    "text/html; charset=utf-8", true);
    const Table expected = KeywordRows("odd");
    ASSERT_EQ(expected.size(), 2u);
    ASSERT_EQ(expected[0][1], "逗号,和\"引号\" 尾");
    ASSERT_EQ(expected[0][11], "店\r\n铺");

    // CSV keeps line breaks inside quotes, but no other control character.
    const CliRun csv = RunCli({"search", "odd", "--format", "csv"});
    EXPECT_EQ(csv.exitCode, 0) << csv.err;
    Table expectedCsv = expected;
    std::replace(expectedCsv[1][1].begin(), expectedCsv[1][1].end(), '\x01', ' ');
    EXPECT_EQ(ParseCsv(csv.out), WithHeader(GoodsTitles(), expectedCsv));

    const CliRun json = RunCli({"--format=json", "search", "odd"});
    EXPECT_EQ(json.exitCode, 0) << json.err;
    QJsonParseError error;
    const QJsonDocument document =
        QJsonDocument::fromJson(QByteArray::fromStdString(json.out), &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError) << json.out;
    const QJsonArray array = document.array();
    ASSERT_EQ(array.size(), 2);
    // Typed values under ASCII keys: an empty cell is null, a number a JSON number.
    const char* keys[] = {"id",          "goods_name", "goods_id",      "price",
                          "group_price", "rank",       "quality_score", "bid",
                          "daily_limit", "sales",      "group_buyers",  "shop_name",
                          "shop_goods",  "shop_sales"};
    for (int r = 0; r < 2; ++r) {
        const QJsonObject object = array[r].toObject();
        EXPECT_EQ(object.size(), 15);
        EXPECT_EQ(object["keyword"].toString(), "odd");
        EXPECT_TRUE(object["rank"].isDouble());
        EXPECT_TRUE(object["goods_name"].isString());
        for (size_t c = 0; c < std::size(keys); ++c) {
            const QJsonValue value = object[keys[c]];
            const std::string& cell = expected[static_cast<size_t>(r)][c];
            if (cell.empty()) {
                EXPECT_TRUE(value.isNull()) << "row " << r << " column " << keys[c];
            } else if (value.isDouble()) {
                EXPECT_EQ(value.toDouble(), std::stod(cell)) << "row " << r << " " << keys[c];
            } else {
                EXPECT_EQ(value.toString().toStdString(), cell) << "row " << r << " " << keys[c];
            }
        }
    }

    // TSV and the table keep a row on one line: line breaks and control characters become
    // spaces there.
    const CliRun tsv = RunCli({"search", "odd", "--format", "tsv"});
    const Table rows = ParseTsv(tsv.out);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1][11], "店  铺");
    const CliRun table = RunCli({"search", "odd", "--format", "table"});
    EXPECT_EQ(std::count(table.out.begin(), table.out.end(), '\n'), 4);
}

TEST_F(CliCommands, NoPromotedRecordsIsAnOrdinaryRun) {
    Sim().SetSearchGoods("none", {});
    const CliRun run = RunCli({"search", "none", "--format", "json"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, "[]\n");
    const CliRun tsv = RunCli({"search", "none"});
    EXPECT_EQ(tsv.exitCode, 0);
    EXPECT_EQ(ParseTsv(tsv.out), Table{GoodsTitles()});
}

TEST_F(CliCommands, CategoryCommandsPrintWhatTheCategoryFunctionsGive) {
    const auto toTable = [](const std::vector<CategoryEntry>& entries) {
        Table rows = {{"name", "id"}};
        for (const CategoryEntry& e : entries) rows.push_back({GbkToUtf8(e.name), GbkToUtf8(e.id)});
        return rows;
    };
    const auto levelList = [](const GbkText& parent, int level) {
        return ParseCategoryList(Await(LoadSubcategoryList(SimContext(), parent, level)).list);
    };
    const auto levelOneEntries = ParseCategoryList(Await(LoadLevelOneList(SimContext())).list);
    const Table levelOne = toTable(levelOneEntries);
    ASSERT_GT(levelOne.size(), 5u);
    EXPECT_EQ(ParseTsv(RunCli({"categories"}).out), levelOne);

    const std::string parent = GbkToUtf8(levelOneEntries[0].id);
    const Table levelTwo = toTable(levelList(parent, 2));
    ASSERT_GT(levelTwo.size(), 1u);
    EXPECT_EQ(ParseTsv(RunCli({"categories", parent, "--level", "2"}).out), levelTwo);
    const Table levelThree = toTable(levelList(levelTwo[1][1], 3));
    EXPECT_EQ(ParseTsv(RunCli({"categories", levelTwo[1][1], "--level=3"}).out), levelThree);

    Table promoted;
    AnalysisEvents events;
    events.onRow = [&](int, const PromotedGoodsRow& row) { promoted.push_back(ToUtf8(row)); };
    Await(QueryCategoryPromotion(SimContext(), "6475", events));
    ASSERT_EQ(promoted.size(), 3u);
    const CliRun run = RunCli({"category", "6475"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(ParseTsv(run.out), WithHeader(GoodsTitles(), promoted));
}

TEST_F(CliCommands, SuggestPrintsTheTwoLevelsWithoutRepeats) {
    // The reference: the seed's words, each word's words, then the repeats removed.
    const SuggestionExpansion expansion = Await(ExpandSuggestions(SimContext(), Utf8ToGbk("鞋子")));
    ASSERT_FALSE(expansion.seedWords.empty());
    Table expected = {{"word"}};
    for (const GbkText& line : SplitLines(expansion.words)) expected.push_back({GbkToUtf8(line)});

    const CliRun run = RunCli({"suggest", "鞋子"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(ParseTsv(run.out), expected);
}

TEST_F(CliCommands, ExitStatusTellsUsageErrorsAndUnreachableMarketplace) {
    const std::string closed = ClosedHost();
    const struct {
        std::vector<std::string> arguments;
        const char* hostVariable;  // pointed at the closed port when set
        int status;
    } cases[] = {
        {{"search", "鞋子"}, nullptr, 0},
        {{}, nullptr, 2},
        {{"frobnicate"}, nullptr, 2},
        {{"search"}, nullptr, 2},
        {{"search", "a", "b"}, nullptr, 2},
        {{"search", "a", "--format", "xml"}, nullptr, 2},
        {{"search", "a", "--bogus"}, nullptr, 2},
        {{"search", "a", "--locate", "1"}, nullptr, 2},
        {{"batch", "--locate"}, nullptr, 2},
        {{"batch", "/nonexistent/keywords.txt"}, nullptr, 2},
        {{"categories", "--level", "2"}, nullptr, 2},
        {{"categories", "14"}, nullptr, 2},
        {{"categories", "14", "--level", "4"}, nullptr, 2},
        {{"category"}, nullptr, 2},
        {{"category", "1/../2"}, nullptr, 2},
        {{"suggest", "　 "}, nullptr, 2},  // full-width and ASCII spaces only
        {{"search", "鞋子"}, "VANTREL_SEARCH_HOST", 3},
        {{"suggest", "鞋子"}, "VANTREL_SEARCH_HOST", 3},
        {{"categories"}, "VANTREL_MAKER_HOST", 3},
        {{"categories", "14", "--level", "2"}, "VANTREL_OPERATION_HOST", 3},
        {{"category", "6475"}, "VANTREL_OPERATION_HOST", 3},
    };
    for (const auto& c : cases) {
        std::string label;
        for (const std::string& a : c.arguments) label += "[" + a + "]";
        std::map<std::string, std::string> environment;
        if (c.hostVariable != nullptr) environment[c.hostVariable] = closed;
        const CliRun run = RunCli(c.arguments, {}, environment);
        EXPECT_EQ(run.exitCode, c.status) << label << "\n" << run.err;
        if (c.status == 0) continue;
        EXPECT_EQ(run.out, "") << label;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << label << run.err;
        if (c.status == 3) {
            EXPECT_NE(run.err.find(closed), std::string::npos) << run.err;
        }
    }
}

TEST_F(CliCommands, OutputThatCannotBeWrittenIsNoSuccess) {
    QProcess process;
    process.setStandardOutputFile(QStringLiteral("/dev/full"));
    process.start(QStringLiteral(VANTREL_CLI_PATH), {"search", "abc"});
    ASSERT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(process.exitCode(), 1);
    EXPECT_NE(process.readAllStandardError().indexOf("could not be written"), -1);
}

TEST_F(CliCommands, HelpForTheWholeAndForEachCommand) {
    const struct {
        std::vector<std::string> arguments;
        const char* start;
    } cases[] = {
        {{"--help"}, "usage: vantrel-cli COMMAND"},
        {{"-h"}, "usage: vantrel-cli COMMAND"},
        {{"search", "--help"}, "usage: vantrel-cli search KEYWORD"},
        {{"batch", "-h"}, "usage: vantrel-cli batch [FILE]"},
        {{"categories", "--help"}, "usage: vantrel-cli categories"},
        {{"category", "--help"}, "usage: vantrel-cli category LEVEL3_ID"},
        {{"--help", "suggest"}, "usage: vantrel-cli suggest KEYWORD"},
    };
    for (const auto& c : cases) {
        const CliRun run = RunCli(c.arguments);
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_TRUE(run.out.starts_with(c.start)) << run.out;
        EXPECT_EQ(run.err, "");
    }
}

// Two keywords from standard input with blank lines and mixed line ends between them: two
// blocks, each a header row and that keyword's rows numbered from 1.
TEST_F(CliCommands, BatchFromStandardInputSkipsBlankLines) {
    Sim().SetPromotedCount(2);
    Table expected = {GoodsTitles()};
    for (const std::string keyword : {"鞋子", "男鞋"}) {
        expected.push_back(ToUtf8(MakeKeywordHeaderRow(Utf8ToGbk(keyword))));
        for (auto& row : KeywordRows(keyword)) expected.push_back(row);
    }
    ASSERT_EQ(expected.size(), 7u);

    const CliRun run = RunCli({"batch"}, "\r\n鞋子\n\n  \r\n男鞋\r\n");
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(ParseTsv(run.out), expected);
}

// The same goods item promoted under two keywords of a list file: --locate keeps its two rows,
// each with its keyword first, and nothing else.
TEST_F(CliCommands, BatchLocateKeepsTheRowsOfOneGoodsId) {
    Sim().SetSearchGoods("kw-a", {PromotedGoods("111"), PromotedGoods("7038867")});
    Sim().SetSearchGoods("kw-b", {PromotedGoods("7038867"), PromotedGoods("222")});
    const std::filesystem::path list =
        std::filesystem::temp_directory_path() / ("cli-keywords-" + std::to_string(getpid()));
    std::ofstream(list, std::ios::binary) << "kw-a\nkw-b\n";

    Table expected = {{"关键词"}};
    expected[0].insert(expected[0].end(), GoodsTitles().begin(), GoodsTitles().end());
    for (const std::string keyword : {"kw-a", "kw-b"}) {
        for (auto& row : KeywordRows(keyword)) {
            if (row[2] != "7038867") continue;
            row.insert(row.begin(), keyword);
            expected.push_back(row);
        }
    }
    ASSERT_EQ(expected.size(), 3u);

    const CliRun run = RunCli({"batch", list.string(), "--locate", " 7038867 ", "--format", "csv"});
    std::filesystem::remove(list);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(ParseCsv(run.out), expected);
}

// A keyword reaches the marketplace exactly as typed, whatever its characters: GBK ones keep
// their form, and those outside GBK are no longer turned into "?".
TEST_F(CliCommands, KeywordReachesTheSearchByteForByte) {
    const struct {
        const char* keyword;
        const char* query;
    } cases[] = {
        {"鞋子", "%E9%9E%8B%E5%AD%90"},
        {"💥鞋", "%F0%9F%92%A5%E9%9E%8B"},
        {"𠮷野家", "%F0%A0%AE%B7%E9%87%8E%E5%AE%B6"},
        {"Café", "Caf%C3%A9"},
        // Blanks around a typed keyword are no part of it, the full-width space included.
        {" \t鞋子　 ", "%E9%9E%8B%E5%AD%90"},
    };
    for (const auto& c : cases) {
        Sim().ClearRequestLog();
        const CliRun run = RunCli({"search", c.keyword});
        EXPECT_EQ(run.exitCode, 0) << c.keyword << "\n" << run.err;
        const auto log = Sim().RequestLog();
        ASSERT_FALSE(log.empty()) << c.keyword;
        EXPECT_EQ(log[0], std::string("/search?q=") + c.query + "&page=1&size=1000&sort=default")
            << c.keyword;
    }
}

// For scripts: every batch row carries its keyword, header rows stay out, and the daily limit
// is null where there is none; CSV gets the keyword as a first column and may start with a BOM.
TEST_F(CliCommands, BatchRowsForScriptsCarryTheirKeyword) {
    Sim().SetPromotedCount(4);
    const std::vector<std::string> keywords = {"鞋子", "男鞋"};
    Table rows;
    for (const std::string& keyword : keywords) {
        for (auto& row : KeywordRows(keyword)) {
            row.insert(row.begin(), keyword);
            rows.push_back(row);
        }
    }
    ASSERT_EQ(rows.size(), 8u);

    const CliRun jsonl = RunCli({"batch", "--format", "jsonl"}, "鞋子\n男鞋\n");
    EXPECT_EQ(jsonl.exitCode, 0) << jsonl.err;
    std::vector<std::string> lines;
    for (size_t at = 0; at < jsonl.out.size();) {
        const size_t end = jsonl.out.find('\n', at);
        lines.push_back(jsonl.out.substr(at, end - at));
        at = end == std::string::npos ? jsonl.out.size() : end + 1;
    }
    ASSERT_EQ(lines.size(), rows.size());
    for (size_t i = 0; i < lines.size(); ++i) {
        const QJsonObject object =
            QJsonDocument::fromJson(QByteArray::fromStdString(lines[i])).object();
        EXPECT_EQ(object["keyword"].toString().toStdString(), rows[i][0]);
        EXPECT_EQ(object["goods_id"].toDouble(), std::stod(rows[i][3]));
        const std::string& limit = rows[i][9];
        if (limit == "不限额") {
            EXPECT_TRUE(object["daily_limit"].isNull());
        } else {
            EXPECT_EQ(object["daily_limit"].toDouble(), std::stod(limit));
        }
    }

    const CliRun csv = RunCli({"batch", "--format", "csv", "--bom"}, "鞋子\n男鞋\n");
    EXPECT_EQ(csv.exitCode, 0) << csv.err;
    ASSERT_TRUE(csv.out.starts_with("\xEF\xBB\xBF"));
    Table expected = {{"关键词"}};
    expected[0].insert(expected[0].end(), GoodsTitles().begin(), GoodsTitles().end());
    expected.insert(expected.end(), rows.begin(), rows.end());
    EXPECT_EQ(ParseCsv(csv.out.substr(3)), expected);
}

// Answer fields reach a spreadsheet as text, never as formulas, and a terminal without the
// controls that would steer it or reorder the line.
TEST_F(CliCommands, AnswerFieldsCannotRunOrSteerWhereverTheyAreShown) {
    Sim().SetSearchGoods("hostile", {PromotedGoods("9101")});
    Sim().ServePath("/goods2.html?goods_id=9101",
                    GoodsPage("=HYPERLINK(\\\"http://x\\\")\xE2\x80\xAE\xC2\x9B", "@SUM(1)"), 200,
                    "text/html; charset=utf-8", true);
    const Table expected = KeywordRows("hostile");
    ASSERT_EQ(expected.size(), 1u);
    ASSERT_EQ(expected[0][1], "=HYPERLINK(\"http://x\")\xE2\x80\xAE\xC2\x9B");

    const CliRun csv = RunCli({"search", "hostile", "--format", "csv", "--no-record"});
    ASSERT_EQ(csv.exitCode, 0) << csv.err;
    const Table rows = ParseCsv(csv.out);
    ASSERT_EQ(rows.size(), 2u);
    // CSV keeps no C1 control either.
    EXPECT_EQ(rows[1][1], "'=HYPERLINK(\"http://x\")\xE2\x80\xAE ");
    EXPECT_EQ(rows[1][11], "'@SUM(1)");
    for (size_t column : {0, 2, 3, 4, 5}) EXPECT_EQ(rows[1][column], expected[0][column]);

    const CliRun json = RunCli({"search", "hostile", "--format", "jsonl", "--no-record"});
    ASSERT_EQ(json.exitCode, 0) << json.err;
    EXPECT_NE(json.out.find("\"goods_name\":\"=HYPERLINK(\\\"http://x\\\")\\u202e\\u009b\""),
              std::string::npos)
        << json.out;
    const CliRun tsv = RunCli({"search", "hostile", "--format", "tsv", "--no-record"});
    EXPECT_EQ(ParseTsv(tsv.out)[1][1], "=HYPERLINK(\"http://x\")  ");
}

}  // namespace
}  // namespace vantrel::test
