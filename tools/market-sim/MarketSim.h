#pragma once
// An imitation of the marketplace's endpoints and of the maker's site on 127.0.0.1: one port
// answers for every host. Runs its own server thread; every setter may be called while it runs.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "SimData.h"

namespace vantrel::sim {

struct MarketSimOptions {
    uint64_t seed = 1;
    int latencyMs = 0;                          // added before every answer
    std::optional<int> promotedCount;           // keyword search: exact number of promoted goods
    std::optional<int> categoryPromotedCount;   // category promotion: exact number
    std::optional<int> subcategoryCount;        // groups tree answers: exact number (0..20)
    std::optional<int> suggestionCount;         // suggestion answers: exact number
    int levelOneCount = 16;                     // entries on the maker's page (0..16)
    std::optional<SimUpdateOffer> updateOffer;  // none by default
    std::string downloadBytes = "Corvane update payload\n";
    int holdLimitMs = 120000;  // the longest a "never answers" request is held
};

// What a rule does with a matching request.
enum class Fault {
    NotFound,         // status 404 with an empty body
    CloseConnection,  // headers promise a body, then the connection is closed
    NeverAnswer,      // held until Stop() (or the hold limit), then closed
};

class MarketSim {
public:
    explicit MarketSim(MarketSimOptions options = {});
    ~MarketSim();
    MarketSim(const MarketSim&) = delete;
    MarketSim& operator=(const MarketSim&) = delete;

    // Listens on 127.0.0.1; port 0 takes a free port. False when the port cannot be bound.
    bool Start(int port = 0);
    // Returns once the server thread has ended; held requests are released first.
    void Stop();
    int Port() const { return port_; }
    // "127.0.0.1:<port>", the form the VANTREL_*_HOST variables take.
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
    // The goods page of exactly this goods id fails.
    void FailGoodsPage(const std::string& goodsId, Fault fault);
    void ClearRules();

    // The search answer of this keyword (UTF-8, as decoded from the query) uses these goods.
    void SetSearchGoods(const std::string& keyword, std::vector<SimGoods> goods);
    void ClearSearchGoods();

    // The data behind the answers, for tests that check what a client made of them.
    std::vector<SimGoods> SearchGoods(const std::string& keyword) const;
    std::vector<SimGoods> PromotedSearchGoods(const std::string& keyword) const;
    std::optional<SimGoodsPage> GoodsPage(const std::string& goodsId) const;
    std::vector<SimGoods> PromotedCategoryGoods(const std::string& categoryId) const;
    std::vector<SimCategory> Subcategories(const std::string& parentId) const;
    std::vector<std::string> Suggestions(const std::string& word) const;

    // Targets of the requests received so far, in arrival order.
    std::vector<std::string> RequestLog() const;
    void ClearRequestLog();
    // Requests currently held by NeverAnswer.
    int HeldRequests() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    int port_ = 0;
};

}  // namespace vantrel::sim
