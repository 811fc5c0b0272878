#pragma once
// The run history: every completed analysis (a keyword, a batch of keywords, a category) with
// its placements, in one SQLite file that the window and vantrel-cli share.
//
// Texts come in and go out as GbkText, like everywhere else in the program; the file holds them
// as UTF-8. Cell texts that are numbers are kept as numbers, each in the form that gives back
// exactly the text it came from. Nothing here throws or prints: every failure comes back as a
// message, so that a caller can show its analysis's result whatever happens to the history.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "history/HistoryTime.h"
#include "market/Formats.h"
#include "text/GbkText.h"

struct sqlite3;

namespace vantrel::history {

enum class RunKind { Keyword, Batch, Category };

// "keyword", "batch", "category": as the file and the command line write them.
const char* RunKindName(RunKind kind);

// One first request of a run (a keyword's search, or the category request) and its rows.
struct SearchRecord {
    GbkText keyword;                     // empty in a category run
    bool answered = true;                // false: nothing is known of the placements of this search
    std::string outcome;                 // UTF-8: "answered", or how the request failed
    std::vector<PromotedGoodsRow> rows;  // every row, in answer order
};

struct FailedPageRecord {
    GbkText keyword;  // empty outside a batch
    int k = 0;        // the row (from 1) within its answer
    GbkText goodsId;
    std::string reason;  // UTF-8
};

struct RunRecord {
    TimePoint startedAt{};
    RunKind kind = RunKind::Keyword;
    GbkText query;         // the keyword; a category run: the level-3 id; a batch: empty
    GbkText categoryName;  // category runs, when known
    std::vector<SearchRecord> searches;  // one, or one per keyword of a batch in its order
    std::vector<FailedPageRecord> failedPages;
};

// A recorded row with its typed numbers.
struct Placement {
    PromotedGoodsRow row;  // the fourteen cells as they were recorded
    int order = 0;         // the row's number within its answer
    int rank = 0;
    std::optional<double> qualityScore;
    std::optional<double> bid;
    std::optional<double> dailyLimit;  // nothing when unlimited (or not a number)
    bool unlimited = false;            // the daily limit was "不限额"
};

// One answered search of a recorded run, as it concerns one goods id.
struct GoodsSighting {
    int64_t runId = 0;
    TimePoint startedAt{};
    RunKind kind = RunKind::Keyword;
    GbkText keyword;                     // empty in a category run
    GbkText categoryId;                  // category runs
    std::optional<Placement> placement;  // nothing: searched, but the goods was not among the rows
};

// The latest answered search of one keyword, with its placements in answer order.
struct KeywordSnapshot {
    int64_t runId = 0;
    TimePoint startedAt{};
    std::vector<Placement> placements;
};

struct HistoryFilter {
    std::optional<GbkText> keyword;  // only the searches of this keyword
    std::optional<TimePoint> since;  // runs started at or after
    std::optional<TimePoint> until;  // runs started before
};

// A value, or the message saying why there is none. `notice` tells of something done on the
// way that the user should hear of (a damaged file moved aside), also when the call succeeded.
template <typename T>
struct Result {
    T value{};
    std::string error;
    std::string notice;
    bool Ok() const { return error.empty(); }
};

class HistoryStore;

struct OpenOptions {
    // false: reading only. The file is opened read-only: never created (a missing one is
    // reported as `missing`), changed, brought up to date or moved aside.
    bool create = true;
    // The check reads the whole file (most of a second for a year of daily batches), so it is
    // done on opening only when the last one is this long ago; zero: on every opening.
    std::chrono::seconds checkInterval = std::chrono::hours(24);
};

struct OpenResult {
    std::unique_ptr<HistoryStore> store;  // empty on failure
    std::string error;                    // why there is no store
    std::string notice;                   // e.g. the damaged file that was moved aside
    bool missing = false;                 // OpenOptions::create was off and there is no file
};

// The schema version this program writes; a file of a higher version is left alone.
int CurrentSchemaVersion();

// One connection to the history file. Not for use from two threads at once; two stores (in one
// process or in two) may record into the same file at the same time.
class HistoryStore {
public:
    // Opens the file (and creates it and its folder, unless told not to), checks it when the
    // check is due, and brings its schema up to date. Only a history is opened: a file that is
    // not an SQLite database, or holds tables without the history's application id (a file of
    // the previous version, holding exactly the history's tables, is taken and marked), is
    // refused and left as it is. A history of ours that fails the check is renamed
    // "<path>.broken-<time>" and a new one is started, which `notice` reports; so is one found
    // damaged later, while recording.
    static OpenResult Open(const std::string& path, OpenOptions options = {});

    ~HistoryStore();
    HistoryStore(const HistoryStore&) = delete;
    HistoryStore& operator=(const HistoryStore&) = delete;

    const std::string& Path() const { return path_; }

    // The whole run in one transaction: its id, or an error, and then nothing of it is kept.
    // A file found damaged while recording is moved aside and the run recorded in a new one.
    Result<int64_t> Record(const RunRecord& run);

    // A recorded run as it was given to Record.
    Result<RunRecord> ReadRun(int64_t runId);

    // The answered searches in which the goods id was seen or could have been: every search of
    // a keyword it was ever seen under (or of filter.keyword), and every category run of a
    // category it was seen in (none when filter.keyword is set), oldest first. When it was
    // placed twice in one answer, its first place counts.
    Result<std::vector<GoodsSighting>> GoodsHistory(const GbkText& goodsId,
                                                    const HistoryFilter& filter = {});

    // Every goods id ever placed, in text order.
    Result<std::vector<GbkText>> GoodsIds();
    // The keywords the goods id was placed under, in text order.
    Result<std::vector<GbkText>> KeywordsOfGoods(const GbkText& goodsId);

    // The latest answered search of the keyword (by start time, then by order of recording);
    // nothing when it was never searched.
    Result<std::optional<KeywordSnapshot>> LastSearch(const GbkText& keyword);

    // The latest recorded run of the kind (by start time, then by order of recording).
    Result<std::optional<int64_t>> LatestRun(RunKind kind);

private:
    HistoryStore(std::string path, sqlite3* db);
    Result<int64_t> RecordOnce(const RunRecord& run);

    std::string path_;
    sqlite3* db_ = nullptr;
};

}  // namespace vantrel::history
