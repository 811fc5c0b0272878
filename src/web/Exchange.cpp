/*
 * Turns a GBK header text into the list of lines handed to curl, using small ASCII-only helpers
 * that compare, lower and trim text. CurlHeaderLines walks the text once and notes which of three
 * header names the caller supplied, then appends suppressing lines for those that are absent. The
 * helpers keep no state, but TrimAsciiSpace returns a view into its argument, so that text must
 * outlive the result.
 */
#include "web/Exchange.h"

#include <string_view>

namespace vantrel::exchange {
namespace {

char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c; }

}  // namespace

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    // The size test turns the prefix match into full equality; without it "Accept-Language" would
    // pass for "Accept".
    return a.size() == b.size() && StartsWithIgnoringCase(a, b);
}

bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        if (FoldAscii(text[i]) != FoldAscii(prefix[i])) return false;
    }
    return true;
}

std::string Lower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) c = FoldAscii(c);
    return lower;
}

std::string_view TrimAsciiSpace(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

std::vector<std::string> CurlHeaderLines(const GbkText& headerText, const GbkText& method) {
    std::vector<std::string> lines;
    bool hasAccept = false;
    bool hasExpect = false;
    bool hasContentType = false;
    const std::string_view text = AsText(headerText);
    size_t begin = 0;
    while (begin <= text.size()) {
        // Either character ends a line, so neither can remain inside one. "A: 1\r\nB: 2" splits
        // into "A: 1", an empty piece between CR and LF, and "B: 2"; the blank test below drops
        // the empty piece.
        size_t end = text.find_first_of("\r\n", begin);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = text.substr(begin, end - begin);
        begin = end + 1;
        if (TrimAsciiSpace(line).empty()) continue;
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos) {
            lines.emplace_back(line);
            continue;
        }
        const std::string_view name = TrimAsciiSpace(line.substr(0, colon));
        hasAccept = hasAccept || EqualsIgnoringCase(name, "Accept");
        hasExpect = hasExpect || EqualsIgnoringCase(name, "Expect");
        hasContentType = hasContentType || EqualsIgnoringCase(name, "Content-Type");
        if (TrimAsciiSpace(line.substr(colon + 1)).empty()) {
            // "Name:" alone would tell curl to drop the header; "Name;" sends it empty.
            lines.emplace_back(std::string(line.substr(0, colon)) + ";");
        } else {
            lines.emplace_back(line);
        }
    }
    // "Name:" with nothing after it keeps curl from adding its own line of that name.
    if (!hasAccept) lines.emplace_back("Accept:");
    // Limited to POST because that is where curl would add its form content type.
    if (method == "POST" && !hasContentType) lines.emplace_back("Content-Type:");
    if (!hasExpect) lines.emplace_back("Expect:");
    return lines;
}

}  // namespace vantrel::exchange
