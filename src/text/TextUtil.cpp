/*
 * Searches, cuts, replaces and trims GBK byte strings. Find and Replace turn a 1-based start into
 * a 0-based character boundary with AlignToCharacter; FindFrom walks on from a boundary by
 * CharWidth, calling MatchesAt where the first byte fits. FindLast and SplitLines use the same
 * walk from index 0, and the marker functions are built on these searches plus Left and Right. No
 * state is kept between calls.
 */
#include "text/TextUtil.h"

#include <algorithm>
#include <cstddef>

#include "text/CodePage.h"

namespace vantrel {
namespace {

constexpr unsigned char kLeadMin = 0x80;
// The two bytes of "引号" in GBK; "#引号" in a marker stands for a double quote.
constexpr std::string_view kQuoteWord = "#\xD2\xFD\xBA\xC5";
constexpr std::string_view kCrLf = "\r\n";

bool IsLead(char c) { return static_cast<unsigned char>(c) >= kLeadMin; }

// Width of the character starting at i. A four-byte character is stepped over whole, so that
// a needle is never found at its second half.
size_t CharWidth(std::string_view text, size_t i) { return CharacterWidth(text, i); }

char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c; }

// Whether needle stands at text[i]. Folding applies only to the needle's single-byte
// characters: a trail byte in the letter range must still match exactly.
bool MatchesAt(std::string_view text, size_t i, std::string_view needle, bool ignoreCase) {
    if (i + needle.size() > text.size()) return false;
    if (!ignoreCase) return text.compare(i, needle.size(), needle) == 0;
    for (size_t j = 0; j < needle.size();) {
        if (IsLead(needle[j])) {
            // A pair is compared exactly, and a four-byte character passes as two pairs. The
            // minimum covers a needle that ends in a lone lead byte.
            const size_t w = std::min<size_t>(2, needle.size() - j);
            if (text.compare(i + j, w, needle.substr(j, w)) != 0) return false;
            j += w;
        } else {
            if (FoldAscii(text[i + j]) != FoldAscii(needle[j])) return false;
            ++j;
        }
    }
    return true;
}

// First character boundary at or after byte index `from`, counting characters from the start.
size_t AlignToCharacter(std::string_view text, size_t from) {
    // The walk begins at 0 because a byte's value alone doesn't tell a trail byte from a lead
    // byte. With from = 1 in a text that opens with a two-byte character, the result is 2.
    size_t i = 0;
    while (i < from && i < text.size()) i += CharWidth(text, i);
    return i;
}

// 0-based index of the first occurrence at a character boundary at or after `from`
// (already a boundary), or npos.
size_t FindFrom(std::string_view text, std::string_view needle, size_t from, bool ignoreCase) {
    // An empty needle matches right at from, but not at the end of the text.
    if (needle.empty()) return from < text.size() ? from : std::string_view::npos;
    // Without this test the unsigned subtraction below would wrap to a huge last.
    if (needle.size() > text.size()) return std::string_view::npos;
    const size_t last = text.size() - needle.size();
    const char first = needle[0];
    const bool foldFirst = ignoreCase && !IsLead(first);
    const char firstFolded = FoldAscii(first);
    for (size_t i = from; i <= last; i += CharWidth(text, i)) {
        const char c = text[i];
        if (foldFirst ? FoldAscii(c) != firstFolded : c != first) continue;
        if (MatchesAt(text, i, needle, ignoreCase)) return i;
    }
    return std::string_view::npos;
}

}  // namespace

int Find(std::string_view text, std::string_view needle, int start, bool ignoreCase) {
    text = AsText(text);
    needle = AsText(needle);
    if (start < 1) start = 1;
    if (static_cast<size_t>(start) > text.size()) return -1;
    const size_t from = AlignToCharacter(text, static_cast<size_t>(start - 1));
    const size_t at = FindFrom(text, needle, from, ignoreCase);
    return at == std::string_view::npos ? -1 : static_cast<int>(at + 1);
}

int FindLast(std::string_view text, std::string_view needle, bool ignoreCase) {
    text = AsText(text);
    needle = AsText(needle);
    size_t found = std::string_view::npos;
    // Boundaries are known only from the front, so the last hit is reached by scanning forward
    // through the earlier ones. Each search resumes one character after the previous hit, so
    // overlapping hits count: "aa" in "aaa" is found at 0 and 1, giving 2.
    for (size_t at = FindFrom(text, needle, 0, ignoreCase); at != std::string_view::npos;
         at = at < text.size() ? FindFrom(text, needle, at + CharWidth(text, at), ignoreCase)
                               : std::string_view::npos) {
        found = at;
    }
    return found == std::string_view::npos ? -1 : static_cast<int>(found + 1);
}

GbkText Left(std::string_view text, int n) {
    text = AsText(text);
    if (n <= 0) return {};
    return GbkText(text.substr(0, static_cast<size_t>(n)));
}

GbkText Right(std::string_view text, int n) {
    text = AsText(text);
    if (n <= 0) return {};
    // Clamped by hand, because a take larger than the text would make the start offset wrap.
    const size_t take = std::min(text.size(), static_cast<size_t>(n));
    return GbkText(text.substr(text.size() - take));
}

// Each search resumes after the bytes just matched in the source, so inserted text is not searched
// again: replacing "a" with "aa" in "aa" gives "aaaa". Case is ignored by default here, while Find
// respects it by default.
GbkText Replace(std::string_view text, std::string_view find, std::string_view replacement,
                int start, std::optional<int> count, bool caseSensitive) {
    text = AsText(text);
    find = AsText(find);
    replacement = AsText(replacement);
    if (start < 1) start = 1;
    if (text.empty() || find.empty() || (count && *count <= 0) ||
        static_cast<size_t>(start) > text.size()) {
        return GbkText(text);
    }
    const bool ignoreCase = !caseSensitive;
    size_t i = AlignToCharacter(text, static_cast<size_t>(start - 1));
    GbkText result(text.substr(0, i));
    result.reserve(text.size());
    // -1 stands for no limit: only a positive value is counted down, so it never reaches the 0
    // that ends the loop.
    long remaining = count ? *count : -1;
    while (remaining != 0) {
        const size_t at = FindFrom(text, find, i, ignoreCase);
        if (at == std::string_view::npos) break;
        result.append(text.substr(i, at - i));
        result.append(replacement);
        i = at + find.size();
        if (remaining > 0) --remaining;
    }
    result.append(text.substr(std::min(i, text.size())));
    return result;
}

// A lone CR or LF stays inside its line. "a\r\n\r\nb" gives "a", an empty line and "b", but
// nothing is added after a closing CR LF, so "a\r\n" is one line and an empty text has none.
std::vector<GbkText> SplitLines(std::string_view text) {
    text = AsText(text);
    std::vector<GbkText> pieces;
    size_t begin = 0;
    for (size_t at = FindFrom(text, kCrLf, 0, false); at != std::string_view::npos;
         at = FindFrom(text, kCrLf, begin, false)) {
        pieces.emplace_back(text.substr(begin, at - begin));
        begin = at + kCrLf.size();
    }
    if (begin < text.size()) pieces.emplace_back(text.substr(begin));
    return pieces;
}

GbkText JoinLines(const std::vector<GbkText>& lines) {
    GbkText joined;
    for (const GbkText& line : lines) {
        joined += line;
        joined += kCrLf;
    }
    return joined;
}

// The closing marker is looked for only after the opening one: with "a" and "c", "abc" gives
// openAt 1, rest "bc", closeAt 2 and so "b". Adjacent markers give an empty result, the same as a
// missing one.
GbkText ExtractBetween(std::string_view text, std::string_view open, std::string_view close,
                       bool caseSensitive) {
    text = AsText(text);
    const GbkText openMarker = Replace(open, kQuoteWord, "\"", 1, std::nullopt, true);
    const GbkText closeMarker = Replace(close, kQuoteWord, "\"", 1, std::nullopt, true);
    const int openAt = Find(text, openMarker, 1, !caseSensitive);
    if (openAt == -1) return {};
    // What follows the opening marker, viewed rather than copied: answers can be megabytes.
    const std::string_view rest =
        text.substr(std::min(text.size(), static_cast<size_t>(openAt - 1) + openMarker.size()));
    const int closeAt = Find(rest, closeMarker, 1, !caseSensitive);
    if (closeAt == -1) return {};
    return Left(rest, closeAt - 1);
}

// start moves only the search, while the cut still begins at the first byte: "a,b,c" with "," and
// start 3 finds position 4 and returns "a,b".
GbkText TextBefore(std::string_view text, std::string_view separator, int start, bool ignoreCase) {
    text = AsText(text);
    if (start <= 0) start = 1;
    const int at = Find(text, separator, start, ignoreCase);
    if (at == -1) return {};
    return Left(text, at - 1);
}

GbkText TextAfterLast(std::string_view text, std::string_view separator, bool ignoreCase) {
    text = AsText(text);
    separator = AsText(separator);
    const int at = FindLast(text, separator, ignoreCase);
    if (at == -1) return {};
    // For "a=b=c" and "=", at is 4, and 5 - 1 - 4 + 1 = 1 keeps "c".
    return Right(text, static_cast<int>(text.size()) - static_cast<int>(separator.size()) - at + 1);
}

GbkText ReplacePairs(std::string_view text, const std::vector<std::pair<GbkText, GbkText>>& pairs,
                     const ReplaceOptions& options) {
    const int start = options.start == 0 ? 1 : options.start;
    GbkText result(AsText(text));
    for (const auto& [find, replacement] : pairs) {
        // Each pair works on the output of the one before, so a to b followed by b to c turns "a"
        // into "c". start and count apply afresh in each pass.
        result = Replace(result, find, replacement, start, options.count, options.caseSensitive);
    }
    return result;
}

int CountLines(std::string_view text) { return static_cast<int>(SplitLines(text).size()); }

GbkText GetLine(std::string_view text, int n) {
    std::vector<GbkText> pieces = SplitLines(text);
    if (n < 1 || static_cast<size_t>(n) > pieces.size()) return {};
    return std::move(pieces[static_cast<size_t>(n - 1)]);
}

GbkText RemoveLine(std::string_view text, int n) {
    std::vector<GbkText> pieces = SplitLines(text);
    if (n >= 1 && static_cast<size_t>(n) <= pieces.size()) {
        pieces.erase(pieces.begin() + (n - 1));
    }
    GbkText result;
    for (size_t i = 0; i < pieces.size(); ++i) {
        if (i > 0) result.append(kCrLf);
        result.append(pieces[i]);
    }
    return result;
}

namespace {

// The text without the blank characters at either end; `asciiBlank` says which single bytes
// are blank, a full-width space always is. Characters are walked from the start so that a
// trailing A1 A1 is only taken for a full-width space when it really is one character.
template <typename AsciiBlank>
GbkText TrimCharacters(std::string_view text, AsciiBlank asciiBlank) {
    text = AsText(text);
    // end moves past each non-blank character, so inner blanks stay: " a b " finishes with first 1
    // and end 4, giving "a b".
    size_t first = std::string_view::npos;
    size_t end = 0;
    for (size_t i = 0; i < text.size();) {
        const size_t w = CharWidth(text, i);
        const bool blank =
            (w == 1 && asciiBlank(text[i])) || (w == 2 && text.compare(i, 2, "\xA1\xA1") == 0);
        if (!blank) {
            if (first == std::string_view::npos) first = i;
            end = i + w;
        }
        i += w;
    }
    if (first == std::string_view::npos) return {};
    return GbkText(text.substr(first, end - first));
}

}  // namespace

GbkText TrimBlank(std::string_view text) {
    return TrimCharacters(text, [](char c) { return c == ' '; });
}

GbkText TrimKeyword(std::string_view text) {
    return TrimCharacters(text,
                          [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; });
}

// Tabs and line breaks count as content here, since TrimBlank leaves them.
bool IsBlank(std::string_view text) { return TrimBlank(text).empty(); }

GbkText TrimSpaces(std::string_view text) {
    text = AsText(text);
    // A plain byte search works without a character walk because 0x20 is never a trail byte in
    // GBK.
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    const size_t last = text.find_last_not_of(' ');
    return GbkText(text.substr(first, last - first + 1));
}

}  // namespace vantrel
