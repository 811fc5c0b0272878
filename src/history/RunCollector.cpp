/*
 * Builds one RunRecord out of analysis events that arrive in sequence. Keyword opens a search, and
 * later answers and rows go to the newest one through Current, so events must come in the order of
 * their searches. Failed pages are kept on the run itself and carry their own keyword.
 */
#include "history/RunCollector.h"

#include <utility>

#include "text/CodePage.h"

namespace vantrel::history {

RunCollector::RunCollector(RunKind kind, GbkText query, TimePoint startedAt) {
    run_.kind = kind;
    run_.startedAt = startedAt;
    run_.query = std::move(query);
    // Read from run_.query, because the parameter has been moved from. A batch opens no search
    // here; its searches start with the keyword events.
    if (kind == RunKind::Keyword) Keyword(run_.query);
    if (kind == RunKind::Category) Keyword({});
}

void RunCollector::Keyword(const GbkText& keyword) {
    // Starts as unanswered, so a search whose request never reports back stays recorded as "not
    // asked".
    run_.searches.push_back(
        {.keyword = keyword, .answered = false, .outcome = "not asked", .rows = {}});
}

void RunCollector::FirstRequest(const RequestReport& request) {
    SearchRecord& search = Current();
    // A reply with status 404 is Answered but counts as unanswered here, and its outcome is
    // DescribeRequest's text.
    search.answered = request.Answered() && request.status < 400;
    search.outcome = search.answered ? "answered" : DescribeRequest(request);
}

void RunCollector::UnreadRecords(int held, int read) {
    SearchRecord& search = Current();
    // Overrides an earlier "answered" from FirstRequest; rows already gathered stay in the search.
    search.answered = false;
    search.outcome = "the answer holds " + std::to_string(held) +
                     " promotion records; this version read " + std::to_string(read);
}

void RunCollector::Row(const PromotedGoodsRow& row) { Current().rows.push_back(row); }

void RunCollector::PageFailed(const FailedPage& page) {
    run_.failedPages.push_back(
        {.keyword = page.keyword,
         .k = page.k,
         .goodsId = page.goodsId,
         .reason = GbkToUtf8(AsText(page.request.url)) + ": " + DescribeRequest(page.request)});
}

void RunCollector::AddTo(AnalysisEvents& events) {
    // Other kinds got their single search in the constructor; listening here as well could open a
    // second one.
    if (run_.kind == RunKind::Batch) {
        AlsoOn(events.onKeyword, [this](int, int, const GbkText& keyword) { Keyword(keyword); });
    }
    // The handlers hold this collector's address, so it must neither move nor end while the events
    // can still fire.
    AlsoOn(events.onFirstRequest,
           [this](const RequestReport& request, int) { FirstRequest(request); });
    AlsoOn(events.onRow, [this](int, const PromotedGoodsRow& row) { Row(row); });
    AlsoOn(events.onPageFailed, [this](const FailedPage& page) { PageFailed(page); });
    AlsoOn(events.onUnreadRecords,
           [this](const RequestReport&, int held, int read) { UnreadRecords(held, read); });
}

SearchRecord& RunCollector::Current() {
    // back() on an empty vector is undefined, so an event before any keyword opens a search with
    // an empty one. The returned reference lasts only until the next Keyword call, which may
    // reallocate the vector.
    if (run_.searches.empty()) Keyword({});
    return run_.searches.back();
}

}  // namespace vantrel::history
