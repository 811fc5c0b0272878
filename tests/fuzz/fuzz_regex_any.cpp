// The pattern matcher with an arbitrary pattern, switches, replacement and subject, sizes
// capped. Input: switches from the end, then the pattern and the replacement
// (FuzzedDataProvider strings), then the subject.

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <optional>
#include <string>

#include "FuzzSupport.h"
#include "text/RegexMatcher.h"

using namespace vantrel;

namespace {

// These caps bound the work one input can cause. Matches past the 200th are still counted but,
// apart from the next one, not read back.
constexpr size_t kMaxPattern = 96;
constexpr size_t kMaxSubject = 4096;
constexpr int kMaxMatchesRead = 200;

// An unset switch is a case of its own, passed to Create as nullopt, so the matcher's handling of
// a missing setting is run as well as both explicit values.
std::optional<bool> Switch(FuzzedDataProvider& in) {
    switch (in.ConsumeIntegralInRange<int>(0, 2)) {
        case 0:
            return std::nullopt;
        case 1:
            return false;
        default:
            return true;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    const std::optional<bool> caseSensitive = Switch(in);
    const std::optional<bool> multiLine = Switch(in);
    const std::optional<bool> global = Switch(in);
    const GbkText pattern = in.ConsumeRandomLengthString(kMaxPattern);
    const GbkText replacement = in.ConsumeRandomLengthString(32);
    const GbkText subject = in.ConsumeBytesAsString(std::min(in.remaining_bytes(), kMaxSubject));

    RegexMatcher matcher;
    const bool created = matcher.Create(pattern, subject, caseSensitive, multiLine, global);
    FUZZ_CHECK(matcher.Pattern() == AsText(pattern));
    const int count = matcher.MatchCount();
    FUZZ_CHECK(count >= 0);
    if (!created) FUZZ_CHECK(count == 0);
    // An unset optional does not equal false, so the one-match limit is checked only when global
    // was explicitly switched off.
    if (global == false) FUZZ_CHECK(count <= 1);
    const int groups = matcher.SubmatchCount();
    // Indexes 0 and count + 1 are read on purpose: with 3 matches i runs from 0 to 4, and both
    // ends must give empty text and offset -1. With 250 matches i stops at 201, still a real
    // match.
    for (int i = 0; i <= std::min(count, kMaxMatchesRead) + 1; ++i) {
        int offset = 0;
        const GbkText whole = matcher.MatchText(i, &offset);
        FUZZ_CHECK(offset >= -1);
        if (i < 1 || i > count) FUZZ_CHECK(whole.empty() && offset == -1);
        for (int k = 0; k <= std::min(groups, 12) + 1; ++k) {
            (void)matcher.SubmatchText(i, k, &offset);
            FUZZ_CHECK(offset >= -1);
        }
    }
    (void)matcher.ReplaceAll(replacement);
    // The copy is taken after ReplaceAll, so comparing with the earlier count also shows that
    // replacing left the matches alone.
    const auto copy = matcher.Copy();
    FUZZ_CHECK(copy->MatchCount() == count);
    FUZZ_CHECK(copy->MatchText(1) == matcher.MatchText(1));
    return 0;
}
