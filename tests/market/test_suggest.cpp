// Suggestion answers and the removal of repeated lines (no network).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "market/Suggestions.h"
#include "text/CodePage.h"

namespace vantrel {
namespace {

using Words = std::vector<GbkText>;

TEST(ParseSuggestionAnswer, WordsOfTheFirstArrayOnly) {
    struct Case {
        const char* name;
        std::string answer;
        Words expected;
    };
    // Reading begins at the first opening bracket, so the "other" array is ignored, and strings
    // inside an object in the array are passed over: of {"k":"v"},"w",1 only w is left. The
    // zero-byte case gives its length, 7, because a plain C string would end after the x and never
    // contain the array.
    const std::vector<Case> cases = {
        {"plain", "{\"suggest\":[\"A\",\"B\"],\"other\":[\"Z\"]}", {"A", "B"}},
        {"percent-encoded UTF-8",
         "{\"s\":[\"%E9%9E%8B%E5%AD%90\",\"x%20y\"]}",
         {Utf8ToGbk("鞋子"), "x y"}},
        {"raw UTF-8", "{\"s\":[\"男鞋\"]}", {Utf8ToGbk("男鞋")}},
        {"escaped quote inside the word", "[\"a\\\"b\",\"c\\\\\"]", {"a\"b", "c\\"}},
        {"escapes decoded", "[\"\\u4e2d\\/\\ud83d\\udca5\"]", {Utf8ToGbk("中/💥")}},
        {"only the strings of the array", "[{\"k\":\"v\"},\"w\",1]", {"w"}},
        {"empty array", "{\"s\":[]}", {}},
        {"no array (time-out text)", "timeout", {}},
        {"text ends at a zero byte", std::string("x\0[\"A\"]", 7), {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ParseSuggestionAnswer(c.answer), c.expected) << c.name;
    }
}

TEST(MakeSuggestionUrl, EncodesTheWordKeepingSafeBytes) {
    EXPECT_TRUE(MakeSuggestionUrl(Hosts{}, " a-b.c/1,2 ")
                    .ends_with("/search_suggest?query=%20a-b.c/1,2%20"));
    // The word arrives as GBK but is encoded from its UTF-8 bytes, so one character becomes three
    // escapes.
    EXPECT_TRUE(
        MakeSuggestionUrl(Hosts{}, Utf8ToGbk("鞋")).ends_with("/search_suggest?query=%E9%9E%8B"));
}

TEST(DedupeLines, FirstOccurrenceCaseFoldedEqualsRemoved) {
    struct Case {
        const char* name;
        std::string input;
        std::string expected;
    };
    // Equals signs are removed before lines are compared or tested for being empty: "a=b" becomes
    // "ab" and makes a later "AB" a repeat, while a lone "=" becomes empty and is dropped. The
    // first spelling and the order are kept, and each line written ends with CR LF even if the
    // input's last one did not.
    const std::vector<Case> cases = {
        {"two levels", "A\r\nB\r\nC\r\nA\r\nc\r\n", "A\r\nB\r\nC\r\n"},
        {"first form kept", "shoe\r\nSHOE\r\nShoe", "shoe\r\n"},
        {"last line without CR LF", "x\r\ny", "x\r\ny\r\n"},
        {"equals signs removed", "a=b\r\n==c\r\n", "ab\r\nc\r\n"},
        {"equal once the signs are gone", "a=b\r\nAB\r\n", "ab\r\n"},
        {"empty lines dropped", "\r\nx\r\n\r\n=\r\ny\r\n", "x\r\ny\r\n"},
        {"section and comment look-alikes are words", "[x]\r\n;y\r\n[X]\r\n", "[x]\r\n;y\r\n"},
        {"spaces matter", "a b\r\na  b\r\n", "a b\r\na  b\r\n"},
        {"empty text", "", ""},
        // 81 41 and 81 61 are two different characters, not one letter in two cases.
        {"trail bytes are not letters", "\x81\x41\r\n\x81\x61\r\n", "\x81\x41\r\n\x81\x61\r\n"},
        {"GBK text", Utf8ToGbk("男鞋\r\n女鞋\r\n男鞋\r\n"), Utf8ToGbk("男鞋\r\n女鞋\r\n")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DedupeLines(c.input), c.expected) << c.name;
    }
}

}  // namespace
}  // namespace vantrel
