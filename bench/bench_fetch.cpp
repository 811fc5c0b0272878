// The timed fetch against a plain curl process: 500 sequential GETs of a small page from a
// loopback server, once with 2 ms of server latency per answer and once without.

#include <benchmark/benchmark.h>
#include <httplib.h>

#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "web/Fetch.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int kRequests = 500;
constexpr int kRounds = 3;

class PageServer {
public:
    explicit PageServer(std::chrono::microseconds latency) : page_(2000, 'p') {
        server_.set_tcp_nodelay(true);
        server_.set_keep_alive_max_count(100000);
        server_.Get("/page", [this, latency](const httplib::Request&, httplib::Response& response) {
            if (latency.count() > 0) std::this_thread::sleep_for(latency);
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

private:
    std::string page_;
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
};

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double TimeOurs(const PageServer& server) {
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < kRequests; ++i) {
        vantrel::GbkText url = server.Url(i);
        const vantrel::ByteBuffer body = vantrel::FetchPageTimed(url);
        if (body.size() != 2000) {
            std::fprintf(stderr, "unexpected answer of %zu bytes\n", body.size());
            std::exit(1);
        }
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
        ours = std::min(ours, TimeOurs(server));
        curl = std::min(curl, TimeCurl(server));
    }
    std::printf("%s: ours %.3f s, curl %.3f s for %d requests\n", label, ours, curl, kRequests);
    return ours / curl;
}

void BM_TimedFetchSmallPage(benchmark::State& state) {
    PageServer server(0us);
    int i = 0;
    for (auto _ : state) {
        vantrel::GbkText url = server.Url(i++);
        benchmark::DoNotOptimize(vantrel::FetchPageTimed(url));
    }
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
    std::printf("RESULT timed-fetch-500 ratio=%.3f target=1.10\n", withLatency);
    std::printf("RESULT timed-fetch-500-nolatency ratio=%.3f\n", withoutLatency);
    vantrel::ShutdownFetchWorkers();
    return 0;
}
