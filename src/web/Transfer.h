#pragma once
// Fetches on the application's event loop: one curl multi handle driven by Qt (a socket notifier
// per socket, one timer), no thread per fetch. A request and an answer are values; the outcome
// of an answer is typed and never encoded into its body.

#include <QCoro/QCoroTask>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "text/GbkText.h"
#include "web/Network.h"

namespace vantrel {

// Lets a caller end its fetches and analyses early. Copies share one state; a default-made one
// can be cancelled like any other.
class Cancellation {
public:
    Cancellation();
    void Cancel() const;
    bool Cancelled() const;
    // Runs `callback` once when cancelled (at once when it already is). The returned id removes
    // it again; callbacks run on the thread that cancels.
    int OnCancel(std::function<void()> callback) const;
    void Forget(int id) const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

enum class FetchOutcome {
    Answered,          // a whole response arrived; `status` holds its code
    TimedOut,          // the overall time limit passed
    NoData,            // nothing arrived for longer than the no-data limit
    Unreachable,       // no response: refused, unresolved, reset before any header
    CutOff,            // the response ended before its body was complete
    TooManyRedirects,  // the redirect cap was reached
    TooLarge,          // the body passed its cap
    HeadersTooLarge,   // the header block passed its cap
    Cancelled,         // the caller cancelled
};

// A short English phrase for messages ("timed out", "cut off mid-body", ...).
const char* DescribeOutcome(FetchOutcome outcome);

inline constexpr std::size_t kDefaultBodyCap = std::size_t{64} << 20;
inline constexpr std::size_t kDefaultHeaderCap = std::size_t{300} << 10;
// A body that announced its length arrives with at least this many bytes of room past its end,
// so that a reader needing padding (the JSON reader) can read it where it is.
inline constexpr std::size_t kRoomPastBody = 64;

struct FetchRequest {
    bool tls = false;
    GbkText host;      // lower-cased host name or address
    int port = 0;      // 0 = the scheme's default port
    GbkText path;      // from the first "/" on, query included; control bytes are sent encoded
    bool post = false;
    GbkText headerText;  // composed header lines, each ending in CR LF, sent in this order
    GbkText userAgent;
    ByteBuffer body;     // body of a POST
    GbkText proxy;       // HTTP proxy (host:port) for http addresses; empty = as below
    // When `proxy` is empty: the seller's proxy setting. Unset: direct, the environment's
    // proxy variables ignored (requests that are not the marketplace's keep to that).
    std::optional<ProxySetting> networkProxy{};
    // Sign-in cookies, sent to the first hop's origin only (where their domains match), on the
    // line of the stored cookies; a stored cookie of the same name wins. Only with the store.
    std::shared_ptr<const SignInCookies> signIn{};
    // A PEM file of certificate authorities trusted besides the system's; empty: the system's.
    std::string caCertFile;
    bool useCookieStore = true;  // send stored cookies and keep the answer's cookies
    bool followRedirects = true;
    std::chrono::milliseconds timeLimit{0};     // the whole exchange; 0 = no limit
    std::chrono::milliseconds connectLimit{0};  // 0 = curl's default
    std::chrono::milliseconds noDataLimit{0};   // 0 = no limit
    std::size_t bodyCap = kDefaultBodyCap;
    std::size_t headerCap = kDefaultHeaderCap;
    // When set, the body of a 2xx answer goes here as it arrives instead of into the answer's
    // body (the body cap still counts it); returning false ends the transfer as CutOff with the
    // reason "write failed". Neither callback may start or end a fetch.
    std::function<bool(std::string_view bytes)> onBody;
    // When set, called as a streamed body arrives with the bytes received and the expected total
    // (-1 while unknown).
    std::function<void(long long received, long long total)> onProgress;
};

struct FetchAnswer {
    FetchOutcome outcome = FetchOutcome::Unreachable;
    long status = 0;     // the final response's status code, 0 when none arrived
    std::string reason;  // curl's words for a failure, empty when answered
    GbkText headerBlock; // the final response's header block, lines ending in CR LF
    ByteBuffer body;     // what arrived, also when the outcome is a failure (capped)
    std::chrono::milliseconds elapsed{0};

    bool Answered() const { return outcome == FetchOutcome::Answered; }
};

// Runs one exchange on the event loop of the calling thread (which must have a running or
// soon-running Qt event loop; a thread not started by QThread must have made an event loop
// object before, which gives it its event dispatcher). Never blocks; cancelling removes the
// transfer at once and resumes the caller with `Cancelled`, from a queued call. Redirects are
// followed hop by hop here (curl's rules, at most 30); cookies come from the program's own
// store (web/Exchange.h) when `useCookieStore` is set.
QCoro::Task<FetchAnswer> Fetch(FetchRequest request, Cancellation cancel = {});

// Ends every transfer still running with `Cancelled` (those of the calling thread at once,
// those of other threads through their event loops); called once at program end.
void CancelAllFetches();

}  // namespace vantrel
