#include "market/AnswerStatus.h"

#include "web/Fetch.h"

namespace vantrel {

TimedAnswer FetchAnswerTimed(GbkText& url, std::optional<int> accessMethod,
                             std::optional<int> timeLimitSeconds) {
    TimedAnswer answer;
    GbkText responseHeaders;
    answer.body = FetchPageTimed(url, accessMethod, std::nullopt, std::nullopt, std::nullopt,
                                 std::nullopt, timeLimitSeconds, &responseHeaders);
    // The header block is only handed back when the exchange ran to its end; a failed exchange
    // returns no body, and the time-out text is the one body that comes without headers.
    if (!AsText(responseHeaders).empty()) {
        answer.status = AnswerStatus::Answered;
    } else if (!answer.body.empty()) {
        answer.status = AnswerStatus::TimedOut;
    } else {
        answer.status = AnswerStatus::Unreachable;
    }
    return answer;
}

}  // namespace vantrel
