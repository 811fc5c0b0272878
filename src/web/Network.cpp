/*
 * Parses proxy settings and sign-in cookies, decides which cookies a request may carry, and saves
 * cookies to disk. Reading runs from ReadSignInCookies through ParseSignInCookies, which picks one
 * of two parsers by the shape of the text; both report through a CookieImport whose error stays
 * empty on success. HeaderFor then filters the parsed cookies by host, path and transport, and
 * StoreSignInCookies writes them out in the form they were read in.
 */
#include "web/Network.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>

#include "web/Exchange.h"

namespace vantrel {
namespace {

using exchange::Lower;
using exchange::StartsWithIgnoringCase;

std::string_view Trim(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

// Empty text gives one empty line, and "a\n" gives "a" and "". Blank lines are kept so that the
// line numbers counted by the parsers agree with the file. The views point into the text passed
// in.
std::vector<std::string_view> SplitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    size_t begin = 0;
    while (begin <= text.size()) {
        size_t end = text.find('\n', begin);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(begin, end - begin);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        begin = end + 1;
    }
    return lines;
}

std::vector<std::string_view> SplitTabs(std::string_view line) {
    std::vector<std::string_view> fields;
    size_t begin = 0;
    while (true) {
        const size_t end = line.find('\t', begin);
        // Neighbouring tabs produce empty fields: n tabs give n + 1 fields, so a line ending in a
        // tab still has its empty last field.
        fields.push_back(line.substr(begin, end == std::string_view::npos ? end : end - begin));
        if (end == std::string_view::npos) break;
        begin = end + 1;
    }
    return fields;
}

// A name or value that would break the header line it goes into.
bool Sendable(std::string_view text) {
    for (const char c : text) {
        // Where char is signed, bytes from 0x80 up would be negative and fail the control-byte
        // test; the cast lets them through.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F || c == ';') return false;
    }
    return true;
}

bool IsCookiesFileLine(std::string_view line) {
    // LooksLikeCookiesFile trims the line first, which strips the tab before an empty value and
    // leaves six fields of seven, so six must be enough here.
    return StartsWithIgnoringCase(line, "#httponly_") || SplitTabs(line).size() >= 6;
}

// The text is a cookies.txt when its first line that is not blank is a comment or has the
// fields of one; a Cookie header is one line without tabs.
bool LooksLikeCookiesFile(std::string_view text) {
    for (std::string_view line : SplitLines(text)) {
        line = Trim(line);
        if (line.empty()) continue;
        return line.front() == '#' || IsCookiesFileLine(line);
    }
    return false;
}

// Stops at the first malformed line. Cookies gathered before it remain in the result, so a caller
// must test the error before using them.
CookieImport ParseCookiesFile(std::string_view text) {
    CookieImport import;
    import.cookies.form = SignInCookies::Form::CookiesFile;
    const long long now = static_cast<long long>(std::time(nullptr));
    int number = 0;
    for (std::string_view line : SplitLines(text)) {
        ++number;
        // Tested before the comment check, since both kinds of line start with "#". Only the
        // ten-byte prefix is cut: "#HttpOnly_.example.com" goes on as ".example.com".
        if (StartsWithIgnoringCase(line, "#httponly_")) {
            line.remove_prefix(10);
        } else if (Trim(line).empty() || Trim(line).front() == '#') {
            continue;
        }
        // The line is split untrimmed, so a trailing tab still counts as an empty value and spaces
        // within the value survive.
        const std::vector<std::string_view> fields = SplitTabs(line);
        const std::string where = "line " + std::to_string(number) + ": ";
        // Some exporters leave the tab before an empty value out.
        if (fields.size() != 7 && fields.size() != 6) {
            import.error = where + "not the seven tab-separated fields of a cookies.txt line";
            return import;
        }
        SignInCookie cookie;
        std::string_view domain = Trim(fields[0]);
        // A leading dot admits subdomains whatever the flag says. The domain is kept without it,
        // because DomainMatches compares bare names and Serialise puts the dot back.
        const bool dotted = !domain.empty() && domain.front() == '.';
        if (dotted) domain.remove_prefix(1);
        cookie.domain = Lower(domain);
        const std::string flag = Lower(Trim(fields[1]));
        const std::string secure = Lower(Trim(fields[3]));
        if ((flag != "true" && flag != "false") || (secure != "true" && secure != "false")) {
            import.error = where + "the second and fourth fields must be TRUE or FALSE";
            return import;
        }
        cookie.includeSubdomains = flag == "true" || dotted;
        cookie.path = std::string(Trim(fields[2]));
        // A path that is empty or not absolute becomes the root, which also spares PathMatches
        // from calling back() on an empty path.
        if (cookie.path.empty() || cookie.path.front() != '/') cookie.path.assign(1, '/');
        cookie.secure = secure == "true";
        const std::string_view expiry = Trim(fields[4]);
        long long expires = 0;
        const auto [end, code] =
            std::from_chars(expiry.data(), expiry.data() + expiry.size(), expires);
        // from_chars stops at the first character it cannot use, so "12x" would otherwise pass as
        // 12; an overflowing number is caught by the error code. A negative time does parse, and
        // then counts as expired below.
        if (expiry.empty() || code != std::errc() || end != expiry.data() + expiry.size()) {
            import.error = where + "the expiry time is not a number";
            return import;
        }
        cookie.expires = expires;
        cookie.name = std::string(fields[5]);
        cookie.value = fields.size() == 7 ? std::string(fields[6]) : std::string();
        if (cookie.domain.empty() || cookie.name.empty()) {
            import.error = where + "the domain or the name is empty";
            return import;
        }
        // An "=" in the name would move the split when the pair is read again: name "a=b" with
        // value "c" would come back as "a" with "b=c".
        if (!Sendable(cookie.name) || !Sendable(cookie.value) ||
            cookie.name.find('=') != std::string::npos) {
            import.error = where + "the name or value holds a character a cookie cannot carry";
            return import;
        }
        // 0 marks a cookie of the browser session, which an export still holds.
        if (expires != 0 && expires < now) {
            // Counted rather than reported here, so that ParseSignInCookies can tell a file of
            // expired cookies from an empty one.
            ++import.expired;
            continue;
        }
        import.cookies.cookies.push_back(std::move(cookie));
    }
    return import;
}

// A header carries names and values only, so the domain, path, secure mark and expiry keep the
// defaults of SignInCookie. Pairs from several lines join one list.
CookieImport ParseCookieHeader(std::string_view text) {
    CookieImport import;
    import.cookies.form = SignInCookies::Form::Header;
    int number = 0;
    for (std::string_view line : SplitLines(text)) {
        ++number;
        line = Trim(line);
        if (line.empty()) continue;
        if (StartsWithIgnoringCase(line, "cookie:")) line = Trim(line.substr(7));
        const std::string where = "line " + std::to_string(number) + ": ";
        size_t begin = 0;
        while (begin <= line.size()) {
            size_t end = line.find(';', begin);
            if (end == std::string_view::npos) end = line.size();
            const std::string_view pair = Trim(line.substr(begin, end - begin));
            begin = end + 1;
            if (pair.empty()) continue;
            // The first "=" divides the pair, so "id=a=b" gives the name "id" and the value "a=b".
            // Both "flag" and "=x" are errors.
            const size_t equals = pair.find('=');
            if (equals == std::string_view::npos || Trim(pair.substr(0, equals)).empty()) {
                import.error = where + "expected name=value pairs separated by \";\"";
                return import;
            }
            SignInCookie cookie;
            cookie.name = std::string(Trim(pair.substr(0, equals)));
            cookie.value = std::string(Trim(pair.substr(equals + 1)));
            if (!Sendable(cookie.name) || !Sendable(cookie.value)) {
                import.error = where + "a name or value holds a character a cookie cannot carry";
                return import;
            }
            import.cookies.cookies.push_back(std::move(cookie));
        }
    }
    return import;
}

// Expects the host in lower case, as the stored domains are.
bool DomainMatches(const SignInCookie& cookie, std::string_view host) {
    if (cookie.domain.empty()) return true;
    if (host == cookie.domain) return true;
    // The dot test keeps the match on a label boundary. For the domain "example.com",
    // "shop.example.com" has "." at index 16 - 11 - 1 = 4 and matches, while "badexample.com" has
    // "d" at index 2 and does not.
    return cookie.includeSubdomains && host.size() > cookie.domain.size() &&
           host.ends_with(cookie.domain) && host[host.size() - cookie.domain.size() - 1] == '.';
}

bool PathMatches(std::string_view cookiePath, std::string_view path) {
    const size_t query = path.find('?');
    if (query != std::string_view::npos) path = path.substr(0, query);
    if (path.empty()) path = "/";
    if (!path.starts_with(cookiePath)) return false;
    // The prefix must end at a segment boundary: "/a" covers "/a" and "/a/b" but not "/ab",
    // whereas "/a/" covers whatever lies below it.
    return path.size() == cookiePath.size() || cookiePath.back() == '/' ||
           path[cookiePath.size()] == '/';
}

std::string Serialise(const SignInCookies& cookies) {
    std::string text;
    if (cookies.form == SignInCookies::Form::Header) {
        for (const SignInCookie& cookie : cookies.cookies) {
            if (!text.empty()) text += "; ";
            text += cookie.name + "=" + cookie.value;
        }
        return text + "\n";
    }
    // This first line also makes LooksLikeCookiesFile recognise the text when it is read again.
    text = "# Netscape HTTP Cookie File\n";
    for (const SignInCookie& cookie : cookies.cookies) {
        text += (cookie.includeSubdomains ? "." : "") + cookie.domain;
        text += cookie.includeSubdomains ? "\tTRUE\t" : "\tFALSE\t";
        text += cookie.path;
        text += cookie.secure ? "\tTRUE\t" : "\tFALSE\t";
        text += std::to_string(cookie.expires) + "\t";
        text += cookie.name + "\t" + cookie.value + "\n";
    }
    return text;
}

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        // write may take fewer bytes than asked or be interrupted by a signal, so the loop goes on
        // with whatever is left.
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        bytes.remove_prefix(static_cast<size_t>(written));
    }
    return true;
}

}  // namespace

// Both pointers must be valid. The setting is written only on success and the error only on
// failure.
bool ParseProxySetting(std::string_view text, ProxySetting* setting, std::string* error) {
    text = Trim(text);
    const std::string lower = Lower(text);
    if (lower == "none" || lower == "system") {
        *setting = {.mode = lower == "none" ? ProxySetting::Mode::None : ProxySetting::Mode::System,
                    .address = {}};
        return true;
    }
    const auto fail = [error](const char* reason) {
        *error = reason;
        return false;
    };
    if (!StartsWithIgnoringCase(text, "http://") && !StartsWithIgnoringCase(text, "socks5://")) {
        return fail("the proxy must be none, system, http://HOST:PORT or socks5://HOST:PORT");
    }
    CURLU* parts = curl_url();
    if (parts == nullptr) return fail("the proxy address cannot be read");
    const std::string address(text);
    bool good =
        curl_url_set(parts, CURLUPART_URL, address.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK;
    char* host = nullptr;
    char* path = nullptr;
    char* query = nullptr;
    char* fragment = nullptr;
    if (good) {
        good = curl_url_get(parts, CURLUPART_HOST, &host, 0) == CURLUE_OK && host != nullptr &&
               host[0] != '\0';
        // These results are ignored on purpose: a part that is absent leaves its pointer null,
        // which is what the test below looks for. The path is compared with "/" because curl
        // reports that for an address without one.
        curl_url_get(parts, CURLUPART_PATH, &path, 0);
        curl_url_get(parts, CURLUPART_QUERY, &query, 0);
        curl_url_get(parts, CURLUPART_FRAGMENT, &fragment, 0);
        const std::string_view pathText = path != nullptr ? path : "";
        good = good && (pathText.empty() || pathText == "/") && query == nullptr &&
               fragment == nullptr;
    }
    // Reached on success and failure alike, so the strings and the handle are released before
    // either return.
    curl_free(host);
    curl_free(path);
    curl_free(query);
    curl_free(fragment);
    curl_url_cleanup(parts);
    if (!good) return fail("the proxy address is not SCHEME://HOST:PORT");
    *setting = {.mode = ProxySetting::Mode::Address, .address = address};
    return true;
}

bool IsLoopbackHost(std::string_view host) {
    // An IPv6 host in an address is bracketed, but inet_pton takes only the bare form.
    if (host.starts_with('[') && host.ends_with(']')) host = host.substr(1, host.size() - 2);
    if (exchange::EqualsIgnoringCase(host, "localhost")) return true;
    unsigned char bytes[16];
    // inet_pton needs a terminated string, which a view does not promise.
    const std::string text(host);
    if (inet_pton(AF_INET, text.c_str(), bytes) == 1) return bytes[0] == 127;
    static constexpr unsigned char kLoopback6[16] = {0, 0, 0, 0, 0, 0, 0, 0,
                                                     0, 0, 0, 0, 0, 0, 0, 1};
    return inet_pton(AF_INET6, text.c_str(), bytes) == 1 &&
           std::memcmp(bytes, kLoopback6, sizeof kLoopback6) == 0;
}

std::string SignInCookies::HeaderFor(std::string_view host, std::string_view path, bool tls) const {
    // Over plain HTTP to another machine no sign-in cookie goes out, not even one without the
    // secure mark.
    if (!tls && !IsLoopbackHost(host)) return {};
    // Loopback counts as a secure origin, as browsers and curl have it.
    const bool secureOrigin = true;
    const std::string lowerHost = Lower(host);
    std::string header;
    for (const SignInCookie& cookie : cookies) {
        if (!DomainMatches(cookie, lowerHost) || !PathMatches(cookie.path, path)) continue;
        if (cookie.secure && !secureOrigin) continue;
        if (!header.empty()) header += "; ";
        header += cookie.name;
        header += '=';
        header += cookie.value;
    }
    return header;
}

CookieImport ParseSignInCookies(std::string_view text) {
    // A UTF-8 byte order mark would hide a leading "#" from the format test or become part of the
    // first cookie's name.
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    CookieImport import =
        LooksLikeCookiesFile(text) ? ParseCookiesFile(text) : ParseCookieHeader(text);
    // A parser's own error is kept. After this, an empty error means at least one cookie was read.
    if (import.error.empty() && import.cookies.empty()) {
        import.error = import.expired > 0 ? "every cookie in it has expired" : "it holds no cookie";
    }
    return import;
}

CookieImport ReadSignInCookies(const std::string& path) {
    CookieImport import;
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        import.error = "cannot be opened";
        return import;
    }
    // Read one byte past the bound, so that a device or a pipe without a size is bounded too.
    std::string text(kMaxSignInCookieFileBytes + 1, '\0');
    file.read(text.data(), static_cast<std::streamsize>(text.size()));
    // A file shorter than the buffer sets the end and fail bits, which is the normal case here, so
    // only the bad bit counts as a read error.
    if (file.bad()) {
        import.error = "cannot be read";
        return import;
    }
    // Cuts the zero padding down to what was read. A file of exactly the bound passes the next
    // test; one byte more fails it.
    text.resize(static_cast<size_t>(file.gcount()));
    if (text.size() > kMaxSignInCookieFileBytes) {
        import.error = "larger than 1 MiB, which no cookie file is";
        return import;
    }
    return ParseSignInCookies(text);
}

bool StoreSignInCookies(const SignInCookies& cookies, const std::string& path, std::string* error) {
    // The temporary file sits in the target's directory, because rename cannot cross file systems.
    std::string temporary = path + ".XXXXXX";
    // mkstemp creates the file with the permissions 0600.
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) {
        *error = "cannot create a file beside it";
        return false;
    }
    // The data is flushed before the rename, so that a crash does not leave the final name on a
    // file whose contents never reached the disk.
    const bool written = WriteAll(fd, Serialise(cookies)) && ::fsync(fd) == 0;
    // Kept as a statement of its own so that the descriptor is closed even when writing failed.
    const bool closed = ::close(fd) == 0;
    // The rename is tried only after a complete write and replaces the target in one step; on
    // failure the previous file stays as it was and the temporary one is removed.
    if (!written || !closed || std::rename(temporary.c_str(), path.c_str()) != 0) {
        ::unlink(temporary.c_str());
        *error = "cannot be written";
        return false;
    }
    return true;
}

}  // namespace vantrel
