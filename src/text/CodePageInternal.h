#pragma once
// Conversion helpers shared inside the text layer.

#include <cstddef>
#include <string>
#include <string_view>

namespace vantrel {

// Index of the first byte at or after `from` that is not ASCII; the size when there is none.
size_t AsciiRunEnd(std::string_view bytes, size_t from);
// Index of the first byte at or after `from` that is zero or not ASCII; the size when none is.
size_t PlainRunEnd(std::string_view bytes, size_t from);
// Appends the UTF-8 form of a GBK text (up to its first zero byte) and returns the length of
// that text; npos when no converter exists. With `copy`, the text's own bytes are appended there.
size_t AppendGbkTextAsUtf8(std::string_view gbk, std::string& utf8, std::string* copy = nullptr);
// Appends UTF-16 units as UTF-8; a lone surrogate becomes U+FFFD.
void AppendUnitsAsUtf8(std::u16string_view units, std::string& utf8);

}  // namespace vantrel
