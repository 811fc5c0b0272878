// Category tree texts and the category-promotion records, on answer texts (no network).

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "market/AnswerReader.h"
#include "market/Category.h"
#include "text/CodePage.h"

namespace vantrel {
namespace {

// Checks the category code on plain strings: cutting the level-one list out of a page, parsing
// list lines, building the same lines from a JSON answer, and composing request addresses. The two
// producers and the parser share one text form, a name, the separator kDash and an identifier,
// with CR LF between entries. Expected texts are therefore assembled from kDash and GBK names
// instead of being written out as bytes. One recorded answer is read from the fixtures folder; the
// other inputs stand in the tests themselves.
const std::string kDash = "\xA1\xAA";  // the separator in GBK

std::filesystem::path FixturesDir() {
#ifdef VANTREL_FIXTURES_DIR
    return VANTREL_FIXTURES_DIR;
#else
    // __FILE__ is the path the compiler was given, so a relative one resolves against the
    // directory the tests run in. A build that moves the tests elsewhere has to define
    // VANTREL_FIXTURES_DIR.
    return std::filesystem::path(__FILE__).parent_path() / "../fixtures";
#endif
}

// Binary mode keeps line endings and GBK or UTF-8 bytes as stored. A file that cannot be opened
// yields an empty string, not an error, so the caller has to check for that.
std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string RealGroupsAnswer() {
    return ReadFile(FixturesDir() / "real/operation-groups-2018-08.json");
}

GbkText G(const char* utf8) { return Utf8ToGbk(utf8); }

TEST(LevelOneListFromPage, CutsConvertsAndSplits) {
    struct Case {
        const char* name;
        std::string page;
        GbkText expected;
    };
    // The list is what stands between "yiji" and the "mulu" after it, in either case of letters.
    // Each "----" becomes CR LF and each dash, entity or literal, becomes kDash. Without both
    // markers in that order the result is empty.
    const std::vector<Case> cases = {
        {"entity dash", "<p>yiji女装&mdash;14----男装&mdash;743mulu</p>",
         G("女装") + kDash + "14\r\n" + G("男装") + kDash + "743"},
        {"literal dash", "yiji女装—14----男装—743mulu",
         G("女装") + kDash + "14\r\n" + G("男装") + kDash + "743"},
        {"entity in capitals", "YIJI鞋&MDASH;5MULU", G("鞋") + kDash + "5"},
        {"trailing joiner adds no line", "yiji鞋&mdash;5----mulu", G("鞋") + kDash + "5\r\n"},
        {"no start marker", "女装&mdash;14mulu", ""},
        {"end marker only before start", "mulu yiji女装&mdash;14", ""},
        {"empty page", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LevelOneListFromPage(c.page), c.expected) << c.name;
    }
    // A trailing joiner gives no extra entry once the text is parsed.
    EXPECT_EQ(ParseCategoryList(LevelOneListFromPage("yiji鞋&mdash;5----mulu")).size(), 1u);
}

TEST(ParseCategoryList, KeepsOrderAndSkipsLinesWithoutIdentifier) {
    const GbkText text = G("女装") + kDash + "14\r\n" +  // ordinary
                         "\r\n" +                        // empty line between entries
                         G("无分隔") + "\r\n" +          // no separator
                         G("无编号") + kDash + "\r\n" +  // nothing after the separator
                         G("空格") + kDash + "  \r\n" +  // blanks after the separator
                         G("男装") + kDash + "743" + kDash + "extra\r\n" +  // third piece ignored
                         kDash + "9";  // empty name, last line without CR LF
    // Seven lines go in and three come out. The identifier decides: a missing or blank one drops
    // the line, while an empty name is kept.
    const auto entries = ParseCategoryList(text);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].name, G("女装"));
    EXPECT_EQ(entries[0].id, "14");
    EXPECT_EQ(entries[1].name, G("男装"));
    EXPECT_EQ(entries[1].id, "743");
    EXPECT_EQ(entries[2].name, "");
    EXPECT_EQ(entries[2].id, "9");

    EXPECT_TRUE(ParseCategoryList("").empty());
}

TEST(ParseCategoryList, SeparatorBytesAcrossTwoCharactersAreNoSeparator) {
    // B0 A1 then AA 40: the bytes A1 AA straddle two characters.
    const GbkText straddling = "\xB0\xA1\xAA\x40";
    const auto entries = ParseCategoryList(straddling + kDash + "7\r\n");
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, straddling);
    EXPECT_EQ(entries[0].id, "7");
    // Split on bytes alone, this line would give the name B0 and the identifier "@7". Read
    // character by character it has no separator and is dropped.
    EXPECT_TRUE(ParseCategoryList(straddling + "7\r\n").empty());
}

TEST(SubcategoryListFromAnswer, ReadsTheRealAnswerInOrder) {
    const std::string answer = RealGroupsAnswer();
    // Stops here so that a missing fixture is not mistaken for a reading error below.
    ASSERT_FALSE(answer.empty()) << "fixture missing under " << FixturesDir();
    const GbkText list = SubcategoryListFromAnswer(answer);

    const std::vector<std::pair<const char*, const char*>> expected = {
        {"灯具灯饰", "1942"}, {"五金工具", "1943"}, {"柜类架类", "2216"}, {"沙发茶几", "2231"},
        {"床和床垫", "2243"}, {"厨房卫浴", "1947"}, {"桌类椅类", "2257"}, {"办公户外", "2271"},
        {"家装建材", "1950"}, {"全屋定制", "2283"}, {"成套家具", "2297"},
    };
    GbkText expectedText;
    // Here the last entry ends with CR LF too, unlike the level-one list, where the joiner stands
    // only between entries.
    for (const auto& [name, id] : expected) expectedText += G(name) + kDash + id + "\r\n";
    EXPECT_EQ(list, expectedText);
}

TEST(SubcategoryListFromAnswer, ReadsEntriesByKeyWithCheckedIds) {
    // Identifiers may be numbers or strings, keys match in any case, and names are decoded from
    // JSON escapes and percent-encoded UTF-8. The third identifier contains a line break, which
    // would start a new line in the list.
    const std::string entries =
        "\"opt_infos\":[{\"id\":12,\"priority\":1,\"opt_name\":\"%E9%9E%8B\"},"
        "{\"OPT_NAME\":\"b\\u0061g\",\"priority\":2,\"id\":\"13\"},"
        "{\"id\":\"14\\r\\nHost: x\",\"opt_name\":\"bad id\"},{\"id\":15}]";
    const GbkText expected = G("鞋") + kDash + "12\r\n" + "bag" + kDash + "13\r\n";
    EXPECT_EQ(SubcategoryListFromAnswer("{" + entries + ",\"debugInfo\":{}}"), expected);
    EXPECT_EQ(SubcategoryListFromAnswer("{\"debugInfo\":{}," + entries + "}"), expected);
    // Only the malformed identifier is counted; the entry with id 15 is left out for lack of a
    // name without counting as bad.
    EXPECT_EQ(ReadSubcategoryAnswer("{" + entries + "}").badIds, 1);
    EXPECT_EQ(SubcategoryListFromAnswer("{\"opt_infos\":[],\"debugInfo\":{}}"), "");
    EXPECT_EQ(SubcategoryListFromAnswer(""), "");
    EXPECT_FALSE(ReadSubcategoryAnswer("{" + entries).json);  // cut off
}

TEST(MakeSubcategoryUrl, TwoRequestFormsAndNoOther) {
    const GbkText two = MakeSubcategoryUrl(Hosts{}, "15", 2);
    const GbkText three = MakeSubcategoryUrl(Hosts{}, "743", 3);
    EXPECT_TRUE(two.starts_with("https://"));
    EXPECT_TRUE(two.ends_with(
        "/operation/15/groups?offset=0&opt_type=1&size=20&sort_type=DEFAULT&pdduid=0"));
    EXPECT_TRUE(three.ends_with(
        "/operation/743/groups?opt_type=2&offset=0&size=20&sort_type=DEFAULT&pdduid=0"));
    // Levels 2 and 3 differ in opt_type and in parameter order. Any other level gets an empty
    // address, which the loader takes as nothing to request.
    EXPECT_EQ(MakeSubcategoryUrl(Hosts{}, "15", 1), "");
    EXPECT_TRUE(
        MakeCategoryPromotionUrl(Hosts{}, "9001")
            .ends_with("/operation/9001/groups?opt_type=1&offset=0&size=1000&sort_type=DEFAULT"));
}

}  // namespace
}  // namespace vantrel
