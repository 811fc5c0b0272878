#pragma once
// The keyword batch as a sequence of steps without a window: the list cleaned, then for each
// keyword its search, a fixed pause, and its goods pages. The caller shows the header rows and
// rows, and decides how a pause lets other work run.

#include <functional>
#include <string_view>
#include <vector>

#include "market/AnswerStatus.h"
#include "market/Formats.h"
#include "market/KeywordAnalysis.h"
#include "text/GbkText.h"

namespace vantrel {

// Between a keyword's search answer and its first goods page.
inline constexpr int kBatchPauseMs = 2000;

struct BatchSteps {
    // The work queue: the cleaned list at the start, then what is left after each keyword (the
    // keyword being analysed is always the first line).
    std::function<void(const GbkText& queue)> onQueue;
    // Keyword index (from 1) of the count, before its search; the header row goes here.
    std::function<void(int index, int count, const GbkText& keyword)> onKeyword;
    // The search answer of the keyword, with its status and the number of promoted records.
    std::function<void(const GbkText& keyword, const GbkText& url, const TimedAnswer& answer,
                       size_t slotCount)>
        onSearched;
    // Must return after the given time; empty: the pause is skipped.
    std::function<void(int milliseconds)> pause;
    SlotStarted onSlot;
    RowFinished onRow;
};

// Runs the batch over a CR LF separated keyword list (as typed; cleaned with CleanKeywordList
// here). Every keyword gets its search and its pause, also when the search fails.
void RunKeywordBatch(std::string_view keywordList, const BatchSteps& steps);

}  // namespace vantrel
