// URL coding: percent-encoding of a keyword and decoding of an answer.
// Input: a switch byte, then the text.

#include <string>

#include "FuzzSupport.h"
#include "text/CodePage.h"
#include "web/UrlCoding.h"

using namespace vantrel;

namespace {

bool IsEncodedByte(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == ',' ||
           c == '-' || c == '.' || c == '/' || c == '%';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const bool keepSafe = (data[0] & 1) != 0;
    const std::string text = vantrel::fuzz::Bytes(data + 1, size - 1);

    const std::string encoded = UrlEncode(text, keepSafe);
    for (char c : encoded) FUZZ_CHECK(IsEncodedByte(c));
    const std::string utf8 = GbkToUtf8(text);
    if (!keepSafe) FUZZ_CHECK(encoded.size() == 3 * utf8.size());
    // Decoding what was encoded gives what the UTF-8 form converts to.
    FUZZ_CHECK(PercentDecodeToGbk(encoded) == Utf8BytesToGbk(utf8));

    const GbkText decoded = PercentDecodeToGbk(text);
    FUZZ_CHECK(decoded.find('\0') == std::string::npos);
    return 0;
}
