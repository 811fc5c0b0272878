#pragma once
// The two kinds of byte strings the program passes around.

#include <string>
#include <string_view>

namespace vantrel {

// Chinese Windows code-page bytes, read as GB18030: every GBK character keeps its two bytes and
// every other character takes four. Where text semantics apply, the text ends at its first zero
// byte.
using GbkText = std::string;

// Raw bytes: response bodies, files, UTF-16 buffers.
using ByteBuffer = std::string;

// The text part of a byte string: everything before its first zero byte.
inline std::string_view AsText(std::string_view bytes) {
    const auto zero = bytes.find('\0');
    return zero == std::string_view::npos ? bytes : bytes.substr(0, zero);
}

}  // namespace vantrel
