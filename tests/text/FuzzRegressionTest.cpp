// Faults found by the fuzz programs of tests/fuzz, each kept as the plain case it came down to.

#include <gtest/gtest.h>

#include <string>

#include "text/CodePage.h"
#include "text/RegexMatcher.h"

namespace vantrel {
namespace {

// GBK text to UTF-8 the converter's own way, as the fast path must give it.
std::string ConverterUtf8(const std::string& gbk) {
    return FromWideText(ToWideText(gbk, kCodePageGbk), kCodePageUtf8);
}

// 0x80 (the euro sign) and 0xFF stand alone; the character after them may have a trail byte in
// the ASCII range. Pairing bytes blindly cut that character in two.
TEST(FuzzRegression, StandAloneByteBeforeCharacterWithAsciiTrail) {
    EXPECT_EQ(GbkToUtf8("\x80\x81\x40"), "\xE2\x82\xAC\xE4\xB8\x82");  // euro sign, U+4E02
    for (const std::string gbk : {"\x80\x81\x40", "\xFF\xFE\x67", "a\x80\xB0\xA1\x80\x81\x7E b",
                                  "\xD0\xFF\x81\x40", "\x81\x22\x81\x40"}) {
        EXPECT_EQ(GbkToUtf8(gbk), ConverterUtf8(gbk)) << gbk;
    }

    RegexMatcher matcher;
    ASSERT_TRUE(matcher.Create("(.)(.)", "\x80\x81\x40"));
    ASSERT_EQ(matcher.MatchCount(), 1);
    EXPECT_EQ(matcher.SubmatchText(1, 1), "\x80");
    EXPECT_EQ(matcher.SubmatchText(1, 2), "\x81\x40");
}

}  // namespace
}  // namespace vantrel
