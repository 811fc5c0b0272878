// The history file: its layout brought up to date from nothing and from the first layout, runs
// read back exactly as they were recorded, and the questions asked of it about one goods id.

#include <sys/stat.h>

#include <functional>

#include "HistoryTestSupport.h"
#include "history/Schema.h"

namespace vantrel::test {
namespace {

using history::HistoryStore;
using history::RunKind;
using history::RunRecord;

// Turns the cells into UTF-8 so that runs can be compared with the literals of this source and a
// failed comparison prints readable text. Row and cell order are kept, and no rows give an empty
// table.
std::vector<std::vector<std::string>> Utf8Rows(const std::vector<PromotedGoodsRow>& rows) {
    std::vector<std::vector<std::string>> table;
    for (const PromotedGoodsRow& row : rows) {
        std::vector<std::string> cells;
        for (const GbkText& cell : row) cells.push_back(GbkToUtf8(cell));
        table.push_back(cells);
    }
    return table;
}

// Compares what a caller put into a run with what came back. Times are compared through their
// formatted text, so only what FormatUtc writes counts. A failed ASSERT here leaves this helper
// alone, and the calling test goes on with its next line.
void ExpectSameRun(const RunRecord& read, const RunRecord& written) {
    EXPECT_EQ(history::FormatUtc(read.startedAt), history::FormatUtc(written.startedAt));
    EXPECT_EQ(read.kind, written.kind);
    EXPECT_EQ(read.query, written.query);
    EXPECT_EQ(read.categoryName, written.categoryName);
    // The loop below indexes both lists with one counter, so different lengths must stop the
    // helper here rather than read past the shorter list.
    ASSERT_EQ(read.searches.size(), written.searches.size());
    for (size_t i = 0; i < read.searches.size(); ++i) {
        EXPECT_EQ(read.searches[i].keyword, written.searches[i].keyword) << i;
        EXPECT_EQ(read.searches[i].answered, written.searches[i].answered) << i;
        EXPECT_EQ(read.searches[i].outcome, written.searches[i].outcome) << i;
        EXPECT_EQ(Utf8Rows(read.searches[i].rows), Utf8Rows(written.searches[i].rows)) << i;
    }
    ASSERT_EQ(read.failedPages.size(), written.failedPages.size());
    for (size_t i = 0; i < read.failedPages.size(); ++i) {
        EXPECT_EQ(read.failedPages[i].keyword, written.failedPages[i].keyword);
        EXPECT_EQ(read.failedPages[i].k, written.failedPages[i].k);
        EXPECT_EQ(read.failedPages[i].goodsId, written.failedPages[i].goodsId);
        EXPECT_EQ(read.failedPages[i].reason, written.failedPages[i].reason);
    }
}

// Both starting points must end in the same state: a path whose two parent folders do not exist,
// and a file of zero bytes. The store stays open while a second connection looks at the layout,
// and then has to accept a run.
TEST(HistorySchema, AMissingFileAndFolderAndAnEmptyFileGetTheWholeLayout) {
    TempDir dir;
    const auto nested = dir.Path() / "data" / "vantrel" / "history.sqlite3";
    const auto empty = dir.Path() / "empty.sqlite3";
    std::ofstream(empty).close();
    for (const auto& path : {nested, empty}) {
        SCOPED_TRACE(path.string());
        const auto opened = HistoryStore::Open(path.string());
        ASSERT_TRUE(opened.store) << opened.error;
        EXPECT_EQ(opened.notice, "");
        RawDb raw(path);
        EXPECT_EQ(raw.Value("PRAGMA user_version"),
                  std::to_string(history::CurrentSchemaVersion()));
        // WAL mode is written into the database file itself, which is why a separate connection
        // can see that the store chose it.
        EXPECT_EQ(raw.Value("PRAGMA journal_mode"), "wal");
        // sqlite_master lists tables and indexes alike, so one count covers all six names; a
        // missing one gives 5 or less.
        EXPECT_EQ(raw.Value("SELECT count(*) FROM sqlite_master WHERE name IN ('runs', "
                            "'searches', 'placements', 'failed_pages', 'goods_terms', "
                            "'placements_by_search')"),
                  "6");
        EXPECT_TRUE(
            opened.store->Record(KeywordRun("2026-03-01T08:00:00Z", "鞋子", {RowOf(1, "7")})).Ok());
    }
    // Made for the file: readable by its owner only.
    struct stat info {};
    // The mask 0777 drops the file type bits that stat returns with the permissions. 0700 leaves
    // group and others nothing.
    ASSERT_EQ(stat(nested.parent_path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    // Not asked to create it: a missing file is said, and nothing appears.
    const auto missing = dir.Path() / "none" / "history.sqlite3";
    const auto notCreated = HistoryStore::Open(missing.string(), {.create = false});
    EXPECT_FALSE(notCreated.store);
    EXPECT_TRUE(notCreated.missing);
    // The parent is checked rather than the file, because creating just the folder would already
    // be a trace left by reading.
    EXPECT_FALSE(std::filesystem::exists(missing.parent_path()));
}

// Builds an old file by hand, reads it without changing it, then opens it for recording, which
// brings it up to date. The order matters: once the second open has run, the file is no longer of
// the first layout and the reading case could not be tested.
TEST(HistorySchema, AFileOfTheFirstLayoutKeepsItsRunsAndComesUpToDate) {
    TempDir dir;
    const auto path = dir.Path() / "history.sqlite3";
    {
        // The first layout and a run as the program of that time wrote it.
        RawDb raw(path);
        ASSERT_EQ(raw.Exec(history::SchemaStep(1)), "");
        // The version is set by hand next to the tables, and no application id is set. The file
        // therefore has to be recognised by its version and its tables.
        ASSERT_EQ(raw.Exec("PRAGMA user_version = 1"), "");
        // The values go in by position, so they must follow the column order of the first layout.
        // The NULL after 1.5 is the daily limit, which has to come back as "不限额".
        ASSERT_EQ(raw.Exec(R"sql(
            INSERT INTO runs VALUES (1, '2026-02-01T06:00:00Z', 'keyword', '鞋子', NULL,
                                     'answered', 0);
            INSERT INTO searches VALUES (1, 1, '鞋子', 1, 'answered');
            INSERT INTO placements VALUES (1, 1, '鞋子', 1, 1, '7038867', 85, 1.5, NULL, 12.9,
                                           9.9, 345, 6, 12, '10万+', '店', '鞋');
        )sql"),
                  "");
    }
    // Reading takes it as it is; recording marks it as a history.
    const std::string before = ReadBytes(path);
    {
        // The inner scope closes the reading store before the bytes are compared, so that anything
        // it might write on closing would be noticed too.
        const auto read = HistoryStore::Open(path.string(), {.create = false});
        ASSERT_TRUE(read.store) << read.error;
        EXPECT_TRUE(read.store->ReadRun(1).Ok());
    }
    // Equal bytes show that the old version number is still there: ReadRun worked on the first
    // layout without upgrading it.
    EXPECT_EQ(ReadBytes(path), before);
    const auto opened = HistoryStore::Open(path.string());
    ASSERT_TRUE(opened.store) << opened.error;
    EXPECT_EQ(RawDb(path).Value("PRAGMA user_version"),
              std::to_string(history::CurrentSchemaVersion()));
    EXPECT_EQ(RawDb(path).Value("PRAGMA application_id"), std::to_string(history::kApplicationId));
    const auto run = opened.store->ReadRun(1);
    ASSERT_TRUE(run.Ok()) << run.error;
    ASSERT_EQ(run.value.searches.size(), 1u);
    // The row comes back in the order of the goods columns, not of the table: the table has 85,
    // 1.5 and NULL right after the goods id, while the row has them after both prices and the
    // rank. Numbers return as text, 12.9 as "12.9".
    EXPECT_EQ(Utf8Rows(run.value.searches[0].rows),
              (std::vector<std::vector<std::string>>{{"1", "鞋", "7038867", "12.9", "9.9", "1",
                                                      "85", "1.5", "不限额", "345", "6", "店", "12",
                                                      "10万+"}}));
    // A search answered with no placements is still a run worth recording, and here it also shows
    // that the upgraded tables take new rows.
    EXPECT_TRUE(opened.store->Record(KeywordRun("2026-02-02T06:00:00Z", "鞋子", {})).Ok());
}

// The file carries the history's own application id, so it is recognised as a history and refused
// for its version alone. That is a different answer from the one given for another program's file.
TEST(HistorySchema, AFileOfANewerLayoutIsLeftAsItIs) {
    TempDir dir;
    const auto path = dir.Path() / "history.sqlite3";
    // The RawDb is a temporary that ends with this statement, so its connection is closed before
    // the bytes are read for the later comparison.
    ASSERT_EQ(RawDb(path).Exec("CREATE TABLE future (x); PRAGMA user_version = 99; "
                               "PRAGMA application_id = " +
                               std::to_string(history::kApplicationId)),
              "");
    const std::string before = ReadBytes(path);
    const auto opened = HistoryStore::Open(path.string());
    EXPECT_FALSE(opened.store);
    EXPECT_NE(opened.error.find("newer version"), std::string::npos) << opened.error;
    EXPECT_EQ(ReadBytes(path), before);
    // One entry in the folder means that no log, new history or moved-aside copy was made: a newer
    // layout is not treated as damage.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()),
                            std::filesystem::directory_iterator()),
              1);
}

// Another program's file given as the history: refused with a message, by recording and by
// reading alike, and left byte for byte as it was, with nothing made beside it.
TEST(HistoryFile, AFileNotOursIsRefusedAndLeftAsItIs) {
    // Two of the lambdas below capture this string by reference, so it has to outlive the table of
    // cases.
    const std::string schema = history::SchemaStep(1);
    const struct {
        const char* name;
        std::function<void(const std::filesystem::path&)> make;
        const char* why;
    } cases[] = {
        {"a text file",
         [](const auto& path) { std::ofstream(path, std::ios::binary) << "notes\n"; },
         "not an SQLite database"},
        {"a page of bytes",
         [](const auto& path) { std::ofstream(path, std::ios::binary) << std::string(8192, 'x'); },
         "not an SQLite database"},
        {"another program's database",
         [](const auto& path) {
             // A sound database with a version number but foreign tables. The version alone must
             // not make it a history.
             ASSERT_EQ(RawDb(path).Exec("CREATE TABLE notes (text); INSERT INTO notes VALUES "
                                        "('x'); PRAGMA user_version = 3"),
                       "");
         },
         "tables of another program"},
        {"another program's id on our tables",
         [&](const auto& path) {
             // Here the tables and the version are right, but an application id is set and it is a
             // different one. A foreign id outweighs matching tables.
             ASSERT_EQ(RawDb(path).Exec(schema + "PRAGMA user_version = 1; "
                                                 "PRAGMA application_id = 1234"),
                       "");
         },
         "tables of another program"},
        {"our tables and one more, without an id",
         [&](const auto& path) {
             // Without an id the tables must match the layout exactly. The same tables with
             // version 1 and nothing else are accepted in the upgrade test above; one extra table
             // is enough for refusal.
             ASSERT_EQ(RawDb(path).Exec(schema + "CREATE TABLE extra (x); "
                                                 "PRAGMA user_version = 1"),
                       "");
         },
         "tables of another program"},
        {"tables without a version",
         [](const auto& path) { ASSERT_EQ(RawDb(path).Exec("CREATE TABLE runs (x)"), ""); },
         "tables of another program"},
    };
    for (const auto& c : cases) {
        for (const bool create : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (create ? ", recording" : ", reading"));
            // A new folder for every pairing of case and mode keeps the later count of directory
            // entries at exactly one.
            TempDir dir;
            const auto path = dir.Path() / "notes.txt";
            c.make(path);
            const std::string before = ReadBytes(path);
            const auto opened = HistoryStore::Open(path.string(), {.create = create});
            EXPECT_FALSE(opened.store);
            // "missing" is kept for a path that holds no history yet. Here a file is present, so a
            // caller that offers to start a new one must not be told that it is missing.
            EXPECT_FALSE(opened.missing);
            EXPECT_TRUE(opened.error.starts_with(path.string() + " is not a Vantrel history ("))
                << opened.error;
            EXPECT_NE(opened.error.find(c.why), std::string::npos) << opened.error;
            EXPECT_NE(opened.error.find("left as it is"), std::string::npos) << opened.error;
            // A notice would mean that the file had been moved aside as damaged, which must not
            // happen to a file that belongs to someone else.
            EXPECT_EQ(opened.notice, "");
            EXPECT_EQ(ReadBytes(path), before);
            EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()),
                                    std::filesystem::directory_iterator()),
                      1);
        }
    }
}

// Reading never makes a file: neither a missing one nor the tables of an empty one.
TEST(HistoryFile, ReadingMakesNothing) {
    TempDir dir;
    const auto missing = dir.Path() / "history.sqlite3";
    const auto none = HistoryStore::Open(missing.string(), {.create = false});
    EXPECT_TRUE(none.missing);
    EXPECT_FALSE(std::filesystem::exists(missing));

    // A file of zero bytes counts as missing when reading: it is there, but holds no history, and
    // its size must still be 0 afterwards.
    const auto empty = dir.Path() / "empty.sqlite3";
    std::ofstream(empty).close();
    const auto read = HistoryStore::Open(empty.string(), {.create = false});
    EXPECT_FALSE(read.store);
    EXPECT_TRUE(read.missing);
    EXPECT_EQ(std::filesystem::file_size(empty), 0u);
    // Recording may start a history there: the file holds nothing.
    const auto recorded = HistoryStore::Open(empty.string());
    ASSERT_TRUE(recorded.store) << recorded.error;
    EXPECT_EQ(RawDb(empty).Value("PRAGMA application_id"),
              std::to_string(history::kApplicationId));
}

// Under a umask that keeps nothing back, the folder and the file (its log and index too) are
// still the owner's alone; a link at the path to a file that does not exist makes nothing.
TEST(HistoryFile, MadeForItsOwnerAloneAndNeverThroughALink) {
    TempDir dir;
    // umask belongs to the whole process, and the call returns the old value. It is put back only
    // after the link case, so both openings run with a mask that would let group and others in.
    const mode_t mask = umask(0);
    const auto path = dir.Path() / "data" / "vantrel" / "history.sqlite3";
    {
        const auto opened = HistoryStore::Open(path.string());
        ASSERT_TRUE(opened.store) << opened.error;
        // The run is recorded before the files are looked at, so that the log exists. The checks
        // stay inside this block because SQLite normally removes the -wal file when the last
        // connection closes.
        ASSERT_TRUE(opened.store->Record(KeywordRun("2026-03-01T08:00:00Z", "鞋", {})).Ok());
        for (const auto& file : {path.parent_path().parent_path(), path.parent_path(), path,
                                 std::filesystem::path(path.string() + "-wal")}) {
            struct stat info {};
            ASSERT_EQ(stat(file.c_str(), &info), 0) << file;
            // Folders need the execute bit to be entered, so 0700 is expected for the two folders
            // and 0600 for the database and its log.
            EXPECT_EQ(info.st_mode & 0777, S_ISDIR(info.st_mode) ? 0700u : 0600u) << file;
        }
    }
    const auto link = dir.Path() / "link.sqlite3";
    const auto target = dir.Path() / "elsewhere.sqlite3";
    // The link points to a file that does not exist. An ordinary create would follow it and make
    // the target, somewhere other than the path that was given.
    std::filesystem::create_symlink(target, link);
    const auto refused = HistoryStore::Open(link.string());
    umask(mask);
    EXPECT_FALSE(refused.store);
    EXPECT_NE(refused.error.find("symbolic link"), std::string::npos) << refused.error;
    EXPECT_FALSE(std::filesystem::exists(target));
}

// Records one run of each kind in a single store and reads all three back afterwards, so a mix-up
// between runs would show as well. The raw queries at the end then check how the values are
// stored, which the round trip alone cannot tell.
TEST(HistoryRecord, RunsReadBackExactly) {
    TempDir dir;
    auto opened = HistoryStore::Open((dir.Path() / "h.sqlite3").string());
    ASSERT_TRUE(opened.store) << opened.error;
    HistoryStore& store = *opened.store;

    // Cells as the analyses leave them: no daily limit, a failed goods page (empty cells),
    // numbers in forms a number type would not give back, a character outside GBK, quotes.
    RunRecord keyword =
        KeywordRun("2026-03-01T08:00:00Z", "男士 鞋子",
                   {Row({"1", "鞋\"子\" 😀", "7038867", "12.9", "9.9", "1", "85.00000238419", "1.5",
                         "不限额", "345", "6", "店,铺", "12", "10万+"}),
                    Row({"2", "", "7038868", "", "", "7", "72", "0.42", "50", "", "", "", "", ""}),
                    Row({"3", "x", "0012", "9.90", "1e5", "13", "-0", "100", "1000", "0", "-3",
                         "shop", "007", "3.0"})});
    // The failed page belongs to the second row: k is its place, 2, and the goods id is the same.
    // The keyword stays empty, since the run has just one search.
    keyword.failedPages.push_back(
        {.keyword = {}, .k = 2, .goodsId = "7038868", .reason = "cut off (connection closed)"});

    // Covers what only a batch can hold: an unanswered search between two answered ones, and a
    // keyword listed twice whose two answers must stay apart and in order. The failed page names
    // its keyword, because goods 12 was placed in two of the searches.
    RunRecord batch;
    batch.startedAt = Day("2026-03-01T09:30:15Z");
    batch.kind = RunKind::Batch;
    batch.searches = {Search("鞋子", {RowOf(1, "11"), RowOf(2, "12")}),
                      {.keyword = Utf8ToGbk("男鞋"),
                       .answered = false,
                       .outcome = "timed out (no answer within 60 s)",
                       .rows = {}},
                      Search("鞋子", {RowOf(1, "12")})};  // a keyword listed twice
    batch.failedPages.push_back({.keyword = Utf8ToGbk("鞋子"),
                                 .k = 2,
                                 .goodsId = "12",
                                 .reason = "answered with status 404"});

    // A category run has no keyword. Its id goes into the query, and the only search is recorded
    // with an empty keyword.
    RunRecord category;
    category.startedAt = Day("2026-03-02T00:00:00Z");
    category.kind = RunKind::Category;
    category.query = "5794";
    category.categoryName = Utf8ToGbk("运动鞋");
    category.searches = {
        {.keyword = {}, .answered = true, .outcome = "answered", .rows = {RowOf(1, "21")}}};

    std::vector<int64_t> ids;
    for (const RunRecord* run : {&keyword, &batch, &category}) {
        const auto recorded = store.Record(*run);
        ASSERT_TRUE(recorded.Ok()) << recorded.error;
        ids.push_back(recorded.value);
    }
    ExpectSameRun(store.ReadRun(ids[0]).value, keyword);
    ExpectSameRun(store.ReadRun(ids[1]).value, batch);
    ExpectSameRun(store.ReadRun(ids[2]).value, category);
    // The category run was recorded last, so the id after it belongs to no run. Asking for it must
    // give an error and not an empty run.
    EXPECT_FALSE(store.ReadRun(ids[2] + 1).Ok());

    // Numbers are kept as numbers where they give back their text, and "不限额" as NULL.
    RawDb raw(dir.Path() / "h.sqlite3");
    // Asks SQLite for the storage class of one cell. The three goods ids used below occur in one
    // placement each, so the query has a single answer.
    const auto typeOf = [&](const std::string& column, const std::string& goodsId) {
        return raw.Value("SELECT typeof(" + column + ") FROM placements WHERE goods_id = '" +
                         goodsId + "'");
    };
    EXPECT_EQ(typeOf("daily_limit", "7038867"), "null");
    EXPECT_EQ(typeOf("daily_limit", "7038868"), "integer");
    EXPECT_EQ(typeOf("bid", "7038868"), "real");
    EXPECT_EQ(typeOf("price", "7038868"), "null");
    // "9.90" read as a number would come back as "9.9", so it is kept as text. "50" and "0.42"
    // survive the conversion and become integer and real, while the empty price of the failed page
    // becomes NULL.
    EXPECT_EQ(typeOf("price", "0012"), "text");
    EXPECT_EQ(typeOf("rank", "0012"), "integer");
    // The batch's outcome is summed up from its searches: one of three was unanswered. The failed
    // goods page is counted apart, after the slash.
    EXPECT_EQ(raw.Value("SELECT outcome || '/' || failed_page_count FROM runs WHERE id = " +
                        std::to_string(ids[1])),
              "1 of 3 searches failed/1");
    // Read directly, the name is plain UTF-8 with its quotes and the character outside GBK intact,
    // so other SQLite tools can show it.
    EXPECT_EQ(raw.Value("SELECT goods_name FROM placements WHERE goods_id = '7038867'"),
              "鞋\"子\" 😀");
}

history::HistoryFilter ForKeyword(const std::string& keywordUtf8) {
    history::HistoryFilter filter;
    filter.keyword = Utf8ToGbk(keywordUtf8);
    return filter;
}

// A bare date stands for midnight UTC, so a run at 08:00 on the "until" day lies outside the
// range.
history::HistoryFilter Between(const std::string& since, const std::string& until) {
    history::HistoryFilter filter;
    filter.since = Day(since);
    filter.until = Day(until);
    return filter;
}

// Goods 7 under 鞋子 on four days and in one category; a failed search, another keyword and
// another goods around it.
class GoodsQuestions : public ::testing::Test {
protected:
    // Runs before each test of the fixture with a fresh folder. A fatal failure here or in Add
    // makes GoogleTest skip the test body, so the tests may use store_ without checking it.
    void SetUp() override {
        auto opened = HistoryStore::Open((dir_.Path() / "h.sqlite3").string());
        ASSERT_TRUE(opened.store) << opened.error;
        store_ = std::move(opened.store);
        Add(KeywordRun("2026-03-01T08:00:00Z", "鞋子", {RowOf(1, "7", "1.5"), RowOf(2, "8")}));
        Add(KeywordRun("2026-03-02T08:00:00Z", "鞋子", {RowOf(1, "8")}));  // not placed
        // KeywordRun makes an answered search, which is then turned into a failed one. It must not
        // appear as "not placed", because a search without an answer says nothing about placement.
        RunRecord failed = KeywordRun("2026-03-03T08:00:00Z", "鞋子", {});
        failed.searches[0].answered = false;
        failed.searches[0].outcome = "unreachable";
        Add(failed);
        RunRecord batch;
        batch.startedAt = Day("2026-03-04T08:00:00Z");
        batch.kind = RunKind::Batch;
        // Placed twice in one answer: the first place counts.
        batch.searches = {Search("男鞋", {RowOf(1, "9")}),
                          Search("鞋子", {RowOf(1, "8"), RowOf(2, "7", "2"), RowOf(3, "7")}),
                          Search("球鞋", {RowOf(1, "7")})};
        Add(batch);
        RunRecord category;
        category.startedAt = Day("2026-03-05T08:00:00Z");
        category.kind = RunKind::Category;
        category.query = "5794";
        category.searches = {
            {.keyword = {}, .answered = true, .outcome = "answered", .rows = {RowOf(4, "7")}}};
        Add(category);
        // Add only reads the run, so the same object can be changed and recorded again. This gives
        // category 5794 a later answer without goods 7.
        category.startedAt = Day("2026-03-06T08:00:00Z");
        category.searches[0].rows = {RowOf(1, "8")};
        Add(category);
        category.query = "6000";  // a category it was never placed in
        Add(category);
    }

    // Kept as a void function because ASSERT macros return without a value.
    void Add(const RunRecord& run) { ASSERT_TRUE(store_->Record(run).Ok()); }

    // "day keyword-or-category rank" per sighting; rank "-" when not placed.
    std::vector<std::string> Lines(const history::HistoryFilter& filter = {}) {
        const auto sightings = store_->GoodsHistory("7", filter);
        EXPECT_TRUE(sightings.Ok()) << sightings.error;
        std::vector<std::string> lines;
        for (const auto& s : sightings.value) {
            lines.push_back(
                history::FormatUtc(s.startedAt).substr(5, 5) + " " +
                (s.kind == RunKind::Category ? "category:" + s.categoryId : GbkToUtf8(s.keyword)) +
                " " + (s.placement ? std::to_string(s.placement->rank) : "-"));
        }
        return lines;
    }

    // Declared before the store on purpose: members are destroyed in reverse order, so the
    // database is closed before its folder object goes.
    TempDir dir_;
    std::unique_ptr<HistoryStore> store_;
};

TEST_F(GoodsQuestions, EverySearchItWasOrCouldHaveBeenPlacedInOldestFirst) {
    // Without a filter, a search counts if its keyword or category placed goods 7 at some time.
    // That keeps 03-02 and 03-06 as "-" but leaves out 男鞋 and category 6000. Ranks are not places:
    // place 1 has rank 1, place 2 has 7 and place 4 has 19.
    EXPECT_EQ(Lines(), (std::vector<std::string>{"03-01 鞋子 1", "03-02 鞋子 -", "03-04 鞋子 7",
                                                 "03-04 球鞋 1", "03-05 category:5794 19",
                                                 "03-06 category:5794 -"}));
    EXPECT_EQ(Lines(ForKeyword("鞋子")),
              (std::vector<std::string>{"03-01 鞋子 1", "03-02 鞋子 -", "03-04 鞋子 7"}));
    // Naming a keyword changes the rule: its answered searches are listed even if the goods was
    // never placed under it.
    EXPECT_EQ(Lines(ForKeyword("男鞋")), (std::vector<std::string>{"03-04 男鞋 -"}));
    EXPECT_EQ(Lines(Between("2026-03-02", "2026-03-05")),
              (std::vector<std::string>{"03-02 鞋子 -", "03-04 鞋子 7", "03-04 球鞋 1"}));

    // The typed numbers of the first place.
    const auto sightings = store_->GoodsHistory("7", ForKeyword("鞋子"));
    // Index 2 is the sighting of 03-04, where goods 7 stood at places 2 and 3. Order 2 and bid 2.0
    // show that the first place was taken.
    const auto& placed = *sightings.value[2].placement;
    EXPECT_EQ(placed.order, 2);
    EXPECT_EQ(placed.bid, 2.0);
    EXPECT_EQ(placed.qualityScore, 85.0);
    EXPECT_EQ(placed.dailyLimit, 50.0);
    EXPECT_FALSE(placed.unlimited);
    // The row keeps the cell's text, "2", beside the typed value 2.0.
    EXPECT_EQ(GbkToUtf8(Cell(placed.row, GoodsColumn::Bid)), "2");

    EXPECT_TRUE(store_->GoodsHistory("404").value.empty());
}

TEST_F(GoodsQuestions, GoodsIdsKeywordsAndTheLastSearchOfAKeyword) {
    EXPECT_EQ(store_->GoodsIds().value, (std::vector<GbkText>{"7", "8", "9"}));
    // Goods 7 was placed under 鞋子 first, yet 球鞋 comes first, so the list is not in order of
    // recording. Its category placements add no keyword, and 男鞋 is absent because only goods 9 was
    // placed there.
    EXPECT_EQ(store_->KeywordsOfGoods("7").value,
              (std::vector<GbkText>{Utf8ToGbk("球鞋"), Utf8ToGbk("鞋子")}));

    // The failed search of 03-03 is no answer: the last search is that of the batch.
    const auto last = store_->LastSearch(Utf8ToGbk("鞋子"));
    ASSERT_TRUE(last.Ok()) << last.error;
    ASSERT_TRUE(last.value.has_value());
    EXPECT_EQ(history::FormatUtc(last.value->startedAt), "2026-03-04T08:00:00Z");
    std::vector<std::string> ids;
    for (const auto& placement : last.value->placements) {
        ids.push_back(Cell(placement.row, GoodsColumn::GoodsId));
    }
    // The answer is given whole and in its order, with both places of goods 7, whereas
    // GoodsHistory reduces them to one sighting.
    EXPECT_EQ(ids, (std::vector<std::string>{"8", "7", "7"}));
    // A keyword that was never searched gives no value, which a caller can tell apart from a
    // search with no placements.
    EXPECT_FALSE(store_->LastSearch(Utf8ToGbk("凉鞋")).value.has_value());
}

// A time is taken with a "T" or a space and with or without the "Z", and a date alone means
// midnight. Dates must exist: 29 February passes in 2028, a leap year, and fails in 2026. Hour 24,
// single digits and an offset such as +08:00 are refused, not converted.
TEST(HistoryTime, IsoTimesBothWays) {
    const struct {
        const char* text;
        const char* formatted;  // nullptr: not a time
    } cases[] = {
        {"2026-03-01T08:09:10Z", "2026-03-01T08:09:10Z"},
        {"2026-03-01T08:09:10", "2026-03-01T08:09:10Z"},
        {"2026-03-01 08:09:10", "2026-03-01T08:09:10Z"},
        {"2028-02-29", "2028-02-29T00:00:00Z"},
        {"2026-02-29", nullptr},
        {"2026-03-01T24:00:00Z", nullptr},
        {"2026-3-1", nullptr},
        {"2026-03-01T08:09:10+08:00", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        const auto parsed = history::ParseUtc(c.text);
        if (c.formatted == nullptr) {
            EXPECT_FALSE(parsed) << c.text;
        } else {
            // The next line dereferences the result, so a failed parse has to end the test here.
            ASSERT_TRUE(parsed) << c.text;
            EXPECT_EQ(history::FormatUtc(*parsed), c.formatted);
        }
    }
}

TEST(HistoryTime, TheDefaultFileFollowsXdgDataHome) {
    const char* saved = std::getenv("XDG_DATA_HOME");
    // The value is copied because setenv may invalidate the pointer from getenv. Afterwards
    // "saved" is only compared with null.
    const std::string keep = saved != nullptr ? saved : "";
    setenv("XDG_DATA_HOME", "/data/home", 1);
    EXPECT_EQ(history::DefaultHistoryPath(), "/data/home/vantrel/history.sqlite3");
    setenv("XDG_DATA_HOME", "relative", 1);  // not absolute: ignored
    // Makes sure HOME is set, since the expected path below is built from it and a std::string
    // cannot be made from a null pointer.
    setenv("HOME", std::getenv("HOME") != nullptr ? std::getenv("HOME") : "/root", 1);
    EXPECT_EQ(history::DefaultHistoryPath(),
              std::string(std::getenv("HOME")) + "/.local/share/vantrel/history.sqlite3");
    // The environment is shared by all tests of the process, so it is put back. A variable that
    // was unset is removed again, not left as an empty string.
    if (saved != nullptr) {
        setenv("XDG_DATA_HOME", keep.c_str(), 1);
    } else {
        unsetenv("XDG_DATA_HOME");
    }
}

}  // namespace
}  // namespace vantrel::test
