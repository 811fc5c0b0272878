#pragma once
// A run as the history keeps it, gathered from an analysis's events: the window and vantrel-cli
// record what they ran through this one collector.

#include "history/HistoryStore.h"
#include "market/Analysis.h"

namespace vantrel::history {

class RunCollector {
public:
    RunCollector(RunKind kind, GbkText query, TimePoint startedAt);

    // A batch's next keyword: its search starts.
    void Keyword(const GbkText& keyword);
    // An error page is no answer: nothing is known of the placements, so none vanished.
    void FirstRequest(const RequestReport& request);
    // Records the patterns did not read: the placements are not all known either.
    void UnreadRecords(int held, int read);
    void Row(const PromotedGoodsRow& row);
    void PageFailed(const FailedPage& page);

    // Adds the collector's share to `events`, after what is set there already.
    void AddTo(AnalysisEvents& events);

    const RunRecord& Run() const { return run_; }
    RunRecord& Run() { return run_; }

private:
    SearchRecord& Current();

    RunRecord run_;
};

}  // namespace vantrel::history
