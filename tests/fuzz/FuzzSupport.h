#pragma once
// Helpers shared by the fuzz programs.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

// A promise of the code under test that an input broke: reported like a crash, so that the
// fuzzer keeps the input and the run fails.
#define FUZZ_CHECK(condition)                                                              \
    do {                                                                                   \
        if (!(condition)) {                                                                \
            std::fprintf(stderr, "FUZZ_CHECK failed: %s at %s:%d\n", #condition, __FILE__, \
                         __LINE__);                                                        \
            std::abort();                                                                  \
        }                                                                                  \
    } while (false)

namespace vantrel::fuzz {

inline std::string Bytes(const uint8_t* data, size_t size) {
    return std::string(reinterpret_cast<const char*>(data), size);
}

// Whether a byte index starts a character of a GBK text, taking characters the way the text
// utilities do: a four-byte code (lead, digit, lead, digit) whole, else a byte of 0x80 or above
// together with the byte after it.
inline bool IsCharacterStart(std::string_view text, size_t index) {
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    const auto lead = [](char c) {
        return static_cast<unsigned char>(c) >= 0x81 && static_cast<unsigned char>(c) != 0xFF;
    };
    size_t i = 0;
    while (i < index) {
        if (i + 3 < text.size() && lead(text[i]) && digit(text[i + 1]) && lead(text[i + 2]) &&
            digit(text[i + 3])) {
            i += 4;
        } else {
            i += (static_cast<unsigned char>(text[i]) >= 0x80 && i + 1 < text.size()) ? 2 : 1;
        }
    }
    return i == index;
}

inline char FoldAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c;
}

inline bool EqualsFolded(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
    }
    return true;
}

}  // namespace vantrel::fuzz
