// Cutting a search answer with the search-slot pattern, beside a plain scan for its first key.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "text/CodePage.h"
#include "text/RegexMatcher.h"

namespace {

using vantrel::GbkText;

// Five lazy groups, each ended by the literal key that follows it, capture the values of max_cost,
// cost_type, meli, goods_id and init_bid. The value 2 of scene_id belongs to the fixed text and is
// not captured. Record() has to write these keys in this order for the counts below to come out.
const GbkText kSearchSlotPattern =
    "max_cost\":(.*?),\"cost_type\":(.*?),\"meli\":(.*?),\"scene_id\":2,\"goods_id\":(.*?),"
    "\"init_bid\":(.*?),\"cate_list";
constexpr int kRecords = 1000;
constexpr size_t kAnswerBytes = 5 * 1024 * 1024;

// Makes filler that is the same on every run, so timings stay comparable: each digit is the low
// four bits of value, which is then stepped by a multiply and an add that wrap in unsigned
// arithmetic. Hex(0, 8) gives "092b4d6f". Made of hex digits alone, the filler can never contain a
// key that the pattern or the scan looks for.
std::string Hex(unsigned value, size_t digits) {
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < digits; ++i) {
        out.push_back(kDigits[value & 0xF]);
        value = value * 2654435761u + 0x9E3779B9u;
    }
    return out;
}

// One goods item of a search answer: display fields, one promotion record with the slot keys
// in their order, and long image and tracking fields that make up most of the bytes.
std::string Record(int i, const std::string& name, size_t padding) {
    std::string r = "{\"goods_name\":\"" + name + "\",\"thumb_url\":\"http://t00img.example.com/" +
                    Hex(i, 32) + ".jpeg\",\"country\":\"\",\"hd_thumb_wm\":\"\",";
    // With i = 12 the pattern captures 10084, 0, 12.2, 2173242283 and 112. The goods id base is
    // above the largest 32-bit int, hence the LL. A field put between scene_id and goods_id would
    // stop the record from matching.
    r += "\"ad\":{\"needAdLogo\":false,\"max_cost\":" + std::to_string(10000 + i * 7) +
         ",\"cost_type\":0,\"meli\":" + std::to_string(i % 97) + "." + std::to_string(i % 10) +
         ",\"scene_id\":2,\"goods_id\":" + std::to_string(2173242127LL + i * 13) +
         ",\"init_bid\":" + std::to_string(100 + i % 300) +
         ",\"cate_list\":[1896,1900,1953,0],\"mall_id\":" + std::to_string(163316215 + i) +
         ",\"match_type\":16,\"search_id\":\"" + Hex(i * 31, 64) +
         "\",\"ad_id\":" + std::to_string(11877992 + i) + ",\"bid\":\"" + Hex(i * 17, 128) + "\"},";
    // This second goods_id stands outside the promotion record with no scene_id right before it,
    // so the pattern does not take it for a slot's.
    r += "\"cnt\":" + std::to_string(47144 + i) +
         ",\"goods_id\":" + std::to_string(2173242127LL + i * 13) +
         ",\"normal_price\":6800,\"market_price\":24000,";
    r += "\"short_name\":\"" + name + "\",\"image_wm\":\"watermark/1/blogo/2/image/";
    while (r.size() < padding) r += Hex(static_cast<unsigned>(r.size()) + i, 64);
    r += "/gravity/northwest\",\"tag\":-1,\"group\":{\"price\":5800,\"customer_num\":2}}";
    return r;
}

GbkText BuildAnswer() {
    const std::vector<GbkText> names = {
        vantrel::Utf8ToGbk("顶乐折叠床单人午睡床办公室午休床睡椅陪护床简易床便携行军床"),
        "Folding bed single nap bed office lunch break",
        vantrel::Utf8ToGbk("简易衣柜实木布衣柜双人大号组装衣橱折叠收纳架柜子牛津布储物柜"),
        "Simple wardrobe solid wood cloth wardrobe",
    };
    GbkText answer = "{\"server_time\":1534125256,\"goods_list\":[";
    // 5242880 / 1000 - 16 = 5226 bytes, a floor rather than an exact size: Record() adds filler in
    // steps of 64 until it is reached and then appends its tail, so the answer ends up somewhat
    // larger than kAnswerBytes.
    const size_t perRecord = kAnswerBytes / kRecords - 16;
    for (int i = 0; i < kRecords; ++i) {
        if (i > 0) answer += ",";
        answer += Record(i, names[static_cast<size_t>(i) % names.size()], perRecord);
    }
    answer += "],\"flip\":\"1;0;0;0\"}";
    return answer;
}

const GbkText& Answer() {
    static const GbkText answer = BuildAnswer();
    return answer;
}

void BM_RegexSearch5mb(benchmark::State& state) {
    const GbkText& answer = Answer();
    size_t bytes = 0;
    for (auto _ : state) {
        // The matcher is made anew in each pass, so creating it, searching and reading the
        // submatches are all inside the timing.
        vantrel::RegexMatcher matcher;
        matcher.Create(kSearchSlotPattern, answer);
        const int count = matcher.MatchCount();
        // A run marked this way reaches the reporter with error_occurred set and is left out of
        // the RESULT lines.
        if (count != kRecords) state.SkipWithError("wrong number of slots");
        // Matches and groups are both counted from 1; the inner 5 is the number of groups in
        // kSearchSlotPattern.
        for (int i = 1; i <= count; ++i) {
            for (int k = 1; k <= 5; ++k) bytes += matcher.SubmatchText(i, k).size();
        }
        benchmark::DoNotOptimize(bytes);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * answer.size()));
}
// The unit matters beyond the console: GetAdjustedCPUTime returns the time in it, and main prints
// that number as ms.
BENCHMARK(BM_RegexSearch5mb)->Unit(benchmark::kMillisecond);

void BM_PlainScan5mb(benchmark::State& state) {
    const GbkText& answer = Answer();
    for (auto _ : state) {
        int count = 0;
        // The key occurs once in each record, so the hits must add up to kRecords.
        for (size_t at = answer.find("max_cost"); at != GbkText::npos;
             at = answer.find("max_cost", at + 1)) {
            ++count;
        }
        if (count != kRecords) state.SkipWithError("wrong number of keys");
        benchmark::DoNotOptimize(count);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * answer.size()));
}
BENCHMARK(BM_PlainScan5mb)->Unit(benchmark::kMillisecond);

// Keeps each benchmark's CPU time per iteration in milliseconds (the median when repeated) for
// the RESULT lines. CPU time, because the machine is shared and waiting for a core is not work.
class RecordingReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.error_occurred) continue;
            const bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            // The key is the bare function name, without a suffix such as _median, so Millis()
            // finds a single run and a median under the same name.
            if (single || median) millis_[run.run_name.function_name] = run.GetAdjustedCPUTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    double Millis(const std::string& name) const {
        const auto it = millis_.find(name);
        return it == millis_.end() ? -1.0 : it->second;
    }

private:
    std::map<std::string, double> millis_;
};

}  // namespace

int main(int argc, char** argv) {
    // Five repetitions unless told otherwise: single runs vary too much on a busy machine.
    std::vector<char*> args(argv, argv + argc);
    // args keeps a pointer into this string's buffer, so the string has to live at least until
    // Initialize has read it.
    std::string repetitions = "--benchmark_repetitions=5";
    bool repetitionsGiven = false;
    for (int i = 1; i < argc; ++i) {
        repetitionsGiven |= std::string(argv[i]).starts_with("--benchmark_repetitions");
    }
    if (!repetitionsGiven) args.push_back(repetitions.data());
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    Answer();  // built once, outside the timings
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const double regex = reporter.Millis("BM_RegexSearch5mb");
    const double scan = reporter.Millis("BM_PlainScan5mb");
    std::printf("RESULT regex-search-5mb value=%.3f unit=ms\n", regex);
    // A benchmark that was filtered out or failed leaves -1, and no ratio is printed then; 30 ms
    // against 4 ms would print 7.50.
    if (regex > 0 && scan > 0) {
        std::printf("RESULT regex-vs-scan-5mb ratio=%.2f target=10\n", regex / scan);
    }
    return 0;
}
