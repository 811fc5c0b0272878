#pragma once
// Search suggestions of the marketplace for one word, and the in-memory removal of repeated
// lines that the suggestion lookup applies to its result.

#include <string_view>
#include <vector>

#include "market/Hosts.h"
#include "text/GbkText.h"

namespace vantrel {

// The search host's origin + "/search_suggest?query=" + the word's UTF-8 form, percent-encoded
// with letters, digits and ", - . /" kept.
GbkText MakeSuggestionUrl(const Hosts& hosts, const GbkText& word);

// The words of a suggestion answer (JSON, up to its first zero byte): the strings of its first
// array, in order, each unescaped, percent-decoded and turned into GBK. Nothing when the answer
// is not JSON.
std::vector<GbkText> ParseSuggestionAnswer(std::string_view answer);

// The lines of a CR LF separated text with repeats removed: the first occurrence of each line is
// kept in its own form, lines that differ only in the case of ASCII letters count as equal, every
// "=" is removed, and each line is followed by CR LF.
GbkText DedupeLines(std::string_view text);

}  // namespace vantrel
