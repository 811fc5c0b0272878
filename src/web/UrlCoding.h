#pragma once

#include <string_view>

#include "text/GbkText.h"

namespace vantrel {

// Percent-encodes the UTF-8 form of a GBK text; with keepSafe, ASCII letters, digits and
// ", - . /" stay as they are.
std::string UrlEncode(std::string_view gbk, bool keepSafe);

// Decodes percent escapes, then takes the bytes as UTF-8 and converts them to GBK.
GbkText PercentDecodeToGbk(std::string_view text);

}  // namespace vantrel
