/*
 * Checks how JSON strings are decoded and delimited while the text is held as GBK, where a
 * character's second byte may equal a backslash. Readable cases start as UTF-8 and pass through G;
 * cases about particular bytes are spelled in hex.
 */
#include <gtest/gtest.h>

#include <string>

#include "text/CodePage.h"
#include "text/Json.h"

namespace vantrel {
namespace {

using namespace std::string_literals;

GbkText G(std::string_view utf8) { return Utf8ToGbk(utf8); }

TEST(DecodeJsonString, Table) {
    struct Case {
        std::string content;   // UTF-8 as the answer wrote it
        std::string expected;  // UTF-8
        const char* what;
    };
    const Case cases[] = {
        {R"(网红同款\"爆款\")", "网红同款\"爆款\"", "escaped quotes"},
        {R"(a\\b\/c)", "a\\b/c", "backslash and slash"},
        {R"(\b\f\n\r\t)", "\b\f\n\r\t", "control escapes"},
        {R"(\u4e2d\u6587)", "中文", "\\u escapes, lower case"},
        {R"(\u4E2D)", "中", "\\u escape, upper case"},
        {R"(\ud83d\udca5!)", "💥!", "a surrogate pair"},
        {R"(\ud83dx)", "\xEF\xBF\xBDx", "a lone high surrogate"},
        {R"(\udca5)", "\xEF\xBF\xBD", "a lone low surrogate"},
        {R"(a\u0000b)", "ab", "an escaped zero is dropped"},
        {R"(\u00e9\u20ac)", "é€", "characters in GBK"},
        {R"(\x41\u12)", R"(\x41\u12)", "unknown and cut escapes stay as written"},
        {"end\\", "end\\", "a backslash at the end"},
        {"💥𠮷", "💥𠮷", "raw four-byte characters"},
    };
    // Decoding happens on GBK, and the result is turned back to UTF-8 to compare with the readable
    // expectation.
    for (const auto& c : cases) {
        EXPECT_EQ(GbkToUtf8(DecodeJsonString(G(c.content))), c.expected) << c.what;
    }
    // A trail byte 0x5C (the backslash) inside a character is no escape: 乗 = 81 5C in GBK.
    EXPECT_EQ(DecodeJsonString("\x81\x5C\x6E"), "\x81\x5C\x6E");
}

// The expected number is the byte offset of the closing quote, counted from the string's first
// content byte: in a\"b", the escaped quote is at 2 and the closing one at 4.
TEST(JsonStringEnd, Table) {
    struct Case {
        std::string text;
        size_t expected;
        const char* what;
    };
    const Case cases[] = {
        {R"(abc",)", 3, "plain"},
        {R"(a\"b",)", 4, "an escaped quote is skipped"},
        {R"(a\\",)", 3, "an escaped backslash ends before the quote"},
        {"\x81\x5C\"x", 2, "a trail byte that reads as a backslash escapes nothing"},
        {"\xD0\"x", 1, "a quote after a broken lead byte still ends the string"},
        {"\x95\x32\x82\x36\"", 4, "a four-byte character"},
        {R"(never closed\")", std::string::npos, "no end"},
    };
    for (const auto& c : cases) EXPECT_EQ(JsonStringEnd(c.text), c.expected) << c.what;
    // The key is found although its letter case differs, and the value comes back with its escapes
    // decoded.
    EXPECT_EQ(JsonStringAfter(G(R"({"goodsName":"a\"b\",c","x":1})"), "goodsname\":\""),
              "a\"b\",c");
}

}  // namespace
}  // namespace vantrel
