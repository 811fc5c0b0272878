/*
 * Reads the host settings, checks their form and turns them into origins for request addresses.
 * Values come from the environment, with the built-in hosts as fallback, and
 * ReadHostsFromEnvironment passes each through CheckHostValue before handing the set over.
 * HostOrigin does no checking itself, so a value from elsewhere, including HostsFromEnvironment
 * called directly, needs CheckHostValue first. Both share SchemeOf, WithoutScheme and HostPart, so
 * they cut a value at the same places.
 */
#include "market/Hosts.h"

#include <arpa/inet.h>

#include <cstdlib>

#include "web/Network.h"

namespace vantrel {
namespace {

bool IsAsciiLetterOrDigit(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

std::string Lower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
}

// The scheme before "://", lower-cased; empty when the value has none.
std::string SchemeOf(std::string_view value) {
    const size_t separator = value.find("://");
    return separator == std::string_view::npos ? std::string() : Lower(value.substr(0, separator));
}

std::string_view WithoutScheme(std::string_view value) {
    const size_t separator = value.find("://");
    return separator == std::string_view::npos ? value : value.substr(separator + 3);
}

// The host of "host[:port]" or "[v6]:port", brackets kept.
std::string_view HostPart(std::string_view hostAndPort) {
    // An IPv6 address contains colons, so the first colon cannot mark the port here: "[::1]:80"
    // gives "[::1]". Without a closing bracket the whole text is returned, which CheckHostValue
    // then refuses because it does not end in ']'.
    if (hostAndPort.starts_with('[')) {
        const size_t close = hostAndPort.find(']');
        return close == std::string_view::npos ? hostAndPort : hostAndPort.substr(0, close + 1);
    }
    return hostAndPort.substr(0, hostAndPort.find(':'));
}

bool IsHostName(std::string_view host) {
    if (host.empty() || host.size() > 253) return false;
    size_t begin = 0;
    // The <= lets a trailing dot produce one last empty label, so "a.b." is refused. For "a.b" the
    // labels start at 0 and 2, then begin becomes 4 and the loop ends.
    while (begin <= host.size()) {
        size_t end = host.find('.', begin);
        if (end == std::string_view::npos) end = host.size();
        const std::string_view label = host.substr(begin, end - begin);
        if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') {
            return false;
        }
        for (const char c : label) {
            if (!IsAsciiLetterOrDigit(c) && c != '-') return false;
        }
        begin = end + 1;
    }
    return true;
}

bool IsAddress(int family, std::string_view text) {
    // Sixteen bytes hold an IPv6 address, the larger of the two families; the parsed bytes are
    // discarded, only the verdict counts.
    unsigned char bytes[16];
    return inet_pton(family, std::string(text).c_str(), bytes) == 1;
}

GbkText FromEnvironment(const char* variable, const GbkText& fallback) {
    const char* value = std::getenv(variable);
    // A variable set to an empty text counts as unset.
    return (value != nullptr && *value != '\0') ? GbkText(value) : fallback;
}

}  // namespace

std::string CheckHostValue(std::string_view value) {
    const size_t separator = value.find("://");
    if (separator != std::string_view::npos) {
        const std::string scheme = SchemeOf(value);
        if (scheme != "http" && scheme != "https") return "the scheme must be http or https";
    }
    const std::string_view rest = WithoutScheme(value);
    const std::string_view host = HostPart(rest);
    if (host.empty()) return "no host is given";
    if (host.front() == '[') {
        if (host.back() != ']' || !IsAddress(AF_INET6, host.substr(1, host.size() - 2))) {
            return "the address in brackets is not an IPv6 address";
        }
    } else if (host.find_first_not_of("0123456789.") == std::string_view::npos) {
        if (!IsAddress(AF_INET, host)) return "the host is not an IPv4 address";
    } else if (!IsHostName(host)) {
        return "the host must be a name (letters, digits, '-' and '.'), an IPv4 address or an "
               "[IPv6] address, with nothing after it but :PORT";
    }
    // The host is a prefix of rest, so its length marks where the port begins: "[::1]:8080" leaves
    // ":8080". Without brackets the remainder is empty or starts with a colon; a path such as "/x"
    // stays in the host and fails there.
    std::string_view port = rest.substr(host.size());
    if (port.empty()) return {};
    if (port.front() != ':') {
        return "only :PORT may follow the host (no path, no user)";
    }
    port.remove_prefix(1);
    // The length and digit tests come before atoi, so it sees at most 99999 and cannot overflow or
    // meet a sign.
    if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != port.npos ||
        std::atoi(std::string(port).c_str()) < 1 || std::atoi(std::string(port).c_str()) > 65535) {
        return "the port must be a number from 1 to 65535";
    }
    return {};
}

GbkText HostOrigin(const GbkText& value) {
    std::string scheme = SchemeOf(value);
    const std::string_view rest = WithoutScheme(value);
    // A written scheme wins; only a value without one is decided by its host, with plain http kept
    // for loopback.
    if (scheme.empty()) scheme = IsLoopbackHost(HostPart(rest)) ? "http" : "https";
    return scheme + "://" + GbkText(rest);
}

Hosts BuiltInHosts() {
    return {.search = VANTREL_DEFAULT_SEARCH_HOST,
            .operation = VANTREL_DEFAULT_OPERATION_HOST,
            .mobile = VANTREL_DEFAULT_MOBILE_HOST,
            .maker = VANTREL_DEFAULT_MAKER_HOST};
}

Hosts HostsFromEnvironment() {
    const Hosts built = BuiltInHosts();
    return {.search = FromEnvironment(kHostVariables[0], built.search),
            .operation = FromEnvironment(kHostVariables[1], built.operation),
            .mobile = FromEnvironment(kHostVariables[2], built.mobile),
            .maker = FromEnvironment(kHostVariables[3], built.maker)};
}

// On failure *hosts is left untouched and *error names the first bad variable; on success *error
// is not written.
bool ReadHostsFromEnvironment(Hosts* hosts, std::string* error) {
    const Hosts read = HostsFromEnvironment();
    // This order must match the indexes used in HostsFromEnvironment, or the message would name
    // the wrong variable.
    const GbkText* values[] = {&read.search, &read.operation, &read.mobile, &read.maker};
    for (size_t i = 0; i < std::size(values); ++i) {
        const std::string reason = CheckHostValue(*values[i]);
        if (!reason.empty()) {
            *error = std::string(kHostVariables[i]) + ": " + reason +
                     " (the form is [http:// or https://]HOST[:PORT])";
            return false;
        }
    }
    *hosts = read;
    return true;
}

// The path can be appended directly because a value that passed CheckHostValue ends at its host or
// port.
GbkText MakerInfoPageUrl(const Hosts& hosts) { return HostOrigin(hosts.maker) + "/info.asp?id=70"; }

}  // namespace vantrel
