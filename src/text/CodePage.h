#pragma once
// Conversions between the internal code page (GB18030: GBK's bytes for every GBK character,
// four bytes for the rest of Unicode), Big5, UTF-8 and UTF-16, with UTF-16 as the pivot (ICU).

#include <cstddef>
#include <optional>
#include <string_view>

#include "text/GbkText.h"

namespace vantrel {

constexpr int kCodePageUtf8 = 65001;
constexpr int kCodePageGbk = 936;
constexpr int kCodePageBig5 = 950;

// Multibyte text (up to its first zero byte) to UTF-16LE units, terminating zero unit included.
ByteBuffer ToWideText(std::string_view text, std::optional<int> codePage = std::nullopt);
// Zero-terminated UTF-16LE units to multibyte text; default code page: GBK.
std::string FromWideText(std::string_view wide, std::optional<int> codePage = std::nullopt);

GbkText Utf8ToGbk(std::string_view utf8);
std::string GbkToUtf8(std::string_view gbk);
GbkText Big5ToGbk(std::string_view big5);
GbkText Big5ToGbkSimplified(std::string_view big5);
// Traditional characters replaced by simplified ones in place; same byte length.
GbkText ToSimplifiedGbk(std::string_view gbk);
// All bytes by length (zero bytes included), composite check; result up to its first zero byte.
GbkText Utf8BytesToGbk(std::string_view utf8);

// Width in bytes of the character starting at text[i] (i < size): 4 for a four-byte code (lead
// 81-FE, digit, lead, digit), 2 for any other byte >= 0x80 that has a byte after it, else 1.
size_t CharacterWidth(std::string_view text, size_t i);

// Whether the bytes are well-formed UTF-8: shortest forms only, no surrogates, nothing above
// U+10FFFF.
bool IsValidUtf8(std::string_view text);

}  // namespace vantrel
