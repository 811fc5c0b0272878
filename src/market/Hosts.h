#pragma once
// The hosts of the marketplace and of the maker's site, as one value built once by each program's
// main and handed down; no layer reads the build settings or the environment for them itself.

#include <string>
#include <string_view>

#include "text/GbkText.h"

namespace vantrel {

// Each value is "[scheme://]host[:port]": the scheme http or https, the host a name, an IPv4
// address or an [IPv6] address, the port 1 to 65535. Without a scheme a host is reached over
// https, except a loopback host (localhost, 127.x.x.x, [::1]), which is reached over http:
// nothing on the way can read it there, and the imitation and the tests serve it so.
struct Hosts {
    GbkText search;     // keyword search and suggestions
    GbkText operation;  // category groups
    GbkText mobile;     // goods pages
    GbkText maker;      // the maker's information page
};

// The environment variables that override the hosts, in the order of the fields above.
inline constexpr const char* kHostVariables[] = {"VANTREL_SEARCH_HOST", "VANTREL_OPERATION_HOST",
                                                 "VANTREL_MOBILE_HOST", "VANTREL_MAKER_HOST"};

// The build's hosts.
Hosts BuiltInHosts();
// The build's hosts, each replaced by its environment variable when that is set and not empty.
// False, with a one-line message naming the variable, when a value is not of the form above;
// `hosts` is then left as it was.
bool ReadHostsFromEnvironment(Hosts* hosts, std::string* error);
// The same for tests and tools that set the variables themselves: values are taken unchecked.
Hosts HostsFromEnvironment();

// Empty when `value` is "[scheme://]host[:port]" as above; otherwise why not, in a few words.
std::string CheckHostValue(std::string_view value);

// "scheme://host[:port]" of a host value: its own scheme (lower-cased), else https, or http for
// a loopback host. The start of every address built from the hosts.
GbkText HostOrigin(const GbkText& value);

// The maker's origin + "/info.asp?id=70".
GbkText MakerInfoPageUrl(const Hosts& hosts);

}  // namespace vantrel
