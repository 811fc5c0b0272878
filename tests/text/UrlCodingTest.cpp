/*
 * Pins the way between GBK text and percent-escaped UTF-8. Encoding converts to UTF-8 first and
 * then escapes byte by byte; decoding resolves the escapes first and converts the joined bytes to
 * GBK afterwards, so a character may arrive half escaped and half raw.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "text/CodePage.h"
#include "web/UrlCoding.h"

namespace vantrel {
namespace {

using namespace std::string_literals;

// Three characters of three UTF-8 bytes each make nine escapes. The flag changes nothing here,
// since it spares ASCII characters only.
TEST(UrlEncode, ChineseKeywordIsNineEscapes) {
    const GbkText keyword = "\xC1\xAC\xD2\xC2\xC8\xB9";  // 连衣裙
    EXPECT_EQ(UrlEncode(keyword, true), "%E8%BF%9E%E8%A1%A3%E8%A3%99");
    EXPECT_EQ(UrlEncode(keyword, false), "%E8%BF%9E%E8%A1%A3%E8%A3%99");
}

// A keyword typed with characters outside GBK is searched as typed, not with "?" in their place.
TEST(UrlEncode, CharactersOutsideGbk) {
    struct Case {
        std::string typed;  // UTF-8
        std::string encoded;
    };
    const Case cases[] = {
        {"💥鞋", "%F0%9F%92%A5%E9%9E%8B"},
        {"𠮷野家", "%F0%A0%AE%B7%E9%87%8E%E5%AE%B6"},
        {"Café", "Caf%C3%A9"},
        {"连衣裙", "%E8%BF%9E%E8%A1%A3%E8%A3%99"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UrlEncode(Utf8ToGbk(c.typed), true), c.encoded) << c.typed;
}

TEST(UrlEncode, KeepSafeSet) {
    for (int c = 0x20; c < 0x7F; ++c) {
        const std::string one(1, static_cast<char>(c));
        // The range from comma to 9 also takes in hyphen, full stop and slash, so a slash stays
        // unescaped with the flag set, while underscore and tilde don't.
        const bool kept =
            (c >= ',' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        // Room for the percent sign, two digits and the closing zero.
        char escaped[4];
        std::snprintf(escaped, sizeof escaped, "%%%02X", c);
        EXPECT_EQ(UrlEncode(one, true), kept ? one : std::string(escaped)) << one;
        // Without the flag even letters and digits are escaped: A becomes %41.
        EXPECT_EQ(UrlEncode(one, false), std::string(escaped)) << one;
    }
    EXPECT_EQ(UrlEncode("a b_~+", true), "a%20b%5F%7E%2B");
    EXPECT_EQ(UrlEncode("\t", true), "%09");
    EXPECT_EQ(UrlEncode("", true), "");
    EXPECT_EQ(UrlEncode("ab\0c"s, true), "ab");
}

// An incomplete or invalid escape stays as text, and the scan moves on by one byte only. In "%%41"
// the first percent is therefore kept and the second still starts the escape for A.
TEST(PercentDecode, Escapes) {
    const GbkText zhong = "\xD6\xD0";
    struct Case {
        std::string text;
        std::string expected;
        const char* what;
    };
    const Case cases[] = {
        {"%E4%B8%AD", zhong, "upper-case hex"},
        {"%e4%b8%ad", zhong, "lower-case hex"},
        {"%E4\xB8\xAD", zhong, "escapes and raw bytes of one character"},
        {"a+b", "a+b", "plus stays a plus"},
        {"a%00b", "ab", "an escaped zero byte is dropped"},
        {"100%", "100%", "percent at the end"},
        {"%4", "%4", "one digit at the end"},
        {"%zz1", "%zz1", "not hex digits"},
        {"%4g", "%4g", "second byte not a hex digit"},
        {"%%41", "%A", "a kept percent, then an escape"},
        {"%FF", "\x84\x31\xA4\x37", "escape that is no UTF-8: U+FFFD"},
        {"", "", "empty text"},
    };
    for (const auto& c : cases) EXPECT_EQ(PercentDecodeToGbk(c.text), c.expected) << c.what;
}

TEST(PercentDecode, PlainJsonIsUtf8ToGbk) {
    const std::string json = "{\"opt_name\":\"\xE7\x81\xAF\xE5\x85\xB7\",\"x\":1}";  // 灯具
    // Without a percent sign only the conversion remains, so both calls must agree.
    EXPECT_EQ(PercentDecodeToGbk(json), Utf8ToGbk(json));
}

}  // namespace
}  // namespace vantrel
