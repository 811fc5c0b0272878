#pragma once
// The seller's network settings: which proxy the marketplace requests take, and the sign-in
// cookies they carry. Both are values handed down with each request; nothing here is global.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

struct ProxySetting {
    enum class Mode {
        System,   // curl's reading of http_proxy, https_proxy, all_proxy and no_proxy
        None,     // always direct, whatever the environment says
        Address,  // `address`: "http://host:port" or "socks5://host:port"
    };
    Mode mode = Mode::System;
    std::string address;

    bool operator==(const ProxySetting&) const = default;
};

// "none", "system", or a proxy address with the scheme http or socks5 (a user and password
// before the host are allowed, a path is not). False with a one-line reason otherwise; the
// reason never repeats the text, which may hold a password.
bool ParseProxySetting(std::string_view text, ProxySetting* setting, std::string* error);

// One sign-in cookie. A cookie from a pasted Cookie header has no domain and goes to every
// marketplace host; one from a cookies.txt line goes only where its domain and path match.
struct SignInCookie {
    std::string domain;  // lower case, without a leading dot; empty: every marketplace host
    bool includeSubdomains = false;
    std::string path = "/";
    bool secure = false;
    long long expires = 0;  // seconds since 1970; 0: none given
    std::string name;
    std::string value;
};

struct SignInCookies {
    enum class Form { Header, CookiesFile };
    Form form = Form::Header;
    std::vector<SignInCookie> cookies;

    bool empty() const { return cookies.empty(); }
    // "a=1; b=2" for a request to `host` (no port) and `path`; empty when none matches, and
    // always empty over plain http to a host that is not loopback (`tls`: the request is https):
    // sign-in cookies never travel where others on the way could read them.
    std::string HeaderFor(std::string_view host, std::string_view path, bool tls) const;
};

struct CookieImport {
    SignInCookies cookies;
    int expired = 0;    // cookies.txt lines left out because their time had passed
    std::string error;  // one line naming the line number, never a value; empty when read
};

// Either a Netscape cookies.txt (seven tab-separated fields a line; "#HttpOnly_" before the
// domain counts, other lines starting with "#" and blank lines are skipped) or the text of a
// Cookie header ("name=value; name2=value2", with or without "Cookie:" before it), told apart
// by their content.
CookieImport ParseSignInCookies(std::string_view text);
// The largest cookie file read: a real one is a few kilobytes.
inline constexpr std::size_t kMaxSignInCookieFileBytes = std::size_t{1} << 20;
// The same from a file; a file larger than kMaxSignInCookieFileBytes is refused unread.
CookieImport ReadSignInCookies(const std::string& path);
// Writes the cookies to `path` in the form they came in, through a file created with the
// permissions 0600 in the same folder and then renamed over `path`, so no other user can read
// them at any moment. False with a reason (no value in it) when that fails.
bool StoreSignInCookies(const SignInCookies& cookies, const std::string& path, std::string* error);

// What a marketplace request carries besides its own options.
struct NetworkSettings {
    ProxySetting proxy;
    std::shared_ptr<const SignInCookies> signIn{};  // null: none
    // A PEM file of certificate authorities trusted besides the system's; empty: none.
    std::string caCertFile;
};

// Whether a host (no port; an IPv6 address with or without brackets) is this machine's own:
// "localhost", 127.0.0.0/8 or ::1. What goes there never crosses a network.
bool IsLoopbackHost(std::string_view host);

}  // namespace vantrel
