// The program's cookie store: a list per domain, capped per domain and in all, the cookie set
// longest ago evicted first. Matching a request looks at the jar of its host and of each parent
// domain only, so its cost does not grow with the number of answers seen.

#include <curl/curl.h>
#include <libpsl.h>

#include <algorithm>
#include <ctime>
#include <iterator>
#include <limits>
#include <list>
#include <map>
#include <mutex>
#include <optional>
#include <string_view>
#include <unordered_map>

#include "web/Exchange.h"
#include "web/Network.h"

namespace vantrel::exchange {
namespace {

// Longest Set-Cookie text an answer may use (curl's limit).
constexpr std::size_t kMaxAnswerCookieLine = 5000;

bool IsIpAddress(std::string_view host) {
    if (host.find(':') != std::string_view::npos) return true;
    if (host.empty()) return false;
    for (char c : host) {
        if (!(c == '.' || (c >= '0' && c <= '9'))) return false;
    }
    return true;
}

bool HasControlBytes(std::string_view text) {
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F) return true;
    }
    return false;
}

// The Public Suffix List built into libpsl (Debian's copy of the list when it was built), or
// the newest list on the system when the library has none built in.
const psl_ctx_t* SuffixList() {
    static const psl_ctx_t* const list = [] {
        const psl_ctx_t* builtin = psl_builtin();
        return builtin != nullptr ? builtin : psl_latest(nullptr);
    }();
    return list;
}

bool IsPublicSuffix(const std::string& domain) {
    const psl_ctx_t* list = SuffixList();
    return list != nullptr && psl_is_public_suffix2(list, domain.c_str(), PSL_TYPE_ANY) != 0;
}

struct ParsedCookie {
    std::string name;
    std::string value;
    std::string domain;  // lower case, no leading dot
    bool domainWide = false;
    bool domainGiven = false;
    std::string path = "/";
    bool secure = false;
    long long expires = 0;  // 0: kept for the run only
};

std::optional<ParsedCookie> ParseSetCookie(std::string_view host, std::string_view text) {
    const size_t equals = text.find('=');
    if (equals == std::string_view::npos) return std::nullopt;  // a cookie without a name
    ParsedCookie cookie;
    const std::string_view name = TrimAsciiSpace(text.substr(0, equals));
    std::string_view rest = text.substr(equals + 1);
    const size_t semicolon = rest.find(';');
    const std::string_view value =
        TrimAsciiSpace(semicolon == std::string_view::npos ? rest : rest.substr(0, semicolon));
    rest = semicolon == std::string_view::npos ? std::string_view() : rest.substr(semicolon + 1);
    if (name.empty() || HasControlBytes(name) || HasControlBytes(value) || HasControlBytes(host) ||
        host.empty()) {
        return std::nullopt;
    }
    cookie.name = std::string(name);
    cookie.value = std::string(value);
    const std::string lowerHost = Lower(host);
    cookie.domain = lowerHost;

    bool hasMaxAge = false;
    while (!rest.empty()) {
        const size_t next = rest.find(';');
        const std::string_view attribute =
            TrimAsciiSpace(next == std::string_view::npos ? rest : rest.substr(0, next));
        rest = next == std::string_view::npos ? std::string_view() : rest.substr(next + 1);
        const size_t eq = attribute.find('=');
        const std::string_view key = TrimAsciiSpace(attribute.substr(0, eq));
        const std::string_view argument = eq == std::string_view::npos
                                              ? std::string_view()
                                              : TrimAsciiSpace(attribute.substr(eq + 1));
        if (EqualsIgnoringCase(key, "domain") && !argument.empty()) {
            std::string wanted = Lower(argument);
            while (!wanted.empty() && wanted.front() == '.') wanted.erase(0, 1);
            const bool sameHost = wanted == lowerHost;
            const bool parentDomain =
                !IsIpAddress(lowerHost) && wanted.find('.') != std::string::npos &&
                lowerHost.size() > wanted.size() &&
                lowerHost.compare(lowerHost.size() - wanted.size(), wanted.size(), wanted) == 0 &&
                lowerHost[lowerHost.size() - wanted.size() - 1] == '.';
            // A host may only set cookies for itself or a domain it belongs to.
            if (!sameHost && !parentDomain) return std::nullopt;
            cookie.domainGiven = true;
            if (!IsIpAddress(wanted) && IsPublicSuffix(wanted)) {
                // A public suffix names no one's domain: refused, unless the host is that
                // suffix itself, which then gets a cookie of its own alone.
                if (!sameHost) return std::nullopt;
                cookie.domain = lowerHost;
                cookie.domainWide = false;
            } else {
                cookie.domain = wanted;
                cookie.domainWide = !IsIpAddress(lowerHost);
            }
        } else if (EqualsIgnoringCase(key, "path") && !argument.empty() &&
                   argument.front() == '/') {
            cookie.path = std::string(argument);
        } else if (EqualsIgnoringCase(key, "secure")) {
            cookie.secure = true;
        } else if (EqualsIgnoringCase(key, "max-age") && !argument.empty()) {
            char* end = nullptr;
            const std::string digits(argument);
            const long long seconds = std::strtoll(digits.c_str(), &end, 10);
            if (end != nullptr && *end == '\0') {
                hasMaxAge = true;
                // A lifetime too long to add to the clock lasts as long as the clock can count.
                const auto now = static_cast<long long>(std::time(nullptr));
                const long long longest = std::numeric_limits<long long>::max() - now;
                cookie.expires = seconds <= 0 ? 1 : now + std::min(seconds, longest);
            }
        } else if (EqualsIgnoringCase(key, "expires") && !hasMaxAge && !argument.empty()) {
            const std::string date(argument);
            const time_t when = curl_getdate(date.c_str(), nullptr);
            if (when != -1) cookie.expires = when <= 0 ? 1 : static_cast<long long>(when);
        }
    }
    if (HasControlBytes(cookie.path)) return std::nullopt;
    return cookie;
}

struct StoredCookie {
    std::string name;
    std::string value;
    std::string path;
    bool domainWide = false;
    bool secure = false;
    long long expires = 0;
    std::uint64_t created = 0;  // order of sending among equals, kept when replaced
    std::uint64_t touched = 0;  // order of eviction: when it was last set
};

bool Expired(const StoredCookie& cookie, long long now) {
    return cookie.expires != 0 && cookie.expires < now;
}

bool PathMatches(std::string_view cookiePath, std::string_view requestPath) {
    if (cookiePath == "/") return true;
    if (requestPath.substr(0, cookiePath.size()) != cookiePath) return false;
    return requestPath.size() == cookiePath.size() || cookiePath.back() == '/' ||
           requestPath[cookiePath.size()] == '/';
}

// What makes a cookie the same one: name, path, and whether it is for the whole domain. Views
// into the stored cookie itself (list nodes never move), so that looking one up allocates
// nothing.
struct CookieKey {
    std::string_view name;
    std::string_view path;
    bool domainWide;

    bool operator==(const CookieKey&) const = default;
};

struct CookieKeyHash {
    std::size_t operator()(const CookieKey& key) const noexcept {
        const std::size_t name = std::hash<std::string_view>()(key.name);
        const std::size_t path = std::hash<std::string_view>()(key.path);
        return name ^ (path * 31) ^ (key.domainWide ? 0x9e3779b97f4a7c15ULL : 0);
    }
};

// The cookies of one domain, the one set longest ago first.
struct DomainJar {
    std::string domain;
    std::list<StoredCookie> cookies;
    std::unordered_map<CookieKey, std::list<StoredCookie>::iterator, CookieKeyHash> index;
    long long firstExpiry = 0;  // the earliest expiry of a cookie here; 0: none expires

    static CookieKey KeyOf(const StoredCookie& cookie) {
        return {cookie.name, cookie.path, cookie.domainWide};
    }

    void NoteExpiry(long long expires) {
        if (expires != 0 && (firstExpiry == 0 || expires < firstExpiry)) firstExpiry = expires;
    }
};

class CookieJar {
public:
    static CookieJar& Get() {
        // Never destroyed: transfers on other threads may still store while the process ends.
        static CookieJar* jar = new CookieJar;
        return *jar;
    }

    void Store(ParsedCookie parsed) {
        std::lock_guard lock(mutex_);
        const long long now = static_cast<long long>(std::time(nullptr));
        auto [place, fresh] = domains_.try_emplace(parsed.domain);
        DomainJar& jar = place->second;
        if (fresh) jar.domain = parsed.domain;
        // Cookies of this domain that have run out go now (as curl does before each store).
        if (jar.firstExpiry != 0 && jar.firstExpiry < now) PurgeExpired(jar, now);
        const std::uint64_t stamp = ++clock_;
        const CookieKey key{parsed.name, parsed.path, parsed.domainWide};
        if (const auto found = jar.index.find(key); found != jar.index.end()) {
            StoredCookie& cookie = *found->second;
            age_.erase(cookie.touched);
            cookie.value = std::move(parsed.value);
            cookie.secure = parsed.secure;
            cookie.expires = parsed.expires;
            cookie.touched = stamp;
            jar.NoteExpiry(cookie.expires);
            jar.cookies.splice(jar.cookies.end(), jar.cookies, found->second);
            age_.emplace(stamp, &jar);
            return;
        }
        StoredCookie& cookie = jar.cookies.emplace_back();
        cookie.name = std::move(parsed.name);
        cookie.value = std::move(parsed.value);
        cookie.path = std::move(parsed.path);
        cookie.domainWide = parsed.domainWide;
        cookie.secure = parsed.secure;
        cookie.expires = parsed.expires;
        cookie.created = stamp;
        cookie.touched = stamp;
        jar.NoteExpiry(cookie.expires);
        jar.index.emplace(DomainJar::KeyOf(cookie), std::prev(jar.cookies.end()));
        age_.emplace(stamp, &jar);
        ++total_;
        if (jar.cookies.size() > kMaxCookiesPerHost) DropFirst(jar);
        while (total_ > kMaxCookiesInAll) EvictOldest();
    }

    std::string HeaderFor(const std::string& host, std::string_view path, bool secureOrigin) {
        struct Match {
            const StoredCookie* cookie;
            std::size_t domainLength;
        };
        std::vector<Match> matches;
        std::lock_guard lock(mutex_);
        if (total_ == 0) return {};
        const long long now = static_cast<long long>(std::time(nullptr));
        const auto collect = [&](std::string_view domain, bool hostItself) {
            const auto found = domains_.find(std::string(domain));
            if (found == domains_.end()) return;
            for (const StoredCookie& cookie : found->second.cookies) {
                if (!hostItself && !cookie.domainWide) continue;
                if (cookie.secure && !secureOrigin) continue;
                if (Expired(cookie, now) || !PathMatches(cookie.path, path)) continue;
                matches.push_back({&cookie, domain.size()});
            }
        };
        collect(host, true);
        if (!IsIpAddress(host)) {
            for (size_t dot = host.find('.'); dot != std::string::npos;
                 dot = host.find('.', dot + 1)) {
                collect(std::string_view(host).substr(dot + 1), false);
            }
        }
        // The order curl sends them in: longer paths, longer domains, longer names, then
        // the cookie created first.
        std::sort(matches.begin(), matches.end(), [](const Match& a, const Match& b) {
            if (a.cookie->path.size() != b.cookie->path.size())
                return a.cookie->path.size() > b.cookie->path.size();
            if (a.domainLength != b.domainLength) return a.domainLength > b.domainLength;
            if (a.cookie->name.size() != b.cookie->name.size())
                return a.cookie->name.size() > b.cookie->name.size();
            return a.cookie->created < b.cookie->created;
        });
        if (matches.size() > kMaxCookiesSent) matches.resize(kMaxCookiesSent);
        std::size_t length = 0;
        for (const Match& match : matches) {
            length += match.cookie->name.size() + match.cookie->value.size() + 3;
        }
        std::string text;
        text.reserve(length);
        for (const Match& match : matches) {
            if (!text.empty()) text += "; ";
            text += match.cookie->name;
            text += '=';
            text += match.cookie->value;
        }
        return text;
    }

    void Forget() {
        std::lock_guard lock(mutex_);
        age_.clear();
        domains_.clear();
        total_ = 0;
    }

    std::vector<std::string> List() {
        std::lock_guard lock(mutex_);
        std::vector<std::string> lines;
        lines.reserve(total_);
        // Each domain's list is in the order of `age_`, so one walk per domain suffices.
        std::unordered_map<const DomainJar*, std::list<StoredCookie>::const_iterator> next;
        for (const auto& [stamp, jar] : age_) {
            auto [place, fresh] = next.try_emplace(jar, jar->cookies.cbegin());
            const StoredCookie& cookie = *place->second++;
            std::string line = cookie.domainWide ? "." + jar->domain : jar->domain;
            line += cookie.domainWide ? "\tTRUE\t" : "\tFALSE\t";
            line += cookie.path;
            line += cookie.secure ? "\tTRUE\t" : "\tFALSE\t";
            line += std::to_string(cookie.expires);
            line += '\t';
            line += cookie.name;
            line += '\t';
            line += cookie.value;
            lines.push_back(std::move(line));
        }
        return lines;
    }

private:
    void DropFirst(DomainJar& jar) {
        const StoredCookie& oldest = jar.cookies.front();
        age_.erase(oldest.touched);
        jar.index.erase(DomainJar::KeyOf(oldest));
        jar.cookies.pop_front();
        --total_;
    }

    void PurgeExpired(DomainJar& jar, long long now) {
        jar.firstExpiry = 0;
        for (auto it = jar.cookies.begin(); it != jar.cookies.end();) {
            if (Expired(*it, now)) {
                age_.erase(it->touched);
                jar.index.erase(DomainJar::KeyOf(*it));
                it = jar.cookies.erase(it);
                --total_;
            } else {
                jar.NoteExpiry(it->expires);
                ++it;
            }
        }
    }

    // The cookie set longest ago of all is the first of its domain's list.
    void EvictOldest() {
        DomainJar& jar = *age_.begin()->second;
        DropFirst(jar);
        if (jar.cookies.empty()) {
            const std::string domain = jar.domain;  // not a reference into what is erased
            domains_.erase(domain);
        }
    }

    std::mutex mutex_;
    // Elements of an unordered_map keep their address, so `age_` may point at them.
    std::unordered_map<std::string, DomainJar> domains_;
    std::map<std::uint64_t, DomainJar*> age_;  // when each cookie was last set -> its domain
    std::size_t total_ = 0;
    std::uint64_t clock_ = 0;
};

}  // namespace

void StoreCookie(const GbkText& host, const GbkText& setCookieText) {
    std::optional<ParsedCookie> cookie = ParseSetCookie(AsText(host), AsText(setCookieText));
    if (cookie) CookieJar::Get().Store(std::move(*cookie));
}

void StoreAnswerCookie(const GbkText& host, bool secureOrigin, const GbkText& setCookieText) {
    const std::string_view text = AsText(setCookieText);
    if (text.size() > kMaxAnswerCookieLine) return;
    std::optional<ParsedCookie> cookie = ParseSetCookie(AsText(host), text);
    if (!cookie) return;
    if (cookie->secure && !secureOrigin) return;
    const std::string_view name = cookie->name;
    if (name.starts_with("__Secure-") && !cookie->secure) return;
    if (name.starts_with("__Host-") &&
        (!cookie->secure || cookie->domainGiven || cookie->path != "/")) {
        return;
    }
    CookieJar::Get().Store(std::move(*cookie));
}

std::string CookieHeaderFor(const GbkText& host, const GbkText& path, bool secureOrigin) {
    std::string_view requestPath = AsText(path);
    requestPath = requestPath.substr(0, requestPath.find_first_of("?#"));
    if (requestPath.empty() || requestPath.front() != '/') requestPath = "/";
    return CookieJar::Get().HeaderFor(Lower(AsText(host)), requestPath, secureOrigin);
}

bool IsSecureOrigin(bool tls, const GbkText& host) {
    return tls || IsLoopbackHost(AsText(host));
}

void ForgetStoredCookies() { CookieJar::Get().Forget(); }

std::vector<std::string> StoredCookies() { return CookieJar::Get().List(); }

}  // namespace vantrel::exchange
