#include "web/Exchange.h"

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <ctime>
#include <limits>
#include <string_view>

namespace vantrel::exchange {
namespace {

// Upper bound of redirects followed in one exchange.
constexpr long kMaxRedirects = 30;
// Idle transfer engines (each with its cache of open connections) kept for reuse.
constexpr size_t kMaxIdleEngines = 8;
constexpr long kConnectionsPerEngine = 8;
constexpr long kClientLimitSeconds = 60;

char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c; }

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
    }
    return true;
}

std::string_view TrimAsciiSpace(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

std::string Lower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) c = FoldAscii(c);
    return lower;
}

// The process-wide curl state: one share handle holding the cookie store, the DNS cache and
// TLS sessions for every exchange, and a pool of idle transfer engines. Each engine keeps the
// connections of its last transfers open, so that the next exchange with the same host reuses
// them. Connections live in the engines rather than in the share because libcurl does not
// support one connection cache used by several threads at once; an engine is only ever used
// by one thread at a time.
class CurlSession {
public:
    static CurlSession& Get() {
        // Never destroyed: an abandoned worker may still be finishing while the process ends.
        static CurlSession* session = new CurlSession;
        return *session;
    }

    CURLSH* Share() const { return share_; }

    CURLM* TakeEngine() {
        {
            std::lock_guard lock(poolMutex_);
            if (!idle_.empty()) {
                CURLM* engine = idle_.back();
                idle_.pop_back();
                return engine;
            }
        }
        CURLM* engine = curl_multi_init();
        if (engine != nullptr) {
            curl_multi_setopt(engine, CURLMOPT_MAXCONNECTS, kConnectionsPerEngine);
        }
        return engine;
    }

    void ReturnEngine(CURLM* engine) {
        {
            std::lock_guard lock(poolMutex_);
            if (idle_.size() < kMaxIdleEngines) {
                idle_.push_back(engine);
                return;
            }
        }
        curl_multi_cleanup(engine);
    }

    void CloseIdle() {
        std::vector<CURLM*> engines;
        {
            std::lock_guard lock(poolMutex_);
            engines.swap(idle_);
        }
        for (CURLM* engine : engines) curl_multi_cleanup(engine);
    }

private:
    CurlSession() {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        share_ = curl_share_init();
        curl_share_setopt(share_, CURLSHOPT_LOCKFUNC, &CurlSession::Lock);
        curl_share_setopt(share_, CURLSHOPT_UNLOCKFUNC, &CurlSession::Unlock);
        curl_share_setopt(share_, CURLSHOPT_USERDATA, this);
        curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
        curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
        curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    }

    static void Lock(CURL*, curl_lock_data data, curl_lock_access, void* user) {
        static_cast<CurlSession*>(user)->locks_[static_cast<size_t>(data)].lock();
    }
    static void Unlock(CURL*, curl_lock_data data, void* user) {
        static_cast<CurlSession*>(user)->locks_[static_cast<size_t>(data)].unlock();
    }

    std::array<std::mutex, CURL_LOCK_DATA_LAST> locks_;
    CURLSH* share_ = nullptr;
    std::mutex poolMutex_;
    std::vector<CURLM*> idle_;
};

// An easy handle attached to the share, for work on the cookie store alone.
class StoreHandle {
public:
    StoreHandle() : easy_(curl_easy_init()) {
        if (easy_ != nullptr) curl_easy_setopt(easy_, CURLOPT_SHARE, CurlSession::Get().Share());
    }
    ~StoreHandle() {
        if (easy_ != nullptr) curl_easy_cleanup(easy_);
    }
    StoreHandle(const StoreHandle&) = delete;
    StoreHandle& operator=(const StoreHandle&) = delete;
    CURL* get() const { return easy_; }

private:
    CURL* easy_;
};

struct TransferSink {
    ExchangeAnswer* answer;
    TransferCancel* cancel;
    bool inHeaderBlock = false;
};

size_t OnBody(char* data, size_t size, size_t count, void* user) {
    auto* sink = static_cast<TransferSink*>(user);
    sink->answer->body.append(data, size * count);
    return size * count;
}

// Keeps the header block of the latest response only (redirects and interim answers each
// start a new one), with every line ending in CR LF; trailers after the body are left out.
size_t OnHeader(char* data, size_t size, size_t count, void* user) {
    auto* sink = static_cast<TransferSink*>(user);
    const size_t length = size * count;
    std::string_view line(data, length);
    if (line.substr(0, 5) == "HTTP/") {
        sink->answer->headerBlock.clear();
        sink->inHeaderBlock = true;
    }
    if (!sink->inHeaderBlock) return length;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    sink->answer->headerBlock.append(line);
    sink->answer->headerBlock.append("\r\n");
    if (line.empty()) sink->inHeaderBlock = false;
    return length;
}

int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* sink = static_cast<TransferSink*>(user);
    return (sink->cancel != nullptr && sink->cancel->Cancelled()) ? 1 : 0;
}

// Bytes that curl's URL parser refuses inside a path are sent percent-encoded.
std::string CurlPath(std::string_view path) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    encoded.reserve(path.size());
    for (char byte : path) {
        const auto c = static_cast<unsigned char>(byte);
        if (c <= 0x20 || c == 0x7F) {
            encoded.push_back('%');
            encoded.push_back(kHex[c >> 4]);
            encoded.push_back(kHex[c & 0x0F]);
        } else {
            encoded.push_back(byte);
        }
    }
    if (encoded.empty() || encoded.front() != '/') encoded.insert(encoded.begin(), '/');
    return encoded;
}

std::string CurlUrl(const ExchangeRequest& request) {
    std::string url = request.tls ? "https://" : "http://";
    url += request.host;
    if (request.port != 0) {
        url += ':';
        url += std::to_string(request.port);
    }
    url += CurlPath(request.path);
    return url;
}

// Failures that happen before anything could be sent.
bool IsSetupFailure(CURLcode code) {
    switch (code) {
        case CURLE_UNSUPPORTED_PROTOCOL:
        case CURLE_FAILED_INIT:
        case CURLE_URL_MALFORMAT:
        case CURLE_OUT_OF_MEMORY:
        case CURLE_BAD_FUNCTION_ARGUMENT:
            return true;
        default:
            return false;
    }
}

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

}  // namespace

void TransferCancel::Cancel() {
    std::lock_guard lock(mutex_);
    cancelled_.store(true, std::memory_order_release);
    if (multi_ != nullptr) curl_multi_wakeup(multi_);
}

void TransferCancel::Attach(void* multi) {
    std::lock_guard lock(mutex_);
    multi_ = multi;
}

void TransferCancel::Detach() {
    std::lock_guard lock(mutex_);
    multi_ = nullptr;
}

std::vector<std::string> CurlHeaderLines(const GbkText& headerText, const GbkText& method) {
    std::vector<std::string> lines;
    bool hasAccept = false;
    bool hasExpect = false;
    bool hasContentType = false;
    const std::string_view text = AsText(headerText);
    size_t begin = 0;
    while (begin <= text.size()) {
        size_t end = text.find_first_of("\r\n", begin);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = text.substr(begin, end - begin);
        begin = end + 1;
        if (TrimAsciiSpace(line).empty()) continue;
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos) {
            lines.emplace_back(line);
            continue;
        }
        const std::string_view name = TrimAsciiSpace(line.substr(0, colon));
        hasAccept = hasAccept || EqualsIgnoringCase(name, "Accept");
        hasExpect = hasExpect || EqualsIgnoringCase(name, "Expect");
        hasContentType = hasContentType || EqualsIgnoringCase(name, "Content-Type");
        if (TrimAsciiSpace(line.substr(colon + 1)).empty()) {
            // "Name:" alone would tell curl to drop the header; "Name;" sends it empty.
            lines.emplace_back(std::string(line.substr(0, colon)) + ";");
        } else {
            lines.emplace_back(line);
        }
    }
    // "Name:" with nothing after it keeps curl from adding its own line of that name.
    if (!hasAccept) lines.emplace_back("Accept:");
    if (method == "POST" && !hasContentType) lines.emplace_back("Content-Type:");
    if (!hasExpect) lines.emplace_back("Expect:");
    return lines;
}

ExchangeAnswer RunExchange(const ExchangeRequest& request, TransferCancel* cancel,
                           const std::function<void()>& betweenWaits, int waitMs) {
    ExchangeAnswer answer;
    const bool isPost = request.method == "POST";
    if (!isPost && request.method != "GET") {
        answer.opened = true;  // an unknown method sends nothing and reads nothing
        return answer;
    }
    CurlSession& session = CurlSession::Get();
    CURL* easy = curl_easy_init();
    if (easy == nullptr) return answer;

    TransferSink sink{&answer, cancel};
    curl_slist* headers = nullptr;
    for (const std::string& line : CurlHeaderLines(request.headerText, request.method)) {
        curl_slist* grown = curl_slist_append(headers, line.c_str());
        if (grown == nullptr) break;
        headers = grown;
    }
    const std::string url = CurlUrl(request);
    const GbkText userAgent(AsText(request.userAgent));
    const bool viaProxy = !request.tls && !request.proxy.empty();

    curl_easy_setopt(easy, CURLOPT_SHARE, session.Share());
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    if (!userAgent.empty()) curl_easy_setopt(easy, CURLOPT_USERAGENT, userAgent.c_str());
    // Only the proxy given by the caller is used, never one from the environment.
    curl_easy_setopt(easy, CURLOPT_PROXY, viaProxy ? request.proxy.c_str() : "");
    if (isPost) {
        curl_easy_setopt(easy, CURLOPT_POST, 1L);
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(request.body.size()));
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, request.body.data());
    } else {
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    }
    // The shared store sends and keeps cookies only for handles whose cookie engine is on.
    if (request.useCookieStore) curl_easy_setopt(easy, CURLOPT_COOKIEFILE, "");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, request.followRedirects ? 1L : 0L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, kMaxRedirects);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &OnBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &OnHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &sink);
    if (cancel != nullptr) {
        curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &OnProgress);
        curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &sink);
        curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
        // A cancelled transfer must not wait for a name lookup that hangs.
        curl_easy_setopt(easy, CURLOPT_QUICK_EXIT, 1L);
    }
    if (request.clientLimits) {
        curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, kClientLimitSeconds);
        curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, kClientLimitSeconds);
    }

    CURLcode result = CURLE_FAILED_INIT;
    CURLM* engine = session.TakeEngine();
    if (engine != nullptr && curl_multi_add_handle(engine, easy) == CURLM_OK) {
        if (cancel != nullptr) cancel->Attach(engine);
        result = CURLE_OK;
        for (;;) {
            int running = 0;
            if (curl_multi_perform(engine, &running) != CURLM_OK) {
                result = CURLE_FAILED_INIT;
                break;
            }
            bool done = false;
            int queued = 0;
            while (CURLMsg* message = curl_multi_info_read(engine, &queued)) {
                if (message->msg == CURLMSG_DONE && message->easy_handle == easy) {
                    result = message->data.result;
                    done = true;
                }
            }
            if (done || running == 0) break;
            if (cancel != nullptr && cancel->Cancelled()) {
                result = CURLE_ABORTED_BY_CALLBACK;
                break;
            }
            if (curl_multi_poll(engine, nullptr, 0, waitMs, nullptr) != CURLM_OK) break;
            if (betweenWaits) betweenWaits();
        }
        if (cancel != nullptr) cancel->Detach();
        curl_multi_remove_handle(engine, easy);
    }
    if (engine != nullptr) session.ReturnEngine(engine);
    curl_easy_cleanup(easy);
    curl_slist_free_all(headers);
    answer.opened = !IsSetupFailure(result);
    if (!answer.opened) {
        answer.body.clear();
        answer.headerBlock.clear();
    }
    return answer;
}

void StoreCookie(const GbkText& host, const GbkText& setCookieText) {
    const std::string_view text = AsText(setCookieText);
    const size_t equals = text.find('=');
    if (equals == std::string_view::npos) return;  // a cookie without a name cannot be kept
    const std::string_view name = TrimAsciiSpace(text.substr(0, equals));
    std::string_view rest = text.substr(equals + 1);
    const size_t semicolon = rest.find(';');
    const std::string_view value =
        TrimAsciiSpace(semicolon == std::string_view::npos ? rest : rest.substr(0, semicolon));
    rest = semicolon == std::string_view::npos ? std::string_view() : rest.substr(semicolon + 1);
    if (name.empty() || HasControlBytes(name) || HasControlBytes(value) || HasControlBytes(host) ||
        host.empty()) {
        return;
    }

    std::string domain = Lower(host);
    bool wholeDomain = false;
    std::string path = "/";
    bool secure = false;
    long long expires = 0;  // 0: kept for the run only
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
            const std::string lowerHost = Lower(host);
            const bool sameHost = wanted == lowerHost;
            const bool parentDomain =
                !IsIpAddress(lowerHost) && wanted.find('.') != std::string::npos &&
                lowerHost.size() > wanted.size() &&
                lowerHost.compare(lowerHost.size() - wanted.size(), wanted.size(), wanted) == 0 &&
                lowerHost[lowerHost.size() - wanted.size() - 1] == '.';
            // A host may only set cookies for itself or a domain it belongs to.
            if (!sameHost && !parentDomain) return;
            domain = wanted;
            wholeDomain = !IsIpAddress(lowerHost);
        } else if (EqualsIgnoringCase(key, "path") && !argument.empty() &&
                   argument.front() == '/') {
            path = std::string(argument);
        } else if (EqualsIgnoringCase(key, "secure")) {
            secure = true;
        } else if (EqualsIgnoringCase(key, "max-age") && !argument.empty()) {
            char* end = nullptr;
            const std::string digits(argument);
            const long long seconds = std::strtoll(digits.c_str(), &end, 10);
            if (end != nullptr && *end == '\0') {
                hasMaxAge = true;
                // A lifetime too long to add to the clock lasts as long as the clock can count.
                const auto now = static_cast<long long>(std::time(nullptr));
                const long long longest = std::numeric_limits<long long>::max() - now;
                expires = seconds <= 0 ? 1 : now + std::min(seconds, longest);
            }
        } else if (EqualsIgnoringCase(key, "expires") && !hasMaxAge && !argument.empty()) {
            const std::string date(argument);
            const time_t when = curl_getdate(date.c_str(), nullptr);
            if (when != -1) expires = when <= 0 ? 1 : static_cast<long long>(when);
        }
    }
    if (HasControlBytes(path)) return;

    // One line in the Netscape cookie-file format, which names the host exactly.
    std::string line = domain;
    line += wholeDomain ? "\tTRUE\t" : "\tFALSE\t";
    line += path;
    line += secure ? "\tTRUE\t" : "\tFALSE\t";
    line += std::to_string(expires);
    line += '\t';
    line += name;
    line += '\t';
    line += value;
    StoreHandle handle;
    if (handle.get() != nullptr) curl_easy_setopt(handle.get(), CURLOPT_COOKIELIST, line.c_str());
}

void ForgetStoredCookies() {
    StoreHandle handle;
    if (handle.get() != nullptr) curl_easy_setopt(handle.get(), CURLOPT_COOKIELIST, "ALL");
}

std::vector<std::string> StoredCookies() {
    std::vector<std::string> lines;
    StoreHandle handle;
    if (handle.get() == nullptr) return lines;
    curl_slist* list = nullptr;
    if (curl_easy_getinfo(handle.get(), CURLINFO_COOKIELIST, &list) != CURLE_OK) return lines;
    for (curl_slist* item = list; item != nullptr; item = item->next)
        lines.emplace_back(item->data);
    curl_slist_free_all(list);
    return lines;
}

void CloseIdleConnections() { CurlSession::Get().CloseIdle(); }

}  // namespace vantrel::exchange
