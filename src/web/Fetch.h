#pragma once
// The two page fetches of the program, as coroutines over the event-loop transfers: the timed
// fetch with its time-out text, and the page access with its no-data limit.

#include <QCoro/QCoroTask>
#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "text/GbkText.h"
#include "web/Transfer.h"

namespace vantrel {

GbkText UrlHost(const GbkText& url);
GbkText UrlPath(const GbkText& url);
int UrlPort(const GbkText& url);
// A request for the address's scheme, host, port and path; the rest as FetchRequest makes it.
FetchRequest RequestFor(const GbkText& url);

struct PageAnswer {
    FetchAnswer exchange;     // typed outcome, status, reason, header block, elapsed; its body
                              // is moved into `body` (a timed-out timed fetch keeps no header
                              // block either)
    ByteBuffer body;          // decoded as asked; the time-out text when a timed fetch timed out
    GbkText url;              // the address as normalised ("http://" added when missing)
    GbkText returnedCookies;  // timed fetch: "name=value;" for every Set-Cookie of the answer
    GbkText sentHeaders;      // page access: the composed header text

    bool Answered() const { return exchange.Answered(); }
};

// Omitted is not the same as zero: a given time limit of 0 times out at once.
struct TimedFetchOptions {
    std::optional<int> accessMethod;  // 1 = POST, anything else GET
    std::optional<GbkText> proxy;
    std::optional<GbkText> extraHeaders;
    std::optional<ByteBuffer> postBody;
    std::optional<GbkText> cookies;
    std::optional<std::chrono::milliseconds> timeLimit;  // omitted: 60 s
    std::optional<int> decodingType;                     // 1 UTF-8, 2 Big5, else none
    std::optional<bool> followRedirects;                 // omitted: true
    std::size_t bodyCap = kDefaultBodyCap;
    // The seller's proxy and sign-in cookies (see FetchRequest); `proxy` above wins.
    std::optional<ProxySetting> networkProxy{};
    std::shared_ptr<const SignInCookies> signIn{};
    std::string caCertFile;  // authorities trusted besides the system's (see FetchRequest)
};

QCoro::Task<PageAnswer> FetchPageTimed(GbkText url, TimedFetchOptions options = {},
                                       Cancellation cancel = {});

struct PageAccessOptions {
    std::optional<int> accessMethod;  // 0/omitted GET, 1 POST, anything else: a notice, no fetch
    std::optional<GbkText> proxy;
    std::optional<GbkText> extraHeaders;
    std::optional<GbkText> postData;
    std::optional<GbkText> cookies;
    std::optional<int> decodingType;
    std::chrono::milliseconds noDataLimit{60000};  // also the connect limit
    std::chrono::milliseconds timeLimit{0};        // the whole exchange; 0 = none
    std::size_t bodyCap = kDefaultBodyCap;
    // The seller's proxy and sign-in cookies (see FetchRequest); `proxy` above wins.
    std::optional<ProxySetting> networkProxy{};
    std::shared_ptr<const SignInCookies> signIn{};
    std::string caCertFile;  // authorities trusted besides the system's (see FetchRequest)
};

// url is trimmed and normalised; the composed header text comes back in `sentHeaders`.
QCoro::Task<PageAnswer> 网页_访问(GbkText url, PageAccessOptions options = {},
                                  Cancellation cancel = {});

}  // namespace vantrel
