// vantrel-cli and its history, against the imitation marketplace under a fixed clock: every
// analysis recorded and read back by `history` in each format, `track` and its exit status
// when goods move between runs, and a history that cannot be written costing one message.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "CliTestSupport.h"

namespace vantrel::test {
namespace {

namespace fs = std::filesystem;

// Runs the command line at chosen times against goods lists that are moved between runs, then
// checks what its history database gives back. The fixture gives each test its own database and
// sets Sim() to four promoted goods per keyword, which stand at ranks 1, 7, 13 and 19. A test
// usually records a baseline, moves or removes a goods in Sim(), runs again at a later time, and
// reads the rows back with `history` or compares them with `track`. The order of these steps
// matters, because a run records the placements as they are when it starts. The failure cases use
// paths that cannot serve as a database and check that search results survive while reading and
// tracking stop with status 6.
const std::vector<std::string> kHistoryTitles = {"time",          "keyword", "category",   "rank",
                                                 "quality_score", "bid",     "daily_limit"};
// Expected title row of `track`, which is printed even when no goods is reported.
const std::vector<std::string> kTrackTitles = {"goods_id",      "keyword", "previous_time",
                                               "previous_rank", "rank",    "change"};

// Environment that fixes the child's clock, so recorded times can be compared as exact text.
std::map<std::string, std::string> At(const std::string& now) { return {{"VANTREL_NOW", now}}; }

// Counts newline characters, so a message counts only once its line is ended.
int Lines(const std::string& text) {
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

class CliHistory : public ::testing::Test {
protected:
    // The lists are cleared before the counts are set, so that moves made by an earlier test do
    // not show through. dir_ and file_ are filled only once the folder exists.
    void SetUp() override {
        std::string name = (fs::temp_directory_path() / "cli-history-XXXXXX").string();
        ASSERT_NE(mkdtemp(name.data()), nullptr);
        dir_ = name;
        file_ = (dir_ / "history.sqlite3").string();
        Sim().ClearRules();
        Sim().ClearSearchGoods();
        Sim().SetPromotedCount(4);
        Sim().SetCategoryPromotedCount(3);
    }
    // The counts go back to nullopt because Sim() is shared with other fixtures, which would
    // otherwise see four goods per keyword. Removing the folder takes the database and its side
    // files with it.
    void TearDown() override {
        Sim().ClearSearchGoods();
        Sim().SetPromotedCount(std::nullopt);
        Sim().SetCategoryPromotedCount(std::nullopt);
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }

    // vantrel-cli with this test's history file.
    CliRun Run(std::vector<std::string> arguments, const std::string& now,
               const std::string& input = {}) {
        arguments.push_back("--history=" + file_);
        return RunCli(arguments, input, At(now));
    }

    // Looks at the list as it stands now, so ids must be fetched before a goods is moved. A place
    // past the end gives an empty string instead of reading out of bounds.
    std::string Promoted(const std::string& keyword, size_t place) {
        const auto goods = Sim().PromotedSearchGoods(keyword);
        return place < goods.size() ? goods[place].goodsId : std::string();
    }

    fs::path dir_;
    std::string file_;
};

// The row of a goods id in the TSV of a search: its rank, quality score, bid, daily limit.
std::vector<std::string> PlacedCells(const Table& search, const std::string& goodsId) {
    for (const auto& row : search) {
        // The size check comes first because the later columns are read without a bound of their
        // own; title rows and short rows simply do not match.
        if (row.size() > 8 && row[2] == goodsId) return {row[5], row[6], row[7], row[8]};
    }
    // An empty result means the goods was not listed; callers check for four cells before using
    // them.
    return {};
}

TEST_F(CliHistory, EveryAnalysisIsRecordedAndHistoryReadsItBackInEachFormat) {
    const std::string keyword = "鞋子";
    const std::string goods = Promoted(keyword, 1);  // rank 7
    ASSERT_FALSE(goods.empty());

    const CliRun first = Run({"search", keyword}, "2026-03-01T08:00:00Z");
    ASSERT_EQ(first.exitCode, 0) << first.err;
    EXPECT_EQ(first.err, "");  // recording says nothing when it works
    const std::vector<std::string> placed = PlacedCells(ParseTsv(first.out), goods);
    ASSERT_EQ(placed.size(), 4u);
    EXPECT_EQ(placed[0], "7");

    // Gone for a day (a batch), then first (a search); a run that is not to be recorded.
    ASSERT_TRUE(Sim().MovePromotedGoods(keyword, goods, std::nullopt));
    EXPECT_EQ(Run({"batch"}, "2026-03-02T08:00:00Z", keyword + "\n").exitCode, 0);
    // The goods was taken out of the list for the batch, so the original list has to come back
    // before it can be moved to first place.
    Sim().ClearSearchGoods();
    ASSERT_TRUE(Sim().MovePromotedGoods(keyword, goods, 0));
    EXPECT_EQ(Run({"search", keyword}, "2026-03-03T08:00:00Z").exitCode, 0);
    // This move to rank 19 must leave no trace: a fourth row in the history would show that
    // --no-record was ignored.
    ASSERT_TRUE(Sim().MovePromotedGoods(keyword, goods, 3));
    EXPECT_EQ(Run({"search", keyword, "--no-record"}, "2026-03-04T08:00:00Z").exitCode, 0);

    // The batch of the second day still gives a row, with time and keyword but no rank, which
    // tells "searched and not placed" from "not searched". Moving a goods changes its rank only,
    // so score, bid and limit of the first run hold for the third as well.
    Table expected = {
        kHistoryTitles,
        {"2026-03-01T08:00:00Z", keyword, "", "7", placed[1], placed[2], placed[3]},
        {"2026-03-02T08:00:00Z", keyword, "", "", "", "", ""},
        {"2026-03-03T08:00:00Z", keyword, "", "1", placed[1], placed[2], placed[3]},
    };
    const CliRun tsv = Run({"history", goods}, "2026-03-05T00:00:00Z");
    EXPECT_EQ(tsv.exitCode, 0) << tsv.err;
    EXPECT_EQ(tsv.err, "");
    EXPECT_EQ(ParseTsv(tsv.out), expected);
    EXPECT_EQ(ParseCsv(Run({"history", goods, "--format", "csv"}, "2026-03-05T00:00:00Z").out),
              expected);

    // JSON: the same rows with typed values, and null where the goods was not placed.
    for (const char* format : {"json", "jsonl"}) {
        const CliRun json = Run({"history", goods, "--format", format}, "2026-03-05T00:00:00Z");
        EXPECT_EQ(json.exitCode, 0) << json.err;
        std::string text = json.out;
        if (std::string(format) == "jsonl") {
            // Turns JSON Lines into one array so that both formats share the checks: "{a}\n{b}\n"
            // becomes "{a},{b},", then loses its last comma and gets brackets. This relies on
            // every record ending in a newline; JSON strings cannot hold a raw one.
            std::replace(text.begin(), text.end(), '\n', ',');
            text = "[" + text.substr(0, text.size() - 1) + "]";
        }
        const QJsonArray array = QJsonDocument::fromJson(QByteArray::fromStdString(text)).array();
        ASSERT_EQ(array.size(), 3) << format << "\n" << json.out;
        for (int r = 0; r < 3; ++r) {
            const QJsonObject object = array[r].toObject();
            // Row 0 of the expected table is the titles, so record r is compared with row r + 1.
            const auto& row = expected[static_cast<size_t>(r) + 1];
            EXPECT_EQ(object["time"].toString().toStdString(), row[0]);
            EXPECT_EQ(object["keyword"].toString().toStdString(), keyword);
            // These runs were keyword searches, so the category is null rather than an empty
            // string.
            EXPECT_TRUE(object["category"].isNull());
            if (row[3].empty()) {
                for (const char* key : {"rank", "quality_score", "bid", "daily_limit"}) {
                    EXPECT_TRUE(object[key].isNull()) << format << " " << r << " " << key;
                }
            } else {
                // Exact comparison of doubles works here because both sides are parsed from the
                // same short decimal.
                EXPECT_EQ(object["rank"].toDouble(), std::stod(row[3]));
                EXPECT_EQ(object["bid"].toDouble(), std::stod(row[5]));
            }
        }
    }

    const Table table =
        ParseTsv(Run({"history", goods, "--format", "table"}, "2026-03-05T00:00:00Z").out);
    EXPECT_EQ(table.size(), 5u);  // titles, rule, three runs

    // One keyword, and one day (the day of --until included).
    EXPECT_EQ(ParseTsv(Run({"history", goods, "--keyword", "男鞋"}, "2026-03-05T00:00:00Z").out),
              Table{kHistoryTitles});
    // The batch ran at 08:00 on that day, so a --until that stopped at midnight would lose it.
    // Only the row of 2 March may remain.
    EXPECT_EQ(ParseTsv(Run({"history", goods, "--since", "2026-03-02", "--until", "2026-03-02"},
                           "2026-03-05T00:00:00Z")
                           .out),
              (Table{expected[0], expected[2]}));

    // A category run names its category.
    const auto category = Sim().PromotedCategoryGoods("6475");
    ASSERT_FALSE(category.empty());
    EXPECT_EQ(Run({"category", "6475"}, "2026-03-06T08:00:00Z").exitCode, 0);
    const Table inCategory =
        ParseTsv(Run({"history", category[0].goodsId}, "2026-03-07T00:00:00Z").out);
    // The titles and the single category run. Its keyword cell is empty, the reverse of the rows
    // of a search.
    ASSERT_EQ(inCategory.size(), 2u);
    EXPECT_EQ(inCategory[1][0], "2026-03-06T08:00:00Z");
    EXPECT_EQ(inCategory[1][1], "");
    EXPECT_EQ(inCategory[1][2], "6475");
    EXPECT_EQ(inCategory[1][3], "1");
}

TEST_F(CliHistory, TrackExitsWithFiveWhenATrackedGoodsMovedOrVanished) {
    const std::string keyword = "运动鞋";
    const std::string list = (dir_ / "keywords.txt").string();
    // The temporary stream is closed at the end of the statement, so the list is on disk before
    // the child reads it.
    std::ofstream(list) << keyword << "\n";
    // The ids are taken while the list is unmoved; the cases below capture them and expect these
    // starting ranks.
    const std::string goods = Promoted(keyword, 1);  // rank 7
    const std::string first = Promoted(keyword, 0);  // rank 1
    const std::string last = Promoted(keyword, 3);   // rank 19
    const std::string before = "2026-03-01T08:00:00Z";

    // The alert is a least distance and includes its own value: 7 to 19 is 12 places and is
    // reported at --alert 12, while 7 to 1 is 6 places and is not at --alert 7. A vanished goods
    // is reported even at --alert 100. Without --goods all placements are compared, so moving one
    // goods to the top also reports the one it pushed from 1 to 7.
    const struct {
        const char* name;
        // When false, no baseline is recorded, so there is nothing to compare with and no change
        // to report.
        bool recordedBefore;
        std::function<void()> change;
        // One case puts spaces around the goods id, which must be trimmed before it is matched.
        std::vector<std::string> options;
        int status;
        Table rows;
    } cases[] = {
        {"moved up",
         true,
         [&] { Sim().MovePromotedGoods(keyword, goods, 0); },
         {"--goods", goods},
         5,
         {{goods, keyword, before, "7", "1", "up 6"}}},
        {"moved down",
         true,
         [&] { Sim().MovePromotedGoods(keyword, goods, 3); },
         {"--goods", " " + goods + " ", "--alert", "12"},
         5,
         {{goods, keyword, before, "7", "19", "down 12"}}},
        {"vanished",
         true,
         [&] { Sim().MovePromotedGoods(keyword, goods, std::nullopt); },
         {"--goods", goods, "--alert", "100"},
         5,
         {{goods, keyword, before, "7", "", "vanished"}}},
        {"unmoved", true, [] {}, {"--goods", goods}, 0, {}},
        {"moved less than the alert",
         true,
         [&] { Sim().MovePromotedGoods(keyword, goods, 0); },
         {"--goods", goods, "--alert", "7"},
         0,
         {}},
        {"another goods vanished",
         true,
         [&] { Sim().MovePromotedGoods(keyword, last, std::nullopt); },
         {"--goods", goods},
         0,
         {}},
        {"every goods tracked",
         true,
         [&] { Sim().MovePromotedGoods(keyword, goods, 0); },
         {},
         5,
         {{first, keyword, before, "1", "7", "down 6"},
          {goods, keyword, before, "7", "1", "up 6"}}},
        {"never searched before",
         false,
         [&] { Sim().MovePromotedGoods(keyword, goods, 0); },
         {"--goods", goods},
         0,
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts without a history. The -wal and -shm files are SQLite's companions of
        // the database and have to go with it, or they would be left beside a new database they do
        // not belong to. Removing a file that does not exist is no error.
        fs::remove(file_);
        fs::remove(file_ + "-wal");
        fs::remove(file_ + "-shm");
        // Undoes the move of the previous case, so that every baseline has the goods at rank 7.
        Sim().ClearSearchGoods();
        if (c.recordedBefore) {
            ASSERT_EQ(Run({"search", keyword}, before).exitCode, 0);
        }
        // Runs after the baseline and before `track`; any other order would leave no difference to
        // find.
        c.change();
        std::vector<std::string> arguments = {"track", list};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        const CliRun run = Run(arguments, "2026-03-02T08:00:00Z");
        EXPECT_EQ(run.exitCode, c.status) << run.err;
        EXPECT_EQ(run.err, "");
        Table expected = c.rows;
        // The titles are expected in every case, also when no row follows.
        expected.insert(expected.begin(), kTrackTitles);
        EXPECT_EQ(ParseTsv(run.out), expected);
    }

    // The track run is recorded like any batch: the next one compares with it.
    const CliRun again = Run({"track", list, "--goods", goods}, "2026-03-03T08:00:00Z");
    EXPECT_EQ(again.exitCode, 0) << again.out;
    EXPECT_EQ(ParseTsv(Run({"history", goods}, "2026-03-04T00:00:00Z").out).size(), 3u);
}

TEST_F(CliHistory, AHistoryThatCannotBeWrittenCostsOneMessageNotTheResult) {
    const std::string keyword = "鞋子";
    // Output without any history involved, against which the runs with a failing history are
    // compared byte for byte.
    const CliRun reference = RunCli({"search", keyword, "--no-record"});
    ASSERT_EQ(reference.exitCode, 0);

    // A folder that cannot be made: a file stands where it would go.
    std::ofstream(dir_ / "file").close();
    const std::string unwritable = (dir_ / "file" / "history.sqlite3").string();
    const CliRun refused = RunCli({"search", keyword, "--history", unwritable});
    EXPECT_EQ(refused.exitCode, 0);
    EXPECT_EQ(refused.out, reference.out);
    EXPECT_EQ(Lines(refused.err), 1) << refused.err;
    EXPECT_NE(refused.err.find("not recorded"), std::string::npos) << refused.err;

    // The same with a marketplace that failed: its status stays 3.
    const CliRun unreachable = RunCli({"search", keyword, "--history", unwritable}, {},
                                      {{"VANTREL_SEARCH_HOST", ClosedHost()}});
    EXPECT_EQ(unreachable.exitCode, 3);
    EXPECT_EQ(Lines(unreachable.err), 2) << unreachable.err;

    // A file that is no history is left as it is, by recording and by reading alike.
    const std::string notes(4096, 'x');
    std::ofstream(file_) << notes;
    const CliRun foreign = Run({"search", keyword}, "2026-03-01T08:00:00Z");
    EXPECT_EQ(foreign.exitCode, 0);
    EXPECT_EQ(foreign.out, reference.out);
    EXPECT_EQ(Lines(foreign.err), 1) << foreign.err;
    EXPECT_NE(foreign.err.find(file_ + " is not a Vantrel history"), std::string::npos)
        << foreign.err;
    // Recording to such a file costs a search only a message, but for `history` the file is the
    // whole source, so reading ends with status 6.
    const CliRun notRead = Run({"history", Promoted(keyword, 0)}, "2026-03-02T00:00:00Z");
    EXPECT_EQ(notRead.exitCode, 6) << notRead.err;
    std::ifstream kept(file_, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), notes);
    // The foreign file must not have been moved aside under a ".broken-" name either; together
    // with the content check this shows it was left alone.
    for (const auto& entry : fs::directory_iterator(dir_)) {
        EXPECT_EQ(entry.path().filename().string().find(".broken-"), std::string::npos);
    }
    // Once the foreign file is gone the same path works again: the search creates a database and
    // the history has the titles and one run.
    fs::remove(file_);
    EXPECT_EQ(Run({"search", keyword}, "2026-03-01T08:00:00Z").exitCode, 0);
    const CliRun readBack = Run({"history", Promoted(keyword, 0)}, "2026-03-02T00:00:00Z");
    EXPECT_EQ(ParseTsv(readBack.out).size(), 2u) << readBack.err;

    // Reading: no history yet is an empty one; one that cannot be opened is status 6, and
    // track then runs nothing.
    const std::string none = (dir_ / "none.sqlite3").string();
    const CliRun empty = RunCli({"history", "7", "--history", none});
    EXPECT_EQ(empty.exitCode, 0);
    EXPECT_EQ(ParseTsv(empty.out), Table{kHistoryTitles});
    EXPECT_EQ(Lines(empty.err), 1);
    // Reading must not create the database it was asked for.
    EXPECT_FALSE(fs::exists(none));
    // A folder exists under the given name but cannot be opened as a database, unlike the missing
    // file above, which counts as empty.
    fs::create_directory(dir_ / "folder.sqlite3");
    const CliRun unopenable =
        RunCli({"history", "7", "--history", (dir_ / "folder.sqlite3").string()});
    EXPECT_EQ(unopenable.exitCode, 6) << unopenable.err;
    EXPECT_EQ(unopenable.out, "");
    const std::string list = (dir_ / "keywords.txt").string();
    std::ofstream(list) << keyword << "\n";
    // Clearing the log just before the run makes the empty log afterwards proof that `track`
    // checks its history before it sends a request.
    Sim().ClearRequestLog();
    const CliRun track = RunCli({"track", list, "--history", unwritable});
    EXPECT_EQ(track.exitCode, 6) << track.err;
    EXPECT_EQ(track.out, "");
    EXPECT_TRUE(Sim().RequestLog().empty());
}

TEST_F(CliHistory, UsageErrorsOfTheHistoryOptions) {
    // Besides missing or surplus arguments and options of other commands, these include a day that
    // is not in the calendar, an alert of 0, a goods id that is blank once trimmed and an empty
    // history path.
    const std::vector<std::string> cases[] = {
        {"history"},
        {"history", "1", "2"},
        {"history", "7", "--since", "2026-02-30"},
        {"history", "7", "--until", "yesterday"},
        {"history", "7", "--goods", "7"},
        {"search", "鞋子", "--keyword", "x"},
        {"batch", "--alert", "2"},
        {"track"},
        {"track", "list.txt", "--alert", "0"},
        {"track", "list.txt", "--goods", " "},
        {"search", "鞋子", "--history", ""},
    };
    for (const auto& arguments : cases) {
        std::string label;
        // Brackets keep blank and empty arguments visible in a failure message.
        for (const std::string& a : arguments) label += "[" + a + "]";
        // Called without the fixture's Run, which would add a second --history to the case that
        // gives its own.
        const CliRun run = RunCli(arguments);
        EXPECT_EQ(run.exitCode, 2) << label << "\n" << run.err;
        EXPECT_EQ(Lines(run.err), 1) << label << "\n" << run.err;
    }
    // Hour 25 does not exist. A clock that cannot be read is refused as a usage error naming the
    // variable, rather than replaced by the real time.
    const CliRun badClock = RunCli({"search", "鞋子"}, {}, At("2026-03-01 25:00"));
    EXPECT_EQ(badClock.exitCode, 2);
    EXPECT_NE(badClock.err.find("VANTREL_NOW"), std::string::npos);
}

}  // namespace
}  // namespace vantrel::test
