// Keyword analysis costs: reading the promoted records out of a large search answer, and a whole
// analysis against the imitation marketplace beside curl fetching the same addresses.
//
//   RESULT parse-search-5mb ratio=<ParseSearchSlots / plain scan for "max_cost"> target=10
//   RESULT keyword-200 ratio=<AnalyseKeyword / curl, same 201 addresses> target=1.10
//   RESULT near-miss-scan ratio=<ParseSearchSlots on near-miss records / on a normal answer of
//          the same size> target=10

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "MarketSim.h"
#include "market/Analysis.h"
#include "market/Endpoints.h"
#include "market/Formats.h"
#include "market/KeywordAnalysis.h"
#include "text/CodePage.h"

namespace {

using namespace vantrel;

std::unique_ptr<sim::MarketSim> theSim;
const std::string kKeywordUtf8 = "鞋子";

const std::string& LargeAnswer() {
    static const std::string answer =
        sim::SearchAnswer(sim::MakeSearchGoods(kKeywordUtf8, 1, 1000), 1);
    return answer;
}

void BM_ParseSearchSlots(benchmark::State& state) {
    const std::string& answer = LargeAnswer();
    size_t slotCount = 0;
    for (auto _ : state) {
        const auto parsed = ParseSearchSlots(answer);
        slotCount = parsed.size();
        benchmark::DoNotOptimize(parsed.data());
    }
    if (slotCount != 1000) state.SkipWithError("the answer did not give 1000 slots");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * answer.size()));
}
BENCHMARK(BM_ParseSearchSlots)->Unit(benchmark::kMillisecond);

// The floor: finding every record's start without reading anything.
void BM_PlainScan(benchmark::State& state) {
    const std::string& answer = LargeAnswer();
    size_t found = 0;
    for (auto _ : state) {
        found = 0;
        for (size_t at = answer.find("max_cost"); at != std::string::npos;
             at = answer.find("max_cost", at + 8)) {
            ++found;
        }
        benchmark::DoNotOptimize(found);
    }
    if (found != 1000) state.SkipWithError("the scan did not find 1000 records");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * answer.size()));
}
BENCHMARK(BM_PlainScan)->Unit(benchmark::kMillisecond);

constexpr size_t kNearMissBytes = 7'600'000;

// Records that look like promotion records but never complete the search-slot pattern: every
// lazy group can end at any of the many places offered, and the line ends before the last word.
const std::string& NearMissAnswer() {
    static const std::string answer = [] {
        std::string record = "{\"ad\":{\"max_cost\":1";
        while (record.size() < 9000) {
            record += ",\"cost_type\":0,\"meli\":1,\"scene_id\":2,\"goods_id\":1,\"init_bid\":1";
        }
        record += "}}\n,";
        std::string text = "{\"goods_list\":[";
        while (text.size() < kNearMissBytes) text += record;
        text += "{}]}";
        return text;
    }();
    return answer;
}

const std::string& NormalAnswerOfNearMissSize() {
    static const std::string answer = sim::PaddedSearchAnswer(
        sim::MakeSearchGoods(kKeywordUtf8, 1, 1000), 1, NearMissAnswer().size());
    return answer;
}

void ScanAnswer(benchmark::State& state, const std::string& answer) {
    for (auto _ : state) {
        const auto parsed = ParseSearchSlots(answer);
        benchmark::DoNotOptimize(parsed.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * answer.size()));
}

void BM_NearMissScan(benchmark::State& state) { ScanAnswer(state, NearMissAnswer()); }
BENCHMARK(BM_NearMissScan)->Unit(benchmark::kMillisecond);

void BM_NormalScanSameSize(benchmark::State& state) {
    ScanAnswer(state, NormalAnswerOfNearMissSize());
}
BENCHMARK(BM_NormalScanSameSize)->Unit(benchmark::kMillisecond);

void BM_AnalyseKeyword200(benchmark::State& state) {
    const GbkText keyword = Utf8ToGbk(kKeywordUtf8);
    int rows = 0;
    for (auto _ : state) {
        rows = 0;
        AnalysisEvents events;
        events.onRow = [&](int, const PromotedGoodsRow&) { ++rows; };
        AnalysisContext context;
        context.hosts = HostsFromEnvironment();
        QCoro::waitFor(AnalyseKeyword(context, keyword, events));
    }
    if (rows != 200) state.SkipWithError("the analysis did not give 200 rows");
}
BENCHMARK(BM_AnalyseKeyword200)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// curl in one process over the same search address and goods pages, reusing its connection.
void BM_Curl201(benchmark::State& state) {
    const std::string config = "/tmp/vantrel-bench-curl-" + std::to_string(getpid()) + ".cfg";
    {
        std::ofstream out(config);
        out << "url = \"" << MakeSearchUrl(HostsFromEnvironment(), Utf8ToGbk(kKeywordUtf8)) << "\"\n"
            << "output = \"/dev/null\"\n";
        for (const auto& goods : theSim->PromotedSearchGoods(kKeywordUtf8)) {
            out << "url = \"" << MakeGoodsPageUrl(HostsFromEnvironment(), goods.goodsId) << "\"\n"
                << "output = \"/dev/null\"\n";
        }
    }
    const std::string command = "curl -s -K " + config;
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) state.SkipWithError("curl failed");
    }
    std::remove(config.c_str());
}
BENCHMARK(BM_Curl201)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// Keeps each benchmark's mean times per iteration while printing as usual: CPU time for the
// parsing (one thread, steady on a busy machine), wall time for the whole runs (mostly waiting).
class CollectingReporter : public benchmark::ConsoleReporter {
public:
    // No colours: the RESULT lines that follow must start clean.
    CollectingReporter() : ConsoleReporter(OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.error_occurred || run.iterations == 0) continue;
            const auto iterations = static_cast<double>(run.iterations);
            cpu[run.benchmark_name()] = run.cpu_accumulated_time / iterations;
            real[run.benchmark_name()] = run.real_accumulated_time / iterations;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> cpu;
    std::map<std::string, double> real;
};

void PrintRatio(const std::map<std::string, double>& times, const char* name,
                const std::string& measured, const std::string& baseline, const char* target) {
    const auto m = times.find(measured);
    const auto b = times.find(baseline);
    if (m == times.end() || b == times.end() || b->second <= 0) {
        std::printf("RESULT %s ratio=nan target=%s\n", name, target);
        return;
    }
    std::printf("RESULT %s ratio=%.3f target=%s\n", name, m->second / b->second, target);
}

}  // namespace

int main(int argc, char** argv) {
    sim::MarketSimOptions options;
    options.latencyMs = 2;
    options.promotedCount = 200;
    theSim = std::make_unique<sim::MarketSim>(options);
    if (!theSim->Start()) {
        std::fprintf(stderr, "cannot start the imitation marketplace\n");
        return 1;
    }
    // Host names are read once: point them at the imitation before any address is built.
    for (const char* name : {"VANTREL_SEARCH_HOST", "VANTREL_OPERATION_HOST", "VANTREL_MOBILE_HOST",
                             "VANTREL_MAKER_HOST"}) {
        setenv(name, theSim->HostAndPort().c_str(), 1);
    }
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    theSim->Stop();

    PrintRatio(reporter.cpu, "parse-search-5mb", "BM_ParseSearchSlots", "BM_PlainScan", "10");
    PrintRatio(reporter.cpu, "near-miss-scan", "BM_NearMissScan", "BM_NormalScanSameSize", "10");
    PrintRatio(reporter.real, "keyword-200", "BM_AnalyseKeyword200/iterations:5/real_time",
               "BM_Curl201/iterations:5/real_time", "1.10");
    return 0;
}
