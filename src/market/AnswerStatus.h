#pragma once
// The first request of an analysis with its outcome: whether an answer arrived, or the request
// timed out, or no answer came at all. The analyses themselves only see an empty result in
// every failure case; a caller that must tell "no rows" from "no marketplace" asks here and
// hands the body to the same parsers.

#include <optional>

#include "text/GbkText.h"

namespace vantrel {

enum class AnswerStatus {
    Answered,     // a response arrived (whatever its status code)
    TimedOut,     // the time limit passed; the body is the time-out text
    Unreachable,  // no response: refused, unresolved, reset before any header
};

struct TimedAnswer {
    ByteBuffer body;  // exactly what FetchPageTimed returned
    AnswerStatus status = AnswerStatus::Unreachable;
};

// FetchPageTimed(url, accessMethod) with every other option at its default, unless a time limit
// is given. url is normalised in place, as FetchPageTimed does.
TimedAnswer FetchAnswerTimed(GbkText& url, std::optional<int> accessMethod = std::nullopt,
                             std::optional<int> timeLimitSeconds = std::nullopt);

}  // namespace vantrel
