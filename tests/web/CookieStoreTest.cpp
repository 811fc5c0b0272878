// Cookies kept from answers whose own request carried caller cookies.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "web/Exchange.h"

namespace vantrel::exchange {
namespace {

class CookieStore : public ::testing::Test {
protected:
    void SetUp() override { ForgetStoredCookies(); }
    void TearDown() override { ForgetStoredCookies(); }
};

TEST_F(CookieStore, KeepsHostOnlyOrMatchingDomainCookiesAndRefusesForeignOnes) {
    struct Case {
        const char* host;
        const char* setCookie;
        std::vector<std::string> stored;
    };
    const Case cases[] = {
        {"shop.example.com", "a=1; Path=/", {"shop.example.com\tFALSE\t/\tFALSE\t0\ta\t1"}},
        {"shop.example.com",
         "b=2; Domain=.example.com; Path=/x; Secure",
         {".example.com\tTRUE\t/x\tTRUE\t0\tb\t2"}},
        {"shop.example.com", "c=3; Domain=other.com", {}},
        {"shop.example.com", "d=4; Domain=com", {}},
        {"127.0.0.1", "e=5; Domain=0.0.1", {}},
        {"shop.example.com", "no equals sign", {}},
        {"shop.example.com",
         "f=6; Expires=Wed, 21 Oct 2037 07:28:00 GMT",
         {"shop.example.com\tFALSE\t/\tFALSE\t2139722880\tf\t6"}},
        {"shop.example.com",
         "g=7; Max-Age=9223372036854775807",
         {"shop.example.com\tFALSE\t/\tFALSE\t9223372036854775807\tg\t7"}},
        // Already expired: it replaces a kept cookie of that name and is never sent.
        {"shop.example.com", "h=8; Max-Age=-5", {"shop.example.com\tFALSE\t/\tFALSE\t1\th\t8"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setCookie);
        ForgetStoredCookies();
        StoreCookie(c.host, c.setCookie);
        EXPECT_EQ(StoredCookies(), c.stored);
    }
}

}  // namespace
}  // namespace vantrel::exchange
