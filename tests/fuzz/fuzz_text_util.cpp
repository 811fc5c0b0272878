// The text utilities over arbitrary texts, markers, positions and line numbers.
// Input: integers and switches from the end, then up to three markers (FuzzedDataProvider
// strings: a backslash and another byte end one), then the text.

#include <fuzzer/FuzzedDataProvider.h>

#include "FuzzSupport.h"
#include "text/Json.h"
#include "text/TextUtil.h"

using namespace vantrel;
using vantrel::fuzz::EqualsFolded;
using vantrel::fuzz::IsCharacterStart;

namespace {

// A position returned by Find: -1, or where the needle stands at a character boundary.
void CheckFound(std::string_view text, std::string_view needle, int at, int start,
                bool ignoreCase) {
    text = AsText(text);
    needle = AsText(needle);
    if (at == -1) return;
    FUZZ_CHECK(at >= 1 && static_cast<size_t>(at) <= text.size());
    FUZZ_CHECK(at >= start);
    const size_t i = static_cast<size_t>(at - 1);
    FUZZ_CHECK(IsCharacterStart(text, i));
    FUZZ_CHECK(i + needle.size() <= text.size());
    const std::string_view found = text.substr(i, needle.size());
    FUZZ_CHECK(ignoreCase ? EqualsFolded(found, needle) : found == needle);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    const int start = in.ConsumeIntegralInRange<int>(-2, 300);
    const int line = in.ConsumeIntegralInRange<int>(-1, 40);
    const int count = in.ConsumeIntegralInRange<int>(-1, 4);
    const bool ignoreCase = in.ConsumeBool();
    const std::string open = in.ConsumeRandomLengthString(24);
    const std::string close = in.ConsumeRandomLengthString(24);
    const std::string replacement = in.ConsumeRandomLengthString(24);
    const std::string text = in.ConsumeRemainingBytesAsString();
    const std::string_view plain = AsText(text);

    const int at = Find(text, open, start, ignoreCase);
    CheckFound(text, open, at, start, ignoreCase);
    const int last = FindLast(text, close, ignoreCase);
    CheckFound(text, close, last, 1, ignoreCase);
    if (last != -1) FUZZ_CHECK(Find(text, close, 1, ignoreCase) <= last);

    const GbkText between = ExtractBetween(text, open, close, !ignoreCase);
    FUZZ_CHECK(between.size() <= plain.size());
    if (!between.empty()) FUZZ_CHECK(plain.find(between) != std::string_view::npos);

    const GbkText before = TextBefore(text, open, start, ignoreCase);
    FUZZ_CHECK(plain.starts_with(before));
    const GbkText after = TextAfterLast(text, close, ignoreCase);
    FUZZ_CHECK(plain.ends_with(after));

    ReplaceOptions options;
    if (count >= 0) options.count = count;
    options.start = start;
    options.caseSensitive = !ignoreCase;
    (void)ReplacePairs(text, {{open, replacement}, {close, GbkText()}, {"----", "\r\n"}}, options);
    (void)Replace(text, open, replacement, start, options.count, !ignoreCase);
    (void)Left(text, start);
    FUZZ_CHECK(Right(text, start).size() <= plain.size());

    const std::vector<GbkText> lines = SplitLines(text);
    const int lineCount = CountLines(text);
    FUZZ_CHECK(lineCount == static_cast<int>(lines.size()));
    const GbkText one = GetLine(text, line);
    if (line >= 1 && line <= lineCount) {
        FUZZ_CHECK(one == lines[static_cast<size_t>(line - 1)]);
    } else {
        FUZZ_CHECK(one.empty());
    }
    const GbkText rest = RemoveLine(text, line);
    FUZZ_CHECK(rest.size() <= plain.size());

    const GbkText trimmed = TrimBlank(text);
    FUZZ_CHECK(IsBlank(text) == trimmed.empty());
    FUZZ_CHECK(plain.find(trimmed) != std::string_view::npos);
    (void)TrimSpaces(text);

    // JSON strings: the end is an unescaped quote at a character start; decoding never grows
    // a text with a zero byte.
    const size_t end = JsonStringEnd(plain);
    if (end != std::string_view::npos) FUZZ_CHECK(plain[end] == '"');
    FUZZ_CHECK(DecodeJsonString(text).find('\0') == std::string::npos);
    (void)JsonStringAfter(text, open);
    return 0;
}
