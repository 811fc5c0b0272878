// The code-page conversions over arbitrary bytes. Input: a selector byte, then the text.
// The fast GBK-to-UTF-8 path that the pattern matcher relies on (its output is matched without
// a validity check) is compared with the converter's own result.

#include <string>

#include "FuzzSupport.h"
#include "text/CodePage.h"
#include "text/CodePageInternal.h"

using namespace vantrel;

namespace {

int CodePageFor(unsigned char selector) {
    switch (selector % 6) {
        case 0:
            return kCodePageUtf8;
        case 1:
            return kCodePageGbk;
        case 2:
            return kCodePageBig5;
        case 3:
            return 1252;
        case 4:
            return 0;  // no such code page
        default:
            return static_cast<int>(selector) * 7;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const unsigned char selector = data[0];
    const std::string text = vantrel::fuzz::Bytes(data + 1, size - 1);
    const std::string_view plain = AsText(text);

    const GbkText gbk = Utf8ToGbk(text);
    FUZZ_CHECK(gbk.find('\0') == std::string::npos);

    const std::string utf8 = GbkToUtf8(text);
    FUZZ_CHECK(IsValidUtf8(utf8));
    FUZZ_CHECK(utf8.find('\0') == std::string::npos);

    // The fast path: same text as the converter, its own length and an exact copy.
    std::string fast;
    std::string copy;
    const size_t length = AppendGbkTextAsUtf8(text, fast, &copy);
    FUZZ_CHECK(length == plain.size());
    FUZZ_CHECK(copy == plain);
    FUZZ_CHECK(fast == utf8);
    FUZZ_CHECK(fast == FromWideText(ToWideText(text, kCodePageGbk), kCodePageUtf8));

    const GbkText simplified = ToSimplifiedGbk(text);
    FUZZ_CHECK(simplified.size() == plain.size());

    FUZZ_CHECK(Big5ToGbk(text).find('\0') == std::string::npos);
    (void)Big5ToGbkSimplified(text);

    const GbkText fromBytes = Utf8BytesToGbk(text);
    FUZZ_CHECK(fromBytes.find('\0') == std::string::npos);

    const int codePage = CodePageFor(selector);
    const ByteBuffer wide = ToWideText(text, codePage);
    FUZZ_CHECK(wide.size() % 2 == 0 && wide.size() >= 2);
    FUZZ_CHECK(wide[wide.size() - 1] == '\0' && wide[wide.size() - 2] == '\0');
    const std::string back = FromWideText(wide, CodePageFor(selector / 6));
    FUZZ_CHECK(back.find('\0') == std::string::npos);
    (void)FromWideText(text, codePage);
    (void)ToWideText(text);
    (void)FromWideText(wide);
    return 0;
}
