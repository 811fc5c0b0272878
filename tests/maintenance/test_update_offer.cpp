#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "maintenance/UpdateOffer.h"

namespace vantrel {
namespace {

struct OfferCase {
    const char* name;
    std::string page;
    std::optional<UpdateOffer> expected;
};

TEST(ParseUpdateOffer, DecidesFromThePage) {
    using std::nullopt;
    const OfferCase cases[] = {
        {"no marker", "<html>level one list</html>", nullopt},
        {"empty page", "", nullopt},
        {"this version", "xiazaihttp://h/c.bin|2.0banben", nullopt},
        {"new version", "menu xiazaihttp://h/c.bin|2.1banben tail",
         UpdateOffer{"http://h/c.bin", "2.1"}},
        {"markers in capitals", "XIAZAIhttp://h/c.bin|2.1BANBEN",
         UpdateOffer{"http://h/c.bin", "2.1"}},
        {"only BANBEN, in capitals", "nothing here but BANBEN", UpdateOffer{"", ""}},
        {"offer without separator", "xiazaihttp://h/c.bin banben", UpdateOffer{"", ""}},
        {"same number, other form", "xiazaihttp://h/c|2.00banben",
         UpdateOffer{"http://h/c", "2.00"}},
        {"two separators", "xiazaihttp://h/c|note|2.2banben", UpdateOffer{"http://h/c", "2.2"}},
        {"backslash", "xiazaihttp://h/c|2\\1banben", nullopt},
        {"slash", "xiazaihttp://h/c|../2.1banben", nullopt},
        {"dot dot", "xiazaihttp://h/c|..banben", nullopt},
        {"dot", "xiazaihttp://h/c|.banben", nullopt},
        {"control character",
         "xiazaihttp://h/c|2.1\x01"
         "banben",
         nullopt},
        {"line break", "xiazaihttp://h/c|2.1\r\nbanben", nullopt},
        {"colon", "xiazaihttp://h/c|2:1banben", nullopt},
        {"quote", "xiazaihttp://h/c|2\"1banben", nullopt},
        // A double-byte character whose second byte is 0x5C is not a backslash.
        {"GBK trail byte 0x5C",
         "xiazaihttp://h/c|2.1\x95\x5C"
         "banben",
         UpdateOffer{"http://h/c", "2.1\x95\x5C"}},
        // A byte that starts no GBK pair leaves the slash after it a slash.
        {"stray lead byte before a slash", "xiazaihttp://h/a|\xA8/xbanben", nullopt},
        {"marker after a zero byte", std::string("page\0xiazaih|2.1banben", 22), nullopt},
    };
    for (const OfferCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto offer = ParseUpdateOffer(c.page);
        ASSERT_EQ(offer.has_value(), c.expected.has_value());
        if (!offer) continue;
        EXPECT_EQ(offer->address, c.expected->address);
        EXPECT_EQ(offer->version, c.expected->version);
    }
}

TEST(ParseUpdateOffer, NamesTheNewExecutableAfterTheVersion) {
    EXPECT_EQ(NewExecutableName("2.1"), "Corvane2.1");
    EXPECT_EQ(NewExecutableName(""), "Corvane");
}

}  // namespace
}  // namespace vantrel
