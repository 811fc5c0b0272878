#include "market/Hosts.h"

#include <cstdlib>

namespace vantrel {
namespace {

GbkText FromEnvironment(const char* variable, const GbkText& fallback) {
    const char* value = std::getenv(variable);
    return (value != nullptr && *value != '\0') ? GbkText(value) : fallback;
}

}  // namespace

Hosts BuiltInHosts() {
    return {.search = VANTREL_DEFAULT_SEARCH_HOST,
            .operation = VANTREL_DEFAULT_OPERATION_HOST,
            .mobile = VANTREL_DEFAULT_MOBILE_HOST,
            .maker = VANTREL_DEFAULT_MAKER_HOST,
            .makerScheme = VANTREL_DEFAULT_MAKER_SCHEME};
}

Hosts HostsFromEnvironment() {
    const Hosts built = BuiltInHosts();
    return {.search = FromEnvironment(kHostVariables[0], built.search),
            .operation = FromEnvironment(kHostVariables[1], built.operation),
            .mobile = FromEnvironment(kHostVariables[2], built.mobile),
            .maker = FromEnvironment(kHostVariables[3], built.maker),
            .makerScheme = built.makerScheme};
}

GbkText MakerInfoPageUrl(const Hosts& hosts) {
    return hosts.makerScheme + "://" + hosts.maker + "/info.asp?id=70";
}

}  // namespace vantrel
