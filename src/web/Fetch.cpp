#include "web/Fetch.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "text/CodePage.h"
#include "text/TextUtil.h"
#include "web/EventPump.h"
#include "web/Exchange.h"
#include "web/Notice.h"

namespace vantrel {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::string_view kCrLf = "\r\n";
constexpr std::string_view kAcceptLine =
    "Accept: image/gif, image/bmp, image/x-xbitmap, image/jpeg, image/pjpeg, "
    "application/x-shockwave-flash, application/vnd.ms-excel, application/vnd.ms-powerpoint, "
    "application/msword, */*\r\n";
constexpr std::string_view kLanguageLine = "Accept-Language: zh-cn\r\n";
constexpr std::string_view kFormTypeLine = "Content-Type: application/x-www-form-urlencoded\r\n";
constexpr std::string_view kTimedUserAgent =
    "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1; SV1; .NET CLR 2.0.50727; "
    ".NET CLR 3.0.04506.648; .NET CLR 3.5.21022)";
constexpr std::string_view kAccessUserAgent = "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)";
constexpr std::string_view kSetCookie = "Set-Cookie: ";
// "真" and "假" in GBK: the redirect switch as the record carries it.
constexpr std::string_view kTrueText = "\xD5\xE6";
constexpr std::string_view kFalseText = "\xBC\xD9";
constexpr int kDefaultLimitMs = 60000;
// How long a wait on the GUI thread blocks before pending events are dispatched again.
constexpr int kPumpIntervalMs = 10;
// Without events to dispatch a wait only has to notice cancellation, which wakes it anyway.
constexpr int kQuietWaitMs = 1000;

const ByteBuffer& TimeoutMessage() {
    // clang-format off
    static const ByteBuffer message = Utf8ToGbk(
        "超时返回，指定网站不能访问，或者你的网络出现问题，你可以把参数中的＂超时返回＂的值设置长一些。");
    // clang-format on
    return message;
}

const GbkText& AccessMethodNotice() {
    static const GbkText message =
        Utf8ToGbk("【网页_访问】命令的第二个【访问方式】参数有误,请返回修改");
    return message;
}

bool Contains(std::string_view text, std::string_view word) {
    return Find(text, word, 1, true) != -1;
}

bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           Find(text.substr(0, prefix.size()), prefix, 1, true) == 1;
}

// ASCII letters lower-cased; the trail bytes of double-byte characters are left alone.
GbkText LowerAscii(std::string_view text) {
    GbkText lower(text);
    for (size_t i = 0; i < lower.size(); ++i) {
        const auto c = static_cast<unsigned char>(lower[i]);
        if (c >= 0x80) {
            ++i;
        } else if (c >= 'A' && c <= 'Z') {
            lower[i] = static_cast<char>(c + ('a' - 'A'));
        }
    }
    return lower;
}

// Adds "http://" unless the address starts with either scheme exactly as written here.
void NormaliseScheme(GbkText& url) {
    const std::string_view text(url);
    if (text.substr(0, 7) != "http://" && text.substr(0, 8) != "https://") {
        url = "http://" + url;
    }
}

bool IsTls(std::string_view url) { return StartsWithIgnoringCase(AsText(url), "https://"); }

int ParsePort(std::string_view text) {
    if (text.empty() || text.size() > 9) return 0;
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return 0;
        value = value * 10 + (c - '0');
    }
    return value;
}

// The header text of the timed exchange: the caller's lines, then the default lines it lacks.
GbkText ComposeTimedHeaders(GbkText h, std::string_view url, std::string_view method,
                            std::string_view cookieText, std::string_view body) {
    if (!Contains(h, "Accept")) h += kAcceptLine;
    if (Contains(h, "RefererNo")) {
        h = Replace(h, "RefererNo", "", 1, 1, true);
    } else if (!Contains(h, "Referer")) {
        h += "Referer: ";
        h += url;
        h += kCrLf;
    }
    if (!Contains(h, "Accept-Language")) h += kLanguageLine;
    const auto appendCookie = [&] {
        if (cookieText.empty()) return;
        h += "Cookie: ";
        h += cookieText;
        h += "\r\n\r\n";
    };
    if (method == "GET") {
        appendCookie();
    } else if (method == "POST") {
        if (!body.empty()) {
            if (!Contains(h, "Content-Type")) h += kFormTypeLine;
            if (!Contains(h, "Content-Length")) {
                h += "Content-Length: " + std::to_string(body.size());
                h += kCrLf;
            }
        }
        appendCookie();
    }
    return h;
}

// The header text of the synchronous access: its tests include ": ", and a POST always gets
// its form lines.
GbkText ComposeAccessHeaders(GbkText h, std::string_view url, std::string_view method,
                             std::string_view cookieText, std::string_view postData) {
    if (!Contains(h, "Accept: ")) h += kAcceptLine;
    if (!Contains(h, "Referer: ")) {
        h += "Referer: ";
        h += url;
        h += kCrLf;
    }
    if (!Contains(h, "Accept-Language: ")) h += kLanguageLine;
    if (method == "POST" && !postData.empty()) {
        h += kFormTypeLine;
        h += "Content-Length: " + std::to_string(postData.size());
        h += kCrLf;
    }
    if (!cookieText.empty()) {
        h += "Cookie: ";
        h += cookieText;
        h += "\r\n\r\n";
    }
    return h;
}

GbkText TimedUserAgent(std::string_view headerText) {
    if (!Contains(headerText, "User-Agent:")) return GbkText(kTimedUserAgent);
    return TrimBlank(ExtractBetween(headerText, "User-Agent:", "\r\n"));
}

std::vector<std::string_view> HeaderLines(std::string_view block) {
    std::vector<std::string_view> lines;
    size_t begin = 0;
    while (begin < block.size()) {
        size_t end = block.find(kCrLf, begin);
        if (end == std::string_view::npos) end = block.size();
        lines.push_back(block.substr(begin, end - begin));
        begin = end + kCrLf.size();
    }
    return lines;
}

// The returned-cookie text: for every line carrying "Set-Cookie: ", the text after those 12
// bytes up to its first ";", followed by ";". With `storeForHost`, each cookie also goes into
// the process-wide store.
GbkText CollectCookies(std::string_view headerBlock, const GbkText* storeForHost) {
    GbkText returned;
    if (!Contains(headerBlock, kSetCookie)) return returned;
    for (std::string_view line : HeaderLines(headerBlock)) {
        if (!Contains(line, kSetCookie)) continue;
        const std::string_view rest = line.substr(kSetCookie.size());
        returned += TextBefore(rest, ";");
        returned += ';';
        if (storeForHost != nullptr) exchange::StoreCookie(*storeForHost, GbkText(rest));
    }
    return returned;
}

ByteBuffer Decode(ByteBuffer body, std::optional<int> decodingType) {
    if (decodingType == 1) return Utf8ToGbk(AsText(body));
    if (decodingType == 2) return Big5ToGbkSimplified(AsText(body));
    return body;
}

// The address parts and the method of an exchange; the rest is set by each kind of fetch.
exchange::ExchangeRequest RequestFor(const GbkText& url, const GbkText& method) {
    exchange::ExchangeRequest request;
    request.tls = IsTls(url);
    request.host = UrlHost(url);
    request.path = UrlPath(url);
    request.port = request.tls ? 443 : UrlPort(url);
    request.method = method;
    return request;
}

// The exchange of one timed fetch, run on its worker: reads the request slots of the record
// and writes the answer slots (0 body, 1 returned cookies, 5 header block).
void HttpExchangeWorker(PageRequest& record, exchange::TransferCancel& cancel) {
    const GbkText url(AsText(record[0]));
    const GbkText method(AsText(record[1]));
    const GbkText cookieText(AsText(record[5]));
    const GbkText callerHeaders(AsText(record[3]));

    exchange::ExchangeRequest request = RequestFor(url, method);
    request.proxy = GbkText(AsText(record[2]));
    request.userAgent = TimedUserAgent(callerHeaders);
    request.headerText = ComposeTimedHeaders(callerHeaders, url, method, cookieText, record[4]);
    request.body = record[4];
    // Caller cookies replace the store for this exchange: nothing is sent from it or kept in
    // it by the engine; the answer's cookies are stored below instead.
    request.useCookieStore = TrimBlank(cookieText).empty();
    request.followRedirects = AsText(record[6]) == kTrueText;

    const exchange::ExchangeAnswer answer =
        exchange::RunExchange(request, &cancel, {}, kQuietWaitMs);
    if (!answer.opened) {
        record[0].clear();
        record[1].clear();
        record[5].clear();
        record[6].clear();
        return;
    }
    const bool storeHere = !request.useCookieStore && !cancel.Cancelled();
    record[1] = CollectCookies(AsText(answer.headerBlock), storeHere ? &request.host : nullptr);
    record[0] = answer.body;
    record[5] = answer.headerBlock;
}

// The state one timed fetch shares with its worker. Whoever ends last releases it.
struct TimedFetch {
    PageRequest record;  // the caller's before the start, the worker's until `done`
    exchange::TransferCancel cancel;
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    QEventLoop* waiter = nullptr;  // the caller's wait while it runs

    bool IsDone() {
        std::lock_guard lock(mutex);
        return done;
    }

    void Finish() {
        {
            std::lock_guard lock(mutex);
            done = true;
            // Queued: the quit runs on the waiting thread, inside its loop.
            if (waiter != nullptr) QMetaObject::invokeMethod(waiter, "quit", Qt::QueuedConnection);
        }
        finished.notify_all();
    }
};

void RunWorker(std::shared_ptr<TimedFetch> state) {
    HttpExchangeWorker(state->record, state->cancel);
    state->Finish();
}

// Every worker that has not been joined yet, abandoned ones included.
struct WorkerRegistry {
    std::mutex mutex;
    std::vector<std::pair<std::thread, std::shared_ptr<TimedFetch>>> workers;
    bool exitHookInstalled = false;
};

WorkerRegistry& Registry() {
    // Never destroyed, so that the exit hook can still use it.
    static auto* registry = new WorkerRegistry;
    return *registry;
}

void ShutdownAtExit() { ShutdownFetchWorkers(); }

bool StartWorker(const std::shared_ptr<TimedFetch>& state) {
    WorkerRegistry& registry = Registry();
    std::vector<std::thread> ended;
    bool started = false;
    {
        std::lock_guard lock(registry.mutex);
        // Workers that have finished since, abandoned or not, are joined here.
        auto& workers = registry.workers;
        for (auto it = workers.begin(); it != workers.end();) {
            if (it->second->IsDone()) {
                ended.push_back(std::move(it->first));
                it = workers.erase(it);
            } else {
                ++it;
            }
        }
        try {
            workers.emplace_back(std::thread(RunWorker, state), state);
            started = true;
        } catch (const std::system_error&) {
            started = false;
        }
        if (!registry.exitHookInstalled) {
            registry.exitHookInstalled = std::atexit(ShutdownAtExit) == 0;
        }
    }
    for (std::thread& thread : ended) thread.join();
    return started;
}

// Waits for the worker or for the limit. Finishing at or after the limit counts as too late.
bool WaitForWorker(TimedFetch& state, Clock::time_point start, Clock::duration limit) {
    const Clock::time_point deadline = start + limit;
    const auto outcome = [&]() -> std::optional<bool> {
        if (Clock::now() - start >= limit) return false;
        if (state.IsDone()) return true;
        return std::nullopt;
    };
    const auto waitQuietly = [&] {
        std::unique_lock lock(state.mutex);
        state.finished.wait_until(lock, deadline, [&] { return state.done; });
    };

    if (!OnEventThread()) {
        std::optional<bool> result;
        while (!(result = outcome())) waitQuietly();
        return *result;
    }

    // A nested event loop keeps the window alive; the worker's queued call or the timer ends it.
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    {
        std::lock_guard lock(state.mutex);
        state.waiter = &loop;
    }
    std::optional<bool> result;
    while (!(result = outcome())) {
        const auto remaining =
            std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        timer.start(static_cast<int>(std::clamp<long long>(remaining, 1, INT_MAX)));
        if (loop.exec() == -1) {
            // The application is closing and no event loop runs any more.
            waitQuietly();
        }
    }
    timer.stop();
    {
        std::lock_guard lock(state.mutex);
        state.waiter = nullptr;
    }
    return *result;
}

}  // namespace

GbkText UrlHost(const GbkText& url) {
    GbkText host = Replace(url, "https://", "", 1, std::nullopt, true);
    host = Replace(host, "http://", "", 1, std::nullopt, true);
    const int slash = Find(host, "/");
    if (slash != -1) host = Left(host, slash - 1);
    const int colon = Find(host, ":");
    if (colon != -1) host = Left(host, colon - 1);
    return LowerAscii(host);
}

GbkText UrlPath(const GbkText& url) {
    const std::string_view text = AsText(url);
    // The host is looked for after the scheme, so that a host such as "t" is not found
    // inside "http://" itself.
    int from = 1;
    if (StartsWithIgnoringCase(text, "https://")) {
        from = 9;
    } else if (StartsWithIgnoringCase(text, "http://")) {
        from = 8;
    }
    int at = Find(text, UrlHost(url), from, true);
    if (at == -1) at = from;
    const int slash = Find(text, "/", at);
    if (slash == -1) return "/";
    return GbkText(text.substr(static_cast<size_t>(slash - 1)));
}

int UrlPort(const GbkText& url) {
    const std::string_view text = AsText(url);
    std::string_view hostPart;
    if (StartsWithIgnoringCase(text, "http://")) {
        const int slash = Find(text, "/", 8);
        hostPart = slash == -1 ? text.substr(7) : text.substr(7, static_cast<size_t>(slash - 8));
    } else {
        const int slash = Find(text, "/");
        hostPart = slash == -1 ? text : text.substr(0, static_cast<size_t>(slash - 1));
    }
    const int colon = Find(hostPart, ":");
    if (colon == -1) return 80;
    return ParsePort(hostPart.substr(static_cast<size_t>(colon)));
}

ByteBuffer FetchPageTimed(GbkText& url, std::optional<int> accessMethod,
                          std::optional<GbkText> proxy, std::optional<GbkText> extraHeaders,
                          std::optional<ByteBuffer> postBody, std::optional<GbkText> cookies,
                          std::optional<int> timeLimitSeconds, GbkText* responseHeaders,
                          std::optional<int> decodingType, GbkText* returnedCookies,
                          std::optional<bool> followRedirects) {
    if (IsBlank(url)) return {};
    NormaliseScheme(url);

    auto state = std::make_shared<TimedFetch>();
    PageRequest& record = state->record;
    record[0] = url;
    record[1] = accessMethod == 1 ? "POST" : "GET";
    record[2] = proxy.value_or(GbkText());
    record[3] = extraHeaders.value_or(GbkText());
    record[4] = postBody.value_or(ByteBuffer());
    record[5] = cookies.value_or(GbkText());
    record[6] = std::string(followRedirects.value_or(true) ? kTrueText : kFalseText);

    const Clock::time_point start = Clock::now();
    const double limitMs =
        timeLimitSeconds ? static_cast<double>(*timeLimitSeconds) * 1000.0 : kDefaultLimitMs;
    if (limitMs <= 0) {
        // Too late before it starts: no worker, but pending events still get their turn.
        PumpEvents();
        return TimeoutMessage();
    }
    const auto limit = std::chrono::milliseconds(static_cast<long long>(limitMs));

    const bool started = StartWorker(state);
    if (!WaitForWorker(*state, start, limit) || !started) {
        // The worker is abandoned: its transfer ends now, and the state it writes into stays
        // with it until it is joined; nothing here reads it again.
        state->cancel.Cancel();
        return TimeoutMessage();
    }
    // The worker may still be winding down; it is joined by the next fetch or at shutdown,
    // so that this caller does not wait for it to be scheduled once more.

    if (responseHeaders != nullptr) *responseHeaders = GbkText(AsText(record[5]));
    if (returnedCookies != nullptr) *returnedCookies = GbkText(AsText(record[1]));
    ByteBuffer body = std::move(record[0]);
    record = PageRequest();
    return Decode(std::move(body), decodingType);
}

ByteBuffer 网页_访问(GbkText& url, std::optional<int> accessMethod, std::optional<GbkText> proxy,
                     GbkText* extraHeaders, std::optional<GbkText> postData,
                     std::optional<GbkText> cookies, std::optional<int> decodingType,
                     GbkText* responseHeaders) {
    url = TrimBlank(url);
    GbkText method;
    if (!accessMethod || *accessMethod == 0) {
        method = "GET";
    } else if (*accessMethod == 1) {
        method = "POST";
    } else {
        RaiseNotice(AccessMethodNotice());
        return {};
    }
    NormaliseScheme(url);

    exchange::ExchangeRequest request = RequestFor(url, method);
    request.userAgent = GbkText(kAccessUserAgent);
    const GbkText proxyText(AsText(proxy.value_or(GbkText())));
    const GbkText proxyWithoutSpaces = Replace(Replace(proxyText, " ", "", 1, std::nullopt, true),
                                               "\xA1\xA1", "", 1, std::nullopt, true);
    if (!proxyWithoutSpaces.empty()) request.proxy = proxyText;
    const GbkText postText(AsText(postData.value_or(GbkText())));
    request.headerText =
        ComposeAccessHeaders(extraHeaders != nullptr ? GbkText(AsText(*extraHeaders)) : GbkText(),
                             url, method, AsText(cookies.value_or(GbkText())), postText);
    if (extraHeaders != nullptr) *extraHeaders = request.headerText;
    if (method == "POST") request.body = postText;
    request.useCookieStore = true;
    request.followRedirects = true;
    request.clientLimits = true;

    const bool pump = OnEventThread();
    exchange::ExchangeAnswer answer = exchange::RunExchange(
        request, nullptr, pump ? std::function<void()>(PumpEvents) : std::function<void()>(),
        pump ? kPumpIntervalMs : kQuietWaitMs);
    if (!answer.opened) return {};
    if (responseHeaders != nullptr) *responseHeaders = answer.headerBlock;
    return Decode(std::move(answer.body), decodingType);
}

GbkText FetchPageText(GbkText& url) { return GbkText(AsText(网页_访问(url))); }

void ShutdownFetchWorkers() {
    WorkerRegistry& registry = Registry();
    std::vector<std::pair<std::thread, std::shared_ptr<TimedFetch>>> workers;
    {
        std::lock_guard lock(registry.mutex);
        workers.swap(registry.workers);
    }
    for (auto& entry : workers) entry.second->cancel.Cancel();
    for (auto& entry : workers) {
        if (entry.first.joinable()) entry.first.join();
    }
}

}  // namespace vantrel
