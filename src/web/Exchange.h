#pragma once
// The pieces of an HTTP exchange that the transfers on the event loop share with the page
// fetches: the header lines as they go to curl, and the program's own cookie store. Private to
// the web layer and its tests.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "text/GbkText.h"

namespace vantrel::exchange {

// ASCII-only text helpers of header names, hosts and cookie attributes.
bool EqualsIgnoringCase(std::string_view a, std::string_view b);
bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix);
std::string Lower(std::string_view text);
// Spaces and tabs removed at both ends.
std::string_view TrimAsciiSpace(std::string_view text);

// The lines of a header text as they go to curl, in order: blank lines dropped, a line whose
// value is blank kept as an empty header, then the lines that keep curl from adding headers of
// its own ("Accept: */*", a form content type, "Expect: 100-continue").
std::vector<std::string> CurlHeaderLines(const GbkText& headerText, const GbkText& method);

// The cookie store of the process. It is the program's own rather than curl's: curl's cookie
// engine has no cap on the number of cookies it keeps and walks every cookie of a domain for
// each one it stores, and it stores a cookie without Path under the directory of the request.
// Here cookies are kept per domain, at most kMaxCookiesPerHost for one domain and
// kMaxCookiesInAll in all; when a store goes past either, the cookie set longest ago goes
// first. A cookie without Path (or with an unusable one) is kept for the whole host ("/").
// Domain attributes that name a public suffix (com.cn, co.uk, github.io) are refused.
inline constexpr std::size_t kMaxCookiesPerHost = 150;
inline constexpr std::size_t kMaxCookiesInAll = 3000;
// At most this many cookies go with one request (as with curl).
inline constexpr std::size_t kMaxCookiesSent = 150;

// Stores one cookie, given as the text after "Set-Cookie: " (name=value; attributes), for
// `host`, as a host-only cookie unless a matching domain is given.
void StoreCookie(const GbkText& host, const GbkText& setCookieText);

// Stores one cookie of an answer from `host`, by the rules a browser applies to answers: a
// Secure cookie (and a "__Secure-" or "__Host-" name) only from a secure origin, over-long
// lines refused.
void StoreAnswerCookie(const GbkText& host, bool secureOrigin, const GbkText& setCookieText);

// The cookie text ("a=1; b=2") for a request to `host` and `path` (the query is ignored);
// empty when no stored cookie matches. Longer paths first, then earlier cookies.
std::string CookieHeaderFor(const GbkText& host, const GbkText& path, bool secureOrigin);

// Whether cookies marked Secure may be set by and sent to this origin: https, or the host
// itself (a loopback host), as curl has it.
bool IsSecureOrigin(bool tls, const GbkText& host);

// Empties the cookie store.
void ForgetStoredCookies();
// The stored cookies, oldest first, one line each in the Netscape cookie-file format that curl
// lists ("domain TAB tailmatch TAB path TAB secure TAB expires TAB name TAB value", a leading
// "." on the domain of a domain-wide cookie).
std::vector<std::string> StoredCookies();
// Closes the connections kept open for reuse by the calling thread's transfers.
void CloseIdleConnections();

}  // namespace vantrel::exchange
