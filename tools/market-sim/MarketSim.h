#pragma once
// An imitation of the marketplace's endpoints and of the maker's site on 127.0.0.1: one port
// answers for every host. Runs its own server thread; every setter may be called while it runs.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "SimData.h"

namespace vantrel::sim {

struct MarketSimOptions {
    uint64_t seed = 1;
    int latencyMs = 0;                         // added before every answer
    std::optional<int> promotedCount;          // keyword search: exact number of promoted goods
    std::optional<int> categoryPromotedCount;  // category promotion: exact number
    bool categoryCaptureForm = false;     // category ads as in the 2018 capture: no bid, no quality
    std::optional<int> subcategoryCount;  // groups tree answers: exact number (0..20)
    std::optional<int> suggestionCount;   // suggestion answers: exact number
    int levelOneCount = 16;               // entries on the maker's page (0..16)
    std::optional<SimUpdateOffer> updateOffer;  // none by default
    std::string downloadBytes = "Corvane update payload\n";
    int holdLimitMs = 120000;      // the longest a "never answers" request is held
    int trickleIntervalMs = 1000;  // Fault::Trickle sends one byte per interval
    size_t searchAnswerBytes = 0;  // search answers grown to at least this size by filler
    size_t goodsPageBytes = 0;     // goods pages grown to at least this size by filler
    // PEM files of a certificate and its key: the imitation then serves https only. Read when
    // the imitation is made; later changes have no effect.
    std::string tlsCertificateFile;
    std::string tlsKeyFile;
};

// What a rule does with a matching request. The last four wrap the answer the request would
// otherwise get (the generated one, or the rule's own body).
enum class Fault {
    NotFound,         // status 404 with an empty body
    CloseConnection,  // headers promise a body, then the connection is closed
    NeverAnswer,      // held until Stop(), ClearRules() or the hold limit, then closed
    DropMidBody,      // the full headers and the first half (size / 2) of the body, then closed
    Trickle,          // one byte per trickle interval, until done, Stop() or ClearRules()
    HugeHeaders,      // about 100 KB of header lines, kFarCookie near their end, then the answer
    RedirectToSelf,   // 302 whose Location is the request's own target
};

// The cookie that Fault::HugeHeaders sets after about 100 KB of other header lines.
inline constexpr const char* kFarCookieName = "sim_far";
inline constexpr const char* kFarCookieValue = "kept";
inline constexpr size_t kHugeHeaderBytes = 100 * 1024;

class MarketSim {
public:
    explicit MarketSim(MarketSimOptions options = {});
    ~MarketSim();
    MarketSim(const MarketSim&) = delete;
    MarketSim& operator=(const MarketSim&) = delete;

    // Listens on 127.0.0.1; port 0 takes a free port. False when the port cannot be bound, or the
    // certificate or key of a TLS imitation cannot be read.
    bool Start(int port = 0);
    // Returns once the server thread has ended; held requests are released first.
    void Stop();
    int Port() const { return port_; }
    // "127.0.0.1:<port>" ("https://127.0.0.1:<port>" when serving TLS), the form the
    // VANTREL_*_HOST variables take.
    std::string HostAndPort() const;

    MarketSimOptions Options() const;
    void SetOptions(const MarketSimOptions& options);
    void SetSeed(uint64_t seed);
    void SetLatencyMs(int milliseconds);
    void SetPromotedCount(std::optional<int> count);
    void SetCategoryPromotedCount(std::optional<int> count);
    void SetSubcategoryCount(std::optional<int> count);
    void SetSuggestionCount(std::optional<int> count);
    void SetLevelOneCount(int count);
    void SetUpdateOffer(std::optional<SimUpdateOffer> offer);
    void SetDownloadBytes(std::string bytes);

    // Rules, looked at before the endpoints, the latest first. A target is the request's path
    // and query as sent (still percent-encoded); a rule matches a target that starts with its
    // text, or only an equal one when exact.
    void ServePath(const std::string& target, std::string body, int status = 200,
                   std::string contentType = "text/html; charset=utf-8", bool exact = false);
    void FailPath(const std::string& target, Fault fault, bool exact = false);
    // The fault applied to this body instead of the generated answer (e.g. a small body
    // trickled, or an answer of one's own cut in half).
    void FailPathWithBody(const std::string& target, Fault fault, std::string body,
                          bool exact = false, std::string contentType = "text/html; charset=utf-8");
    // A 302 to `location` (a path or a whole address); two of them make a loop.
    void RedirectPath(const std::string& target, std::string location, bool exact = false);
    // The goods page of exactly this goods id fails.
    void FailGoodsPage(const std::string& goodsId, Fault fault);
    void ClearRules();

    // The search answer of this keyword (UTF-8, as decoded from the query) uses these goods.
    void SetSearchGoods(const std::string& keyword, std::vector<SimGoods> goods);
    void ClearSearchGoods();
    // Moves the promoted goods `goodsId` of the keyword's answer to promoted place `place` (from
    // 0, among the promoted records only; past the last means last), or out of the answer when
    // no place is given. The other goods keep their order; the keyword answers with the result
    // from now on, as after SetSearchGoods. False when the answer has no such promoted goods.
    bool MovePromotedGoods(const std::string& keyword, const std::string& goodsId,
                           std::optional<int> place);

    // The data behind the answers, for tests that check what a client made of them.
    std::vector<SimGoods> SearchGoods(const std::string& keyword) const;
    std::vector<SimGoods> PromotedSearchGoods(const std::string& keyword) const;
    std::optional<SimGoodsPage> GoodsPage(const std::string& goodsId) const;
    std::vector<SimGoods> PromotedCategoryGoods(const std::string& categoryId) const;
    std::vector<SimCategory> Subcategories(const std::string& parentId) const;
    std::vector<std::string> Suggestions(const std::string& word) const;

    // Targets of the requests received so far, in arrival order.
    std::vector<std::string> RequestLog() const;
    // The Cookie header of each of those requests (empty when none was sent), in the same order.
    std::vector<std::string> RequestCookies() const;
    void ClearRequestLog();
    // Requests currently held by NeverAnswer.
    int HeldRequests() const;
    // Answers currently being trickled.
    int TricklingRequests() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    int port_ = 0;
};

}  // namespace vantrel::sim
