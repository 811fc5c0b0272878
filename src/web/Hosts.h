#pragma once
// Host names of the marketplace and of the maker's site: build settings, each of which can be
// overridden for the run by an environment variable (a host with an optional ":port").

#include "text/GbkText.h"

namespace vantrel {

enum class Host {
    MarketSearch,     // VANTREL_SEARCH_HOST: keyword search and suggestions
    MarketOperation,  // VANTREL_OPERATION_HOST: category groups
    MarketMobile,     // VANTREL_MOBILE_HOST: goods pages
    Maker,            // VANTREL_MAKER_HOST: the maker's information page
};

// The environment variables that override the hosts, in the order of Host.
inline constexpr const char* kHostVariables[] = {"VANTREL_SEARCH_HOST", "VANTREL_OPERATION_HOST",
                                                 "VANTREL_MOBILE_HOST", "VANTREL_MAKER_HOST"};

// Read once, on first use; fixed for the rest of the run.
const GbkText& HostName(Host host);

// "http://" + the maker's host + "/info.asp?id=70".
GbkText MakerInfoPageUrl();

}  // namespace vantrel
