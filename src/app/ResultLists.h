#pragma once
// The two result lists of the window and how an analysis's rows reach them.

#include <QPersistentModelIndex>

#include "market/Analysis.h"
#include "text/GbkText.h"

namespace vantrel {

class HandlerScope;
class ResultView;

enum class ResultListKind { Search, Category };

// An empty result list with the fourteen columns, titled and sized for its tab.
ResultView* NewResultList(ResultListKind kind);

// Rows go into a list as the analysis delivers them: an empty row before each goods page is
// read, its cells once the row is complete. Nothing is written once the window is gone.
class ResultSink {
public:
    ResultSink(ResultView* list, const HandlerScope& scope) : list_(list), scope_(scope) {}

    void AddTo(AnalysisEvents& events);
    // A batch keyword's group, shown as its header row; the rows after it are that keyword's.
    void AddGroup(const GbkText& keyword);

private:
    ResultView* list_;
    const HandlerScope& scope_;
    int group_ = -1;
    QPersistentModelIndex row_;
};

}  // namespace vantrel
