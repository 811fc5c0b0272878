#pragma once
// The analyses of the program, one coroutine each, shared by the window, the command-line
// program, the tests and the benchmarks. Each takes the hosts and its inputs and reports through
// one events value; none knows of widgets or of output formats.

#include <QCoro/QCoroTask>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "market/Category.h"
#include "market/Formats.h"
#include "market/Hosts.h"
#include "text/GbkText.h"
#include "web/Network.h"
#include "web/Transfer.h"

namespace vantrel {

struct AnalysisLimits {
    std::chrono::milliseconds firstRequest{60000};  // search, category and suggestion requests
    std::chrono::milliseconds pageNoData{60000};    // a goods page without data
    std::chrono::milliseconds pageOverall{120000};  // a goods page as a whole; 0 = no limit
    std::chrono::milliseconds batchPause{2000};     // between a keyword's search and its pages
};

struct AnalysisContext {
    Hosts hosts;
    AnalysisLimits limits;
    Cancellation cancel;
    // Ends the analysis before its next request; the one in flight still completes, so a user's
    // stop keeps the row in hand.
    Cancellation stop{};
    // The proxy of every request here; the sign-in cookies of the marketplace's requests only
    // (never the maker's page).
    NetworkSettings network{};
};

// One request and how it ended.
struct RequestReport {
    GbkText url;
    FetchOutcome outcome = FetchOutcome::Unreachable;
    long status = 0;
    std::string reason;

    // Answered with a status that is no error: a 4xx or 5xx answer (a proxy's 407 too) is a
    // failed request like a refused connection.
    bool Answered() const { return outcome == FetchOutcome::Answered && status < 400; }
};

// How a request ended, in one English line: "answered with status 404", "timed out (...)".
std::string DescribeRequest(const RequestReport& request);

struct FailedPage {
    int k = 0;        // the row (from 1) within its answer
    GbkText keyword;  // batch: the keyword of the row; empty otherwise
    GbkText goodsId;
    RequestReport request;
};

struct AnalysisSummary {
    int rows = 0;            // goods rows completed (header rows not counted)
    int failedPages = 0;     // goods pages that did not answer whole
    int failedRequests = 0;  // first requests that failed (a batch: one per failed keyword)
    int unreadRecords = 0;   // placements the answers held but that were not read (their ids)
    int notJson = 0;         // answered first requests whose answer is not JSON
    int missingFields = 0;   // placements read without bid, quality score or daily limit
    int beyondLimit = 0;     // placements after the first 1000 of an answer, not read
    int fallbackPages = 0;   // goods pages read without their embedded data (first occurrences)
    bool cancelled = false;  // cancelled or stopped before its end
    std::chrono::milliseconds elapsed{0};

    // Something the answers held did not become whole rows (pages read by the fallback still
    // give their fields, so they do not count).
    bool Incomplete() const {
        return failedPages > 0 || unreadRecords > 0 || notJson > 0 || missingFields > 0 ||
               beyondLimit > 0;
    }
};

// What one search or category answer gave less of than it held.
struct AnswerNotes {
    bool notJson = false;
    int placements = 0;  // placements read
    int missingBid = 0;
    int missingQuality = 0;
    int missingLimit = 0;
    int beyondLimit = 0;  // placements after the first 1000, not read

    bool Any() const {
        return notJson || missingBid > 0 || missingQuality > 0 || missingLimit > 0 ||
               beyondLimit > 0;
    }
};

// Fields missing from placements: each group names the fields (0 bid, 1 quality score, 2 daily
// limit, in that order) missing from the same number of placements, so that a report says
// "20 placements without bid and quality score" once rather than once per field.
struct MissingFields {
    int placements = 0;
    std::vector<int> fields;
};
std::vector<MissingFields> GroupMissingFields(int bid, int quality, int limit);

// The notes in English lines: "the answer is not JSON", "20 placements without bid and quality
// score", "the answer holds 1200 placements; the first 1000 are read".
std::vector<std::string> DescribeAnswerNotes(const AnswerNotes& notes);

struct AnalysisEvents {
    // After the search or category request (in a batch: after each keyword's search), with the
    // number of promoted records read from it.
    std::function<void(const RequestReport& request, int slotCount)> onFirstRequest;
    // Batch only: keyword `index` of `count` (from 1), before its search.
    std::function<void(int index, int count, const GbkText& keyword)> onKeyword;
    // Batch only: the work queue at the start and after each keyword (the keyword in hand is its
    // first line).
    std::function<void(const GbkText& queue)> onQueue;
    // Batch only: the pause before the first goods page starts (milliseconds).
    std::function<void(int milliseconds)> onPause;
    // Slot k (from 1), before its goods page is requested.
    std::function<void(int k, const PromotionSlot& slot)> onSlot;
    // Row k, once complete, before the next goods page is requested.
    std::function<void(int k, const PromotedGoodsRow& row)> onRow;
    std::function<void(const FailedPage& page)> onPageFailed;
    // An answer holds placements that were not read (their goods id is no id): "no rows" or
    // fewer rows would otherwise pass for a whole result.
    std::function<void(const RequestReport& request, int held, int read)> onUnreadRecords;
    // After onFirstRequest, when an answered request's answer is not JSON, or its placements
    // lack fields or exceed what is read (DescribeAnswerNotes words them).
    std::function<void(const RequestReport& request, const AnswerNotes& notes)> onAnswerNotes;
    std::function<void(const AnalysisSummary& summary)> onSummary;
};

// Adds `added` to an event of an AnalysisEvents, to run after what the event runs already, so
// that several listeners (the rows, the status line, the history) share one analysis.
template <typename... Arguments, typename Added>
void AlsoOn(std::function<void(Arguments...)>& event, Added added) {
    event = [before = std::move(event), added = std::move(added)](Arguments... arguments) {
        if (before) before(arguments...);
        added(arguments...);
    };
}

// The keyword's search (exactly as given), then each promoted record's goods page in turn.
QCoro::Task<AnalysisSummary> AnalyseKeyword(AnalysisContext context, GbkText keyword,
                                            AnalysisEvents events);

// Every keyword of a CR LF list (cleaned with CleanKeywordList): its search, the pause, its goods
// pages. With `locateId`, onRow is called only for the rows of that goods id.
QCoro::Task<AnalysisSummary> RunKeywordBatch(AnalysisContext context, GbkText keywordList,
                                             AnalysisEvents events,
                                             std::optional<GbkText> locateId = std::nullopt);

// The promoted goods of a level-3 category, each completed with its goods page.
QCoro::Task<AnalysisSummary> QueryCategoryPromotion(AnalysisContext context, GbkText level3Id,
                                                    AnalysisEvents events);

struct CategoryListAnswer {
    RequestReport request;
    CategoryListText list;  // empty when the request failed
    bool notJson = false;   // answered, but not JSON (levels 2 and 3)
    int unreadEntries = 0;  // entries left out for their id
};

// Level 1 from the maker's information page.
QCoro::Task<CategoryListAnswer> LoadLevelOneList(AnalysisContext context);
// Levels 2 and 3 from the groups endpoint.
QCoro::Task<CategoryListAnswer> LoadSubcategoryList(AnalysisContext context, GbkText parentId,
                                                    int level);

struct SuggestionExpansion {
    RequestReport first;             // the seed's request
    std::vector<GbkText> seedWords;  // the seed's own suggestions, in order
    GbkText words;                   // both levels, repeats removed, each line ending in CR LF
    int failedRequests = 0;          // second-level requests that failed
    int notJson = 0;                 // answered requests whose answer is not JSON
    int wordsNotAsked = 0;           // first-level words past kMaxSecondLevelWords, not asked about
    bool cancelled = false;
};

// The most second-level requests one expansion makes.
inline constexpr int kMaxSecondLevelWords = 200;

struct SuggestionEvents {
    // Before the i-th of n second-level requests.
    std::function<void(int index, int count)> onProgress;
    // The words of each request as it is answered, the seed's first (repeats not yet removed).
    std::function<void(const std::vector<GbkText>& words)> onWords;
};

// The seed's suggestions, then those of each of them in turn, then the repeats removed.
QCoro::Task<SuggestionExpansion> ExpandSuggestions(AnalysisContext context, GbkText seed,
                                                   SuggestionEvents events = {});

}  // namespace vantrel
