// vantrel-cli's surface: usage errors and the ids it takes, the one JSON shape, failed first
// answers, the messages' language, the option table against the man page and the shell
// completion, and the README's examples run as written.

#include <gtest/gtest.h>
#include <unistd.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>

#include "CliTestSupport.h"
#include "cli/CommandLine.h"
#include "market/Analysis.h"
#include "support/SimContext.h"
#include "text/CodePage.h"

namespace vantrel::test {
namespace {

// Checks the program from outside, by giving RunCli arguments, standard input and an environment
// and reading back the status and both streams; the batch pause test instead calls the analysis
// code directly to watch its events. The tests share one simulator, whose rules and goods counts
// the fixture resets around each of them. The request log is not part of that reset, so a test
// that judges it has to clear it first. The man page and README are read from the source tree and
// held against the option table and real runs.
std::string ReadSource(const std::string& relative) {
    std::ifstream in(std::string(VANTREL_SOURCE_DIR) + "/" + relative, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Counts newline characters, so text after the last newline is not counted: "a\nb" gives 1. A
// result of 1 for an error message therefore also shows that its line was ended.
int Lines(const std::string& text) {
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

// A file in the temporary folder, removed with the test.
class TempFile {
public:
    // The process id keeps test processes running side by side apart, but two objects with the
    // same name in one process would share a path. With empty content no file is made, so a
    // history test starts from a path where nothing exists yet.
    explicit TempFile(const std::string& name, const std::string& content = {})
        : path_(std::filesystem::temp_directory_path() /
                ("cli-" + name + "-" + std::to_string(getpid()))) {
        std::filesystem::remove(path_);
        // The unnamed stream is destroyed at the end of this statement, so the content is flushed
        // and the file closed before the constructor returns.
        if (!content.empty()) std::ofstream(path_, std::ios::binary) << content;
    }
    // Removing a path that was not created is no error, so this also suits a test whose program
    // wrote nothing.
    ~TempFile() { std::filesystem::remove(path_); }
    std::string Path() const { return path_.string(); }

private:
    std::filesystem::path path_;
};

class CliInterface : public ::testing::Test {
protected:
    // Fixes the number of promoted goods so that tests can expect exact row counts, and drops
    // rules and search goods set by an earlier test in the same process.
    void SetUp() override {
        Sim().ClearRules();
        Sim().ClearSearchGoods();
        Sim().SetPromotedCount(2);
        Sim().SetCategoryPromotedCount(2);
    }
    // The counts go back to no value rather than to a number, so other suites on the same
    // simulator do not inherit the 2 from SetUp.
    void TearDown() override {
        Sim().ClearRules();
        Sim().SetPromotedCount(std::nullopt);
        Sim().SetCategoryPromotedCount(std::nullopt);
    }
};

// A parse error is recorded but does not stop the caller, which then gets an empty array. Valid
// JSON whose top level is an object also gives an empty array, with no error, so callers check the
// size or the elements themselves.
QJsonArray JsonArray(const std::string& text) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(text), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << text;
    return document.array();
}

// Every usage error is one line on stderr, nothing on stdout, status 2, and no request.
TEST_F(CliInterface, UsageErrorsAreRefusedBeforeAnyRequest) {
    Sim().ClearRequestLog();
    const struct {
        std::vector<std::string> arguments;
        std::string input;
        const char* message;
    } cases[] = {
        {{"category", "abc"}, "", "LEVEL3_ID must be decimal digits"},
        {{"category", "1/../2"}, "", "LEVEL3_ID must be decimal digits"},
        {{"categories", "14x", "--level", "2"}, "", "PARENT must be decimal digits"},
        {{"history", "7038867a"}, "", "GOODS_ID must be decimal digits"},
        {{"batch", "--locate", "70-38"}, "", "--locate takes a goods ID of digits"},
        {{"track", "-", "--goods", "abc"}, "", "--goods takes a goods ID of digits"},
        {{"search", "a", "--bom"}, "", "--bom goes with --format csv only"},
        {{"search", "a", "--bom", "--format", "json"}, "", "--bom goes with --format csv only"},
        {{"search", "a", "--locate", "1"}, "", "--locate does not go with the search command"},
        {{"categories", "--goods", "1"}, "", "--goods does not go with the categories command"},
        {{"search", "a", "--timeout"}, "", "--timeout needs a value"},
        {{"search", "a", "--no-record=yes"}, "", "unknown option '--no-record=yes'"},
        {{"search", " \t "}, "", "the keyword is blank"},
        {{"batch"}, std::string("鞋子\n男\0鞋\n", 15), "standard input: line 2 holds a NUL byte"},
        {{"track", "/dev/zero"}, "", "/dev/zero: line 1 holds a NUL byte"},
    };
    for (const auto& c : cases) {
        std::string label;
        // The brackets make blank arguments and the borders between arguments visible in a failure
        // message.
        for (const std::string& a : c.arguments) label += "[" + a + "]";
        // The /dev/zero case has neither a newline nor an end, so this returns only if reading
        // stops at the NUL instead of waiting for a whole line.
        const CliRun run = RunCli(c.arguments, c.input);
        EXPECT_EQ(run.exitCode, 2) << label << "\n" << run.err;
        EXPECT_EQ(run.out, "") << label;
        EXPECT_EQ(Lines(run.err), 1) << label << "\n" << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << label << "\n" << run.err;
    }
    // Checked once for the whole table: a single request from any case fails here.
    EXPECT_TRUE(Sim().RequestLog().empty());

    // The forms that are right: ids with blanks around them, and a BOM before CSV.
    const CliRun csv = RunCli({"category", " 6475 ", "--format", "csv", "--bom", "--no-record"});
    EXPECT_EQ(csv.exitCode, 0) << csv.err;
    EXPECT_TRUE(csv.out.starts_with("\xEF\xBB\xBF")) << csv.out;
}

// Ids are JSON numbers everywhere; goods rows always carry "keyword" (null for a category run,
// which says its category); a failed listing is still a JSON document, and JSONL is empty.
TEST_F(CliInterface, OneJsonShapeForEveryCommand) {
    const TempFile history("json-history");
    // This run is recorded in the temporary history, which the history command below reads back;
    // with --no-record there would be nothing to find.
    const CliRun category =
        RunCli({"category", "6475", "--format", "json", "--history", history.Path()});
    ASSERT_EQ(category.exitCode, 0) << category.err;
    const QJsonArray goods = JsonArray(category.out);
    ASSERT_EQ(goods.size(), 2);
    for (const QJsonValue& value : goods) {
        const QJsonObject row = value.toObject();
        // A missing key reads as undefined, which isNull does not accept. Testing for the key
        // first tells a dropped column from one that holds a value.
        EXPECT_TRUE(row.contains("keyword"));
        EXPECT_TRUE(row["keyword"].isNull());
        EXPECT_EQ(row["category"].toDouble(), 6475);
        EXPECT_TRUE(row["goods_id"].isDouble());
    }

    // The id goes through an integer because std::to_string on a double would add decimals, as in
    // 6475.000000, and the history command takes digits alone.
    const std::string goodsId =
        std::to_string(static_cast<long long>(goods[0].toObject()["goods_id"].toDouble()));
    const CliRun sightings =
        RunCli({"history", goodsId, "--format", "json", "--history", history.Path()});
    ASSERT_EQ(sightings.exitCode, 0) << sightings.err;
    const QJsonArray runs = JsonArray(sightings.out);
    ASSERT_EQ(runs.size(), 1);
    EXPECT_EQ(runs[0].toObject()["category"].toDouble(), 6475);

    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"categories", "--format", "json"},
          std::vector<std::string>{"categories", "14", "--level", "2", "--format", "json"}}) {
        const CliRun run = RunCli(arguments);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const QJsonArray entries = JsonArray(run.out);
        ASSERT_FALSE(entries.isEmpty());
        for (const QJsonValue& entry : entries) {
            EXPECT_TRUE(entry.toObject()["id"].isDouble()) << run.out;
            EXPECT_TRUE(entry.toObject()["name"].isString()) << run.out;
        }
    }

    // With both hosts closed, each command in the table below fails at its first request,
    // whichever of the two it asks.
    const std::map<std::string, std::string> closed = {{"VANTREL_SEARCH_HOST", ClosedHost()},
                                                       {"VANTREL_OPERATION_HOST", ClosedHost()}};
    const struct {
        std::vector<std::string> arguments;
        const char* out;
    } failed[] = {
        {{"search", "鞋子", "--format", "json"}, "[]\n"},
        {{"search", "鞋子", "--format", "jsonl"}, ""},
        {{"category", "6475", "--format", "json"}, "[]\n"},
        {{"suggest", "鞋子", "--format", "json"}, "[]\n"},
        {{"categories", "14", "--level", "3", "--format", "json"}, "[]\n"},
        {{"batch", "--format", "json"}, "[]\n"},
    };
    for (const auto& c : failed) {
        // The same input goes to every case, though batch is the one with no keyword or id among
        // its arguments. Status 3 marks a failed request, apart from the 2 of a usage error.
        const CliRun run = RunCli(c.arguments, "鞋子\n", closed);
        EXPECT_EQ(run.exitCode, 3) << c.arguments[0] << "\n" << run.err;
        EXPECT_EQ(run.out, c.out) << c.arguments[0];
        EXPECT_NE(run.err.find("cannot reach"), std::string::npos) << run.err;
    }
}

// An error status in answer to the first request is a failure like a refused connection; a
// scheduled track says which keywords failed instead of passing for a quiet day.
TEST_F(CliInterface, FirstAnswerWithAnErrorStatusIsAFailure) {
    // The rule has to match the path as the program sends it, with the keyword percent-encoded as
    // UTF-8: 鞋 is E9 9E 8B and 子 is E5 AD 90.
    const std::string shoes = "/search?q=%E9%9E%8B%E5%AD%90";  // 鞋子
    const std::string men = "/search?q=%E7%94%B7%E9%9E%8B";    // 男鞋
    // In HTTP 407 asks for proxy authentication, which a client may handle apart from other error
    // statuses; it has to end in the same message as 404 and 500.
    for (const int status : {404, 500, 407}) {
        Sim().ClearRules();
        Sim().ServePath(shoes, "refused", status);
        const CliRun search = RunCli({"search", "鞋子", "--no-record"});
        EXPECT_EQ(search.exitCode, 3) << status << "\n" << search.err;
        EXPECT_EQ(search.out, "");
        EXPECT_EQ(Lines(search.err), 1) << search.err;
        EXPECT_NE(search.err.find("answered with status " + std::to_string(status)),
                  std::string::npos)
            << search.err;

        // Lifts the rule for 鞋子, so that in the track run one keyword succeeds and the other
        // fails.
        Sim().ClearRules();
        Sim().ServePath(men, "refused", status);
        // Declared inside the loop, so each status starts with no history from the one before.
        const TempFile history("track-history");
        const CliRun track = RunCli({"track", "-", "--history", history.Path()}, "鞋子\n男鞋\n");
        EXPECT_EQ(track.exitCode, 3) << status << "\n" << track.err;
        EXPECT_NE(track.err.find("keyword '男鞋': "), std::string::npos) << track.err;
        EXPECT_NE(track.err.find("track: the search failed for 1 keyword(s): 男鞋"),
                  std::string::npos)
            << track.err;
        // The keyword that worked must not be named. 男鞋 shares a character with 鞋子 but does not
        // contain it, so the failure messages cannot trip this check.
        EXPECT_EQ(track.err.find("鞋子"), std::string::npos) << track.err;
    }
}

// A batch pauses between a search and its goods pages, so not after a search that failed or
// placed nothing.
TEST_F(CliInterface, BatchPausesOnlyBeforeGoodsPages) {
    Sim().SetSearchGoods("nothing-placed", {});
    Sim().ServePath("/search?q=refused", "", 500);
    AnalysisContext context = SimContext();
    // Short enough not to slow the test, yet above zero so that there is still a pause to report.
    context.limits.batchPause = std::chrono::milliseconds(1);
    GbkText keyword;
    std::vector<GbkText> paused;
    AnalysisEvents events;
    // onPause is not told the keyword, so the latest one is kept here and noted when a pause
    // comes.
    events.onKeyword = [&](int, int, const GbkText& current) { keyword = current; };
    events.onPause = [&](int) { paused.push_back(keyword); };
    // Of the three keywords, the first gets an answer without goods, the second a status 500, and
    // the third finds goods, so one pause is expected. The handlers refer to local variables,
    // which is why the batch is awaited before they are read.
    Await(RunKeywordBatch(context, Utf8ToGbk("nothing-placed\r\nrefused\r\n鞋子"), events));
    EXPECT_EQ(paused, std::vector<GbkText>{Utf8ToGbk("鞋子")});
}

TEST_F(CliInterface, MessagesInTheUsersLanguageColumnTitlesAsTheyAre) {
    const std::map<std::string, std::string> chinese = {{"LANG", "zh_CN.UTF-8"}};
    const std::map<std::string, std::string> plain = {{"LANG", "C"}};
    // Taken once, because the expected messages contain the same address that the program is
    // given.
    const std::string closed = ClosedHost();
    const struct {
        std::vector<std::string> arguments;
        std::map<std::string, std::string> environment;
        std::string message;
    } cases[] = {
        {{"category", "abc"}, chinese, "LEVEL3_ID 必须是十进制数字（参见“vantrel-cli --help”）"},
        {{"category", "abc"}, plain, "LEVEL3_ID must be decimal digits (see 'vantrel-cli --help')"},
        {{"search", "鞋子"}, chinese, "无法连接 http://" + closed},
        {{"search", "鞋子"}, plain, "cannot reach http://" + closed},
        {{"batch", "-"},
         {{"LANG", "zh_CN.UTF-8"}, {"VANTREL_MOBILE_HOST", closed}},
         "关键词“鞋子”: 商品页 http://" + closed},
    };
    for (const auto& c : cases) {
        std::map<std::string, std::string> environment = c.environment;
        // Search cases fail at the search itself. The batch case closes the mobile host alone, so
        // its search succeeds and the message is about the goods page.
        if (c.arguments[0] == "search") environment["VANTREL_SEARCH_HOST"] = closed;
        const CliRun run = RunCli(c.arguments, "鞋子\n", environment);
        EXPECT_NE(run.err.find(c.message), std::string::npos) << environment["LANG"] << "\n"
                                                              << run.err;
    }

    // Chinese messages must not change the column titles, which scripts may rely on.
    const CliRun rows = RunCli({"search", "鞋子", "--no-record"}, {}, chinese);
    ASSERT_EQ(rows.exitCode, 0) << rows.err;
    const Table table = ParseTsv(rows.out);
    ASSERT_FALSE(table.empty());
    EXPECT_EQ(table[0], GoodsTitles());
}

// The man page's options section and the shell completion name the options of the program's
// table, command by command, so none can fall behind the help.
TEST_F(CliInterface, ManPageAndCompletionFollowTheOptionTable) {
    const std::string man = ReadSource("doc/vantrel-cli.1.in");
    // The leading newline ties the match to the start of a line, so the same words inside a
    // paragraph do not count.
    const size_t optionsAt = man.find("\n.SH OPTIONS");
    ASSERT_NE(optionsAt, std::string::npos);
    // The search for the next section starts one character on, or it would find this heading
    // again. If OPTIONS is the last section, find gives npos and substr takes everything up to the
    // end.
    const std::string options =
        man.substr(optionsAt, man.find("\n.SH ", optionsAt + 1) - optionsAt);
    for (const cli::OptionSpec& option : cli::OptionTable()) {
        std::string roff;
        // The man page writes each hyphen as \-, so --no-record is looked up as \-\-no\-record.
        for (char c : option.name) roff += c == '-' ? std::string("\\-") : std::string(1, c);
        EXPECT_NE(options.find(roff), std::string::npos)
            << option.name << " is not in the man page";
    }

    const char* bashCompletion = "/usr/share/bash-completion/bash_completion";
    // A skip leaves the test at once, so the man page check has to stand above it to run on
    // machines without bash-completion.
    if (!std::filesystem::exists(bashCompletion)) GTEST_SKIP() << "no bash-completion";
    const std::string script = std::string(VANTREL_SOURCE_DIR) + "/data/completion/vantrel-cli";
    // What the completion offers after the words (the last one is being completed).
    const auto complete = [&](const std::vector<std::string>& words) {
        QProcess bash;
        // The words travel as positional parameters, so none needs quoting inside the script.
        // "complete" becomes $0, the two files $1 and $2, and after the shift the rest fill
        // COMP_WORDS. For vantrel-cli batch -- the index is 2, the current word is -- and the
        // previous one batch. The COMP variables are set by hand because bash fills them in itself
        // only during a real completion.
        QStringList arguments = {
            "--norc",
            "--noprofile",
            "-c",
            "source \"$1\"; source \"$2\"; shift 2; COMP_WORDS=(\"$@\"); COMP_CWORD=$(($# - 1)); "
            "COMP_LINE=\"$*\"; COMP_POINT=${#COMP_LINE}; "
            "_vantrel_cli vantrel-cli \"${COMP_WORDS[COMP_CWORD]}\" "
            "\"${COMP_WORDS[COMP_CWORD - 1]}\"; printf '%s\\n' \"${COMPREPLY[@]}\"",
            "complete",
            bashCompletion,
            QString::fromStdString(script)};
        for (const std::string& word : words) arguments << QString::fromStdString(word);
        bash.start("bash", arguments);
        EXPECT_TRUE(bash.waitForFinished(30000));
        std::set<std::string> offered;
        std::istringstream lines(bash.readAllStandardOutput().toStdString());
        for (std::string line; std::getline(lines, line);) {
            // With no offers printf still prints one empty line, which would otherwise count as an
            // option.
            if (!line.empty()) offered.insert(line);
        }
        return offered;
    };
    // Builds the expected set from the program's own table; as sets, the two sides are compared
    // without regard to order.
    const auto taken = [](cli::Command command) {
        std::set<std::string> names;
        for (const cli::OptionSpec* option : cli::OptionsOf(command)) {
            names.emplace(option->name);
        }
        return names;
    };
    EXPECT_EQ(complete({"vantrel-cli", "--"}), taken(cli::Command::None));
    for (const cli::CommandSpec& command : cli::CommandTable()) {
        // The operand x separates the command from the word being completed, so the completion has
        // to find the command further back than the previous word.
        EXPECT_EQ(complete({"vantrel-cli", std::string(command.name), "x", "--"}),
                  taken(command.command))
            << command.name;
    }
    // An option's value is never taken for the command, nor a switch's next word for a value.
    for (const cli::OptionSpec& option : cli::OptionTable()) {
        std::vector<std::string> words = {"vantrel-cli", std::string(option.name)};
        // For --level the words are vantrel-cli --level 2 batch --, for the switch --no-record
        // they are vantrel-cli --no-record batch --. Both must offer the options of batch: reading
        // 2 as the command, or batch as the switch's value, would change the set.
        if (!option.value.empty()) words.push_back("2");
        words.insert(words.end(), {"batch", "--"});
        EXPECT_EQ(complete(words), taken(cli::Command::Batch)) << option.name;
    }
}

// The README's command-line examples against the imitation, as written there (the program's
// path aside): each prints rows.
TEST_F(CliInterface, ReadmeExamplesPrintRows) {
    // The examples run with the simulator's own number of search promotions instead of the 2 from
    // SetUp.
    Sim().SetPromotedCount(std::nullopt);
    const std::string readme = ReadSource("README.md");
    const size_t block = readme.find("Against the imitation marketplace:");
    ASSERT_NE(block, std::string::npos);
    std::istringstream lines(readme.substr(block));
    std::vector<std::string> examples;
    std::string line;
    // Drops the rest of the introducing line, which is not indented and would end the loop below
    // at once.
    std::getline(lines, line);
    while (std::getline(lines, line)) {
        // The block ends at the first line that is neither empty nor indented by four spaces, so
        // blank lines between examples are allowed.
        if (!line.empty() && !line.starts_with("    ")) break;
        const size_t program = line.find("build/src/cli/vantrel-cli");
        if (program == std::string::npos) continue;
        // Replaces the program's path and keeps what stands around it. In "    A=1
        // build/src/cli/vantrel-cli search x" the path starts at 8, so the four characters "A=1 "
        // are kept in front. The indentation check ensures that program is at least 4 here.
        examples.push_back(
            line.substr(4, program - 4) + VANTREL_CLI_PATH +
            line.substr(program + std::string_view("build/src/cli/vantrel-cli").size()));
    }
    // Without this, a reworded README that yields no examples would pass with nothing run.
    ASSERT_GE(examples.size(), 2u);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // These runs inherit the caller's environment, where a proxy setting could send requests for
    // the local simulator elsewhere.
    for (const char* name :
         {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
        environment.remove(QString::fromLatin1(name));
    }
    for (const std::string& example : examples) {
        QProcess shell;
        shell.setProcessEnvironment(environment);
        // The option is added at the end of the line, so an example has to end with the program's
        // own arguments; after a pipe it would go to another command.
        shell.start("sh", {"-c", QString::fromStdString(example + " --no-record")});
        ASSERT_TRUE(shell.waitForFinished(120000)) << example;
        const std::string out = shell.readAllStandardOutput().toStdString();
        EXPECT_EQ(shell.exitCode(), 0) << example << "\n"
                                       << shell.readAllStandardError().toStdString();
        // The titles and at least one row.
        EXPECT_GE(Lines(out), 2) << example << "\n" << out;
    }
}

}  // namespace
}  // namespace vantrel::test
