/*
 * Serves canned marketplace answers over HTTP or HTTPS on the loopback address, with a single
 * pre-routing handler in place of registered routes. Each request is logged, then given a snapshot
 * of the options and the newest matching rule under one mutex. After the latency it is redirected,
 * failed or composed, and a wrapping fault may then change how the composed answer is sent.
 * Setters write the same mutex-guarded state from other threads, so they affect requests that have
 * not yet taken their snapshot. Stopping or clearing rules wakes the waiting handlers through one
 * condition variable, and stopping must do so before it joins the server thread.
 */
#include "MarketSim.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

namespace vantrel::sim {
namespace {

constexpr const char* kJson = "application/json;charset=UTF-8";
constexpr const char* kHtml = "text/html; charset=utf-8";

// One override for matching requests. Handle looks at redirectTo first, then fault, then ownBody,
// and reads status, body and contentType only when ownBody is set.
struct Rule {
    std::string target;
    bool exact = false;
    std::optional<Fault> fault;  // none: serve the body
    std::optional<std::string> redirectTo;
    bool ownBody = false;  // the body below replaces the generated answer
    int status = 200;
    std::string body;
    std::string contentType;

    // The prefix form is plain text comparison, with no regard for path boundaries: "/search" also
    // matches "/search_suggest?query=a", while "/search?" does not.
    bool Matches(const std::string& requestTarget) const {
        return exact ? requestTarget == target : requestTarget.starts_with(target);
    }
};

// Headers that promise a body which never comes: the client sees the connection close.
void AbortAnswer(httplib::Response& res) {
    res.status = 200;
    // The length given here goes out as the Content-Length. A provider that returns false makes
    // httplib give up on the response and close the connection, so the client waits for 4096 bytes
    // and gets none.
    res.set_content_provider(4096, kHtml, [](size_t, size_t, httplib::DataSink&) { return false; });
}

// The category id of "/operation/<id>/groups", or empty.
std::string OperationId(const std::string& path) {
    constexpr std::string_view kPrefix = "/operation/";
    constexpr std::string_view kSuffix = "/groups";
    // The size check stops the two affixes from sharing a slash. "/operation/groups" passes both
    // text tests with 17 characters, but 17 - 11 - 7 would wrap below zero. At exactly 18
    // characters the id would be empty.
    if (!path.starts_with(kPrefix) || !path.ends_with(kSuffix) ||
        path.size() <= kPrefix.size() + kSuffix.size()) {
        return {};
    }
    return path.substr(kPrefix.size(), path.size() - kPrefix.size() - kSuffix.size());
}

int ParamNumber(const httplib::Request& req, const char* key, int fallback) {
    if (!req.has_param(key)) return fallback;
    // atoi gives 0 for text that is not a number, so "size=abc" counts as 0. The fallback applies
    // only when the parameter is absent.
    return std::atoi(req.get_param_value(key).c_str());
}

void Redirect(httplib::Response& res, const std::string& location) {
    res.status = 302;
    res.set_header("Location", location);
    res.set_content("<html><body>Found</body></html>", kHtml);
}

// Moves a composed answer's body out of the response, with its content type, so that a fault
// can send it its own way.
std::shared_ptr<const std::string> TakeBody(httplib::Response& res, std::string& contentType) {
    contentType = res.get_header_value("Content-Type");
    // Headers are a multimap and set_content_provider adds its own Content-Type, so leaving the
    // old one would send the header twice.
    res.headers.erase("Content-Type");
    // Shared ownership, because httplib calls the content providers after Handle has returned and
    // its locals are gone.
    auto body = std::make_shared<const std::string>(std::move(res.body));
    res.body.clear();
    return body;
}

// About kHugeHeaderBytes of header lines before the answer's own. Lines go out sorted by name:
// the fillers come first, then the cookie, then one more line.
void AddHugeHeaders(httplib::Response& res) {
    const std::string value(96, 'f');
    size_t written = 0;
    for (int i = 0; written < kHugeHeaderBytes; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "Filler-%05d", i);
        res.set_header(name, value);
        // Counts the ": " and the line end too. A line is 12 + 2 + 96 + 2 = 112 bytes, so the loop
        // stops after 915 lines, at 102480 bytes.
        written += std::strlen(name) + 2 + value.size() + 2;
    }
    res.set_header("Set-Cookie", std::string(kFarCookieName) + "=" + kFarCookieValue + "; Path=/");
    res.set_header("Vary", "Accept-Encoding");
}

}  // namespace

// A TLS server when the options name a certificate and its key, a plain one otherwise.
std::unique_ptr<httplib::Server> MakeServer(const MarketSimOptions& options) {
    // Certificate files that cannot be loaded do not fail here. They leave the server invalid,
    // which Start() checks.
    if (options.tlsCertificateFile.empty()) return std::make_unique<httplib::Server>();
    return std::make_unique<httplib::SSLServer>(options.tlsCertificateFile.c_str(),
                                                options.tlsKeyFile.c_str());
}

struct MarketSim::Impl {
    explicit Impl(const MarketSimOptions& initial)
        : owned(MakeServer(initial)), server(*owned), tls(!initial.tlsCertificateFile.empty()) {}

    // Must stay declared before the reference below: members are initialised in declaration order,
    // and the reference binds to the object owned here.
    std::unique_ptr<httplib::Server> owned;
    httplib::Server& server;
    const bool tls;
    std::thread thread;
    // Set by the server thread when listening is over, so that the wait in Start() also ends if
    // the accept loop never gets going.
    std::atomic<bool> listenEnded{false};

    // Guards the members below it. The server, the thread and listenEnded above are used without
    // it.
    mutable std::mutex mutex;
    std::condition_variable wake;
    bool stopping = false;
    uint64_t generation = 0;  // grows with every ClearRules(): held and trickled answers end
    int held = 0;
    int trickling = 0;
    MarketSimOptions options;
    std::vector<Rule> rules;
    std::map<std::string, std::vector<SimGoods>> searchGoods;
    std::vector<std::string> log;
    std::vector<std::string> cookieLog;

    // Waits up to ms; false when the simulator is stopping.
    bool Pause(int ms) {
        // Without latency the answer goes ahead even while stopping, and the lock is not taken.
        if (ms <= 0) return true;
        std::unique_lock lock(mutex);
        // wait_for returns the predicate's final value, so true means stopping and a plain timeout
        // gives false. Hence the negation.
        return !wake.wait_for(lock, std::chrono::milliseconds(ms), [&] { return stopping; });
    }

    // As Pause, and also false once the rules of generation `since` have been cleared.
    bool Pause(int ms, uint64_t since) {
        // Unlike the overload above, this one looks at the state even for an interval of 0, so an
        // answer trickled without delay still ends when the rules are cleared.
        std::unique_lock lock(mutex);
        return !wake.wait_for(lock, std::chrono::milliseconds(std::max(ms, 0)),
                              [&] { return stopping || generation != since; });
    }

    // Returns nothing because the caller closes the connection whatever ended the wait. `since`
    // was read together with the rule: if the rules were cleared during the latency, the predicate
    // already holds and the wait ends at once. The count is visible to HeldRequests() meanwhile,
    // as waiting releases the mutex.
    void Hold(int limitMs, uint64_t since) {
        std::unique_lock lock(mutex);
        ++held;
        wake.wait_for(lock, std::chrono::milliseconds(limitMs),
                      [&] { return stopping || generation != since; });
        --held;
    }

    // Sends the composed answer through one of the wrapping faults.
    void Wrap(Fault fault, httplib::Response& res, const MarketSimOptions& current,
              uint64_t since) {
        // Handled before TakeBody, since this fault leaves the body and its content type in place
        // and only adds headers.
        if (fault == Fault::HugeHeaders) {
            AddHugeHeaders(res);
            return;
        }
        std::string contentType;
        const auto body = TakeBody(res, contentType);
        // With nothing to halve, a dropped answer becomes an aborted one, with status 200. A
        // trickled empty answer goes out as it is, already without its content type.
        if (body->empty()) {
            if (fault == Fault::DropMidBody) AbortAnswer(res);
            return;
        }
        if (fault == Fault::DropMidBody) {
            // Rounds down: 5 bytes send 2, and a single byte sends none. The full size is still
            // promised, so the client can tell that the body was cut.
            const size_t half = body->size() / 2;
            res.set_content_provider(body->size(), contentType,
                                     [body, half](size_t offset, size_t, httplib::DataSink& sink) {
                                         if (offset < half) {
                                             sink.write(body->data() + offset, half - offset);
                                         }
                                         return false;
                                     });
            return;
        }
        // Trickle.
        {
            // Counted before the provider is installed. The release callback below takes it back
            // when httplib lets go of the response, whether the body was completed or not, so the
            // two must stay paired.
            std::lock_guard lock(mutex);
            ++trickling;
        }
        const int interval = current.trickleIntervalMs;
        res.set_content_provider(
            body->size(), contentType,
            [this, body, interval, since](size_t offset, size_t, httplib::DataSink& sink) {
                // The first byte goes out at once and each later one after an interval, so 3 bytes
                // at 1000 ms take about 2 seconds. httplib calls again with the next offset until
                // the promised size is reached.
                if (offset > 0 && !Pause(interval, since)) return false;
                return sink.write(body->data() + offset, 1);
            },
            [this](bool) {
                std::lock_guard lock(mutex);
                --trickling;
            });
    }

    void Handle(const httplib::Request& req, httplib::Response& res) {
        // Copies, so that no lock is held while waiting or composing and a setter cannot change
        // the answer halfway. The generation must be read under the same lock as the rule, or
        // clearing the rules in between would go unnoticed.
        MarketSimOptions current;
        std::optional<Rule> rule;
        uint64_t since = 0;
        {
            std::lock_guard lock(mutex);
            log.push_back(req.target);
            cookieLog.push_back(req.get_header_value("Cookie"));
            current = options;
            since = generation;
            // Walks backwards so that the rule added last wins. It is copied because ClearRules()
            // may empty the vector during the latency.
            for (auto it = rules.rbegin(); it != rules.rend(); ++it) {
                if (it->Matches(req.target)) {
                    rule = *it;
                    break;
                }
            }
        }
        // The latency comes before redirects and faults as well. Stopping during it closes the
        // connection instead of answering.
        if (!Pause(current.latencyMs)) {
            AbortAnswer(res);
            return;
        }
        if (rule && rule->redirectTo) {
            Redirect(res, *rule->redirectTo);
            return;
        }
        if (rule && rule->fault) {
            switch (*rule->fault) {
                case Fault::NotFound:
                    res.status = 404;
                    res.set_content("", kHtml);
                    return;
                case Fault::NeverAnswer:
                    // Once released, by whatever cause, the request falls through and its
                    // connection is closed.
                    Hold(current.holdLimitMs, since);
                    [[fallthrough]];
                case Fault::CloseConnection:
                    AbortAnswer(res);
                    return;
                case Fault::RedirectToSelf:
                    Redirect(res, req.target);
                    return;
                // These need a composed answer first. The faults above have returned, so just
                // these three reach Wrap, which treats whatever is neither HugeHeaders nor
                // DropMidBody as Trickle. A new fault needs its own return here or a branch there.
                case Fault::DropMidBody:
                case Fault::Trickle:
                case Fault::HugeHeaders:
                    break;
            }
        }
        if (rule && rule->ownBody) {
            res.status = rule->status;
            res.set_content(rule->body, rule->contentType);
        } else {
            Route(req, res, current);
        }
        if (rule && rule->fault) Wrap(*rule->fault, res, current, since);
    }

    // Chooses by the path without its query, whereas rules match the whole target.
    void Route(const httplib::Request& req, httplib::Response& res,
               const MarketSimOptions& current) {
        const std::string& path = req.path;
        if (path == "/search") {
            const std::string keyword = req.get_param_value("q");
            std::vector<SimGoods> goods;
            // Tells a stored empty list from no stored list: the first answers with no goods, the
            // second with generated ones.
            bool custom = false;
            {
                std::lock_guard lock(mutex);
                if (auto it = searchGoods.find(keyword); it != searchGoods.end()) {
                    goods = it->second;
                    custom = true;
                }
            }
            if (!custom) goods = MakeSearchGoods(keyword, current.seed, current.promotedCount);
            res.set_content(PaddedSearchAnswer(goods, current.seed, current.searchAnswerBytes),
                            kJson);
        } else if (path == "/search_suggest") {
            const auto words = MakeSuggestions(req.get_param_value("query"), current.seed,
                                               current.suggestionCount);
            res.set_content(SuggestAnswer(words, current.seed), kJson);
        } else if (path == "/goods2.html") {
            // An id that is not 1 to 19 digits yields no page. The missing-goods page is then sent
            // without an error status.
            const auto page = MakeGoodsPage(req.get_param_value("goods_id"), current.seed);
            res.set_content(
                page ? PaddedGoodsPageHtml(*page, current.goodsPageBytes) : MissingGoodsPageHtml(),
                kHtml);
        } else if (const std::string id = OperationId(path); !id.empty()) {
            // The promotion request asks for up to 1000 goods; the tree requests for 20.
            if (ParamNumber(req, "size", 20) > 20) {
                const auto goods = MakeCategoryGoods(
                    id, current.seed, current.categoryPromotedCount, current.categoryCaptureForm);
                res.set_content(GroupsPromotionAnswer(goods, current.seed), kJson);
            } else {
                const auto subs = MakeSubcategories(id, current.seed, current.subcategoryCount);
                res.set_content(GroupsTreeAnswer(id, subs, current.seed), kJson);
            }
        } else if (path == "/info.asp" && req.get_param_value("id") == "70") {
            std::optional<SimUpdateOffer> offer = current.updateOffer;
            if (offer && offer->url.empty()) {
                offer->url = (tls ? "https://" : "http://") + req.get_header_value("Host") +
                             "/download/Corvane" + offer->version;
            }
            res.set_content(MakerInfoPage(LevelOneCategories(current.levelOneCount), offer), kHtml);
        } else if (path.starts_with("/download/")) {
            res.set_content(current.downloadBytes, "application/octet-stream");
        } else if (path == "/") {
            res.set_content(
                "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>首页</title>"
                "</head><body><h1>欢迎</h1></body></html>",
                kHtml);
        } else {
            res.status = 404;
            res.set_content("", kHtml);
        }
    }

    // Connections a client keeps open for reuse would hold the server's workers until their
    // keep-alive time ends; shutting them down lets Stop() return at once.
    void ShutdownAcceptedSockets(int port) {
        // This directory is a Linux facility. If it cannot be opened, nothing is shut down and
        // Stop() waits for idle connections to time out.
        DIR* dir = opendir("/proc/self/fd");
        if (dir == nullptr) return;
        while (const dirent* entry = readdir(dir)) {
            char* end = nullptr;
            const long fd = std::strtol(entry->d_name, &end, 10);
            // Skips "." and "..", which are not numbers, and the descriptor this loop reads from.
            if (end == entry->d_name || *end != '\0' || fd == dirfd(dir)) continue;
            // An accepted socket has the server's port as its local port. A client's end in the
            // same process has it as the remote one and is left alone, as are descriptors that are
            // not sockets, for which getsockname fails.
            sockaddr_in local{};
            socklen_t length = sizeof local;
            if (getsockname(static_cast<int>(fd), reinterpret_cast<sockaddr*>(&local), &length) !=
                    0 ||
                local.sin_family != AF_INET || ntohs(local.sin_port) != port ||
                local.sin_addr.s_addr != htonl(INADDR_LOOPBACK)) {
                continue;
            }
            // The listening socket has the same local address, so it is told apart here and left
            // to the server's own stop().
            int listening = 0;
            socklen_t size = sizeof listening;
            if (getsockopt(static_cast<int>(fd), SOL_SOCKET, SO_ACCEPTCONN, &listening, &size) ==
                    0 &&
                listening == 0) {
                // Shut down but not closed: the worker still owns the descriptor and closes it
                // itself once its read returns.
                shutdown(static_cast<int>(fd), SHUT_RDWR);
            }
        }
        closedir(dir);
    }
};

MarketSim::MarketSim(MarketSimOptions options) : impl_(std::make_unique<Impl>(options)) {
    // The initialiser above has already read the certificate paths, so the options can be moved
    // only here.
    impl_->options = std::move(options);
    // A held or trickled answer occupies a worker for its whole time, so 16 of them leave none for
    // further requests. httplib takes ownership of the queue.
    impl_->server.new_task_queue = [] { return new httplib::ThreadPool(16); };
    impl_->server.set_keep_alive_max_count(100);
    // Headers and body go out in separate writes; without this a client's delayed
    // acknowledgement adds tens of milliseconds to every answer.
    impl_->server.set_tcp_nodelay(true);
    // Handled ends httplib's processing, so no routes are consulted. The raw pointer stays valid
    // because the destructor joins the server thread before Impl goes away.
    impl_->server.set_pre_routing_handler(
        [impl = impl_.get()](const httplib::Request& req, httplib::Response& res) {
            impl->Handle(req, res);
            return httplib::Server::HandlerResponse::Handled;
        });
}

MarketSim::~MarketSim() { Stop(); }

bool MarketSim::Start(int port) {
    // A running server refuses a second start. The validity test is where unreadable TLS files
    // show up.
    if (impl_->thread.joinable() || !impl_->server.is_valid()) return false;
    {
        std::lock_guard lock(impl_->mutex);
        impl_->stopping = false;
    }
    if (port == 0) {
        port = impl_->server.bind_to_any_port("127.0.0.1");
        if (port <= 0) return false;
    } else if (!impl_->server.bind_to_port("127.0.0.1", port)) {
        return false;
    }
    port_ = port;
    // Reset before the thread starts, because the thread may set it straight away.
    impl_->listenEnded = false;
    impl_->thread = std::thread([impl = impl_.get()] {
        impl->server.listen_after_bind();
        impl->listenEnded = true;
    });
    // stop() only takes effect once the accept loop runs.
    while (!impl_->server.is_running() && !impl_->listenEnded) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // False when listening ended at once. The thread is then still joinable, and Stop() collects
    // it.
    return !impl_->listenEnded;
}

// The order matters: the flag and the wake-up release waiting handlers, stop() ends accepting, the
// shutdown frees workers on idle connections, and only then can the join finish promptly. A second
// call finds no thread and returns.
void MarketSim::Stop() {
    if (!impl_->thread.joinable()) return;
    {
        std::lock_guard lock(impl_->mutex);
        impl_->stopping = true;
    }
    impl_->wake.notify_all();
    impl_->server.stop();
    impl_->ShutdownAcceptedSockets(port_);
    impl_->thread.join();
}

std::string MarketSim::HostAndPort() const {
    return (impl_->tls ? "https://127.0.0.1:" : "127.0.0.1:") + std::to_string(port_);
}

MarketSimOptions MarketSim::Options() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->options;
}

void MarketSim::SetOptions(const MarketSimOptions& options) {
    std::lock_guard lock(impl_->mutex);
    impl_->options = options;
}

// This and the setters below change one field under the lock, so they do not undo another thread's
// change as a call to Options() followed by SetOptions() could.
void MarketSim::SetSeed(uint64_t seed) {
    std::lock_guard lock(impl_->mutex);
    impl_->options.seed = seed;
}

void MarketSim::SetLatencyMs(int milliseconds) {
    std::lock_guard lock(impl_->mutex);
    impl_->options.latencyMs = milliseconds;
}

void MarketSim::SetPromotedCount(std::optional<int> count) {
    std::lock_guard lock(impl_->mutex);
    impl_->options.promotedCount = count;
}

void MarketSim::SetCategoryPromotedCount(std::optional<int> count) {
    std::lock_guard lock(impl_->mutex);
    impl_->options.categoryPromotedCount = count;
}

void MarketSim::SetSubcategoryCount(std::optional<int> count) {
    std::lock_guard lock(impl_->mutex);
    impl_->options.subcategoryCount = count;
}

void MarketSim::SetSuggestionCount(std::optional<int> count) {
    std::lock_guard lock(impl_->mutex);
    impl_->options.suggestionCount = count;
}

void MarketSim::SetLevelOneCount(int count) {
    std::lock_guard lock(impl_->mutex);
    impl_->options.levelOneCount = count;
}

void MarketSim::SetUpdateOffer(std::optional<SimUpdateOffer> offer) {
    std::lock_guard lock(impl_->mutex);
    impl_->options.updateOffer = std::move(offer);
}

void MarketSim::SetDownloadBytes(std::string bytes) {
    std::lock_guard lock(impl_->mutex);
    impl_->options.downloadBytes = std::move(bytes);
}

void MarketSim::ServePath(const std::string& target, std::string body, int status,
                          std::string contentType, bool exact) {
    std::lock_guard lock(impl_->mutex);
    impl_->rules.push_back({target, exact, std::nullopt, std::nullopt, true, status,
                            std::move(body), std::move(contentType)});
}

void MarketSim::FailPath(const std::string& target, Fault fault, bool exact) {
    std::lock_guard lock(impl_->mutex);
    // Status 0 is never sent, as Handle uses a rule's status only together with its own body.
    impl_->rules.push_back({target, exact, fault, std::nullopt, false, 0, {}, {}});
}

void MarketSim::FailPathWithBody(const std::string& target, Fault fault, std::string body,
                                 bool exact, std::string contentType) {
    std::lock_guard lock(impl_->mutex);
    impl_->rules.push_back(
        {target, exact, fault, std::nullopt, true, 200, std::move(body), std::move(contentType)});
}

void MarketSim::RedirectPath(const std::string& target, std::string location, bool exact) {
    std::lock_guard lock(impl_->mutex);
    impl_->rules.push_back({target, exact, std::nullopt, std::move(location), false, 0, {}, {}});
}

void MarketSim::FailGoodsPage(const std::string& goodsId, Fault fault) {
    // Exact, so that id 12 does not also fail id 123. A request with a further query parameter is
    // not matched either.
    FailPath("/goods2.html?goods_id=" + goodsId, fault, true);
}

void MarketSim::ClearRules() {
    {
        std::lock_guard lock(impl_->mutex);
        impl_->rules.clear();
        // Handlers work on copies of their rules, so the changed number is what tells the held and
        // trickled ones to end.
        ++impl_->generation;
    }
    impl_->wake.notify_all();
}

void MarketSim::SetSearchGoods(const std::string& keyword, std::vector<SimGoods> goods) {
    std::lock_guard lock(impl_->mutex);
    impl_->searchGoods[keyword] = std::move(goods);
}

void MarketSim::ClearSearchGoods() {
    std::lock_guard lock(impl_->mutex);
    impl_->searchGoods.clear();
}

// Works on a copy of the current answer and stores it, after which the keyword no longer follows
// the seed or the promoted count. With promoted A, B, C and others between them, moving A to place
// 1 first removes it, then inserts it before C, giving B, A, C.
bool MarketSim::MovePromotedGoods(const std::string& keyword, const std::string& goodsId,
                                  std::optional<int> place) {
    std::vector<SimGoods> goods = SearchGoods(keyword);
    const auto moving = std::find_if(goods.begin(), goods.end(), [&](const SimGoods& g) {
        return g.ad && g.goodsId == goodsId;
    });
    if (moving == goods.end()) return false;
    // Copied out first, because erase invalidates the iterator.
    const SimGoods moved = *moving;
    goods.erase(moving);
    if (place) {
        // Before the promoted goods now at that place, else after the last promoted goods.
        const int target = std::max(*place, 0);
        auto at = goods.end();
        // Stays at the front when no other promoted goods are left, so the moved item then becomes
        // the first record.
        auto afterLastPromoted = goods.begin();
        int seen = 0;
        for (auto it = goods.begin(); it != goods.end(); ++it) {
            if (!it->ad) continue;
            if (seen++ == target) {
                at = it;
                break;
            }
            afterLastPromoted = it + 1;
        }
        if (at == goods.end()) at = afterLastPromoted;
        goods.insert(at, moved);
    }
    SetSearchGoods(keyword, std::move(goods));
    return true;
}

// Makes the same choice as Route, stored goods first and generated ones otherwise, so tests see
// the list a client was sent. The two must change together.
std::vector<SimGoods> MarketSim::SearchGoods(const std::string& keyword) const {
    std::lock_guard lock(impl_->mutex);
    if (auto it = impl_->searchGoods.find(keyword); it != impl_->searchGoods.end()) {
        return it->second;
    }
    return MakeSearchGoods(keyword, impl_->options.seed, impl_->options.promotedCount);
}

std::vector<SimGoods> MarketSim::PromotedSearchGoods(const std::string& keyword) const {
    std::vector<SimGoods> promoted;
    for (SimGoods& goods : SearchGoods(keyword)) {
        if (goods.ad) promoted.push_back(std::move(goods));
    }
    return promoted;
}

std::optional<SimGoodsPage> MarketSim::GoodsPage(const std::string& goodsId) const {
    return MakeGoodsPage(goodsId, Options().seed);
}

std::vector<SimGoods> MarketSim::PromotedCategoryGoods(const std::string& categoryId) const {
    const MarketSimOptions current = Options();
    std::vector<SimGoods> promoted;
    for (SimGoods& goods :
         MakeCategoryGoods(categoryId, current.seed, current.categoryPromotedCount,
                           current.categoryCaptureForm)) {
        if (goods.ad) promoted.push_back(std::move(goods));
    }
    return promoted;
}

std::vector<SimCategory> MarketSim::Subcategories(const std::string& parentId) const {
    const MarketSimOptions current = Options();
    return MakeSubcategories(parentId, current.seed, current.subcategoryCount);
}

std::vector<std::string> MarketSim::Suggestions(const std::string& word) const {
    const MarketSimOptions current = Options();
    return MakeSuggestions(word, current.seed, current.suggestionCount);
}

std::vector<std::string> MarketSim::RequestLog() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->log;
}

std::vector<std::string> MarketSim::RequestCookies() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->cookieLog;
}

void MarketSim::ClearRequestLog() {
    std::lock_guard lock(impl_->mutex);
    // Both logs are cleared under one lock, so equal indexes keep meaning the same request.
    impl_->log.clear();
    impl_->cookieLog.clear();
}

int MarketSim::HeldRequests() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->held;
}

int MarketSim::TricklingRequests() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->trickling;
}

}  // namespace vantrel::sim
