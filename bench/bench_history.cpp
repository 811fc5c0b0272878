// The run history's costs, on a store of a year of daily batches (200 keywords, 20 placements
// each: about 1.5 million placements) made once in a temporary folder:
//
//   RESULT history-record-batch-200 value=<ms to record one more such batch> unit=ms target=50
//   RESULT history-query-year value=<ms for one goods id under one keyword> unit=ms target=20
//   RESULT history-bytes-per-placement value=<file bytes / placements> unit=B
//   RESULT history-open-year value=<ms to open the year's file> unit=ms
//   RESULT history-check-year value=<ms to open it with its check, done once a day> unit=ms
//
// Wall-clock times: recording waits for the disk by design (one synced transaction per run).

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "history/HistoryStore.h"
#include "text/CodePage.h"

namespace {

using namespace vantrel;
namespace fs = std::filesystem;

constexpr int kDays = 365;
constexpr int kKeywords = 200;
constexpr int kPlacements = 20;
constexpr int kPoolPerKeyword = 40;  // goods that take turns in a keyword's placements

std::string g_path;
int64_t g_placements = 0;

// Text of `count` characters drawn from common ones, as goods and shop names are written.
std::string Chinese(std::mt19937_64& random, int count) {
    static const std::vector<std::string> characters = {
        "鞋", "子", "男", "女", "款", "新", "潮", "流", "透", "气", "运", "动", "休", "闲",
        "跑", "步", "板", "网", "红", "同", "复", "古", "百", "搭", "春", "夏", "秋", "冬",
        "季", "韩", "版", "学", "生", "老", "爹", "厚", "底", "增", "高", "帆", "布", "店"};
    std::string text;
    for (int i = 0; i < count; ++i) text += characters[random() % characters.size()];
    return text;
}

std::string KeywordText(int k) {
    std::mt19937_64 random(static_cast<uint64_t>(k) * 7919);
    return Chinese(random, 2 + k % 3) + std::to_string(k);
}

std::string GoodsId(int keyword, int n) {
    return std::to_string(4000000000LL + keyword * 1000 + n);
}

const std::string& TrackedGoods() {
    static const std::string id = GoodsId(0, 0);
    return id;
}

// Day `day`'s batch: each keyword shows 20 goods of its pool, in an order of that day.
history::RunRecord DailyBatch(int day) {
    history::RunRecord run;
    run.startedAt = *history::ParseUtc("2025-01-01T03:00:00Z") + std::chrono::days(day);
    run.kind = history::RunKind::Batch;
    for (int k = 0; k < kKeywords; ++k) {
        std::mt19937_64 random(static_cast<uint64_t>(day) * 1000003 + static_cast<uint64_t>(k));
        std::vector<int> pool(kPoolPerKeyword);
        for (int n = 0; n < kPoolPerKeyword; ++n) pool[static_cast<size_t>(n)] = n;
        std::shuffle(pool.begin(), pool.end(), random);
        history::SearchRecord search;
        search.keyword = Utf8ToGbk(KeywordText(k));
        search.answered = true;
        search.outcome = "answered";
        for (int p = 1; p <= kPlacements; ++p) {
            const int n = pool[static_cast<size_t>(p - 1)];
            std::mt19937_64 goods(static_cast<uint64_t>(k) * 100 + static_cast<uint64_t>(n));
            PromotedGoodsRow row;
            row[0] = std::to_string(p);
            row[1] = Utf8ToGbk(Chinese(goods, 18 + static_cast<int>(goods() % 12)));
            row[2] = GoodsId(k, n);
            row[3] = std::to_string(20 + goods() % 180) + ".9";
            row[4] = std::to_string(10 + goods() % 100) + ".5";
            row[5] = std::to_string(1 + 6 * (p - 1));
            row[6] = std::to_string(60 + random() % 100) + ".5999941826";
            row[7] = std::to_string(random() % 5) + "." + std::to_string(10 + random() % 90);
            row[8] =
                random() % 4 == 0 ? Utf8ToGbk("不限额") : std::to_string(100 * (1 + random() % 20));
            row[9] = std::to_string(goods() % 200000);
            row[10] = std::to_string(goods() % 100);
            row[11] = Utf8ToGbk(Chinese(goods, 4 + static_cast<int>(goods() % 4)) + "店");
            row[12] = std::to_string(goods() % 100000);
            row[13] = goods() % 2 == 0 ? Utf8ToGbk("10万+") : std::to_string(goods() % 100000);
            search.rows.push_back(std::move(row));
        }
        run.searches.push_back(std::move(search));
    }
    return run;
}

bool MakeYear() {
    std::string folder = (fs::temp_directory_path() / "vantrel-bench-history-XXXXXX").string();
    if (mkdtemp(folder.data()) == nullptr) return false;
    g_path = folder + "/history.sqlite3";
    auto opened = history::HistoryStore::Open(g_path);
    if (!opened.store) {
        std::fprintf(stderr, "bench_history: %s\n", opened.error.c_str());
        return false;
    }
    const auto start = std::chrono::steady_clock::now();
    for (int day = 0; day < kDays; ++day) {
        const auto recorded = opened.store->Record(DailyBatch(day));
        if (!recorded.Ok()) {
            std::fprintf(stderr, "bench_history: %s\n", recorded.error.c_str());
            return false;
        }
        g_placements += kKeywords * kPlacements;
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::fprintf(stderr, "bench_history: a year of batches (%lld placements) recorded in %.1f s\n",
                 static_cast<long long>(g_placements), seconds);
    return true;
}

// The file alone, once no connection holds it open (its log folded in).
double BytesPerPlacement() {
    std::error_code error;
    const auto bytes = fs::file_size(g_path, error);
    return error ? -1.0 : static_cast<double>(bytes) / static_cast<double>(g_placements);
}

void BM_QueryYear(benchmark::State& state) {
    auto opened = history::HistoryStore::Open(g_path);
    if (!opened.store) return state.SkipWithError(opened.error.c_str());
    history::HistoryFilter filter;
    filter.keyword = Utf8ToGbk(KeywordText(0));
    size_t rows = 0;
    for (auto _ : state) {
        const auto sightings = opened.store->GoodsHistory(TrackedGoods(), filter);
        rows = sightings.value.size();
        benchmark::DoNotOptimize(rows);
    }
    // Every day's search of the keyword, placed or not.
    if (rows != static_cast<size_t>(kDays)) state.SkipWithError("not a year of searches");
}
BENCHMARK(BM_QueryYear)->Unit(benchmark::kMillisecond)->UseRealTime();

// Opening as every run of the program does (the whole check is done at most once a day)...
void BM_OpenYear(benchmark::State& state) {
    history::HistoryStore::Open(g_path);  // today's check
    for (auto _ : state) {
        auto opened = history::HistoryStore::Open(g_path);
        if (!opened.store) return state.SkipWithError(opened.error.c_str());
    }
}
BENCHMARK(BM_OpenYear)->Unit(benchmark::kMillisecond)->UseRealTime();

// ...and the opening that does the check.
void BM_OpenYearChecked(benchmark::State& state) {
    for (auto _ : state) {
        auto opened = history::HistoryStore::Open(g_path, {.create = true, .checkInterval = {}});
        if (!opened.store) return state.SkipWithError(opened.error.c_str());
    }
}
BENCHMARK(BM_OpenYearChecked)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Last: each iteration adds a day to the year.
void BM_RecordBatch200(benchmark::State& state) {
    auto opened = history::HistoryStore::Open(g_path);
    if (!opened.store) return state.SkipWithError(opened.error.c_str());
    int day = kDays;
    for (auto _ : state) {
        state.PauseTiming();
        const history::RunRecord run = DailyBatch(day++);
        state.ResumeTiming();
        const auto recorded = opened.store->Record(run);
        if (!recorded.Ok()) return state.SkipWithError(recorded.error.c_str());
    }
}
BENCHMARK(BM_RecordBatch200)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

// Keeps each benchmark's mean wall time per iteration, in milliseconds, while printing as usual.
class CollectingReporter : public benchmark::ConsoleReporter {
public:
    CollectingReporter() : ConsoleReporter(OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.error_occurred || run.iterations == 0) continue;
            // Every benchmark here reports in milliseconds.
            millis[run.run_name.function_name] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    double Millis(const std::string& name) const {
        const auto it = millis.find(name);
        return it == millis.end() ? -1.0 : it->second;
    }
    std::map<std::string, double> millis;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (!MakeYear()) return 1;
    const double bytes = BytesPerPlacement();
    CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::error_code ignored;
    fs::remove_all(fs::path(g_path).parent_path(), ignored);

    std::printf("RESULT history-record-batch-200 value=%.1f unit=ms target=50\n",
                reporter.Millis("BM_RecordBatch200"));
    std::printf("RESULT history-query-year value=%.2f unit=ms target=20\n",
                reporter.Millis("BM_QueryYear"));
    std::printf("RESULT history-bytes-per-placement value=%.0f unit=B\n", bytes);
    std::printf("RESULT history-open-year value=%.2f unit=ms\n", reporter.Millis("BM_OpenYear"));
    std::printf("RESULT history-check-year value=%.0f unit=ms\n",
                reporter.Millis("BM_OpenYearChecked"));
    return 0;
}
