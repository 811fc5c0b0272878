#pragma once
// Conversion helpers shared inside the text layer.

#include <string>
#include <string_view>

namespace vantrel {

// Appends the UTF-8 form of GBK bytes (all of them, by length). False when no converter exists.
bool AppendGbkAsUtf8(std::string_view gbk, std::string& utf8);
// Appends UTF-16 units as UTF-8; a lone surrogate becomes U+FFFD.
void AppendUnitsAsUtf8(std::u16string_view units, std::string& utf8);

}  // namespace vantrel
