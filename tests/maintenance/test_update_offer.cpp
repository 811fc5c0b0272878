/*
 * Checks how an update announcement is picked out of a page's text, and how version texts are
 * compared, judged as part of a file name and turned into an executable name. Three of the four
 * tests walk a local table in one loop, with a trace naming the failing row. ParseUpdateOffer
 * receives only the page, so the version it compares against is built in; the expectations put it
 * at 2.0 and have to move with it. The tests share no state.
 */
#include <gtest/gtest.h>

#include <compare>
#include <optional>
#include <string>

#include "maintenance/UpdateOffer.h"

namespace vantrel {
namespace {

struct OfferCase {
    const char* name;
    std::string page;
    // Empty means no offer, whether the marker is absent, the version is malformed or it is simply
    // not newer.
    std::optional<UpdateOffer> expected;
};

TEST(ParseUpdateOffer, TakesOnlyNewerVersions) {
    using std::nullopt;
    const OfferCase cases[] = {
        {"no marker", "<html>level one list</html>", nullopt},
        {"empty page", "", nullopt},
        {"new version", "menu xiazaihttp://h/c.bin|2.1banben tail",
         UpdateOffer{"http://h/c.bin", "2.1"}},
        {"markers in capitals", "XIAZAIhttp://h/c.bin|2.1BANBEN",
         UpdateOffer{"http://h/c.bin", "2.1"}},
        {"two separators", "xiazaihttp://h/c|note|2.2banben", UpdateOffer{"http://h/c", "2.2"}},
        {"newer by a third part", "xiazaihttp://h/c|2.0.1banben",
         UpdateOffer{"http://h/c", "2.0.1"}},
        {"newer by number, not by text", "xiazaihttp://h/c|10.0banben",
         UpdateOffer{"http://h/c", "10.0"}},
        // An older signed release replayed, this version, or this version in another form.
        {"older version", "xiazaihttp://h/c.bin|1.9banben", nullopt},
        {"this version", "xiazaihttp://h/c.bin|2.0banben", nullopt},
        {"same number, other form", "xiazaihttp://h/c|2.00banben", nullopt},
        {"same number, third part zero", "xiazaihttp://h/c|2.0.0banben", nullopt},
        // No version at all: nothing is announced.
        {"only BANBEN, in capitals", "nothing here but BANBEN", nullopt},
        {"offer without separator", "xiazaihttp://h/c.bin banben", nullopt},
        {"letters", "xiazaihttp://h/c|2.1bbanben", nullopt},
        {"blank around", "xiazaihttp://h/c| 2.1banben", nullopt},
        {"slash", "xiazaihttp://h/c|../2.1banben", nullopt},
        {"line break", "xiazaihttp://h/c|2.1\r\nbanben", nullopt},
        {"GBK character",
         "xiazaihttp://h/c|2.1\x95\x5C"
         "banben",
         nullopt},
        {"marker after a zero byte", std::string("page\0xiazaih|2.1banben", 22), nullopt},
    };
    for (const OfferCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto offer = ParseUpdateOffer(c.page);
        // Both sides must agree on presence before the fields are compared, otherwise c.expected
        // would be dereferenced while empty.
        ASSERT_EQ(offer.has_value(), c.expected.has_value());
        if (!offer) continue;
        EXPECT_EQ(offer->address, c.expected->address);
        EXPECT_EQ(offer->version, c.expected->version);
    }
}

TEST(CompareVersions, ComparesPartByPartAsNumbers) {
    using std::strong_ordering;
    struct Case {
        const char* left;
        const char* right;
        std::optional<strong_ordering> expected;
    };
    // Parts compare as numbers, so 2.10 beats 2.9 because 10 > 9. Absent parts count as zero,
    // which makes "2" equal "2.0.0", and leading zeros carry no weight. A malformed text on either
    // side gives no ordering at all.
    const Case cases[] = {
        {"2.10", "2.9", strong_ordering::greater},
        {"2.0.1", "2.0", strong_ordering::greater},
        {"10", "9", strong_ordering::greater},
        {"2.1", "2.10", strong_ordering::less},
        {"1.99", "2.0", strong_ordering::less},
        {"2.0", "2.0", strong_ordering::equal},
        {"2.00", "2.0", strong_ordering::equal},
        {"2", "2.0.0", strong_ordering::equal},
        {"02.1", "2.01", strong_ordering::equal},
        // Longer than any machine number.
        {"123456789012345678901234567890.1", "123456789012345678901234567889.9",
         strong_ordering::greater},
        {"", "2.0", std::nullopt},
        {"2.", "2.0", std::nullopt},
        {".2", "2.0", std::nullopt},
        {"2..1", "2.0", std::nullopt},
        {"2.1a", "2.0", std::nullopt},
        {"-2", "2.0", std::nullopt},
        {"+3", "2.0", std::nullopt},
        {"2,1", "2.0", std::nullopt},
        {"2.0", "x", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.left) + " vs " + c.right);
        EXPECT_EQ(CompareVersions(c.left, c.right), c.expected);
    }
}

TEST(ParseUpdateOffer, VersionsThatCannotNameAFile) {
    struct Case {
        const char* name;
        std::string version;
        bool usable;
    };
    // Usable is wider than comparable: 2.1 followed by the bytes 95 5C passes here, yet
    // ParseUpdateOffer refuses it because it is no number.
    const Case cases[] = {
        {"plain", "2.1", true},
        // A double-byte character whose second byte is 0x5C is not a backslash.
        {"GBK trail byte 0x5C", "2.1\x95\x5C", true},
        {"backslash", "2\\1", false},
        {"slash", "../2.1", false},
        {"dot dot", "..", false},
        {"dot", ".", false},
        {"control character", "2.1\x01", false},
        {"colon", "2:1", false},
        {"quote", "2\"1", false},
        // A byte that starts no GBK pair leaves the slash after it a slash.
        {"stray lead byte before a slash", "\xA8/x", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IsUsableVersionText(c.version), c.usable);
    }
}

TEST(ParseUpdateOffer, NamesTheNewExecutableAfterTheVersion) {
    EXPECT_EQ(NewExecutableName("2.1"), "Corvane2.1");
    // An empty version adds nothing to the program name.
    EXPECT_EQ(NewExecutableName(""), "Corvane");
}

}  // namespace
}  // namespace vantrel
