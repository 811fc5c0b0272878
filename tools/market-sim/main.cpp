// vantrel-market-sim: the imitation marketplace as a program, for the demo and for scripts.
// Prints the address it listens on as its first line, then serves until SIGINT or SIGTERM.

#include <pthread.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "MarketSim.h"

namespace {

void Usage(const char* program) {
    std::fprintf(stderr,
                 "usage: %s [--port N] [--latency-ms MS] [--seed S] [--promoted N]\n"
                 "          [--category-promoted N] [--subcategories N] [--level-one N]\n"
                 "          [--update-version V [--update-url URL]]\n",
                 program);
}

bool ParseNumber(const char* text, long long low, long long high, long long& value) {
    char* end = nullptr;
    errno = 0;
    value = std::strtoll(text, &end, 10);
    return errno == 0 && end != text && *end == '\0' && value >= low && value <= high;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace vantrel::sim;
    MarketSimOptions options;
    long long port = 0;
    std::string updateVersion;
    std::string updateUrl;
    bool offer = false;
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
