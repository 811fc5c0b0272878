/*
 * Picks each host name from its environment variable or, when that is unset or empty, from the
 * build's default.
 */
#include "web/Hosts.h"

#include <array>
#include <cstdlib>

namespace vantrel {
namespace {

GbkText FromEnvironment(const char* variable, const char* fallback) {
    const char* value = std::getenv(variable);
    return (value != nullptr && *value != '\0') ? GbkText(value) : GbkText(fallback);
}

struct HostTable {
    // The order must follow the enumerators of Host, because HostName uses their values as
    // indexes.
    std::array<GbkText, 4> names{
        FromEnvironment(kHostVariables[0], VANTREL_DEFAULT_SEARCH_HOST),
        FromEnvironment(kHostVariables[1], VANTREL_DEFAULT_OPERATION_HOST),
        FromEnvironment(kHostVariables[2], VANTREL_DEFAULT_MOBILE_HOST),
        FromEnvironment(kHostVariables[3], VANTREL_DEFAULT_MAKER_HOST),
    };
};

}  // namespace

const GbkText& HostName(Host host) {
    // Initialisation of a local static is thread-safe, so concurrent first calls build one table.
    static const HostTable table;
    return table.names[static_cast<size_t>(host)];
}

GbkText MakerInfoPageUrl() { return "http://" + HostName(Host::Maker) + "/info.asp?id=70"; }

}  // namespace vantrel
