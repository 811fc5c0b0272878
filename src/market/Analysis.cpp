/*
 * Runs market analyses as coroutines: a first request brings a listing, and each record read from
 * it is then completed with its own goods page. The single listings and the keyword batch share
 * one path, ReadRecords, then CompleteSlots, then Finish, and all three work on one
 * AnalysisSummary that starts in the outer coroutine. Progress leaves through the optional
 * callbacks of AnalysisEvents, in the order the work happens. Cancelling reaches into a running
 * fetch, while a stop is only looked at between requests and during the batch pause. The category
 * lists and the suggestion expansion use the same first request but return their own result
 * structs.
 */
#include "market/Analysis.h"

#include <QCoro/QCoroTimer>
#include <QTimer>

#include "market/AnswerReader.h"
#include "market/Endpoints.h"
#include "market/KeywordAnalysis.h"
#include "market/Suggestions.h"
#include "text/CodePage.h"
#include "text/TextUtil.h"
#include "web/Fetch.h"

namespace vantrel {
namespace {

using Clock = std::chrono::steady_clock;

std::chrono::milliseconds Since(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
}

// Copies the URL, outcome and reason out, so the report stays valid after the answer and its large
// body are gone.
RequestReport ReportOf(const PageAnswer& answer) {
    return {.url = answer.url,
            .outcome = answer.exchange.outcome,
            .status = answer.exchange.status,
            .reason = answer.exchange.reason};
}

// Reports the first answer of a listing: its outcome, and what it held but did not give whole.
void ReportAnswer(const PageAnswer& answer, const SlotReading& reading,
                  const AnalysisEvents& events, AnalysisSummary& summary) {
    RequestReport report = ReportOf(answer);
    const int read = static_cast<int>(reading.records.size());
    // A failed request is counted and still announced through onFirstRequest. A cancelled one does
    // not get here, because ReadRecords returns before reporting it.
    if (!report.Answered()) ++summary.failedRequests;
    if (events.onFirstRequest) events.onFirstRequest(report, read);
    // An error page or a failed request is said as such; what it is made of adds nothing.
    if (!report.Answered()) return;
    // The number held is the records read plus those refused for their id: 17 read and 3 refused
    // are reported as 20 held, 17 read. Placements past the limit are not in this sum; they go
    // into the notes below.
    if (reading.badIds > 0) {
        summary.unreadRecords += reading.badIds;
        if (events.onUnreadRecords) events.onUnreadRecords(report, read + reading.badIds, read);
    }
    const AnswerNotes notes{.notJson = !reading.json,
                            .placements = read,
                            .missingBid = reading.missingBid,
                            .missingQuality = reading.missingQuality,
                            .missingLimit = reading.missingLimit,
                            .beyondLimit = reading.beyondLimit};
    if (!notes.Any()) return;
    if (notes.notJson) ++summary.notJson;
    // missingAny counts a placement once however many fields it lacks, so one without bid and
    // quality score adds 1 here, though it raises both missingBid and missingQuality.
    summary.missingFields += reading.missingAny;
    summary.beyondLimit += reading.beyondLimit;
    if (events.onAnswerNotes) events.onAnswerNotes(report, notes);
}

// Cancelled, or stopped by its user: no further request.
bool Ending(const AnalysisContext& context) {
    return context.cancel.Cancelled() || context.stop.Cancelled();
}

// A pause that ends early when the analysis is cancelled or stopped.
QCoro::Task<> Pause(std::chrono::milliseconds length, AnalysisContext context) {
    if (length.count() <= 0 || Ending(context)) co_return;
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    timer.start(length);
    // Either signal restarts the running timer with a zero interval, so the co_await below resumes
    // at the next turn of the event loop instead of after the full length.
    const int cancelId = context.cancel.OnCancel([&timer] { timer.start(0); });
    const int stopId = context.stop.OnCancel([&timer] { timer.start(0); });
    co_await timer;
    // The callbacks hold a reference to the local timer, so both must be forgotten before this
    // coroutine ends; a later cancel would otherwise touch a destroyed timer.
    context.cancel.Forget(cancelId);
    context.stop.Forget(stopId);
}

// The request of an analysis's first step: the timed fetch under the analysis's limit.
QCoro::Task<PageAnswer> FirstRequest(const AnalysisContext& context, GbkText url,
                                     std::optional<int> accessMethod = std::nullopt,
                                     bool marketplace = true) {
    TimedFetchOptions options;
    options.accessMethod = accessMethod;
    options.timeLimit = context.limits.firstRequest;
    options.networkProxy = context.network.proxy;
    options.caCertFile = context.network.caCertFile;
    // The sign-in goes only with marketplace requests; LoadLevelOneList passes false and so sends
    // none. The proxy and the certificate file apply in both cases.
    if (marketplace) options.signIn = context.network.signIn;
    return FetchPageTimed(std::move(url), options, context.cancel);
}

// Each slot completed with its goods page, one page after another.
QCoro::Task<> CompleteSlots(AnalysisContext context, std::vector<PromotionSlot> records,
                            GbkText keyword, const AnalysisEvents* events,
                            std::optional<GbkText> locateId, AnalysisSummary* summary) {
    // The records are held by value, so the slot references stay valid across each co_await. The
    // events and summary are pointers into the caller's frame, so the caller has to await this
    // task before leaving.
    int k = 0;
    for (const PromotionSlot& slot : records) {
        // The fetch below is given only the cancel signal. A stop during a page therefore lets
        // that page finish and its row be delivered, and the loop ends here on the next turn.
        if (Ending(context)) break;
        ++k;
        if (events->onSlot) events->onSlot(k, slot);
        PageAccessOptions options;
        options.noDataLimit = context.limits.pageNoData;
        options.timeLimit = context.limits.pageOverall;
        options.networkProxy = context.network.proxy;
        options.caCertFile = context.network.caCertFile;
        options.signIn = context.network.signIn;
        const PageAnswer page = co_await 网页_访问(MakeGoodsPageUrl(context.hosts, slot.goods_id),
                                                   options, context.cancel);
        // A cancelled page gives no row and is not counted as failed, although onSlot has already
        // been called for it.
        if (page.exchange.outcome == FetchOutcome::Cancelled) break;
        // A page cut off or refused still gives what it holds; the row says the rest is missing.
        const GoodsPageReading reading = ReadGoodsPage(page.body, slot.goods_id);
        const PromotedGoodsRow row = MakePromotedGoodsRow(k, slot, reading.detail);
        // An error page is no goods page either.
        const bool failed = !page.Answered() || page.exchange.status >= 400;
        // A page is counted either as failed or as read by the fallback, not as both.
        if (!failed && !reading.embedded) ++summary->fallbackPages;
        if (failed) {
            ++summary->failedPages;
            if (events->onPageFailed) {
                events->onPageFailed({.k = k,
                                      .keyword = keyword,
                                      .goodsId = slot.goods_id,
                                      .request = ReportOf(page)});
            }
        }
        // A failed page still makes a row, with the slot's own fields and whatever the page gave,
        // so onPageFailed comes before onRow for the same k.
        ++summary->rows;
        // locateId filters only the event. If 1 of 20 slots matches, all 20 pages are still
        // fetched and rows grows by 20, but onRow is called once.
        if (events->onRow && (!locateId || Cell(row, GoodsColumn::GoodsId) == *locateId)) {
            events->onRow(k, row);
        }
    }
}

// How the placements of a search answer and of a category answer are read.
constexpr auto kSearchRecords = [](const ByteBuffer& answer) {
    // Passing the capacity tells the reader how far past the text it may read; with room for the
    // parser's padding, the answer is parsed in place, otherwise it is copied first. A search
    // answer gives only the ads whose scene_id is 2.
    return ReadSearchAnswer(answer, answer.capacity());
};
constexpr auto kCategoryRecords = [](const ByteBuffer& answer) {
    // A category answer gives its ads whatever their scene_id.
    return ReadCategoryAnswer(answer, answer.capacity());
};

// The first request of a listing and the promoted records read from it (the answer itself, which
// can be megabytes, is gone before the goods pages are read); nothing when it was cancelled.
template <typename Parse>
QCoro::Task<std::optional<std::vector<PromotionSlot>>> ReadRecords(AnalysisContext context,
                                                                   GbkText url, Parse parse,
                                                                   const AnalysisEvents* events,
                                                                   AnalysisSummary* summary) {
    const PageAnswer answer = co_await FirstRequest(context, std::move(url));
    // No value means cancelled, which ends the caller's work. A failed or empty answer gives an
    // empty vector instead, so a batch goes on to its next keyword.
    if (answer.exchange.outcome == FetchOutcome::Cancelled) co_return std::nullopt;
    // An error page gives no rows, whatever it holds; a cut-off answer gives what arrived.
    const bool errorPage = answer.Answered() && !ReportOf(answer).Answered();
    SlotReading reading = errorPage ? SlotReading{} : parse(answer.body);
    // Must come before the move below, since it counts the records still held in the reading.
    ReportAnswer(answer, reading, *events, *summary);
    co_return std::move(reading.records);
}

AnalysisSummary Finish(AnalysisSummary summary, const AnalysisContext& context,
                       Clock::time_point start, const AnalysisEvents& events) {
    // Read at the very end, so a stop that arrives during the last page marks the summary as
    // cancelled even though every row was delivered.
    summary.cancelled = Ending(context);
    summary.elapsed = Since(start);
    if (events.onSummary) events.onSummary(summary);
    return summary;
}

// A promotion listing: one request, its records, then their goods pages.
template <typename Parse>
QCoro::Task<AnalysisSummary> ListPromoted(AnalysisContext context, GbkText url,
                                          AnalysisEvents events, Parse parse) {
    const Clock::time_point start = Clock::now();
    AnalysisSummary summary;
    auto records = co_await ReadRecords(context, std::move(url), parse, &events, &summary);
    if (records) {
        co_await CompleteSlots(context, std::move(*records), {}, &events, std::nullopt, &summary);
    }
    // Reached after a cancelled first request too, so onSummary closes the analysis in either
    // case.
    co_return Finish(summary, context, start, events);
}

}  // namespace

std::string DescribeRequest(const RequestReport& request) {
    // Tests the outcome itself, not RequestReport::Answered(), so an error status such as 404 is
    // worded as an answer with its status rather than as a failed connection.
    if (request.outcome == FetchOutcome::Answered) {
        return "answered with status " + std::to_string(request.status);
    }
    std::string text = DescribeOutcome(request.outcome);
    if (!request.reason.empty()) text += " (" + request.reason + ")";
    return text;
}

// Groups the fields by equal counts, leaving out zeros. With bid 20, quality 3 and limit 20, i = 0
// opens a group of 20 and takes fields 0 and 2; i = 1 opens a group of 3 with field 1; i = 2 is
// already grouped and skipped. Only the counts are compared, not which placements they come from.
std::vector<MissingFields> GroupMissingFields(int bid, int quality, int limit) {
    const int counts[] = {bid, quality, limit};
    std::vector<MissingFields> groups;
    bool grouped[3] = {};
    for (int i = 0; i < 3; ++i) {
        if (grouped[i] || counts[i] == 0) continue;
        MissingFields& group = groups.emplace_back();
        group.placements = counts[i];
        // Starting at i is enough, as an earlier field with the same count would already have
        // taken this one. It also puts field i itself into the group, so no group is empty.
        for (int j = i; j < 3; ++j) {
            if (counts[j] != counts[i]) continue;
            grouped[j] = true;
            group.fields.push_back(j);
        }
    }
    return groups;
}

std::vector<std::string> DescribeAnswerNotes(const AnswerNotes& notes) {
    std::vector<std::string> lines;
    if (notes.notJson) lines.push_back("the answer is not JSON");
    // Indexed by the field numbers of GroupMissingFields, so the order here must match its
    // parameters.
    static constexpr const char* kNames[] = {"bid", "quality score", "daily limit"};
    for (const MissingFields& group :
         GroupMissingFields(notes.missingBid, notes.missingQuality, notes.missingLimit)) {
        std::string line = std::to_string(group.placements) +
                           (group.placements == 1 ? " placement without " : " placements without ");
        for (size_t n = 0; n < group.fields.size(); ++n) {
            // The last name is joined with "and", earlier ones with a comma: three fields give
            // "bid, quality score and daily limit", two give "bid and quality score".
            if (n > 0) line += n + 1 == group.fields.size() ? " and " : ", ";
            line += kNames[group.fields[n]];
        }
        lines.push_back(line);
    }
    if (notes.beyondLimit > 0) {
        lines.push_back("the answer holds " + std::to_string(notes.placements + notes.beyondLimit) +
                        " placements; the first " + std::to_string(notes.placements) + " are read");
    }
    return lines;
}

QCoro::Task<AnalysisSummary> AnalyseKeyword(AnalysisContext context, GbkText keyword,
                                            AnalysisEvents events) {
    // Built in its own statement because the next one moves the context away; the order in which
    // call arguments are evaluated is not fixed, so the hosts might be gone already.
    GbkText url = MakeSearchUrl(context.hosts, keyword);
    return ListPromoted(std::move(context), std::move(url), std::move(events), kSearchRecords);
}

QCoro::Task<AnalysisSummary> QueryCategoryPromotion(AnalysisContext context, GbkText level3Id,
                                                    AnalysisEvents events) {
    // Needs the hosts before the context is moved, as in AnalyseKeyword.
    GbkText url = MakeCategoryPromotionUrl(context.hosts, level3Id);
    return ListPromoted(std::move(context), std::move(url), std::move(events), kCategoryRecords);
}

QCoro::Task<AnalysisSummary> RunKeywordBatch(AnalysisContext context, GbkText keywordList,
                                             AnalysisEvents events,
                                             std::optional<GbkText> locateId) {
    const Clock::time_point start = Clock::now();
    AnalysisSummary summary;
    // The queue is consumed from the top; its line count is taken once.
    GbkText queue = CleanKeywordList(keywordList);
    if (events.onQueue) events.onQueue(queue);
    const int count = CountLines(queue);
    for (int index = 1; index <= count && !Ending(context); ++index) {
        const GbkText keyword = GetLine(queue, 1);
        if (events.onKeyword) events.onKeyword(index, count, keyword);

        auto records = co_await ReadRecords(context, MakeSearchUrl(context.hosts, keyword),
                                            kSearchRecords, &events, &summary);
        // Leaves before the keyword's line is removed, so the queue last reported still starts
        // with the interrupted keyword.
        if (!records) break;

        // The pause spaces a search from its goods pages: none follow a failed or empty one.
        if (!records->empty()) {
            if (events.onPause) {
                events.onPause(static_cast<int>(context.limits.batchPause.count()));
            }
            co_await Pause(context.limits.batchPause, context);
        }
        // An empty list passes through without an event, and row numbers start again from 1 for
        // each keyword.
        co_await CompleteSlots(context, std::move(*records), keyword, &events, locateId, &summary);
        // A stop during the pause or the pages keeps the keyword in the queue, even if its last
        // row has just been delivered.
        if (Ending(context)) break;

        queue = RemoveLine(queue, 1);
        if (events.onQueue) events.onQueue(queue);
    }
    co_return Finish(summary, context, start, events);
}

QCoro::Task<CategoryListAnswer> LoadLevelOneList(AnalysisContext context) {
    const PageAnswer answer =
        co_await FirstRequest(context, MakerInfoPageUrl(context.hosts), std::nullopt, false);
    CategoryListAnswer result{.request = ReportOf(answer), .list = {}};
    if (answer.Answered()) result.list = LevelOneListFromPage(answer.body);
    co_return result;
}

QCoro::Task<CategoryListAnswer> LoadSubcategoryList(AnalysisContext context, GbkText parentId,
                                                    int level) {
    GbkText url = MakeSubcategoryUrl(context.hosts, parentId, level);
    CategoryListAnswer result;
    // Without a URL no request is made; the report keeps its default outcome, Unreachable, so
    // callers see it as not answered.
    if (url.empty()) co_return result;
    const PageAnswer answer = co_await FirstRequest(context, std::move(url));
    result.request = ReportOf(answer);
    // A cut-off answer is no JSON and lists nothing.
    const SubcategoryReading reading = ReadSubcategoryAnswer(answer.body);
    result.list = JoinCategoryList(reading.entries);
    // Set only for an answered request, so a failed one is not also reported as bad JSON.
    result.notJson = result.request.Answered() && !reading.json;
    result.unreadEntries = reading.badIds;
    co_return result;
}

QCoro::Task<SuggestionExpansion> ExpandSuggestions(AnalysisContext context, GbkText seed,
                                                   SuggestionEvents events) {
    SuggestionExpansion result;
    {
        // The inner block frees the seed's answer before the second-level requests begin.
        const PageAnswer answer =
            co_await FirstRequest(context, MakeSuggestionUrl(context.hosts, seed), 0);
        result.first = ReportOf(answer);
        bool json = false;
        result.seedWords = ReadSuggestionWords(answer.body, &json);
        if (result.first.Answered() && !json) ++result.notJson;
        if (events.onWords) events.onWords(result.seedWords);
    }
    // Starts with all of the seed's words, including those past the request limit, and grows by
    // the words found for each one asked about.
    GbkText words = JoinLines(result.seedWords);
    // Second level: the seed's words taken line by line from the top of a work list.
    GbkText work = words;
    const int lines = CountLines(work);
    const int n = std::min(lines, kMaxSecondLevelWords);
    // With 230 first-level words, n is 200 and 30 are not asked about. Words left over after a
    // stop or cancel are not added here; result.cancelled tells of those.
    result.wordsNotAsked = lines - n;
    for (int i = 1; i <= n && !Ending(context); ++i) {
        if (events.onProgress) events.onProgress(i, n);
        const PageAnswer answer =
            co_await FirstRequest(context, MakeSuggestionUrl(context.hosts, GetLine(work, 1)), 0);
        // Removed before the answer is looked at, which is harmless as the work list is local and
        // nothing resumes from it.
        work = RemoveLine(work, 1);
        if (answer.exchange.outcome == FetchOutcome::Cancelled) break;
        const bool answered = ReportOf(answer).Answered();
        if (!answered) ++result.failedRequests;
        bool json = false;
        const std::vector<GbkText> found = ReadSuggestionWords(answer.body, &json);
        if (answered && !json) ++result.notJson;
        if (events.onWords) events.onWords(found);
        words += JoinLines(found);
    }
    result.cancelled = Ending(context);
    // Runs after an early end too, so the words gathered so far are still returned without
    // repeats.
    result.words = DedupeLines(words);
    co_return result;
}

}  // namespace vantrel
