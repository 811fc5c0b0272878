#pragma once
// One HTTP exchange on libcurl, shared by the timed fetch (on its worker thread) and the
// synchronous access (on the calling thread). Private to the web layer and its tests.

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "text/GbkText.h"

namespace vantrel::exchange {

struct ExchangeRequest {
    GbkText host;   // lower-cased host name or address
    int port = 80;  // 0 = the scheme's default port
    GbkText path;   // from the first "/" on, query included
    bool tls = false;
    GbkText method;  // "GET" or "POST"; any other text sends nothing
    GbkText proxy;   // HTTP proxy for http addresses, host and port; empty = direct
    GbkText userAgent;
    GbkText headerText;          // the composed header lines, each ending in CR LF
    ByteBuffer body;             // body of a POST
    bool useCookieStore = true;  // send stored cookies and store the answer's cookies
    bool followRedirects = true;
    bool clientLimits = false;  // connect within 60 s; give up after 60 s without data
};

struct ExchangeAnswer {
    bool opened = false;  // false when the request could not even be set up
    ByteBuffer body;
    GbkText headerBlock;  // raw header block of the final response, lines ending in CR LF
};

// Lets another thread end a running transfer: the flag is read by curl's progress callback,
// and the wait of the transfer is woken so that it notices at once.
class TransferCancel {
public:
    void Cancel();
    bool Cancelled() const { return cancelled_.load(std::memory_order_acquire); }

    // Used by the transfer itself.
    void Attach(void* multi);
    void Detach();

private:
    std::atomic<bool> cancelled_{false};
    std::mutex mutex_;
    void* multi_ = nullptr;
};

// Runs one exchange to its end. `cancel` may be null. `betweenWaits` (may be empty) runs after
// each wait of at most `waitMs` milliseconds for network activity.
ExchangeAnswer RunExchange(const ExchangeRequest& request, TransferCancel* cancel,
                           const std::function<void()>& betweenWaits, int waitMs);

// The lines of a header text as they go to curl, in order: blank lines dropped, a line whose
// value is blank kept as an empty header, then the lines that keep curl from adding headers of
// its own ("Accept: */*", a form content type, "Expect: 100-continue").
std::vector<std::string> CurlHeaderLines(const GbkText& headerText, const GbkText& method);

// Stores one cookie, given as the text after "Set-Cookie: " (name=value; attributes), in the
// process-wide store for `host`, as a host-only cookie unless a matching domain is given.
void StoreCookie(const GbkText& host, const GbkText& setCookieText);

// Empties the process-wide cookie store.
void ForgetStoredCookies();
// The stored cookies as curl lists them (one Netscape-format line each).
std::vector<std::string> StoredCookies();
// Closes the connections kept open for reuse.
void CloseIdleConnections();

}  // namespace vantrel::exchange
