#include <gtest/gtest.h>
#include <unicode/ucnv.h>
#include <unicode/unistr.h>

#include <string>

#include "text/CodePage.h"

namespace vantrel {
namespace {

using namespace std::string_literals;

const std::string kZhongWenUtf8 = "\xE4\xB8\xAD\xE6\x96\x87";  // 中文
const std::string kZhongWenGbk = "\xD6\xD0\xCE\xC4";

std::string ConverterUtf8(const std::string& gbk) {
    return FromWideText(ToWideText(gbk, kCodePageGbk), kCodePageUtf8);
}

TEST(CodePage, Utf8AndGbkRoundTrip) {
    EXPECT_EQ(Utf8ToGbk(kZhongWenUtf8), kZhongWenGbk);
    EXPECT_EQ(GbkToUtf8(kZhongWenGbk), kZhongWenUtf8);
    EXPECT_EQ(Utf8ToGbk("plain ascii"), "plain ascii");
    EXPECT_EQ(Utf8ToGbk(""), "");
    EXPECT_EQ(GbkToUtf8(""), "");
    EXPECT_EQ(Utf8ToGbk("ab\0cd"s), "ab");
    EXPECT_EQ(GbkToUtf8("a\xD6\xD0\0\xCE\xC4"s), "a\xE4\xB8\xAD");
    // Byte 0x80 is the euro sign in this code page, both ways.
    EXPECT_EQ(GbkToUtf8("\x80"), "\xE2\x82\xAC");
    EXPECT_EQ(Utf8ToGbk("\xE2\x82\xAC"), "\x80");
}

// Characters outside GBK take their four-byte codes; bytes that are no UTF-8 become U+FFFD.
TEST(CodePage, EveryCharacterSurvives) {
    const std::string fffd = "\x84\x31\xA4\x37";
    struct Case {
        std::string utf8;
        std::string internal;
    };
    const Case cases[] = {
        {"a\xF0\x9F\x92\xA5"
         "b",
         "a\x94\x39\xD9\x39"
         "b"},                                     // 💥 U+1F4A5
        {"\xF0\x9F\x94\xA5", "\x94\x39\xE6\x37"},  // 🔥 U+1F525
        {"\xF0\xA0\x80\x80", "\x95\x32\x82\x36"},  // 𠀀 U+20000, CJK Extension B
        {"\xF4\x8F\xBF\xBF", "\xE3\x32\x9A\x35"},  // U+10FFFF, the last code
        {"\xC3\xA9", "\xA8\xA6"},                  // é, in GBK
        {"\xE2\x82\xAC", "\x80"},                  // €: its GBK byte
        {"\xEF\xBF\xBD", fffd},                    // U+FFFD itself
        {"\xC2\x80", "\x81\x30\x81\x30"},          // U+0080, the first four-byte code
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Utf8ToGbk(c.utf8), c.internal) << c.utf8;
        EXPECT_EQ(GbkToUtf8(c.internal), c.utf8) << c.utf8;
        EXPECT_EQ(FromWideText(ToWideText(c.internal, kCodePageGbk), kCodePageUtf8), c.utf8);
    }
    EXPECT_EQ(GbkToUtf8("\xA2\xE3"), "\xE2\x82\xAC");    // GB18030's own euro code reads the same
    EXPECT_EQ(Utf8ToGbk("a\xC3(b"), "a" + fffd + "(b");  // a sequence cut short
    EXPECT_EQ(Utf8ToGbk("\xFF\x78"), fffd + "x");        // never valid in UTF-8
    EXPECT_EQ(Utf8ToGbk("\xE4\xB8"), fffd);              // cut at the end
    // A four-byte code cut short, or beyond U+10FFFF, is no character.
    EXPECT_EQ(GbkToUtf8("\x95\x32\xD2"),
              "\xEF\xBF\xBD"
              "2\xEF\xBF\xBD");
    EXPECT_EQ(GbkToUtf8("\xFE\x39\xFE\x39"), ConverterUtf8("\xFE\x39\xFE\x39"));
}

// The fast path and the converter agree on texts mixing both kinds of characters.
TEST(CodePage, FastPathMatchesConverter) {
    for (const std::string gbk :
         {"\xD6\xD0\x94\x39\xD9\x39\xCE\xC4", "\x81\x30\x81\x30\x95\x32\xD2\x35",
          "\x84\x31\xA4\x37x", "\x95\x32\xD2\x35\x80\xD6\xD0", "\x81\x30\x22", "\x95\x32\x81",
          "\x81\x30\x81"}) {
        EXPECT_EQ(GbkToUtf8(gbk), ConverterUtf8(gbk)) << gbk;
    }
}

// Every two-byte GBK code is written back with the same two bytes, so texts and files written in
// GBK keep their bytes; its character is the one GBK gave it.
TEST(CodePage, GbkTextsKeepTheirBytes) {
    UErrorCode status = U_ZERO_ERROR;
    UConverter* gbk = ucnv_open("windows-936-2000", &status);
    ASSERT_FALSE(U_FAILURE(status));
    int checked = 0;
    for (unsigned lead = 0x81; lead <= 0xFE; ++lead) {
        for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
            if (trail == 0x7F) continue;
            const std::string code{static_cast<char>(lead), static_cast<char>(trail)};
            UChar units[4];
            status = U_ZERO_ERROR;
            const int32_t n = ucnv_toUChars(gbk, units, 4, code.data(), 2, &status);
            if (U_FAILURE(status) || n != 1 || units[0] == 0xFFFD) continue;
            ++checked;
            std::string utf8;
            icu::UnicodeString(units[0]).toUTF8String(utf8);
            // The old converter put 82 codes in the Private Use Area that GB18030 assigns to
            // real characters (A2 E3 the euro sign, FE 50... radicals): those read better now.
            const bool privateUse = units[0] >= 0xE000 && units[0] <= 0xF8FF;
            if (!privateUse) {
                ASSERT_EQ(GbkToUtf8(code), utf8) << lead << " " << trail;
            }
            // The euro sign is written with its one GBK byte, whichever code it was read from.
            const std::string back = code == "\xA2\xE3" ? "\x80" : code;
            ASSERT_EQ(Utf8ToGbk(GbkToUtf8(code)), back) << lead << " " << trail;
        }
    }
    ucnv_close(gbk);
    EXPECT_GT(checked, 21000);
}

TEST(CodePage, BrokenGbkCharacters) {
    // A lone lead byte at the end becomes U+FFFD.
    EXPECT_EQ(GbkToUtf8("ab\xD0"), "ab\xEF\xBF\xBD");
    // An ASCII byte after a lone lead byte survives, so a quote still ends a field.
    EXPECT_EQ(GbkToUtf8("\xD0\"x"), "\xEF\xBF\xBD\"x");
}

TEST(CodePage, WideText) {
    EXPECT_EQ(ToWideText(kZhongWenUtf8), "\x2D\x4E\x87\x65\0\0"s);
    EXPECT_EQ(ToWideText(kZhongWenGbk, kCodePageGbk), "\x2D\x4E\x87\x65\0\0"s);
    EXPECT_EQ(ToWideText(""), "\0\0"s);
    EXPECT_EQ(ToWideText("a\0b"s), "a\0\0\0"s);
    EXPECT_EQ(FromWideText(ToWideText(kZhongWenUtf8)), kZhongWenGbk);
    EXPECT_EQ(FromWideText(ToWideText(kZhongWenGbk, kCodePageGbk), kCodePageUtf8), kZhongWenUtf8);
    EXPECT_EQ(FromWideText("a\0\0\0b\0"s), "a");
    EXPECT_EQ(FromWideText("\x3D\xD8\x00\xDE\0\0"s), "\x94\x39\xFC\x36");  // U+1F600
}

TEST(CodePage, Big5AndSimplified) {
    const std::string zhongGuoBig5 = "\xA4\xA4\xB0\xEA";  // 中國
    EXPECT_EQ(Big5ToGbk(zhongGuoBig5), "\xD6\xD0\x87\xF8");
    EXPECT_EQ(Big5ToGbkSimplified(zhongGuoBig5), "\xD6\xD0\xB9\xFA");  // 中国
    EXPECT_EQ(Big5ToGbk(""), "");
}

TEST(CodePage, SimplifiedKeepsByteLength) {
    // 傳統 ok 龍 becomes 传统 ok 龙, byte for byte in place.
    const std::string traditional = "\x82\xF7\xBD\x79 ok \xFD\x88";
    const std::string simplified = ToSimplifiedGbk(traditional);
    EXPECT_EQ(simplified, "\xB4\xAB\xCD\xB3 ok \xC1\xFA");
    EXPECT_EQ(simplified.size(), traditional.size());
    EXPECT_EQ(ToSimplifiedGbk(kZhongWenGbk), kZhongWenGbk);
    EXPECT_EQ(ToSimplifiedGbk("ascii only"), "ascii only");
    EXPECT_EQ(ToSimplifiedGbk("a\xD0"), "a\xD0");
    EXPECT_EQ(ToSimplifiedGbk("\x82\xF7\0\xBD\x79"s), "\xB4\xAB");
    EXPECT_EQ(ToSimplifiedGbk(""), "");
}

TEST(CodePage, Utf8BytesComposeAndStopAtZero) {
    // e followed by a combining acute accent is the precomposed é, which GBK holds.
    EXPECT_EQ(Utf8BytesToGbk("e\xCC\x81 x"), "\xA8\xA6 x");
    // A compatibility ideograph that GBK holds stays that character.
    EXPECT_EQ(Utf8BytesToGbk("\xEF\xA4\xAC"), "\xFD\x9C");
    EXPECT_EQ(Utf8BytesToGbk("a\0b"s), "a");
    EXPECT_EQ(Utf8BytesToGbk(kZhongWenUtf8 + "\0x"s), kZhongWenGbk);
    EXPECT_EQ(Utf8BytesToGbk(""), "");
}

}  // namespace
}  // namespace vantrel

namespace vantrel {
namespace {

// Long texts are decoded through a table built from the converter; every two-byte code must
// come out as the converter itself says, inside text and at its end.
TEST(CodePage, EveryTwoByteCodeAgreesWithConverter) {
    int differences = 0;
    for (int lead = 0x81; lead <= 0xFE; ++lead) {
        for (int trail = 0x40; trail <= 0xFE; ++trail) {
            const std::string code = {static_cast<char>(lead), static_cast<char>(trail)};
            const std::string viaConverter =
                FromWideText(ToWideText(code + "x", kCodePageGbk), kCodePageUtf8);
            if (GbkToUtf8(code + "x") != viaConverter && ++differences < 5) {
                ADD_FAILURE() << std::hex << lead << " " << trail;
            }
        }
    }
    EXPECT_EQ(differences, 0);
}

TEST(CodePage, WellFormedUtf8Only) {
    const struct {
        std::string bytes;
        bool valid;
    } cases[] = {
        {"", true},
        {"abc", true},
        {"\xE9\x9E\x8B\xE5\xAD\x90", true},  // 鞋子
        {"\xF0\x9F\x92\xA5", true},          // an emoji, four bytes
        {std::string("a\0b", 3), true},      // zero bytes are text too
        {"\xE9\x9E", false},                 // cut off
        {"\xC0\xAF", false},                 // overlong "/"
        {"\xED\xA0\x80", false},             // a surrogate
        {"\xF4\x90\x80\x80", false},         // above U+10FFFF
        {"a\xFF"
         "b",
         false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsValidUtf8(c.bytes), c.valid) << c.bytes;
}

}  // namespace
}  // namespace vantrel
