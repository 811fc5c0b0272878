#include "market/Suggestions.h"

#include <string>
#include <unordered_set>

#include "market/AnswerReader.h"
#include "text/TextUtil.h"
#include "web/UrlCoding.h"

namespace vantrel {
namespace {

// ASCII letters folded to lower case; a two-byte GBK character is copied whole, since its
// second byte may fall in the letter range without being a letter.
std::string FoldAsciiCase(std::string_view line) {
    std::string folded;
    folded.reserve(line.size());
    for (size_t i = 0; i < line.size(); ++i) {
        const auto byte = static_cast<unsigned char>(line[i]);
        if (byte >= 0x80 && i + 1 < line.size()) {
            folded += line[i];
            folded += line[++i];
        } else if (byte >= 'A' && byte <= 'Z') {
            folded += static_cast<char>(byte - 'A' + 'a');
        } else {
            folded += line[i];
        }
    }
    return folded;
}

}  // namespace

GbkText MakeSuggestionUrl(const Hosts& hosts, const GbkText& word) {
    return HostOrigin(hosts.search) + "/search_suggest?query=" + UrlEncode(word, true);
}

std::vector<GbkText> ParseSuggestionAnswer(std::string_view answer) {
    return ReadSuggestionWords(answer);
}

// Without an INI file in between, a few lines need a rule of their own:
// - "=" is removed before lines are compared, so two lines that read the same once the "="
//   signs are gone are shown once;
// - an empty line (also one that held nothing but "=") is dropped: it is no word;
// - a line starting with "[" or ";" is an ordinary word here and kept like any other.
GbkText DedupeLines(std::string_view text) {
    GbkText result;
    std::unordered_set<std::string> seen;
    for (GbkText& line : SplitLines(text)) {
        std::erase(line, '=');
        if (line.empty()) continue;
        if (!seen.insert(FoldAsciiCase(line)).second) continue;
        result += line;
        result += "\r\n";
    }
    return result;
}

}  // namespace vantrel
