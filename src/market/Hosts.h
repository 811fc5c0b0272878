#pragma once
// The hosts of the marketplace and of the maker's site, as one value built once by each program's
// main and handed down; no layer reads the build settings or the environment for them itself.

#include "text/GbkText.h"

namespace vantrel {

struct Hosts {
    GbkText search;     // keyword search and suggestions
    GbkText operation;  // category groups
    GbkText mobile;     // goods pages
    GbkText maker;      // the maker's information page
    // "http" or "https": the maker's page carries the update offer, so it is read over TLS
    // wherever the maker's host serves it (build setting VANTREL_MAKER_SCHEME).
    GbkText makerScheme = "http";
};

// The environment variables that override the hosts, in the order of the fields above.
inline constexpr const char* kHostVariables[] = {"VANTREL_SEARCH_HOST", "VANTREL_OPERATION_HOST",
                                                 "VANTREL_MOBILE_HOST", "VANTREL_MAKER_HOST"};

// The build's hosts.
Hosts BuiltInHosts();
// The build's hosts, each replaced by its environment variable when that is set and not empty
// (a host with an optional ":port").
Hosts HostsFromEnvironment();

// The maker's scheme + "://" + the maker's host + "/info.asp?id=70".
GbkText MakerInfoPageUrl(const Hosts& hosts);

}  // namespace vantrel
