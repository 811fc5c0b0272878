/*
 * Pins down the matcher's contract: Create takes a pattern and a subject, after which matches,
 * groups, offsets and replacements are read from the same object. Subjects and results are GBK, so
 * many cases check that a Chinese character is never split and that offsets count bytes. The later
 * tests use large and hostile subjects, where the matcher must give up on one starting point
 * without losing the matches around it. The patterns below are shared by several tests.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "text/CodePage.h"
#include "text/RegexMatcher.h"
#include "text/TextUtil.h"
#include "web/UrlCoding.h"

namespace vantrel {
namespace {

using namespace std::string_literals;

// Lets the tests write Chinese text readably in UTF-8 and hand it over as GBK.
GbkText G(std::string_view utf8) { return Utf8ToGbk(utf8); }

// The lazy group stops at the next quote, so each quoted word is its own match; a greedy one would
// run from the first quote to the last.
const GbkText kSuggestionPattern = "\"(.*?)\"";
const GbkText kSubCategoryPattern = "\"id\":(.*?),\"priority\":(.*?),\"opt_name\":\"(.*?)\"";
// Five groups: cost, cost type, meli, goods id and bid. The scene id is fixed at 2, so other
// scenes do not match.
const GbkText kSearchSlotPattern =
    "max_cost\":(.*?),\"cost_type\":(.*?),\"meli\":(.*?),\"scene_id\":2,\"goods_id\":(.*?),"
    "\"init_bid\":(.*?),\"cate_list";
// Six groups, of which the third and fifth only absorb whatever stands between the wanted fields.
// The cost type must be 0.
const GbkText kCategorySlotPattern =
    "\"max_cost\":(.*?),\"cost_type\":0,\"init_bid\":(.*?),\"(.*?)meli\":(.*?),\"cache_sear(.*?)"
    "goods_id\":(.*?),\"cate_list";
// Matches from a line feed through whitespace to a later carriage return, so it needs at least one
// blank line.
const GbkText kBlankLinePattern = "\\n\\s*\\r";

// An unused matcher answers with zeros and empty texts. A valid pattern that finds nothing still
// makes Create succeed, and the group count stays 0 although the pattern has a group.
TEST(RegexMatcher, NothingBeforeCreateAndNoMatch) {
    RegexMatcher fresh;
    EXPECT_EQ(fresh.MatchCount(), 0);
    EXPECT_EQ(fresh.SubmatchCount(), 0);
    EXPECT_EQ(fresh.MatchText(1), "");
    EXPECT_EQ(fresh.SubmatchText(1, 1), "");
    EXPECT_EQ(fresh.Pattern(), "");
    EXPECT_EQ(fresh.ReplaceAll("x"), "");

    RegexMatcher m;
    EXPECT_TRUE(m.Create(kSuggestionPattern, "no quotes here"));
    EXPECT_EQ(m.MatchCount(), 0);
    EXPECT_EQ(m.SubmatchCount(), 0);
    EXPECT_EQ(m.Pattern(), kSuggestionPattern);
}

// Matches and groups both count from 1. Group 0 is not the whole match, and an index out of range
// on either side gives an empty text.
TEST(RegexMatcher, SuggestionWordsInOrderAndIndexBounds) {
    RegexMatcher m;
    ASSERT_TRUE(m.Create(kSuggestionPattern, "[\"red dress\",\"blue\"]"));
    ASSERT_EQ(m.MatchCount(), 2);
    EXPECT_EQ(m.SubmatchCount(), 1);
    EXPECT_EQ(m.SubmatchText(1, 1), "red dress");
    EXPECT_EQ(m.SubmatchText(2, 1), "blue");
    EXPECT_EQ(m.MatchText(2), "\"blue\"");
    EXPECT_EQ(m.SubmatchText(1, 2), "");
    EXPECT_EQ(m.SubmatchText(1, 0), "");
    EXPECT_EQ(m.SubmatchText(0, 1), "");
    EXPECT_EQ(m.SubmatchText(3, 1), "");
    EXPECT_EQ(m.MatchText(0), "");
    EXPECT_EQ(m.MatchText(3), "");
}

TEST(RegexMatcher, ChineseGroupsComeBackAsGbk) {
    const GbkText subject =
        G("{\"id\":1942,\"priority\":1,\"opt_name\":\"灯具灯饰\"},"
          "{\"id\":1943,\"priority\":2,\"opt_name\":\"五金工具\"}");
    RegexMatcher m;
    ASSERT_TRUE(m.Create(kSubCategoryPattern, subject));
    ASSERT_EQ(m.MatchCount(), 2);
    EXPECT_EQ(m.SubmatchCount(), 3);
    EXPECT_EQ(m.SubmatchText(1, 1), "1942");
    EXPECT_EQ(m.SubmatchText(1, 3), G("灯具灯饰"));
    EXPECT_EQ(m.SubmatchText(2, 3), G("五金工具"));
    // `.` takes a whole Chinese character; a Chinese pattern works on Chinese text.
    ASSERT_TRUE(m.Create("x(.)y", G("x中y")));
    EXPECT_EQ(m.SubmatchText(1, 1), G("中"));
    // The subject's first 工 is in the second record, so the match is 工具.
    ASSERT_TRUE(m.Create(G("(工.)"), subject));
    EXPECT_EQ(m.SubmatchText(1, 1), G("工具"));
}

TEST(RegexMatcher, DotTakesCrButNotLf) {
    RegexMatcher m;
    ASSERT_TRUE(m.Create("a(.)b", "a\rb a\nb"));
    ASSERT_EQ(m.MatchCount(), 1);
    EXPECT_EQ(m.SubmatchText(1, 1), "\r");
}

// Removing LF...CR joins the CR before it to the LF after it: in a\r\n\r\nb the middle \n\r goes
// and a\r\nb stays. Several blank lines in a row go in one match, because \s* also takes line
// ends.
TEST(RegexMatcher, BlankLineRemoval) {
    struct Case {
        std::string subject;
        std::string expected;
    };
    const Case cases[] = {
        {"a\r\n\r\nb", "a\r\nb"},
        {"a\r\n \r\n\r\nb\r\n\r\nc", "a\r\nb\r\nc"},
        {"a\r\nb", "a\r\nb"},
        {"", ""},
    };
    for (const auto& c : cases) {
        RegexMatcher m;
        m.Create(kBlankLinePattern, c.subject);
        EXPECT_EQ(m.ReplaceAll(""), c.expected) << c.subject;
    }
}

// The optional arguments are, in order, case sensitivity, ^ matching at each line start, and
// finding all matches. Left out or nullopt, they mean ignoring case, line starts on, and all
// matches.
TEST(RegexMatcher, Switches) {
    RegexMatcher m;
    ASSERT_TRUE(m.Create("abc", "xABCx abc"));
    EXPECT_EQ(m.MatchCount(), 2);
    ASSERT_TRUE(m.Create("abc", "xABCx abc", true));
    EXPECT_EQ(m.MatchCount(), 1);
    ASSERT_TRUE(m.Create("^b", "a\nb"));
    EXPECT_EQ(m.MatchCount(), 1);
    ASSERT_TRUE(m.Create("^b", "a\nb", std::nullopt, false));
    EXPECT_EQ(m.MatchCount(), 0);
    ASSERT_TRUE(m.Create("\\d", "1 2 3", std::nullopt, std::nullopt, false));
    EXPECT_EQ(m.MatchCount(), 1);
}

// An empty match must still advance, or the search would never end. On "ab" x* matches before a,
// before b and at the end, which makes 3; an empty subject has the one at its end.
TEST(RegexMatcher, EmptyMatchesMoveOnOneCharacter) {
    RegexMatcher m;
    ASSERT_TRUE(m.Create("x*", "ab"));
    EXPECT_EQ(m.MatchCount(), 3);
    // One step is one character, never half of a Chinese one.
    ASSERT_TRUE(m.Create("x*", G("中文")));
    // Two characters in four bytes give 3 matches; stepping by bytes would give 5.
    EXPECT_EQ(m.MatchCount(), 3);
    ASSERT_TRUE(m.Create("x*", ""));
    EXPECT_EQ(m.MatchCount(), 1);
}

// $1 is a group, $& the whole match and $$ a plain dollar, so $$$& turns 22 into $22. A group the
// pattern does not have, here $2, stays as written.
TEST(RegexMatcher, ReplaceAll) {
    RegexMatcher m;
    ASSERT_TRUE(m.Create("(\\d+)", "a1b22"));
    EXPECT_EQ(m.ReplaceAll("<$1>"), "a<1>b<22>");
    EXPECT_EQ(m.ReplaceAll("$$$&"), "a$1b$22");
    EXPECT_EQ(m.ReplaceAll("$2"), "a$2b$2");
    EXPECT_EQ(m.ReplaceAll(""), "ab");
    ASSERT_TRUE(m.Create("b", G("中b文")));
    EXPECT_EQ(m.ReplaceAll(G("国")), G("中国文"));
}

// A failed Create still keeps the pattern and the subject, so ReplaceAll hands the subject back
// unchanged.
TEST(RegexMatcher, InvalidPattern) {
    RegexMatcher m;
    EXPECT_FALSE(m.Create("(", "abc"));
    EXPECT_EQ(m.MatchCount(), 0);
    EXPECT_EQ(m.Pattern(), "(");
    EXPECT_EQ(m.ReplaceAll("x"), "abc");
    EXPECT_EQ(m.SubmatchText(1, 1), "");
}

// The copy keeps its own pattern, subject and matches: neither a new Create on the original nor
// its destruction reaches it.
TEST(RegexMatcher, CopyOutlivesOriginalAndCreateReplaces) {
    auto original = std::make_unique<RegexMatcher>();
    ASSERT_TRUE(original->Create(kSuggestionPattern, G("\"中\",\"b\"")));
    std::unique_ptr<RegexMatcher> copy = original->Copy();
    ASSERT_TRUE(original->Create("z", "zz z"));
    EXPECT_EQ(original->MatchCount(), 3);
    original.reset();
    EXPECT_EQ(copy->MatchCount(), 2);
    EXPECT_EQ(copy->SubmatchText(1, 1), G("中"));
    EXPECT_EQ(copy->Pattern(), kSuggestionPattern);
    EXPECT_EQ(copy->ReplaceAll("-"), "-,-");
}

// Offsets start at 0 and 中 takes two bytes, so the letters are at 2 and 2 + 1 + 2 = 5. A group
// reports its own position, not its match's.
TEST(RegexMatcher, OffsetsAreBytePositions) {
    RegexMatcher m;
    ASSERT_TRUE(m.Create("a", G("中a中a")));
    int offset = 99;
    EXPECT_EQ(m.MatchText(1, &offset), "a");
    EXPECT_EQ(offset, 2);
    EXPECT_EQ(m.MatchText(2, &offset), "a");
    EXPECT_EQ(offset, 5);
    ASSERT_TRUE(m.Create("x(b)", "ab xb"));
    EXPECT_EQ(m.SubmatchText(1, 1, &offset), "b");
    EXPECT_EQ(offset, 4);
    EXPECT_EQ(m.SubmatchText(5, 1, &offset), "");
    // A failed lookup overwrites the old offset with -1.
    EXPECT_EQ(offset, -1);
}

TEST(RegexMatcher, ZeroBytesAndBrokenCharacters) {
    RegexMatcher m;
    ASSERT_TRUE(m.Create("ab", "ab\0ab"s));
    // The subject ends at its first zero byte, so the second ab is not seen.
    EXPECT_EQ(m.MatchCount(), 1);
    // A lone lead byte reads as an unknown character; the quote after it still ends a field.
    ASSERT_TRUE(m.Create(kSuggestionPattern, "\xD0\"x\"\"y\xD0\""));
    ASSERT_EQ(m.MatchCount(), 2);
    EXPECT_EQ(m.SubmatchText(1, 1), "x");
    // The broken byte comes back as the four-byte code of U+FFFD, not as the byte that was in the
    // subject.
    EXPECT_EQ(m.SubmatchText(2, 1), "y\x84\x31\xA4\x37");  // U+FFFD
    ASSERT_TRUE(m.Create("(b.)", "ab\xD0"));
    EXPECT_EQ(m.SubmatchText(1, 1), "b\x84\x31\xA4\x37");
}

// A lazy group grows one character at a time, so a valid field of 200,000 bytes must fit within
// the matching limits, in one-byte and in two-byte characters.
TEST(RegexMatcher, LazyGroupOverLargeField) {
    for (const std::string& unit : {"x"s, G("中")}) {
        std::string field;
        for (int i = 0; field.size() < 200'000; ++i) field += unit;
        const GbkText subject = "{\"goodsName\":\"" + field + "\",\"price\":1}";
        RegexMatcher m;
        ASSERT_TRUE(m.Create("goodsName\":\"(.*?)\",", subject));
        ASSERT_EQ(m.MatchCount(), 1);
        EXPECT_EQ(m.SubmatchText(1, 1), field);
    }
}

TEST(RegexMatcher, LimitSkipsStartingPointWithoutCrash) {
    // Nested repeats that cannot match explode; the matches before and after them stay.
    const GbkText subject = "xx" + std::string(40, 'a') + "x";
    RegexMatcher m;
    // Without a b at the end, the 40 letters can be split among the nested repeats in
    // exponentially many ways. The three matches are the x characters.
    ASSERT_TRUE(m.Create("x|(a+)+b", subject));
    EXPECT_EQ(m.MatchCount(), 3);
}

// Cost and goods id grow with the record number, so a test can tell which record a match came
// from. The filler brings a record to about 5 kB.
GbkText SearchRecord(int i, const std::string& name) {
    return "{\"goods_name\":\"" + name +
           "\",\"ad\":{\"needAdLogo\":false,\"max_cost\":" + std::to_string(1000 + i) +
           ",\"cost_type\":0,\"meli\":" + std::to_string(i % 7) +
           ",\"scene_id\":2,\"goods_id\":" + std::to_string(5000 + i) +
           ",\"init_bid\":" + std::to_string(i % 50) + ",\"cate_list\":[1,2]},\"filler\":\"" +
           std::string(4900, 'f') + "\"}";
}

TEST(RegexMatcher, FiveMegabyteAnswer) {
    GbkText subject = "{\"items\":[";
    const GbkText name = G("连衣裙女夏季");
    int records = 0;
    while (subject.size() < 5'000'000) {
        subject += SearchRecord(records++, name) + ",";
    }
    subject += "]}";
    RegexMatcher m;
    ASSERT_TRUE(m.Create(kSearchSlotPattern, subject));
    // One match for each record shows that no lazy group ran on into a neighbour.
    ASSERT_EQ(m.MatchCount(), records);
    EXPECT_EQ(m.SubmatchText(1, 1), "1000");
    // Matches count from 1 but records from 0, so the last match holds record number records - 1.
    EXPECT_EQ(m.SubmatchText(records, 4), std::to_string(5000 + records - 1));
    EXPECT_EQ(m.SubmatchText(records, 5), std::to_string((records - 1) % 50));
}

// Gives an empty text when the file cannot be opened, which the caller has to check.
std::string ReadFixture(const std::string& name) {
    std::ifstream in(std::string(VANTREL_FIXTURES_DIR) + "/real/" + name, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

TEST(RegexMatcher, RealCategoryAnswer) {
    const std::string answer = ReadFixture("operation-groups-2018-08.json");
    ASSERT_FALSE(answer.empty());
    // Only the part between the two markers is decoded and searched, so ids elsewhere in the
    // answer cannot add matches.
    const GbkText part = PercentDecodeToGbk(ExtractBetween(answer, "opt_infos", "debugInfo"));
    RegexMatcher m;
    ASSERT_TRUE(m.Create(kSubCategoryPattern, part));
    ASSERT_EQ(m.MatchCount(), 11);
    EXPECT_EQ(m.SubmatchText(1, 1), "1942");
    EXPECT_EQ(m.SubmatchText(1, 3), G("灯具灯饰"));
    EXPECT_EQ(m.SubmatchText(11, 1), "2297");
    EXPECT_EQ(m.SubmatchText(11, 3), G("成套家具"));
    // Its promotion records have cost_type 1 and no init_bid.
    ASSERT_TRUE(m.Create(kCategorySlotPattern, Utf8ToGbk(answer)));
    EXPECT_EQ(m.MatchCount(), 0);
}

// The result is GBK also when only the replacement holds Chinese characters.
TEST(RegexMatcher, ReplaceAllAsciiSubjectChineseReplacement) {
    RegexMatcher m;
    ASSERT_TRUE(m.Create("b", "abc"));
    EXPECT_EQ(m.ReplaceAll(G("中")), "a" + G("中") + "c");
    ASSERT_TRUE(m.Create("(b)", "abc"));
    EXPECT_EQ(m.ReplaceAll(G("💥") + "$1"), "a" + G("💥") + "bc");
    EXPECT_EQ(m.ReplaceAll("x"), "axc");
}

// A record that needs more work than the limits allow is skipped; the records after it are still
// found, and skipping it costs about the limit, not the whole answer.
TEST(RegexMatcher, LimitReachedSkipsOnlyThatStartingPoint) {
    const std::string good =
        "max_cost\":5,\"cost_type\":0,\"meli\":1,\"scene_id\":2,\"goods_id\":7,\"init_bid\":9,"
        "\"cate_list\":[]},";
    // Every lazy group may end at any of many places, and none of the ends fits: the line ends
    // before the pattern's last word.
    std::string nearMiss = "max_cost\":1";
    // Makes about 145 repeats, each offering every group another place to end.
    while (nearMiss.size() < 9000) {
        nearMiss += ",\"cost_type\":0,\"meli\":1,\"scene_id\":2,\"goods_id\":1,\"init_bid\":1";
    }
    // The dot does not cross a line feed. Without it the groups could stretch into the next good
    // record, find "cate_list" there and match.
    nearMiss += "\n";
    std::string subject = good + nearMiss;
    for (int i = 0; i < 50; ++i) subject += good;
    RegexMatcher m;
    ASSERT_TRUE(m.Create(kSearchSlotPattern, subject));
    // One good record before the near miss and 50 after it.
    ASSERT_EQ(m.MatchCount(), 51);
    EXPECT_EQ(m.SubmatchText(51, 4), "7");
}

}  // namespace
}  // namespace vantrel
