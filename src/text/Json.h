#pragma once
// JSON string values inside texts of the internal code page. Answers are cut with markers or
// patterns rather than parsed whole; these read the string value found there.

#include <cstddef>
#include <string>
#include <string_view>

#include "text/GbkText.h"

namespace vantrel {

// Index of the first double quote at or after `from` that no backslash escapes, stepping over
// whole characters (a trail byte may be a backslash); npos when there is none.
size_t JsonStringEnd(std::string_view text, size_t from = 0);

// The escapes of a JSON string's content decoded: \" \\ \/ \b \f \n \r \t and \uXXXX, a
// surrogate pair as its one character and a lone surrogate as U+FFFD. \u0000 is dropped (a zero
// byte would end the text); an unknown or cut escape stays as written. Text without a backslash
// is returned as it is.
GbkText DecodeJsonString(std::string_view text);

// The decoded string value that starts right after the first occurrence of `marker` (found at a
// character boundary, ASCII letter case ignored; the marker ends with the opening quote) and
// ends at the first quote that is not escaped. Empty when the marker or the end is missing.
GbkText JsonStringAfter(std::string_view text, std::string_view marker);

// One JSON string literal for valid UTF-8, quotes included. Besides what JSON requires, DEL,
// the C1 controls and the bidirectional controls (U+202A to U+202E, U+2066 to U+2069) are
// written as \uXXXX, so that a value shown in a terminal can neither steer it nor reorder text.
std::string JsonString(std::string_view utf8);

}  // namespace vantrel
