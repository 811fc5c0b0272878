// Keyword analysis costs: reading the placements out of a large search answer and the fields out
// of a goods page of real size, and a whole analysis against the imitation marketplace beside
// curl fetching the same addresses.
//
//   RESULT parse-search-5mb ratio=<ReadSearchAnswer / plain scan for "max_cost"> target=3
//   RESULT keyword-200 ratio=<AnalyseKeyword / curl, same 201 addresses> target=1.10
//   RESULT near-miss-scan ratio=<ReadSearchAnswer on near-miss records / on a normal answer of
//          the same size> target=2
//   RESULT goods-page-read-150k ratio=<ReadGoodsPage on a 150 KB page / one UTF-8 validation
//          pass over it> target=10

#include <benchmark/benchmark.h>
#include <simdjson.h>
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
#include "market/AnswerReader.h"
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

void BM_ReadSearchAnswer(benchmark::State& state) {
    const std::string& answer = LargeAnswer();
    size_t slotCount = 0;
    for (auto _ : state) {
        const auto parsed = ReadSearchAnswer(answer, answer.capacity());
        slotCount = parsed.records.size();
        benchmark::DoNotOptimize(parsed.records.data());
    }
    if (slotCount != 1000) state.SkipWithError("the answer did not give 1000 slots");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * answer.size()));
}
BENCHMARK(BM_ReadSearchAnswer)->Unit(benchmark::kMillisecond);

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
    // Records of other placements carry the key too.
    if (found < 1000) state.SkipWithError("the scan did not find 1000 records");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * answer.size()));
}
BENCHMARK(BM_PlainScan)->Unit(benchmark::kMillisecond);

constexpr size_t kNearMissBytes = 7'600'000;

// Records that looked like promotion records to the byte patterns of old but never completed
// them: each a long run of repeated keys, the kind of answer that once cost a hundred times its
// size. Read as JSON it costs what any answer of its size costs.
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
        const auto parsed = ReadSearchAnswer(answer, answer.capacity());
        benchmark::DoNotOptimize(parsed.records.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * answer.size()));
}

void BM_NearMissScan(benchmark::State& state) { ScanAnswer(state, NearMissAnswer()); }
BENCHMARK(BM_NearMissScan)->Unit(benchmark::kMillisecond);

void BM_NormalScanSameSize(benchmark::State& state) {
    ScanAnswer(state, NormalAnswerOfNearMissSize());
}
BENCHMARK(BM_NormalScanSameSize)->Unit(benchmark::kMillisecond);

constexpr size_t kGoodsPageBytes = 150 * 1024;

const std::string& LargeGoodsPage() {
    static const std::string page =
        sim::PaddedGoodsPageHtml(*sim::MakeGoodsPage("2173242127", 1), kGoodsPageBytes);
    return page;
}

void BM_ReadGoodsPage150k(benchmark::State& state) {
    const std::string& page = LargeGoodsPage();
    bool embedded = false;
    for (auto _ : state) {
        const GoodsPageReading reading = ReadGoodsPage(page, "2173242127");
        embedded = reading.embedded;
        benchmark::DoNotOptimize(reading.detail.goodsName.data());
    }
    if (!embedded) state.SkipWithError("the page was not read from its embedded data");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size()));
}
BENCHMARK(BM_ReadGoodsPage150k)->Unit(benchmark::kMicrosecond);

// The floor: looking at every byte of the page once.
void BM_ValidateUtf8Page150k(benchmark::State& state) {
    const std::string& page = LargeGoodsPage();
    bool valid = false;
    for (auto _ : state) {
        valid = simdjson::validate_utf8(page.data(), page.size());
        benchmark::DoNotOptimize(valid);
    }
    if (!valid) state.SkipWithError("the page is not UTF-8");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size()));
}
BENCHMARK(BM_ValidateUtf8Page150k)->Unit(benchmark::kMicrosecond);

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
        out << "url = \"" << MakeSearchUrl(HostsFromEnvironment(), Utf8ToGbk(kKeywordUtf8))
            << "\"\n"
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

    PrintRatio(reporter.cpu, "parse-search-5mb", "BM_ReadSearchAnswer", "BM_PlainScan", "3");
    PrintRatio(reporter.cpu, "near-miss-scan", "BM_NearMissScan", "BM_NormalScanSameSize", "2");
    PrintRatio(reporter.cpu, "goods-page-read-150k", "BM_ReadGoodsPage150k",
               "BM_ValidateUtf8Page150k", "10");
    PrintRatio(reporter.real, "keyword-200", "BM_AnalyseKeyword200/iterations:5/real_time",
               "BM_Curl201/iterations:5/real_time", "1.10");
    return 0;
}
