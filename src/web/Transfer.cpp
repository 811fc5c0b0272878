// Transfers on the event loop: one curl multi handle per thread, driven by Qt. curl tells which
// sockets to watch (CURLMOPT_SOCKETFUNCTION: a QSocketNotifier for reading and one for writing
// per socket) and when to wake it (CURLMOPT_TIMERFUNCTION: one single-shot QTimer); their
// events call curl_multi_socket_action, and finished transfers are read off with
// curl_multi_info_read. A waiting coroutine is always resumed from a queued call, never from
// inside curl.
//
// Redirects are followed here rather than by curl, one easy-handle run per hop, because the
// cookies of each hop come from the program's own store (web/Exchange.h): curl's rules for the
// hop are kept (which codes switch a POST to GET, the cap of 30, Cookie and Authorization lines
// of the caller only for the first host).

#include "web/Transfer.h"

#include <curl/curl.h>

#include <QMetaObject>
#include <QObject>
#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <array>
#include <climits>
#include <coroutine>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "web/Exchange.h"

namespace vantrel {

// ---------------------------------------------------------------------------------------------
// Cancellation

struct Cancellation::State {
    std::mutex mutex;
    bool cancelled = false;
    int nextId = 1;
    std::vector<std::pair<int, std::function<void()>>> callbacks;
};

Cancellation::Cancellation() : state_(std::make_shared<State>()) {}

void Cancellation::Cancel() const {
    std::vector<std::pair<int, std::function<void()>>> callbacks;
    {
        std::lock_guard lock(state_->mutex);
        if (state_->cancelled) return;
        state_->cancelled = true;
        callbacks.swap(state_->callbacks);
    }
    for (auto& entry : callbacks) entry.second();
}

bool Cancellation::Cancelled() const {
    std::lock_guard lock(state_->mutex);
    return state_->cancelled;
}

int Cancellation::OnCancel(std::function<void()> callback) const {
    {
        std::lock_guard lock(state_->mutex);
        if (!state_->cancelled) {
            const int id = state_->nextId++;
            state_->callbacks.emplace_back(id, std::move(callback));
            return id;
        }
    }
    callback();
    return 0;
}

void Cancellation::Forget(int id) const {
    std::lock_guard lock(state_->mutex);
    auto& callbacks = state_->callbacks;
    callbacks.erase(std::remove_if(callbacks.begin(), callbacks.end(),
                                   [id](const auto& entry) { return entry.first == id; }),
                    callbacks.end());
}

const char* DescribeOutcome(FetchOutcome outcome) {
    switch (outcome) {
        case FetchOutcome::Answered: return "answered";
        case FetchOutcome::TimedOut: return "timed out";
        case FetchOutcome::NoData: return "no data for too long";
        case FetchOutcome::Unreachable: return "unreachable";
        case FetchOutcome::CutOff: return "cut off mid-body";
        case FetchOutcome::TooManyRedirects: return "too many redirects";
        case FetchOutcome::TooLarge: return "answer too large";
        case FetchOutcome::HeadersTooLarge: return "header block too large";
        case FetchOutcome::Cancelled: return "cancelled";
    }
    return "unknown";
}

namespace {

// Where Debian keeps the system's certificate authorities, one hashed file each.
constexpr const char* kSystemCertificateFolder = "/etc/ssl/certs";

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Upper bound of redirects followed in one exchange.
constexpr int kMaxRedirects = 30;
// Connections kept open for reuse by one thread's multi handle.
constexpr long kMaxKeptConnections = 32;
// curl's receive buffer per transfer.
constexpr long kReceiveBufferBytes = 128 * 1024;
// The most a body's announced length reserves at once.
constexpr size_t kMaxReservedBody = size_t{8} << 20;

using exchange::Lower;
using exchange::StartsWithIgnoringCase;

int ClampMs(long long ms) { return static_cast<int>(std::clamp<long long>(ms, 0, INT_MAX)); }

long long MsSince(Clock::time_point start) {
    return std::chrono::duration_cast<milliseconds>(Clock::now() - start).count();
}

// The DNS cache and TLS sessions of every transfer of the process, on every thread.
class CurlShare {
public:
    static CURLSH* Get() {
        // Never destroyed: transfers of other threads may still run while the process ends.
        static CurlShare* share = new CurlShare;
        return share->share_;
    }

private:
    CurlShare() {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        share_ = curl_share_init();
        curl_share_setopt(share_, CURLSHOPT_LOCKFUNC, &CurlShare::Lock);
        curl_share_setopt(share_, CURLSHOPT_UNLOCKFUNC, &CurlShare::Unlock);
        curl_share_setopt(share_, CURLSHOPT_USERDATA, this);
        curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
        curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    }

    static void Lock(CURL*, curl_lock_data data, curl_lock_access, void* user) {
        static_cast<CurlShare*>(user)->locks_[static_cast<size_t>(data)].lock();
    }
    static void Unlock(CURL*, curl_lock_data data, void* user) {
        static_cast<CurlShare*>(user)->locks_[static_cast<size_t>(data)].unlock();
    }

    std::array<std::mutex, CURL_LOCK_DATA_LAST> locks_;
    CURLSH* share_ = nullptr;
};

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

std::string CurlUrl(const FetchRequest& request) {
    std::string url = request.tls ? "https://" : "http://";
    url += request.host;
    if (request.port != 0) {
        url += ':';
        url += std::to_string(request.port);
    }
    url += CurlPath(request.path);
    return url;
}

// Scheme, host and port of one hop: cookies are chosen by its host, and the caller's Cookie
// and Authorization lines only go to the origin of the first hop.
struct Origin {
    bool tls = false;
    std::string host;
    long port = 0;

    bool operator==(const Origin&) const = default;
};

// The origin and path of an address curl produced (a redirect target).
std::optional<std::pair<Origin, std::string>> SplitUrl(const std::string& url) {
    CURLU* parts = curl_url();
    if (parts == nullptr) return std::nullopt;
    std::optional<std::pair<Origin, std::string>> result;
    if (curl_url_set(parts, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
        char* scheme = nullptr;
        char* host = nullptr;
        char* port = nullptr;
        char* path = nullptr;
        curl_url_get(parts, CURLUPART_SCHEME, &scheme, 0);
        curl_url_get(parts, CURLUPART_HOST, &host, 0);
        curl_url_get(parts, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT);
        curl_url_get(parts, CURLUPART_PATH, &path, 0);
        if (scheme != nullptr && host != nullptr) {
            Origin origin;
            origin.tls = Lower(scheme) == "https";
            origin.host = Lower(host);
            origin.port = port != nullptr ? std::strtol(port, nullptr, 10) : 0;
            result.emplace(std::move(origin), path != nullptr ? path : "/");
        }
        curl_free(scheme);
        curl_free(host);
        curl_free(port);
        curl_free(path);
    }
    curl_url_cleanup(parts);
    return result;
}

// Appends the sign-in cookies ("a=1; b=2") to a stored-cookie text, leaving out those whose
// name the store already sends: the server's newer cookie is the one that counts.
void AddSignInCookies(std::string& cookies, const std::string& signIn) {
    std::vector<std::string> names;
    for (size_t begin = 0; begin < cookies.size();) {
        size_t end = cookies.find("; ", begin);
        if (end == std::string::npos) end = cookies.size();
        const std::string pair = cookies.substr(begin, end - begin);
        names.push_back(pair.substr(0, pair.find('=')));
        begin = end + 2;
    }
    for (size_t begin = 0; begin < signIn.size();) {
        size_t end = signIn.find("; ", begin);
        if (end == std::string::npos) end = signIn.size();
        const std::string pair = signIn.substr(begin, end - begin);
        begin = end + 2;
        if (std::find(names.begin(), names.end(), pair.substr(0, pair.find('='))) != names.end()) {
            continue;
        }
        if (!cookies.empty()) cookies += "; ";
        cookies += pair;
    }
}

class Engine;

// One exchange: its request, the easy handle of the hop that runs, what has arrived so far.
struct Transfer {
    Engine* engine = nullptr;
    FetchRequest request;
    Cancellation cancel;
    int cancelId = 0;

    CURL* easy = nullptr;
    bool inMulti = false;
    std::vector<std::string> lines;  // the caller's header lines as they go to curl
    curl_slist* headers = nullptr;   // those of the running hop
    std::string url;                 // of the running hop
    bool post = false;               // method of the running hop
    Origin first;
    Origin hop;
    std::string hopPath;
    int redirects = 0;
    std::array<char, CURL_ERROR_SIZE> error{};

    // The response being read.
    bool inHeaderBlock = false;
    long blockStatus = 0;
    bool blockHasLocation = false;
    bool finalHeaders = false;  // a whole header block of a final (not 1xx) response arrived
    bool discardBody = false;   // the body of a redirect that will be followed
    std::size_t headerBytes = 0;  // over the whole exchange
    std::size_t discardedBytes = 0;
    std::size_t streamedBytes = 0;  // handed to the request's onBody
    bool connected = false;  // the running hop has its connection
    std::optional<FetchOutcome> stopped;  // a cap was passed inside a curl callback

    Clock::time_point start;
    Clock::time_point lastData;
    std::unique_ptr<QTimer> limitTimer;
    std::unique_ptr<QTimer> noDataTimer;

    FetchAnswer answer;
    bool done = false;
    std::coroutine_handle<> waiter;
};

struct SocketWatch {
    std::unique_ptr<QSocketNotifier> read;
    std::unique_ptr<QSocketNotifier> write;
};

size_t OnHeader(char* data, size_t size, size_t count, void* user);
size_t OnBody(char* data, size_t size, size_t count, void* user);
int OnPrerequest(void* user, char*, char*, int, int);

// The transfers of one thread.
class Engine {
public:
    Engine();
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    static Engine& ForThisThread();
    static Engine* OfThisThread();
    static void ForEach(const std::function<void(Engine&)>& action);

    std::shared_ptr<Transfer> Start(FetchRequest request, Cancellation cancel);
    // Ends a transfer at once with `outcome`; posted when called inside curl or on another
    // thread.
    void Stop(const std::weak_ptr<Transfer>& transfer, FetchOutcome outcome, std::string reason);
    void CancelAll();
    void CloseIdle();

    QObject* Context() { return &context_; }
    std::thread::id Thread() const { return thread_; }

private:
    CURLM* Multi();
    bool AddHop(Transfer& transfer);
    void RunIfDue();
    void Act(curl_socket_t socket, int events);
    void Drain();
    void HopDone(Transfer& transfer, CURLcode code);
    void Complete(Transfer& transfer);
    void DetachEasy(Transfer& transfer);
    void ArmTimers(Transfer& transfer);
    void CheckNoData(Transfer& transfer);
    void CloseIfIdle();
    void ResetMulti();

    static int OnSocket(CURL* easy, curl_socket_t socket, int what, void* user, void* socketData);
    static int OnTimer(CURLM* multi, long timeoutMs, void* user);

    QObject context_;
    QTimer timer_;
    CURLM* multi_ = nullptr;
    std::unordered_map<Transfer*, std::shared_ptr<Transfer>> running_;
    std::unordered_map<SocketWatch*, std::unique_ptr<SocketWatch>> watches_;
    // Notifiers curl has let go of; deleted at the next event, never from their own signal.
    std::vector<std::unique_ptr<SocketWatch>> retired_;
    int busy_ = 0;  // inside curl or reading its finished transfers
    bool closeWhenIdle_ = false;
    std::thread::id thread_;
};

struct EngineRegistry {
    std::mutex mutex;
    std::vector<Engine*> engines;
};

EngineRegistry& Registry() {
    static auto* registry = new EngineRegistry;
    return *registry;
}

struct EngineHolder {
    Engine* engine = nullptr;
    ~EngineHolder() { delete engine; }
};

thread_local EngineHolder tEngine;

Engine::Engine() : thread_(std::this_thread::get_id()) {
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, &context_, [this] { Act(CURL_SOCKET_TIMEOUT, 0); });
    std::lock_guard lock(Registry().mutex);
    Registry().engines.push_back(this);
}

Engine::~Engine() {
    {
        std::lock_guard lock(Registry().mutex);
        auto& engines = Registry().engines;
        engines.erase(std::remove(engines.begin(), engines.end(), this), engines.end());
    }
    // Transfers still running here have no event loop left to finish them.
    for (auto& [raw, transfer] : running_) {
        transfer->done = true;
        if (transfer->cancelId != 0) transfer->cancel.Forget(transfer->cancelId);
        transfer->limitTimer.reset();
        transfer->noDataTimer.reset();
        DetachEasy(*transfer);
    }
    running_.clear();
    ResetMulti();
    timer_.stop();
    retired_.clear();
    watches_.clear();
}

Engine& Engine::ForThisThread() {
    if (tEngine.engine == nullptr) tEngine.engine = new Engine;
    return *tEngine.engine;
}

Engine* Engine::OfThisThread() { return tEngine.engine; }

void Engine::ForEach(const std::function<void(Engine&)>& action) {
    std::lock_guard lock(Registry().mutex);
    for (Engine* engine : Registry().engines) action(*engine);
}

CURLM* Engine::Multi() {
    if (multi_ == nullptr) {
        multi_ = curl_multi_init();
        if (multi_ != nullptr) {
            curl_multi_setopt(multi_, CURLMOPT_SOCKETFUNCTION, &Engine::OnSocket);
            curl_multi_setopt(multi_, CURLMOPT_SOCKETDATA, this);
            curl_multi_setopt(multi_, CURLMOPT_TIMERFUNCTION, &Engine::OnTimer);
            curl_multi_setopt(multi_, CURLMOPT_TIMERDATA, this);
            curl_multi_setopt(multi_, CURLMOPT_MAXCONNECTS, kMaxKeptConnections);
        }
    }
    return multi_;
}

void Engine::ResetMulti() {
    if (multi_ == nullptr) return;
    ++busy_;
    curl_multi_cleanup(multi_);  // closes the kept connections; curl lets go of their sockets
    --busy_;
    multi_ = nullptr;
    for (auto& [raw, watch] : watches_) {
        watch->read->setEnabled(false);
        watch->write->setEnabled(false);
        retired_.push_back(std::move(watch));
    }
    watches_.clear();
    timer_.stop();
    closeWhenIdle_ = false;
}

void Engine::CloseIdle() {
    if (running_.empty() && busy_ == 0) {
        ResetMulti();
    } else {
        closeWhenIdle_ = true;
    }
}

void Engine::CloseIfIdle() {
    if (closeWhenIdle_ && running_.empty() && busy_ == 0) ResetMulti();
}

int Engine::OnSocket(CURL*, curl_socket_t socket, int what, void* user, void* socketData) {
    auto* engine = static_cast<Engine*>(user);
    auto* watch = static_cast<SocketWatch*>(socketData);
    if (what == CURL_POLL_REMOVE) {
        if (watch != nullptr) {
            watch->read->setEnabled(false);
            watch->write->setEnabled(false);
            const auto found = engine->watches_.find(watch);
            if (found != engine->watches_.end()) {
                engine->retired_.push_back(std::move(found->second));
                engine->watches_.erase(found);
            }
        }
        return 0;
    }
    if (watch == nullptr) {
        auto created = std::make_unique<SocketWatch>();
        // Made without a socket, a notifier is registered with the event loop only once it is
        // enabled: each registration or removal wakes the loop (a write and another turn), and
        // curl asks for a new watch at every request on a kept connection.
        created->read = std::make_unique<QSocketNotifier>(QSocketNotifier::Read);
        created->write = std::make_unique<QSocketNotifier>(QSocketNotifier::Write);
        created->read->setSocket(socket);
        created->write->setSocket(socket);
        QObject::connect(created->read.get(), &QSocketNotifier::activated, &engine->context_,
                         [engine, socket] { engine->Act(socket, CURL_CSELECT_IN); });
        QObject::connect(created->write.get(), &QSocketNotifier::activated, &engine->context_,
                         [engine, socket] { engine->Act(socket, CURL_CSELECT_OUT); });
        watch = created.get();
        engine->watches_.emplace(watch, std::move(created));
        curl_multi_assign(engine->multi_, socket, watch);
    }
    watch->read->setEnabled(what == CURL_POLL_IN || what == CURL_POLL_INOUT);
    watch->write->setEnabled(what == CURL_POLL_OUT || what == CURL_POLL_INOUT);
    return 0;
}

int Engine::OnTimer(CURLM*, long timeoutMs, void* user) {
    auto* engine = static_cast<Engine*>(user);
    if (timeoutMs < 0) {
        engine->timer_.stop();
    } else {
        engine->timer_.start(ClampMs(timeoutMs));
    }
    return 0;
}

void Engine::Act(curl_socket_t socket, int events) {
    retired_.clear();
    if (multi_ == nullptr) return;
    ++busy_;
    int running = 0;
    curl_multi_socket_action(multi_, socket, events, &running);
    Drain();
    --busy_;
    CloseIfIdle();
}

void Engine::Drain() {
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(multi_, &queued)) {
        if (message->msg != CURLMSG_DONE) continue;
        CURL* easy = message->easy_handle;
        const CURLcode code = message->data.result;
        Transfer* transfer = nullptr;
        curl_easy_getinfo(easy, CURLINFO_PRIVATE, &transfer);
        if (transfer == nullptr || running_.find(transfer) == running_.end()) {
            curl_multi_remove_handle(multi_, easy);
            continue;
        }
        HopDone(*transfer, code);
    }
}

std::shared_ptr<Transfer> Engine::Start(FetchRequest request, Cancellation cancel) {
    auto transfer = std::make_shared<Transfer>();
    Transfer& t = *transfer;
    t.engine = this;
    t.request = std::move(request);
    t.cancel = std::move(cancel);
    t.start = t.lastData = Clock::now();
    if (t.cancel.Cancelled()) {
        t.answer.outcome = FetchOutcome::Cancelled;
        t.answer.reason = "cancelled";
        t.done = true;
        return transfer;
    }
    t.post = t.request.post;
    t.lines = exchange::CurlHeaderLines(t.request.headerText, t.post ? "POST" : "GET");
    t.first.tls = t.request.tls;
    t.first.host = Lower(AsText(t.request.host));
    t.first.port = t.request.port != 0 ? t.request.port : (t.request.tls ? 443 : 80);
    t.hop = t.first;
    t.hopPath = std::string(AsText(t.request.path));
    t.url = CurlUrl(t.request);

    t.easy = curl_easy_init();
    CURLM* multi = Multi();
    if (t.easy == nullptr || multi == nullptr) {
        DetachEasy(t);
        t.answer.reason = "cannot set up a transfer";
        t.done = true;
        return transfer;
    }
    CURL* easy = t.easy;
    const bool viaProxy = !t.request.tls && !t.request.proxy.empty();
    curl_easy_setopt(easy, CURLOPT_PRIVATE, &t);
    curl_easy_setopt(easy, CURLOPT_SHARE, CurlShare::Get());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    const GbkText userAgent(AsText(t.request.userAgent));
    if (!userAgent.empty()) curl_easy_setopt(easy, CURLOPT_USERAGENT, userAgent.c_str());
    // A proxy given by the caller serves http addresses only, as it always has. Without one the
    // seller's setting decides. Leaving CURLOPT_PROXY and CURLOPT_NOPROXY unset lets curl read
    // http_proxy (lower case only), https_proxy, all_proxy and no_proxy (these three in either
    // case) itself; otherwise an empty CURLOPT_PROXY means direct, and the empty
    // CURLOPT_NOPROXY keeps the environment's no_proxy from overriding a proxy given here.
    const bool fromEnvironment = t.request.proxy.empty() && t.request.networkProxy &&
                                 t.request.networkProxy->mode == ProxySetting::Mode::System;
    if (!fromEnvironment) {
        const bool givenAddress = t.request.proxy.empty() && t.request.networkProxy &&
                                  t.request.networkProxy->mode == ProxySetting::Mode::Address;
        const char* proxy = viaProxy       ? t.request.proxy.c_str()
                            : givenAddress ? t.request.networkProxy->address.c_str()
                                           : "";
        curl_easy_setopt(easy, CURLOPT_PROXY, proxy);
        curl_easy_setopt(easy, CURLOPT_NOPROXY, "");
    }
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    // A proxy's answer to CONNECT is no response of the exchange.
    curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!t.request.caCertFile.empty()) {
        // CURLOPT_CAINFO alone would replace the system's authorities: the folder keeps them.
        curl_easy_setopt(easy, CURLOPT_CAINFO, t.request.caCertFile.c_str());
        curl_easy_setopt(easy, CURLOPT_CAPATH, kSystemCertificateFolder);
        curl_easy_setopt(easy, CURLOPT_PROXY_CAINFO, t.request.caCertFile.c_str());
        curl_easy_setopt(easy, CURLOPT_PROXY_CAPATH, kSystemCertificateFolder);
    }
    // Goods pages run to a few hundred KB: curl's 16 KB default took one turn of the event loop
    // (poll, notifier, curl, body callback) per 16 KB.
    curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, kReceiveBufferBytes);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &OnBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &OnHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(easy, CURLOPT_PREREQFUNCTION, &OnPrerequest);
    curl_easy_setopt(easy, CURLOPT_PREREQDATA, &t);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, t.error.data());
    // A transfer removed early must not wait for a name lookup that hangs.
    curl_easy_setopt(easy, CURLOPT_QUICK_EXIT, 1L);
    if (t.request.connectLimit.count() > 0) {
        curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS,
                         static_cast<long>(t.request.connectLimit.count()));
    }

    running_.emplace(&t, transfer);
    ArmTimers(t);
    if (!AddHop(t)) {
        Complete(t);
        return transfer;
    }
    // Registered last: a cancellation from now on removes the transfer from the multi handle.
    std::weak_ptr<Transfer> weak = transfer;
    const int id = t.cancel.OnCancel(
        [this, weak] { Stop(weak, FetchOutcome::Cancelled, "cancelled"); });
    if (!t.done) t.cancelId = id;
    RunIfDue();
    return transfer;
}

// Adding a transfer makes curl ask for a call at once (a timer of 0 ms). Making that call here
// rather than on the loop's next turn sends a request on a kept connection without the wait.
void Engine::RunIfDue() {
    if (busy_ > 0 || multi_ == nullptr || !timer_.isActive() || timer_.remainingTime() > 0) return;
    timer_.stop();
    Act(CURL_SOCKET_TIMEOUT, 0);
}

bool Engine::AddHop(Transfer& t) {
    CURL* easy = t.easy;
    // The cookie line goes where curl's cookie engine put it: before the caller's lines.
    curl_slist* headers = nullptr;
    const auto append = [&headers](const std::string& line) {
        if (curl_slist* grown = curl_slist_append(headers, line.c_str())) headers = grown;
    };
    const bool firstOrigin = t.hop == t.first;
    if (t.request.useCookieStore) {
        const bool secure = exchange::IsSecureOrigin(t.hop.tls, t.hop.host);
        std::string cookies = exchange::CookieHeaderFor(t.hop.host, t.hopPath, secure);
        if (firstOrigin && t.request.signIn) {
            AddSignInCookies(cookies,
                             t.request.signIn->HeaderFor(t.hop.host, t.hopPath, t.hop.tls));
        }
        if (!cookies.empty()) append("Cookie: " + cookies);
    }
    // A POST turned into a GET by a redirect leaves its body behind, and with it the lines
    // that describe the body (curl would send them on, and the server wait for a body).
    const bool bodyDropped = t.request.post && !t.post;
    for (const std::string& line : t.lines) {
        if (!firstOrigin && (StartsWithIgnoringCase(line, "Cookie:") ||
                             StartsWithIgnoringCase(line, "Authorization:"))) {
            continue;
        }
        if (bodyDropped && (StartsWithIgnoringCase(line, "Content-Length:") ||
                            StartsWithIgnoringCase(line, "Content-Type:"))) {
            continue;
        }
        append(line);
    }
    curl_easy_setopt(easy, CURLOPT_URL, t.url.c_str());
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    if (t.headers != nullptr) curl_slist_free_all(t.headers);
    t.headers = headers;
    if (t.post) {
        curl_easy_setopt(easy, CURLOPT_POST, 1L);
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(t.request.body.size()));
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, t.request.body.data());
    } else {
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    }
    t.error[0] = '\0';
    t.inHeaderBlock = false;
    t.blockStatus = 0;
    t.blockHasLocation = false;
    t.finalHeaders = false;
    t.discardBody = false;
    t.connected = false;
    const CURLMcode added = curl_multi_add_handle(multi_, easy);
    if (added != CURLM_OK) {
        t.answer.outcome = FetchOutcome::Unreachable;
        t.answer.reason = curl_multi_strerror(added);
        return false;
    }
    t.inMulti = true;
    return true;
}

void Engine::ArmTimers(Transfer& t) {
    Transfer* raw = &t;
    if (t.request.timeLimit.count() > 0) {
        t.limitTimer = std::make_unique<QTimer>();
        t.limitTimer->setSingleShot(true);
        t.limitTimer->setTimerType(Qt::PreciseTimer);
        QObject::connect(t.limitTimer.get(), &QTimer::timeout, &context_, [this, raw] {
            const auto found = running_.find(raw);
            if (found == running_.end()) return;
            Stop(found->second, FetchOutcome::TimedOut,
                 "no whole answer within " + std::to_string(raw->request.timeLimit.count()) +
                     " ms");
        });
        t.limitTimer->start(ClampMs(t.request.timeLimit.count()));
    }
    if (t.request.noDataLimit.count() > 0) {
        t.noDataTimer = std::make_unique<QTimer>();
        t.noDataTimer->setSingleShot(true);
        t.noDataTimer->setTimerType(Qt::PreciseTimer);
        QObject::connect(t.noDataTimer.get(), &QTimer::timeout, &context_,
                         [this, raw] { CheckNoData(*raw); });
        t.noDataTimer->start(ClampMs(t.request.noDataLimit.count()));
    }
}

// The no-data timer is not re-armed for every piece that arrives: when it fires, it looks at
// when data last came and waits for the rest of the limit from then.
void Engine::CheckNoData(Transfer& t) {
    const auto found = running_.find(&t);
    if (found == running_.end() || t.done) return;
    const long long limit = t.request.noDataLimit.count();
    if (!t.connected && t.request.connectLimit.count() > 0) {
        // Until the connection stands, the connect limit decides.
        t.noDataTimer->start(ClampMs(limit));
        return;
    }
    const long long quiet = MsSince(t.lastData);
    if (quiet >= limit) {
        Stop(found->second, FetchOutcome::NoData,
             "nothing arrived for " + std::to_string(limit) + " ms");
    } else {
        t.noDataTimer->start(ClampMs(limit - quiet));
    }
}

void Engine::Stop(const std::weak_ptr<Transfer>& weak, FetchOutcome outcome, std::string reason) {
    // Another thread only posts: the transfer is never owned, and so never freed, there.
    if (std::this_thread::get_id() != thread_ || busy_ > 0) {
        QMetaObject::invokeMethod(
            &context_,
            [this, weak, outcome, reason = std::move(reason)]() mutable {
                Stop(weak, outcome, std::move(reason));
            },
            Qt::QueuedConnection);
        return;
    }
    const std::shared_ptr<Transfer> transfer = weak.lock();
    if (!transfer) return;
    Transfer& t = *transfer;
    if (t.done || running_.find(&t) == running_.end()) return;
    t.answer.outcome = outcome;
    t.answer.reason = std::move(reason);
    long status = 0;
    if (t.easy != nullptr) curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &status);
    t.answer.status = t.finalHeaders ? status : 0;
    Complete(t);
    CloseIfIdle();
}

void Engine::CancelAll() {
    std::vector<std::shared_ptr<Transfer>> transfers;
    transfers.reserve(running_.size());
    for (auto& entry : running_) transfers.push_back(entry.second);
    for (auto& transfer : transfers) Stop(transfer, FetchOutcome::Cancelled, "cancelled");
}

// curl refuses a header line over 100 KiB ("Out of memory", as it cannot grow its buffer) and
// a header block over 300 KiB ("Too large response headers") itself.
bool HeadersPastCurlsLimits(const Transfer& t, CURLcode code) {
    if (!t.connected) return false;
    if (code == CURLE_OUT_OF_MEMORY) return true;
    const std::string_view words(t.error.data());
    return code == CURLE_RECV_ERROR && (words.find("header") != std::string_view::npos ||
                                        words.find("Header") != std::string_view::npos);
}

// The kinds of failure curl reports, by what the program can tell its user.
FetchOutcome Classify(const Transfer& t, CURLcode code) {
    switch (code) {
        case CURLE_TOO_MANY_REDIRECTS:
            return FetchOutcome::TooManyRedirects;
        case CURLE_OPERATION_TIMEDOUT:
            // Only the connect limit is given to curl; the other limits are timers here.
            return t.connected ? FetchOutcome::NoData : FetchOutcome::Unreachable;
        case CURLE_ABORTED_BY_CALLBACK:
            return FetchOutcome::Cancelled;
        default:
            break;
    }
    if (!t.finalHeaders) {
        if (HeadersPastCurlsLimits(t, code)) return FetchOutcome::HeadersTooLarge;
        return FetchOutcome::Unreachable;
    }
    return FetchOutcome::CutOff;
}

void Engine::HopDone(Transfer& t, CURLcode code) {
    long status = 0;
    curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &status);
    char* redirect = nullptr;
    curl_easy_getinfo(t.easy, CURLINFO_REDIRECT_URL, &redirect);
    const std::string next = redirect != nullptr ? redirect : "";
    curl_multi_remove_handle(multi_, t.easy);
    t.inMulti = false;

    FetchAnswer& answer = t.answer;
    answer.status = t.finalHeaders ? status : 0;
    const long long limit = t.request.timeLimit.count();
    if (limit > 0 && MsSince(t.start) >= limit) {
        answer.outcome = FetchOutcome::TimedOut;
        answer.reason = "no whole answer within " + std::to_string(limit) + " ms";
    } else if (t.stopped) {
        answer.outcome = *t.stopped;
        if (*t.stopped == FetchOutcome::TooLarge) {
            answer.reason = "body larger than " + std::to_string(t.request.bodyCap) + " bytes";
        } else if (*t.stopped == FetchOutcome::CutOff) {
            answer.reason = "write failed";
        } else {
            answer.reason =
                "header block larger than " + std::to_string(t.request.headerCap) + " bytes";
        }
    } else if (code == CURLE_OK) {
        const bool redirected = status >= 300 && status < 400 && !next.empty();
        if (t.request.followRedirects && redirected) {
            if (t.redirects >= kMaxRedirects) {
                answer.outcome = FetchOutcome::TooManyRedirects;
                answer.reason = "Maximum (" + std::to_string(kMaxRedirects) +
                                ") redirects followed";
                Complete(t);
                return;
            }
            const auto target = SplitUrl(next);
            if (target) {
                ++t.redirects;
                // curl's rules: 301, 302 and 303 turn a POST into a GET; 307 and 308 keep it.
                if (t.post && (status == 301 || status == 302 || status == 303)) t.post = false;
                t.url = next;
                t.hop = target->first;
                t.hopPath = target->second;
                answer.body.clear();
                t.discardedBytes = 0;
                if (AddHop(t)) return;
                Complete(t);
                return;
            }
        }
        answer.outcome = FetchOutcome::Answered;
        answer.reason.clear();
    } else {
        answer.outcome = Classify(t, code);
        answer.reason = t.error[0] != '\0' ? std::string(t.error.data()) : curl_easy_strerror(code);
        if (answer.outcome == FetchOutcome::HeadersTooLarge && code == CURLE_OUT_OF_MEMORY) {
            answer.reason = "a header line longer than curl takes (" + answer.reason + ")";
        }
    }
    Complete(t);
}

void Engine::DetachEasy(Transfer& t) {
    if (t.easy != nullptr) {
        if (t.inMulti && multi_ != nullptr) curl_multi_remove_handle(multi_, t.easy);
        t.inMulti = false;
        curl_easy_cleanup(t.easy);
        t.easy = nullptr;
    }
    if (t.headers != nullptr) {
        curl_slist_free_all(t.headers);
        t.headers = nullptr;
    }
}

void Engine::Complete(Transfer& t) {
    t.done = true;
    if (t.limitTimer) t.limitTimer->stop();
    if (t.noDataTimer) t.noDataTimer->stop();
    if (t.cancelId != 0) {
        t.cancel.Forget(t.cancelId);
        t.cancelId = 0;
    }
    DetachEasy(t);
    t.answer.elapsed = std::chrono::duration_cast<milliseconds>(Clock::now() - t.start);
    std::shared_ptr<Transfer> kept;
    if (const auto found = running_.find(&t); found != running_.end()) {
        kept = std::move(found->second);
        running_.erase(found);
    }
    if (t.waiter && kept) {
        QMetaObject::invokeMethod(
            &context_,
            [kept] {
                if (std::coroutine_handle<> waiter = std::exchange(kept->waiter, nullptr)) {
                    waiter.resume();
                }
            },
            Qt::QueuedConnection);
    }
}

size_t OnHeader(char* data, size_t size, size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    const size_t length = size * count;
    t.lastData = Clock::now();
    t.headerBytes += length;
    if (t.headerBytes > t.request.headerCap) {
        t.stopped = FetchOutcome::HeadersTooLarge;
        return 0;
    }
    std::string_view line(data, length);
    // Keeps the header block of the latest response only (redirects and interim answers each
    // start a new one), with every line ending in CR LF; trailers after the body are left out.
    if (line.substr(0, 5) == "HTTP/") {
        t.answer.headerBlock.clear();
        t.inHeaderBlock = true;
        t.blockHasLocation = false;
        const size_t space = line.find(' ');
        t.blockStatus = space == std::string_view::npos
                            ? 0
                            : std::strtol(std::string(line.substr(space + 1, 3)).c_str(), nullptr,
                                          10);
    }
    if (!t.inHeaderBlock) return length;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    t.answer.headerBlock.append(line);
    t.answer.headerBlock.append("\r\n");
    if (line.empty()) {
        t.inHeaderBlock = false;
        if (t.blockStatus >= 200) {
            t.finalHeaders = true;
            t.discardBody = t.request.followRedirects && t.blockStatus >= 300 &&
                            t.blockStatus < 400 && t.blockHasLocation;
        }
        return length;
    }
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos) return length;
    const std::string_view name = line.substr(0, colon);
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    if (StartsWithIgnoringCase(name, "Location") && name.size() == 8 && !value.empty()) {
        t.blockHasLocation = true;
    } else if (t.request.useCookieStore && StartsWithIgnoringCase(name, "Set-Cookie") &&
               name.size() == 10) {
        exchange::StoreAnswerCookie(t.hop.host, exchange::IsSecureOrigin(t.hop.tls, t.hop.host),
                                    GbkText(value));
    }
    return length;
}

size_t OnBody(char* data, size_t size, size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    const size_t length = size * count;
    t.lastData = Clock::now();
    if (t.discardBody) {
        t.discardedBytes += length;
        if (t.discardedBytes > t.request.bodyCap) {
            t.stopped = FetchOutcome::TooLarge;
            return 0;
        }
        return length;
    }
    // Only a success is streamed; an error page stays in the answer, as small as it is.
    if (t.request.onBody && t.blockStatus >= 200 && t.blockStatus < 300) {
        t.streamedBytes += length;
        if (t.streamedBytes > t.request.bodyCap) {
            t.stopped = FetchOutcome::TooLarge;
            return 0;
        }
        if (!t.request.onBody(std::string_view(data, length))) {
            t.stopped = FetchOutcome::CutOff;
            return 0;
        }
        if (t.request.onProgress) {
            curl_off_t total = -1;
            curl_easy_getinfo(t.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &total);
            t.request.onProgress(static_cast<long long>(t.streamedBytes),
                                 static_cast<long long>(total));
        }
        return length;
    }
    ByteBuffer& body = t.answer.body;
    if (body.empty()) {
        // One allocation of the announced size: growing by doubling copied a goods page twice
        // over and faulted in fresh pages at every step. A size past kMaxReservedBody is not
        // taken on trust; such a body grows as it arrives.
        curl_off_t announced = -1;
        curl_easy_getinfo(t.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
        if (announced > 0) {
            body.reserve(std::min({static_cast<size_t>(announced), t.request.bodyCap,
                                   kMaxReservedBody}) +
                         kRoomPastBody);
        }
    }
    const size_t room = t.request.bodyCap > body.size() ? t.request.bodyCap - body.size() : 0;
    if (length > room) {
        body.append(data, room);
        t.stopped = FetchOutcome::TooLarge;
        return 0;
    }
    body.append(data, length);
    return length;
}

int OnPrerequest(void* user, char*, char*, int, int) {
    auto& t = *static_cast<Transfer*>(user);
    t.connected = true;
    t.lastData = Clock::now();
    return CURL_PREREQFUNC_OK;
}

// Suspends the fetching coroutine until its transfer has ended; the engine resumes it from a
// queued call.
class TransferAwaiter {
public:
    explicit TransferAwaiter(std::shared_ptr<Transfer> transfer) : transfer_(std::move(transfer)) {}
    bool await_ready() const noexcept { return transfer_->done; }
    void await_suspend(std::coroutine_handle<> waiter) noexcept { transfer_->waiter = waiter; }
    FetchAnswer await_resume() { return std::move(transfer_->answer); }

private:
    std::shared_ptr<Transfer> transfer_;
};

}  // namespace

QCoro::Task<FetchAnswer> Fetch(FetchRequest request, Cancellation cancel) {
    std::shared_ptr<Transfer> transfer =
        Engine::ForThisThread().Start(std::move(request), std::move(cancel));
    co_return co_await TransferAwaiter(std::move(transfer));
}

void CancelAllFetches() {
    const std::thread::id here = std::this_thread::get_id();
    Engine::ForEach([here](Engine& engine) {
        if (engine.Thread() == here) {
            engine.CancelAll();
        } else {
            Engine* other = &engine;
            QMetaObject::invokeMethod(
                other->Context(), [other] { other->CancelAll(); }, Qt::QueuedConnection);
        }
    });
}

namespace exchange {

void CloseIdleConnections() {
    if (Engine* engine = Engine::OfThisThread()) engine->CloseIdle();
}

}  // namespace exchange

}  // namespace vantrel
