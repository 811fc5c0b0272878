// vantrel-market-sim: the imitation marketplace as a program, for the demo and for scripts.
// Prints the address it listens on as its first line, then serves until SIGINT or SIGTERM.

#include <pthread.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "MarketSim.h"

namespace {

void Usage(const char* program) {
    std::fprintf(stderr,
                 "usage: %s [--port N] [--latency-ms MS] [--seed S] [--promoted N]\n"
                 "          [--category-promoted N] [--subcategories N] [--level-one N]\n"
                 "          [--update-version V [--update-url URL]]\n"
                 "          [--fault PATH-PREFIX=KIND]... [--redirect PATH-PREFIX=LOCATION]...\n"
                 "          [--trickle-interval-ms MS] [--hold-limit-ms MS]\n"
                 "          [--search-bytes N] [--goods-page-bytes N]\n"
                 "KIND: not-found, close, never-answer, drop-mid-body, trickle, huge-headers,\n"
                 "      redirect-self\n",
                 program);
}

std::optional<vantrel::sim::Fault> FaultNamed(const std::string& name) {
    using vantrel::sim::Fault;
    static const std::map<std::string, Fault> kinds = {{"not-found", Fault::NotFound},
                                                       {"close", Fault::CloseConnection},
                                                       {"never-answer", Fault::NeverAnswer},
                                                       {"drop-mid-body", Fault::DropMidBody},
                                                       {"trickle", Fault::Trickle},
                                                       {"huge-headers", Fault::HugeHeaders},
                                                       {"redirect-self", Fault::RedirectToSelf}};
    const auto it = kinds.find(name);
    if (it == kinds.end()) return std::nullopt;
    return it->second;
}

bool ParseNumber(const char* text, long long low, long long high, long long& value) {
    char* end = nullptr;
    errno = 0;
    value = std::strtoll(text, &end, 10);
    return errno == 0 && end != text && *end == '\0' && value >= low && value <= high;
}

// "PREFIX=KIND": the kind is the text after the last "=", so a prefix may hold a query.
bool SplitFault(const std::string& text, std::string& prefix, std::string& kind) {
    const size_t equals = text.rfind('=');
    if (equals == std::string::npos || equals == 0) return false;
    prefix = text.substr(0, equals);
    kind = text.substr(equals + 1);
    return true;
}

// "PREFIX=LOCATION": split at the first "=" that a path ("/") or an address ("http") follows.
bool SplitRedirect(const std::string& text, std::string& prefix, std::string& location) {
    for (size_t equals = text.find('='); equals != std::string::npos;
         equals = text.find('=', equals + 1)) {
        const std::string rest = text.substr(equals + 1);
        if (equals > 0 && (rest.starts_with("/") || rest.starts_with("http"))) {
            prefix = text.substr(0, equals);
            location = rest;
            return true;
        }
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace vantrel::sim;
    MarketSimOptions options;
    long long port = 0;
    std::string updateVersion;
    std::string updateUrl;
    bool offer = false;
    std::vector<std::pair<std::string, Fault>> faults;
    std::vector<std::pair<std::string, std::string>> redirects;
    for (int i = 1; i < argc; ++i) {
        const std::string flag = argv[i];
        if (flag == "--help" || flag == "-h") {
            Usage(argv[0]);
            return 0;
        }
        if (i + 1 >= argc) {
            Usage(argv[0]);
            return 2;
        }
        const char* value = argv[++i];
        long long number = 0;
        bool ok = true;
        if (flag == "--port") {
            ok = ParseNumber(value, 0, 65535, port);
        } else if (flag == "--latency-ms") {
            ok = ParseNumber(value, 0, 600000, number);
            options.latencyMs = static_cast<int>(number);
        } else if (flag == "--seed") {
            ok = ParseNumber(value, 0, INT64_MAX, number);
            options.seed = static_cast<uint64_t>(number);
        } else if (flag == "--promoted") {
            ok = ParseNumber(value, 0, kMaxPromoted, number);
            options.promotedCount = static_cast<int>(number);
        } else if (flag == "--category-promoted") {
            ok = ParseNumber(value, 0, kMaxPromoted, number);
            options.categoryPromotedCount = static_cast<int>(number);
        } else if (flag == "--subcategories") {
            ok = ParseNumber(value, 0, 20, number);
            options.subcategoryCount = static_cast<int>(number);
        } else if (flag == "--level-one") {
            ok = ParseNumber(value, 0, 16, number);
            options.levelOneCount = static_cast<int>(number);
        } else if (flag == "--update-version") {
            updateVersion = value;
            offer = true;
        } else if (flag == "--update-url") {
            updateUrl = value;
        } else if (flag == "--fault") {
            std::string prefix;
            std::string kind;
            std::optional<Fault> fault;
            ok = SplitFault(value, prefix, kind) && (fault = FaultNamed(kind)).has_value();
            if (ok) faults.emplace_back(prefix, *fault);
        } else if (flag == "--redirect") {
            std::string prefix;
            std::string location;
            ok = SplitRedirect(value, prefix, location);
            if (ok) redirects.emplace_back(prefix, location);
        } else if (flag == "--trickle-interval-ms") {
            ok = ParseNumber(value, 1, 600000, number);
            options.trickleIntervalMs = static_cast<int>(number);
        } else if (flag == "--hold-limit-ms") {
            ok = ParseNumber(value, 0, 3600000, number);
            options.holdLimitMs = static_cast<int>(number);
        } else if (flag == "--search-bytes") {
            ok = ParseNumber(value, 0, 1LL << 30, number);
            options.searchAnswerBytes = static_cast<size_t>(number);
        } else if (flag == "--goods-page-bytes") {
            ok = ParseNumber(value, 0, 1LL << 30, number);
            options.goodsPageBytes = static_cast<size_t>(number);
        } else {
            ok = false;
        }
        if (!ok) {
            std::fprintf(stderr, "%s: bad argument %s %s\n", argv[0], flag.c_str(), value);
            Usage(argv[0]);
            return 2;
        }
    }
    if (offer) options.updateOffer = SimUpdateOffer{updateUrl, updateVersion};

    // Block the stop signals before the server threads exist, so that only sigwait sees them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    MarketSim sim(options);
    for (const auto& [prefix, fault] : faults) sim.FailPath(prefix, fault);
    for (const auto& [prefix, location] : redirects) sim.RedirectPath(prefix, location);
    if (!sim.Start(static_cast<int>(port))) {
        std::fprintf(stderr, "%s: cannot listen on 127.0.0.1:%lld\n", argv[0], port);
        return 1;
    }
    std::printf("%s\n", sim.HostAndPort().c_str());
    std::fflush(stdout);

    int received = 0;
    sigwait(&stopSignals, &received);
    sim.Stop();
    return 0;
}
