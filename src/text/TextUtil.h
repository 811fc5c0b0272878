#pragma once
// Cutting texts between markers and handling CR LF separated lines, on GBK bytes.
// Positions are 1-based byte positions; -1 means "not found". Every forward scan steps
// over a two-byte character (lead byte >= 0x80) and a four-byte one (lead, digit, lead, digit)
// as one unit, so a needle is only ever found where a character begins. Cuts (Left, Right)
// count bytes. Letter case folding is ASCII only.

#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "text/GbkText.h"

namespace vantrel {

int Find(std::string_view text, std::string_view needle, int start = 1, bool ignoreCase = false);
int FindLast(std::string_view text, std::string_view needle, bool ignoreCase = false);
GbkText Left(std::string_view text, int n);
GbkText Right(std::string_view text, int n);
// count: nullopt = every occurrence.
GbkText Replace(std::string_view text, std::string_view find, std::string_view replacement,
                int start = 1, std::optional<int> count = std::nullopt, bool caseSensitive = false);
std::vector<GbkText> SplitLines(std::string_view text);
// Each line followed by CR LF.
GbkText JoinLines(const std::vector<GbkText>& lines);

GbkText ExtractBetween(std::string_view text, std::string_view open, std::string_view close,
                       bool caseSensitive = false);
GbkText TextBefore(std::string_view text, std::string_view separator, int start = 1,
                   bool ignoreCase = false);
GbkText TextAfterLast(std::string_view text, std::string_view separator, bool ignoreCase = false);

struct ReplaceOptions {
    std::optional<int> count;  // per pair; nullopt = every occurrence
    int start = 1;
    bool caseSensitive = false;
};
// Up to five (find, replacement) pairs, applied one after another.
GbkText ReplacePairs(std::string_view text, const std::vector<std::pair<GbkText, GbkText>>& pairs,
                     const ReplaceOptions& options = {});

int CountLines(std::string_view text);
GbkText GetLine(std::string_view text, int n);
GbkText RemoveLine(std::string_view text, int n);

// Leading and trailing ASCII spaces and GBK full-width spaces (A1 A1) removed; CR, LF, tabs stay.
GbkText TrimBlank(std::string_view text);
bool IsBlank(std::string_view text);
// Leading and trailing ASCII spaces (0x20) only.
GbkText TrimSpaces(std::string_view text);
// A keyword as it is searched and recorded: leading and trailing ASCII spaces, tabs, CR, LF and
// full-width spaces (A1 A1, taken only where a character begins) removed.
GbkText TrimKeyword(std::string_view text);

}  // namespace vantrel
