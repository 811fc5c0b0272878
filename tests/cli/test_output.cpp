// The output pieces of vantrel-cli, in-process: display width, the four formats, the keyword
// list as read from a file, and the command line.

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdio>
#include <string>

#include "CliTestSupport.h"
#include "cli/CommandLine.h"
#include "cli/Commands.h"
#include "cli/RowOutput.h"
#include "text/CodePage.h"
#include "text/Csv.h"
#include "text/Json.h"

namespace vantrel::test {
namespace {

using cli::OutputFormat;

// Everything a sink prints for the given GBK rows.
std::string Render(OutputFormat format, const std::vector<std::string>& titles,
                   const std::vector<std::vector<GbkText>>& rows) {
    char* buffer = nullptr;
    size_t size = 0;
    std::FILE* out = open_memstream(&buffer, &size);
    auto sink = cli::MakeRowSink(format, titles, out);
    for (const auto& row : rows) sink->WriteRow(row);
    sink->Finish();
    sink.reset();
    std::fclose(out);
    std::string text(buffer, size);
    std::free(buffer);
    return text;
}

TEST(CliOutput, DisplayWidthCountsWideCharactersTwice) {
    const struct {
        const char* text;
        int width;
    } cases[] = {
        // clang-format off
        {"", 0},
        {"abc 12", 6},
        {"鞋子", 4},
        {"【鞋子】", 8},
        {"★★", 2},         // ambiguous width: one column outside East Asian locales
        {"１２", 4},       // full-width digits
        {"e\xCC\x81", 1},  // e with a combining acute accent
        {"💥", 2},
        {"\xFF", 1},       // a malformed byte stands for one replacement character
        // clang-format on
    };
    for (const auto& c : cases) EXPECT_EQ(cli::DisplayWidth(c.text), c.width) << c.text;
}

TEST(CliOutput, TableAlignsColumnsByDisplayWidth) {
    const std::string table = Render(OutputFormat::Table, {"名称", "id"},
                                     {{Utf8ToGbk("女装"), "14"}, {"ab", "7"}, {"", "3"}});
    EXPECT_EQ(table,
              "名称  id\n"
              "----  --\n"
              "女装  14\n"
              "ab    7\n"
              "      3\n");
}

TEST(CliOutput, TableAndTsvKeepEachRowOnOneLine) {
    const GbkText odd = "a\tb\r\nc\x1B[31m";
    EXPECT_EQ(Render(OutputFormat::Tsv, {"x", "y"}, {{odd, "2"}}), "x\ty\na b  c [31m\t2\n");
    EXPECT_EQ(Render(OutputFormat::Table, {"x"}, {{odd}}), "x\n-----------\na b  c [31m\n");
}

TEST(CliOutput, CsvQuotesWhatRfc4180Requires) {
    const struct {
        const char* field;
        const char* written;
    } cases[] = {
        {"plain", "plain"},
        {"", ""},
        {"a,b", "\"a,b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"line\r\nbreak", "\"line\r\nbreak\""},
        {"lf\nonly", "\"lf\nonly\""},
        {"back\\slash", "back\\slash"},
    };
    for (const auto& c : cases) EXPECT_EQ(CsvField(c.field), c.written) << c.field;

    const GbkText name = Utf8ToGbk("逗号,和\\\"引号\\\"\r\n尾");
    const std::string text = Render(OutputFormat::Csv, {"id", "商品名称"}, {{"1", name}});
    const Table parsed = ParseCsv(text);
    ASSERT_EQ(parsed.size(), 2u);
    EXPECT_EQ(parsed[0], (std::vector<std::string>{"id", "商品名称"}));
    EXPECT_EQ(parsed[1], (std::vector<std::string>{"1", "逗号,和\\\"引号\\\"\r\n尾"}));
}

TEST(CliOutput, JsonIsValidForAnyBytes) {
    // A lone lead byte, control characters, a backslash and a quote.
    const GbkText odd = "\xD0\"\\\x01\t\x7F";
    const std::string text =
        Render(OutputFormat::Json, {"id", "商品名称"}, {{"1", Utf8ToGbk("鞋子")}, {"2", odd}});
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(text), &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError) << text;
    const QJsonArray rows = document.array();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].toObject()["商品名称"].toString().toStdString(), "鞋子");
    EXPECT_EQ(rows[1].toObject()["id"].toString(), "2");
    EXPECT_EQ(rows[1].toObject()["商品名称"].toString().toStdString(),
              cli::OutputText(odd));  // the converter's substitution, then the rest as is
    EXPECT_TRUE(IsValidUtf8(cli::OutputText(odd)));

    EXPECT_EQ(Render(OutputFormat::Json, {"id"}, {}), "[]\n");
}

// Controls that would steer a terminal or reorder text never leave as they are: JSON escapes
// them, the table and TSV put spaces in their place.
TEST(CliOutput, ControlAndBidirectionalCharactersAreEscapedOrReplaced) {
    const struct {
        const char* utf8;
        const char* json;
        const char* plain;
    } cases[] = {
        {"a\x01z", "\"a\\u0001z\"", "a z"},
        {"a\x1B[2Jz", "\"a\\u001b[2Jz\"", "a [2Jz"},
        {"a\x7Fz", "\"a\\u007fz\"", "a z"},
        {"a\xC2\x9B"
         "31mz",
         "\"a\\u009b31mz\"", "a 31mz"},                                  // U+009B, a CSI
        {"a\xC2\x85z", "\"a\\u0085z\"", "a z"},                          // U+0085
        {"a\xE2\x80\xAEz", "\"a\\u202ez\"", "a z"},                      // U+202E
        {"a\xE2\x80\xAAz", "\"a\\u202az\"", "a z"},                      // U+202A
        {"a\xE2\x81\xA6z\xE2\x81\xA9", "\"a\\u2066z\\u2069\"", "a z "},  // isolates
        // Neighbours that stay: U+00A0, U+2029, U+206A, CJK, quote and tab as JSON writes them.
        {"\xC2\xA0\xE2\x80\xA9\xE2\x81\xAA鞋", "\"\xC2\xA0\xE2\x80\xA9\xE2\x81\xAA鞋\"",
         "\xC2\xA0\xE2\x80\xA9\xE2\x81\xAA鞋"},
        {"\"q\"\t\\", "\"\\\"q\\\"\\t\\\\\"", "\"q\" \\"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(JsonString(c.utf8), c.json) << c.utf8;
        EXPECT_EQ(cli::PlainCell(c.utf8), c.plain) << c.utf8;
    }
}

// A cell that a spreadsheet would run gets an apostrophe; numbers stay numbers.
TEST(CliOutput, FormulaSafeCsvLineNeutralisesFormulasOnly) {
    const struct {
        const char* cell;
        const char* written;
    } cases[] = {
        {"=HYPERLINK(\"http://x\",\"y\")", "\"'=HYPERLINK(\"\"http://x\"\",\"\"y\"\")\""},
        {"+cmd|' /C calc'!A0", "'+cmd|' /C calc'!A0"},
        {"-2+3", "'-2+3"},
        {"@SUM(A1)", "'@SUM(A1)"},
        {"\t=1", "'\t=1"},
        {"\r=1", "\"'\r=1\""},
        {"-", "'-"},
        {"-5", "-5"},
        {"-0.5", "-0.5"},
        {"+1.5", "+1.5"},
        {"12", "12"},
        {"a=b", "a=b"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FormulaSafeCsvLine({c.cell}), std::string(c.written) + "\r\n") << c.cell;
    }
    // The command line's CSV rows go through it; its titles are its own.
    const std::string text = Render(OutputFormat::Csv, {"=title"}, {{"=1+1"}});
    EXPECT_EQ(text, "=title\r\n'=1+1\r\n");
}

TEST(CliOutput, JsonKeepsTheColumnOrder) {
    const std::string text = Render(OutputFormat::Json, {"b", "a"}, {{"1", "2"}});
    EXPECT_EQ(text, "[\n{\"b\":\"1\",\"a\":\"2\"}\n]\n");
}

TEST(CliOutput, KeywordListLinesEndInCrLf) {
    const struct {
        const char* input;
        const char* list;
    } cases[] = {
        {"a\nb\n", "a\r\nb\r\n"},
        {"a\r\nb", "a\r\nb"},
        {"a\n\r\nb\n", "a\r\n\r\nb\r\n"},
        {"\xEF\xBB\xBFx\n", "x\r\n"},  // byte-order mark of an editor
        {"a\rb", "a\rb"},              // a lone CR is no line break
    };
    for (const auto& c : cases) EXPECT_EQ(cli::KeywordListFromInput(c.input), c.list) << c.input;
    EXPECT_EQ(cli::KeywordListFromInput("鞋子\n"), Utf8ToGbk("鞋子") + "\r\n");
}

TEST(CliCommandLine, ParsesCommandsAndOptionsInAnyOrder) {
    using cli::Command;
    const auto parse = [](std::vector<std::string> arguments) {
        return cli::ParseCommandLine(arguments);
    };
    auto r = parse({"--format", "json", "search", "鞋子"});
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(r.invocation.command, Command::Search);
    EXPECT_EQ(r.invocation.format, OutputFormat::Json);
    EXPECT_EQ(r.invocation.operands, std::vector<std::string>{"鞋子"});

    r = parse({"batch", "list.txt", "--locate=7038867", "--format=csv"});
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(r.invocation.locate, "7038867");
    EXPECT_EQ(r.invocation.format, OutputFormat::Csv);

    r = parse({"categories", "14", "--level", "2"});
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(r.invocation.level, 2);

    r = parse({"search", "--", "-x"});
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(r.invocation.operands, std::vector<std::string>{"-x"});

    r = parse({"search", "", "--help"});
    EXPECT_TRUE(r.invocation.help);
    EXPECT_EQ(r.error, "");

    r = parse({"batch", "-"});
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(r.invocation.operands, std::vector<std::string>{"-"});
}

}  // namespace
}  // namespace vantrel::test
