/*
 * Pins how the text functions treat GBK bytes, where one character may take one, two or four bytes
 * and a trail byte may look like an ASCII letter or digit. Positions are byte positions counted
 * from 1, and a search without a match gives -1. Searches step from character to character, so
 * bytes that straddle two characters don't match. The larger groups run through tables of rows,
 * the others call the functions directly. The last test repeats most of the operations on
 * four-byte characters.
 */
#include <gtest/gtest.h>

#include <string>

#include "text/CodePage.h"
#include "text/TextUtil.h"

namespace vantrel {
namespace {

using namespace std::string_literals;

// GBK bytes used below: 啊 = B0 A1, 中 = D6 D0, 丄 = 81 41 (its trail byte is the letter A),
// full-width space = A1 A1, em dash = A1 AA, 引号 = D2 FD BA C5.

struct FindCase {
    // A std::string rather than a pointer, so that a row can carry bytes after a zero byte, as
    // "ab\0cd"s does.
    std::string text;
    std::string needle;
    // Byte position counted from 1; 0 and negative values act as 1. It moves only where the search
    // begins: the result still counts from the start of the text, so "bc" in "abcabc" from 3 is
    // found at 5.
    int start;
    bool ignoreCase;
    int expected;
    const char* what;
};

// In 81 41 42 the bytes 41 42 equal "AB", but 41 is the second half of the character 81 41, so the
// search looks at bytes 1 and 3 only and gives -1. In B0 A1 A1 B0 the needle A1 B0 begins at byte
// 3, where a character begins, and is found.
TEST(TextFind, Table) {
    const FindCase cases[] = {
        {"abcabc", "bc", 1, false, 2, "first occurrence"},
        {"abcabc", "bc", 3, false, 5, "from a later start"},
        {"abc", "a", 0, false, 1, "start 0 counts as 1"},
        {"abc", "a", -5, false, 1, "negative start counts as 1"},
        {"abc", "c", 4, false, -1, "start beyond the end"},
        {"abc", "", 1, false, 1, "empty needle"},
        {"abc", "", 2, false, 2, "empty needle from a start"},
        {"", "", 1, false, -1, "empty needle in empty text"},
        {"", "a", 1, false, -1, "empty text"},
        {"ABC", "b", 1, true, 2, "ignoring case"},
        {"ABC", "b", 1, false, -1, "exact case"},
        {"\xB0\xA1\xB0\xA1", "\xA1\xB0", 1, false, -1, "across two double-byte characters"},
        {"\xB0\xA1\xA1\xB0", "\xA1\xB0", 1, false, 3, "a whole double-byte character"},
        {"\x81\x41\x42", "AB", 1, false, -1, "trail byte that looks like a letter"},
        {"\x81\x41\x42", "ab", 1, true, -1, "trail byte, ignoring case"},
        {"\x81\x61", "\x81\x41", 1, true, -1, "trail bytes are never case-folded"},
        {"\xB0\x41\x41", "A", 2, false, 3, "start on a trail byte moves to the next character"},
        {"ab\xD0", "\xD0", 1, false, 3, "lone lead byte at the end"},
        {"ab\0cd"s, "cd", 1, false, -1, "text ends at its zero byte"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Find(c.text, c.needle, c.start, c.ignoreCase), c.expected) << c.what;
    }
}

// Case counts unless the third argument is true. In "aaaa" the last place where "aa" fits is 3,
// although a scan without overlaps would stop at 3 only after taking 1 first. In B0 A1 B0 A1 B0
// the bytes A1 B0 occur at 2 and 4, both times across characters, hence -1.
TEST(TextFind, LastOccurrence) {
    EXPECT_EQ(FindLast("a|b|c", "|"), 4);
    EXPECT_EQ(FindLast("abc", "x"), -1);
    EXPECT_EQ(FindLast("aXbx", "x"), 4);
    EXPECT_EQ(FindLast("axbX", "x"), 2);
    EXPECT_EQ(FindLast("axbX", "x", true), 4);
    EXPECT_EQ(FindLast("\xB0\xA1\xB0\xA1\xB0", "\xA1\xB0"), -1);
    EXPECT_EQ(FindLast("aaaa", "aa"), 3);
}

// Both count bytes and clamp: zero or less takes nothing, more than the length takes the whole
// text.
TEST(TextFind, LeftAndRight) {
    EXPECT_EQ(Left("abc", 2), "ab");
    EXPECT_EQ(Left("abc", 0), "");
    EXPECT_EQ(Left("abc", -1), "");
    EXPECT_EQ(Left("abc", 9), "abc");
    EXPECT_EQ(Right("abc", 2), "bc");
    EXPECT_EQ(Right("abc", 0), "");
    EXPECT_EQ(Right("abc", 9), "abc");
    // The text is cut at its zero byte before counting from the right, so the last byte is b and
    // not the d that ends the string object.
    EXPECT_EQ(Right("ab\0cd"s, 1), "b");
}

struct ReplaceCase {
    std::string text;
    std::string find;
    std::string replacement;
    int start;
    // Empty means no limit, which differs from 0: that replaces nothing.
    std::optional<int> count;
    // The opposite sense of ignoreCase in the find table: false lets "x" match "X".
    bool caseSensitive;
    std::string expected;
    const char* what;
};

// The result is the whole text, including the bytes before the start: "xaxax" from 3 keeps "xa"
// and changes bytes 3 and 5, giving "xa-a-". The scan goes on behind each match and never reads
// what it inserted, so "aaaa" becomes "bb", and "a" to "aa" ends after one step.
TEST(TextReplace, Table) {
    const std::optional<int> all;
    const ReplaceCase cases[] = {
        {"aXbxc", "x", "-", 1, all, false, "a-b-c", "every occurrence, any case"},
        {"aXbxc", "x", "-", 1, all, true, "aXb-c", "case-sensitive"},
        {"xaxax", "x", "-", 3, all, false, "xa-a-", "bytes before the start are kept"},
        {"xaxax", "x", "-", 0, all, false, "-a-a-", "start 0 counts as 1"},
        {"xaxax", "x", "-", 1, 1, false, "-axax", "count limits the replacements"},
        {"xaxax", "x", "-", 1, 0, false, "xaxax", "count 0 changes nothing"},
        {"xaxax", "", "-", 1, all, false, "xaxax", "empty find text"},
        {"", "x", "-", 1, all, false, "", "empty text"},
        {"xax", "x", "-", 4, all, false, "xax", "start beyond the end"},
        {"aaaa", "aa", "b", 1, all, false, "bb", "matches never overlap"},
        {"ab", "a", "aa", 1, all, false, "aab", "replacement is not scanned again"},
        {"\xB0\xA1\xB0\xA1", "\xA1\xB0", "X", 1, all, false, "\xB0\xA1\xB0\xA1",
         "never across two double-byte characters"},
        {"\xD6\xD0x\xD6\xD0", "\xD6\xD0", "-", 1, all, false, "-x-", "double-byte find text"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Replace(c.text, c.find, c.replacement, c.start, c.count, c.caseSensitive),
                  c.expected)
            << c.what;
    }
}

// Each pair works on the result of the pair before it, so the order of the list matters. The c
// after the first dash is written \x63 because a plain c is a hex digit and would be read as part
// of the escape before it.
TEST(TextReplace, PairsAppliedInOrderWithDefaults) {
    // The category tree's clean-up: "----" starts a new line, "&mdash;" in any case is a dash.
    EXPECT_EQ(ReplacePairs("a----b&MDASH;c&mdash;", {{"----", "\r\n"}, {"&mdash;", "\xA1\xAA"}}),
              "a\r\nb\xA1\xAA\x63\xA1\xAA");
    // The first pair makes "b", the second turns that into "c". In the reverse order the result
    // would be "b".
    EXPECT_EQ(ReplacePairs("a", {{"a", "b"}, {"b", "c"}}), "c");
    // The count applies to each pair by itself: one x and one y are replaced, not one match in
    // all.
    EXPECT_EQ(ReplacePairs("xx yy", {{"x", "1"}, {"y", "2"}}, {.count = 1}), "1x 2y");
    EXPECT_EQ(ReplacePairs("xAx", {{"a", "-"}}, {.count = std::nullopt, .start = 0}), "x-x");
    EXPECT_EQ(ReplacePairs("xAx", {{"a", "-"}},
                           {.count = std::nullopt, .start = 1, .caseSensitive = true}),
              "xAx");
    EXPECT_EQ(ReplacePairs("xAx", {{"", "-"}}), "xAx");
}

struct LinesCase {
    std::string text;
    int count;
    const char* what;
};

// CR LF ends a line, and whatever follows the last one counts only if it isn't empty. So "a", CR
// LF, CR LF, "b" gives three lines, while "a", CR LF gives one.
TEST(TextLines, CountLines) {
    const LinesCase cases[] = {
        {"", 0, "empty text"},
        {"a", 1, "one line"},
        {"a\r\n", 1, "a trailing CR LF adds no line"},
        {"a\r\n\r\nb", 3, "an empty line in the middle counts"},
        {"\r\nb", 2, "the first line is empty"},
        {"\r\n", 1, "a lone CR LF is one empty line"},
        {"a\nb\rc", 1, "lone LF and CR are ordinary characters"},
        {"a\r\nb\0\r\nc"s, 2, "the text ends at its zero byte"},
    };
    for (const auto& c : cases) EXPECT_EQ(CountLines(c.text), c.count) << c.what;
}

// Lines count from 1. A number out of range gives the same empty text as an empty line does, so
// the result alone can't tell a caller which of the two it was.
TEST(TextLines, GetLine) {
    EXPECT_EQ(GetLine("a\r\nb", 2), "b");
    EXPECT_EQ(GetLine("a", 2), "");
    EXPECT_EQ(GetLine("a", 0), "");
    EXPECT_EQ(GetLine("a\r\n\r\nb", 2), "");
    EXPECT_EQ(GetLine("a\r\n\r\nb", 3), "b");
    EXPECT_EQ(SplitLines("a\r\n\r\nb\r\n"), (std::vector<GbkText>{"a", "", "b"}));
}

TEST(TextLines, RemoveLineRejoinsWithoutTrailingBreak) {
    EXPECT_EQ(RemoveLine("a\r\nb\r\nc", 1), "b\r\nc");
    EXPECT_EQ(RemoveLine("a\r\nb\r\nc", 3), "a\r\nb");
    EXPECT_EQ(RemoveLine("a\r\nb\r\n", 5), "a\r\nb");
    EXPECT_EQ(RemoveLine("a\r\nb\r\n", 0), "a\r\nb");
    EXPECT_EQ(RemoveLine("a\r\n\r\nb", 2), "a\r\nb");
    EXPECT_EQ(RemoveLine("", 1), "");
}

TEST(TextExtract, GoodsNameField) {
    const std::string json = R"({"goodsID":7,"goodsName":"Shoe","price":3})";
    // The opening marker takes in the value's first quote and the closing marker its last one, so
    // the result is the bare value.
    EXPECT_EQ(ExtractBetween(json, "goodsName\":\"", "\","), "Shoe");
    // "#引号" in a marker stands for a double quote.
    EXPECT_EQ(
        ExtractBetween(json, "goodsName#\xD2\xFD\xBA\xC5:#\xD2\xFD\xBA\xC5", "#\xD2\xFD\xBA\xC5,"),
        "Shoe");
    EXPECT_EQ(ExtractBetween(json, "GOODSNAME\":\"", "\","), "Shoe");
    // The last argument set to true asks for exact case; without it the upper-case marker on the
    // line above finds the lower-case key.
    EXPECT_EQ(ExtractBetween(json, "GOODSNAME\":\"", "\",", true), "");
    EXPECT_EQ(ExtractBetween(json, "goodsName\":\"", "\",", true), "Shoe");
}

// A missing marker and markers with nothing between them both give an empty text, so the result
// doesn't show which case it was.
TEST(TextExtract, MissingOrAdjacentMarkers) {
    EXPECT_EQ(ExtractBetween("a[b]c", "{", "]"), "");
    EXPECT_EQ(ExtractBetween("a[b]c", "[", "}"), "");
    EXPECT_EQ(ExtractBetween("a[]c", "[", "]"), "");
    EXPECT_EQ(ExtractBetween("a[", "[", "]"), "");
    EXPECT_EQ(ExtractBetween("", "[", "]"), "");
    // Only the first opening marker counts.
    EXPECT_EQ(ExtractBetween("key:1 key:2,", "key:", ","), "1 key:2");
    // The opening marker also ends a longer key.
    EXPECT_EQ(ExtractBetween("{\"totalsales\":5,\"x\":1}", "sales\":", ","), "5");
    EXPECT_EQ(ExtractBetween("[\xD6\xD0]", "[", "]"), "\xD6\xD0");
    // The closing marker lies behind the zero byte, where the text has already ended, so it counts
    // as missing.
    EXPECT_EQ(ExtractBetween("[ab\0c]"s, "[", "]"), "");
}

// Without the separator both functions give an empty text, not the whole one.
TEST(TextExtract, BeforeAndAfterLast) {
    EXPECT_EQ(TextBefore("2.1|http://host/new.exe", "|"), "2.1");
    EXPECT_EQ(TextBefore("2.1", "|"), "");
    EXPECT_EQ(TextBefore("|x", "|"), "");
    EXPECT_EQ(TextBefore("aXbx", "x"), "aXb");
    // Here true means ignoring case, the reverse of the last argument of ExtractBetween. X at 2
    // then matches first, which leaves "a".
    EXPECT_EQ(TextBefore("aXbx", "x", 1, true), "a");
    // The start only moves the search: from byte 3 the separator is found at 4, and everything
    // before it is returned, including the bytes ahead of the start.
    EXPECT_EQ(TextBefore("a|b|c", "|", 3), "a|b");
    EXPECT_EQ(TextBefore("a|b|c", "|", 0), "a");
    EXPECT_EQ(TextAfterLast("a|b|c", "|"), "c");
    EXPECT_EQ(TextAfterLast("abc", "|"), "");
    EXPECT_EQ(TextAfterLast("a|b|", "|"), "");
    // The whole separator is skipped: it is last found at 5 and is two bytes long, so the result
    // begins at 7.
    EXPECT_EQ(TextAfterLast("a::b::cd", "::"), "cd");
    EXPECT_EQ(TextAfterLast("aXbxc", "X"), "bxc");
}

// TrimBlank and IsBlank know the space and the full-width space, but not tab, CR or LF. TrimSpaces
// takes the ASCII space alone, so a full-width space stays.
TEST(TextBlank, TrimAndBlank) {
    EXPECT_EQ(TrimBlank("\xA1\xA1 a b \xA1\xA1"), "a b");
    EXPECT_EQ(TrimBlank("\ta\r\n"), "\ta\r\n");
    // A1 A1 at the end is not a full-width space when its first byte ends another character.
    EXPECT_EQ(TrimBlank("a\xB0\xA1\xA1"), "a\xB0\xA1\xA1");
    EXPECT_EQ(TrimBlank(" a \0 "s), "a");
    EXPECT_TRUE(IsBlank(""));
    EXPECT_TRUE(IsBlank(" \xA1\xA1 "));
    EXPECT_FALSE(IsBlank("\r\n"));
    EXPECT_FALSE(IsBlank(" \t "));
    EXPECT_EQ(TrimSpaces("  a\xA1\xA1 "), "a\xA1\xA1");
    EXPECT_EQ(TrimSpaces("   "), "");
}

// A keyword loses the blanks a user types or pastes around it; A1 A1 counts as the full-width
// space only where it is a character of its own.
TEST(TextBlank, TrimKeyword) {
    // Tab, CR and LF count as blanks here, unlike in TrimBlank, and only at the ends: "a\tb" keeps
    // its tab. The literals with b are split because b is a hex digit and would join the escape
    // before it.
    const struct {
        std::string input;
        std::string expected;
    } cases[] = {
        {" \t\xD0\xAC\xD7\xD3\r\n", "\xD0\xAC\xD7\xD3"},
        {"\xA1\xA1 a\tb \xA1\xA1\t", "a\tb"},
        {"a\xA1\xA1"
         "b",
         "a\xA1\xA1"
         "b"},
        // B0 A1 is one character; the A1 A1 after it is a full-width space.
        {"\xB0\xA1\xA1\xA1", "\xB0\xA1"},
        // Here A1 A1 straddles two characters (B0 A1, A1 B0): nothing to take.
        {"\xB0\xA1\xA1\xB0", "\xB0\xA1\xA1\xB0"},
        {"a\xB0\xA1\xA1", "a\xB0\xA1\xA1"},
        {"\x95\x32\x82\x36 ", "\x95\x32\x82\x36"},
        {" \t\r\n\xA1\xA1", ""},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(TrimKeyword(c.input), c.expected) << c.input;
}

// Characters outside GBK take four bytes (lead, digit, lead, digit); every scan steps over them
// whole. 𠀀 = 95 32 82 36 and 𠀁 = 95 32 82 37: the middle four bytes of the two together,
// 82 36 95 32, are themselves a four-byte code.
TEST(TextFourByte, Table) {
    const std::string boom = Utf8ToGbk("💥");
    const std::string ext = Utf8ToGbk("𠮷");
    const std::string pair = "\x95\x32\x82\x36\x95\x32\x82\x37";
    const std::string across = "\x82\x36\x95\x32";
    // The positions below rest on this length, for example b at 1 + 4 + 1 = 6, so the test stops
    // here if it doesn't hold.
    ASSERT_EQ(boom.size(), 4u);
    ASSERT_EQ(ext.size(), 4u);

    // The needle's bytes stand at 3 to 6 of the pair, but characters begin at 1 and 5 only.
    EXPECT_EQ(Find(pair, across), -1);
    EXPECT_EQ(Find(pair, "\x95\x32\x82\x37"), 5);
    EXPECT_EQ(Find(boom, "9"), -1);  // its digit bytes are no digits
    EXPECT_EQ(Find("a" + boom + "b", "b"), 6);
    EXPECT_EQ(Find(boom + "x", "x", 3), 5);  // a start inside moves past it
    EXPECT_EQ(Find(boom + boom, boom, 2), 5);
    EXPECT_EQ(Find(boom + "A", "a", 1, true), 5);
    EXPECT_EQ(FindLast(boom + "a" + boom + ext, boom), 6);
    EXPECT_EQ(FindLast(pair, across), -1);

    EXPECT_EQ(Left(boom + "a", 4), boom);  // cuts count bytes
    EXPECT_EQ(Right("a" + ext, 4), ext);
    EXPECT_EQ(Replace(boom + "a" + boom, boom, "x"), "xax");
    EXPECT_EQ(Replace(pair, across, "x"), pair);
    // Case is ignored by default, so both letters go while the four bytes between them stay as
    // they are.
    EXPECT_EQ(Replace("a" + ext + "A", "a", "-"), "-" + ext + "-");

    EXPECT_EQ(TrimBlank("\xA1\xA1 " + boom + " \xA1\xA1"), boom);
    EXPECT_EQ(TrimBlank("\x95\x32\xA1\xA1"), "\x95\x32");  // not four-byte: A1 is no digit
    EXPECT_EQ(CountLines(boom + "\r\n" + ext), 2);
    EXPECT_EQ(GetLine(boom + "\r\n" + ext, 2), ext);
    EXPECT_EQ(RemoveLine(boom + "\r\n" + ext, 1), ext);
    // The markers hold four-byte characters themselves and still match as whole units.
    EXPECT_EQ(ExtractBetween("<" + boom + ">" + ext + "</" + boom + ">", "<" + boom + ">",
                             "</" + boom + ">"),
              ext);
    EXPECT_EQ(TextBefore(ext + "|" + boom, "|"), ext);
    EXPECT_EQ(TextAfterLast(ext + "|" + boom, "|"), boom);
}

}  // namespace
}  // namespace vantrel
