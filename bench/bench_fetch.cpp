// The page fetches on the event loop against a loopback server.
//
//   RESULT timed-fetch-500 ratio=<ours / one curl process, 500 GETs, 2 ms latency> target=1.05
//   RESULT timed-fetch-500-nolatency ratio=<the same without latency>
//   RESULT cookies-50-per-page ratio=<1000 goods pages setting 50 fresh cookies each / the same
//                                     pages without cookies, 2 ms latency> target=1.5
//   RESULT cookies-50-per-page-nolatency ratio=<the same without latency>
// Without latency the cookie comparison mostly weighs the header lines themselves: 50
// Set-Cookie lines a page for curl and the server to parse and write, and 150 cookies in each
// request; the store's own share is about 20 us a page.

#include <benchmark/benchmark.h>
#include <httplib.h>

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "web/Exchange.h"
#include "web/Fetch.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int kRequests = 500;
constexpr int kGoodsPages = 1000;
constexpr int kCookiesPerPage = 50;
constexpr int kRounds = 3;

class PageServer {
public:
    // `pageBytes` of page; with `cookiesPerPage`, every answer sets that many cookies never
    // seen before.
    PageServer(std::chrono::microseconds latency, size_t pageBytes = 2000, int cookiesPerPage = 0)
        : page_(pageBytes, 'p') {
        server_.set_tcp_nodelay(true);
        server_.set_keep_alive_max_count(100000);
        server_.Get("/page", [this, latency, cookiesPerPage](const httplib::Request&,
                                                            httplib::Response& response) {
            if (latency.count() > 0) std::this_thread::sleep_for(latency);
            const int page = answered_++;
            for (int i = 0; i < cookiesPerPage; ++i) {
                response.headers.emplace("Set-Cookie", "api_" + std::to_string(page) + "_" +
                                                           std::to_string(i) +
                                                           "=a8f3c1d2e4b5; Path=/");
            }
            response.set_content(page_, "text/html");
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::yield();
    }
    ~PageServer() {
        server_.stop();
        thread_.join();
    }

    std::string Url(int i) const {
        return "http://127.0.0.1:" + std::to_string(port_) + "/page?i=" + std::to_string(i);
    }
    int Port() const { return port_; }
    size_t PageBytes() const { return page_.size(); }

private:
    std::string page_;
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
    std::atomic<int> answered_{0};
};

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

enum class Via { TimedFetch, PageAccess };

// One after another, as an analysis fetches its pages (goods pages through the page access).
// Takes values: a coroutine's reference parameters dangle after its first suspension.
QCoro::Task<bool> FetchInTurn(int port, int count, size_t expectedBytes, Via via) {
    for (int i = 0; i < count; ++i) {
        const std::string url =
            "http://127.0.0.1:" + std::to_string(port) + "/page?i=" + std::to_string(i);
        // Not one co_await per branch of a conditional expression: g++ 12 destroys the
        // result twice.
        vantrel::PageAnswer page;
        if (via == Via::TimedFetch) {
            page = co_await vantrel::FetchPageTimed(url);
        } else {
            page = co_await vantrel::网页_访问(url);
        }
        if (!page.Answered() || page.body.size() != expectedBytes) {
            std::fprintf(stderr, "unexpected answer: %s, %zu bytes\n",
                         vantrel::DescribeOutcome(page.exchange.outcome), page.body.size());
            co_return false;
        }
    }
    co_return true;
}

double TimeOurs(const PageServer& server, int count, Via via = Via::TimedFetch) {
    const Clock::time_point start = Clock::now();
    if (!QCoro::waitFor(FetchInTurn(server.Port(), count, server.PageBytes(), via))) {
        std::exit(1);
    }
    return SecondsSince(start);
}

// One curl process fetching every address in turn over one kept-alive connection.
double TimeCurl(const PageServer& server) {
    std::string command = "curl -s -o /dev/null";
    for (int i = 0; i < kRequests; ++i) command += " '" + server.Url(i) + "'";
    command += " > /dev/null";
    const Clock::time_point start = Clock::now();
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "curl failed\n");
        std::exit(1);
    }
    return SecondsSince(start);
}

// Best of a few rounds of each, so that one disturbed round does not decide.
double Ratio(std::chrono::microseconds latency, const char* label) {
    PageServer server(latency);
    double ours = 1e9;
    double curl = 1e9;
    for (int round = 0; round < kRounds; ++round) {
        ours = std::min(ours, TimeOurs(server, kRequests));
        curl = std::min(curl, TimeCurl(server));
    }
    std::printf("%s: ours %.3f s, curl %.3f s for %d requests\n", label, ours, curl, kRequests);
    // The server stops sooner without connections kept open to it.
    vantrel::exchange::CloseIdleConnections();
    return ours / curl;
}

// Goods pages of 30 KB through the page access, with and without 50 fresh cookies each; the
// store starts empty. With cookies every request also carries the 150 cookies kept.
double CookieRatio(std::chrono::microseconds latency, const char* label) {
    constexpr size_t kGoodsPageBytes = 30000;
    PageServer plain(latency, kGoodsPageBytes, 0);
    PageServer cookies(latency, kGoodsPageBytes, kCookiesPerPage);
    double without = 1e9;
    double with = 1e9;
    size_t kept = 0;
    for (int round = 0; round < kRounds; ++round) {
        vantrel::exchange::ForgetStoredCookies();
        without = std::min(without, TimeOurs(plain, kGoodsPages, Via::PageAccess));
        vantrel::exchange::ForgetStoredCookies();
        with = std::min(with, TimeOurs(cookies, kGoodsPages, Via::PageAccess));
        kept = vantrel::exchange::StoredCookies().size();
    }
    std::printf("goods pages, %s: %.3f s with %d fresh cookies each (%zu kept), %.3f s without, "
                "%d pages\n",
                label, with, kCookiesPerPage, kept, without, kGoodsPages);
    vantrel::exchange::ForgetStoredCookies();
    vantrel::exchange::CloseIdleConnections();
    return with / without;
}

void BM_TimedFetchSmallPage(benchmark::State& state) {
    PageServer server(0us);
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(QCoro::waitFor(vantrel::FetchPageTimed(server.Url(i++))));
    }
    vantrel::exchange::CloseIdleConnections();
}
BENCHMARK(BM_TimedFetchSmallPage)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    const double withLatency = Ratio(2ms, "2 ms latency");
    const double withoutLatency = Ratio(0us, "no latency");
    const double cookies = CookieRatio(2ms, "2 ms latency");
    const double cookiesWithoutLatency = CookieRatio(0us, "no latency");
    std::printf("RESULT timed-fetch-500 ratio=%.3f target=1.05\n", withLatency);
    std::printf("RESULT timed-fetch-500-nolatency ratio=%.3f\n", withoutLatency);
    std::printf("RESULT cookies-50-per-page ratio=%.3f target=1.5\n", cookies);
    std::printf("RESULT cookies-50-per-page-nolatency ratio=%.3f\n", cookiesWithoutLatency);
    vantrel::CancelAllFetches();
    return 0;
}
