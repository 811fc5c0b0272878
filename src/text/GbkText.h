#pragma once
// The two kinds of byte strings the program passes around.

#include <string>
#include <string_view>

namespace vantrel {

// GBK (code page 936) bytes. Where text semantics apply, the text ends at its first zero byte.
using GbkText = std::string;

// Raw bytes: response bodies, files, UTF-16 buffers.
using ByteBuffer = std::string;

// The text part of a byte string: everything before its first zero byte.
inline std::string_view AsText(std::string_view bytes) {
    const auto zero = bytes.find('\0');
    return zero == std::string_view::npos ? bytes : bytes.substr(0, zero);
}

}  // namespace vantrel
