// A suggestion answer: its words, and the removal of repeated lines over them and over the
// raw text.

#include <string>

#include "FuzzSupport.h"
#include "market/Suggestions.h"
#include "text/TextUtil.h"

using namespace vantrel;

namespace {

void CheckDeduped(std::string_view input, const GbkText& result) {
    FUZZ_CHECK(result.find('=') == std::string::npos);
    FUZZ_CHECK(result.empty() || result.ends_with("\r\n"));
    FUZZ_CHECK(result.size() <=
               AsText(input).size() + 2 * static_cast<size_t>(CountLines(input)) + 2);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string answer = vantrel::fuzz::Bytes(data, size);
    const std::vector<GbkText> words = ParseSuggestionAnswer(answer);
    GbkText lines;
    for (const GbkText& word : words) {
        FUZZ_CHECK(word.find('\0') == std::string::npos);
        lines += word;
        lines += "\r\n";
    }
    CheckDeduped(lines, DedupeLines(lines));
    CheckDeduped(answer, DedupeLines(answer));
    return 0;
}
