/*
 * Turns GBK text into percent-escaped UTF-8 and back. Both directions work on single UTF-8 bytes,
 * so the charset conversion comes first when encoding and last when decoding, where one character
 * may span several escapes.
 */
#include "web/UrlCoding.h"

#include "text/CodePage.h"

namespace vantrel {
namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

// The range 0x2C to 0x39 is the run of ", - . /" and the ten digits.
bool IsKeptByte(unsigned char c) {
    return (c >= 0x2C && c <= 0x39) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace

std::string UrlEncode(std::string_view gbk, bool keepSafe) {
    const std::string utf8 = GbkToUtf8(gbk);
    std::string encoded;
    encoded.reserve(utf8.size() * 3);
    for (char byte : utf8) {
        // Unsigned, so that a byte from 0x80 up cannot give a negative index below: 0xE4 gives 14
        // and 4, hence "%E4".
        const auto c = static_cast<unsigned char>(byte);
        if (keepSafe && IsKeptByte(c)) {
            encoded.push_back(byte);
        } else {
            encoded.push_back('%');
            encoded.push_back(kHexDigits[c >> 4]);
            encoded.push_back(kHexDigits[c & 0x0F]);
        }
    }
    return encoded;
}

GbkText PercentDecodeToGbk(std::string_view text) {
    text = AsText(text);
    std::string bytes;
    bytes.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            bytes.push_back(text[i]);
            continue;
        }
        // An escape cut short by the end, such as "%4", yields -1 and stays literal.
        const int high = i + 1 < text.size() ? HexValue(text[i + 1]) : -1;
        const int low = i + 2 < text.size() ? HexValue(text[i + 2]) : -1;
        if (high < 0 || low < 0) {
            // Not an escape: the "%" stays and the bytes after it are read as ordinary text,
            // rather than inventing a byte out of non-digits.
            bytes.push_back('%');
            continue;
        }
        const int value = high * 16 + low;
        if (value != 0) bytes.push_back(static_cast<char>(value));  // %00 would end the text
        // Skips both digits, so decoded bytes are not decoded again: "%2541" becomes "%41".
        i += 2;
    }
    return Utf8BytesToGbk(bytes);
}

}  // namespace vantrel
