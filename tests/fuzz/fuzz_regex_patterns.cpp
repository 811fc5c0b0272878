// The patterns answers were once read with (lazy groups, possessive strings: the matcher's
// hardest cases) and the keyword list's blank-line replacement, over an arbitrary subject, read
// back every match and every group.

#include <string>

#include "FuzzSupport.h"
#include "text/RegexMatcher.h"

using namespace vantrel;

namespace {

// Adjacent literals with no comma between them join into one pattern, so the two long ones each
// span two lines. The last pattern has no groups.
const char* const kPatterns[] = {
    "\"(.*?)\"",
    "\"((?:[^\"\\\\\\n]|\\\\.)*+)\"",
    "\"id\":(.*?),\"priority\":(.*?),\"opt_name\":\"((?:[^\"\\\\\\n]|\\\\.)*+)\"",
    "max_cost\":(.*?),\"cost_type\":(.*?),\"meli\":(.*?),\"scene_id\":2,\"goods_id\":(.*?),"
    "\"init_bid\":(.*?),\"cate_list",
    "\"max_cost\":(.*?),\"cost_type\":0,\"init_bid\":(.*?),\"(.*?)meli\":(.*?),"
    "\"cache_sear(.*?)goods_id\":(.*?),\"cate_list",
    "\\n\\s*\\r",
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const GbkText subject = vantrel::fuzz::Bytes(data, size);
    const size_t plainSize = AsText(subject).size();
    for (const char* pattern : kPatterns) {
        RegexMatcher matcher;
        if (!matcher.Create(pattern, subject)) continue;
        const int count = matcher.MatchCount();
        // Matches may be empty, so there can be one at each byte and one at the end: a 3-byte
        // subject allows at most 4.
        FUZZ_CHECK(count >= 0 && static_cast<size_t>(count) <= plainSize + 1);
        const int groups = matcher.SubmatchCount();
        for (int i = 1; i <= count; ++i) {
            const GbkText whole = matcher.MatchText(i);
            FUZZ_CHECK(whole.find('\0') == std::string::npos);
            // The loop goes one past the last group, so a pattern without groups still gets one
            // read, which must come back empty.
            for (int k = 1; k <= groups + 1; ++k) {
                const GbkText group = matcher.SubmatchText(i, k);
                // None of the patterns looks outside its own match, so a group's text has to lie
                // within the whole match. An empty group passes, since an empty string is found in
                // any text.
                FUZZ_CHECK(whole.find(group) != std::string::npos);
                if (k > groups) FUZZ_CHECK(group.empty());
            }
        }
        FUZZ_CHECK(matcher.MatchText(count + 1).empty());
        const GbkText replaced = matcher.ReplaceAll("");
        FUZZ_CHECK(replaced.find('\0') == std::string::npos);
    }
    return 0;
}
