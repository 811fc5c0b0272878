#include "market/BatchRanking.h"

#include "market/Endpoints.h"
#include "text/TextUtil.h"

namespace vantrel {

void RunKeywordBatch(std::string_view keywordList, const BatchSteps& steps) {
    // The queue is consumed from the top; its line count is taken once, so a list whose last
    // line is blank still gets that line as a keyword.
    GbkText queue = CleanKeywordList(keywordList);
    if (steps.onQueue) steps.onQueue(queue);
    const int count = CountLines(queue);
    for (int index = 1; index <= count; ++index) {
        const GbkText keyword = GetLine(queue, 1);
        if (steps.onKeyword) steps.onKeyword(index, count, keyword);

        std::vector<PromotionSlot> slots;
        {
            // The answer can be megabytes; it is gone before the goods pages are read.
            GbkText url = MakeSearchUrl(keyword);
            const TimedAnswer answer = FetchAnswerTimed(url);
            slots = ParseSearchSlots(answer.body);
            if (steps.onSearched) steps.onSearched(keyword, url, answer, slots.size());
        }

        if (steps.pause) steps.pause(kBatchPauseMs);
        CompleteSlots(slots, steps.onSlot, steps.onRow);

        queue = RemoveLine(queue, 1);
        if (steps.onQueue) steps.onQueue(queue);
    }
}

}  // namespace vantrel
