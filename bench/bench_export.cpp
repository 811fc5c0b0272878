// The table export as a workbook against the same rows as CSV: 10,000 goods rows of a batch
// (50 keywords of 200 placements), written to files in a temporary folder, the best of several
// rounds each.
//
//   RESULT xlsx-export-10000 ratio=<XLSX ms / CSV ms> target=3
//   RESULT xlsx-export-10000-memory value=<growth of the peak resident size, KiB> unit=KiB
//
// The workbook streams its rows to temporary files (constant-memory mode), so its peak memory
// stays that of a few rows whatever the count.

#include <stdlib.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "export/Xlsx.h"
#include "market/Bids.h"
#include "text/CodePage.h"
#include "text/Csv.h"

namespace {

using namespace vantrel;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kKeywords = 50;
constexpr int kPerKeyword = 200;
constexpr int kRounds = 5;

std::vector<KeywordGoods> MakeRows() {
    const char* names[] = {"男士休闲运动鞋透气跑步鞋", "女款小白鞋百搭板鞋", "儿童防滑雨靴",
                           "加绒保暖棉鞋冬季新款"};
    std::vector<KeywordGoods> keywords;
    for (int k = 0; k < kKeywords; ++k) {
        KeywordGoods keyword{Utf8ToGbk("关键词" + std::to_string(k)), {}};
        for (int i = 1; i <= kPerKeyword; ++i) {
            PromotedGoodsRow row = {std::to_string(i),
                                    Utf8ToGbk(names[i % 4]),
                                    std::to_string(7038000 + i * 13 + k),
                                    "59.9",
                                    "39.9",
                                    std::to_string(1 + 6 * (i - 1)),
                                    "94.99999880791",
                                    std::to_string(3 - i / 100) + "." + std::to_string(i % 10),
                                    i % 3 == 0 ? Utf8ToGbk("不限额") : GbkText("500"),
                                    i % 5 == 0 ? Utf8ToGbk("10万+") : std::to_string(i * 37),
                                    std::to_string(i * 3),
                                    Utf8ToGbk("步履不停旗舰店"),
                                    "356",
                                    Utf8ToGbk("120万+")};
            keyword.rows.push_back(std::move(row));
        }
        keywords.push_back(std::move(keyword));
    }
    return keywords;
}

// As the window's CSV export: titles, then each row with its cells made formula-safe.
void WriteCsv(const std::string& path, const std::vector<KeywordGoods>& keywords) {
    std::string csv = "\xEF\xBB\xBF";
    std::vector<std::string> fields(kGoodsColumnTitles.begin(), kGoodsColumnTitles.end());
    fields.insert(fields.begin(), "关键词");
    csv += CsvLine(fields);
    for (const KeywordGoods& keyword : keywords) {
        for (const PromotedGoodsRow& row : keyword.rows) {
            fields[0] = NeutraliseFormula(GbkToUtf8(keyword.keyword));
            for (size_t column = 0; column < row.size(); ++column) {
                fields[column + 1] = NeutraliseFormula(GbkToUtf8(row[column]));
            }
            csv += CsvLine(fields);
        }
    }
    std::ofstream(path, std::ios::binary) << csv;
}

long PeakKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

template <typename Write>
double BestMillis(Write write) {
    double best = 1e18;
    for (int round = 0; round < kRounds; ++round) {
        const auto start = Clock::now();
        write();
        best =
            std::min(best, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    return best;
}

}  // namespace

int main() {
    std::string folder = (fs::temp_directory_path() / "vantrel-bench-export-XXXXXX").string();
    if (mkdtemp(folder.data()) == nullptr) return 1;
    const std::vector<KeywordGoods> keywords = MakeRows();
    std::vector<KeywordOverview> overview;
    for (const KeywordGoods& keyword : keywords) {
        overview.push_back(OverviewOf({keyword.keyword, keyword.rows}, "7038013", std::nullopt));
    }
    const std::string csvPath = folder + "/rows.csv";
    const std::string xlsxPath = folder + "/rows.xlsx";

    // The workbook first, so that its peak is not hidden under the CSV text's.
    const long before = PeakKiB();
    bool written = true;
    const double xlsx = BestMillis([&] {
        written = written && WriteGoodsWorkbook(xlsxPath, keywords, true, overview).empty();
    });
    const long growth = PeakKiB() - before;
    const double csv = BestMillis([&] { WriteCsv(csvPath, keywords); });
    std::error_code ignored;
    const auto csvBytes = fs::file_size(csvPath, ignored);
    const auto xlsxBytes = fs::file_size(xlsxPath, ignored);
    fs::remove_all(folder, ignored);
    if (!written) {
        std::fprintf(stderr, "the workbook was not written\n");
        return 1;
    }

    std::printf("csv %.1f ms (%ju bytes), xlsx %.1f ms (%ju bytes)\n", csv,
                static_cast<uintmax_t>(csvBytes), xlsx, static_cast<uintmax_t>(xlsxBytes));
    std::printf("RESULT xlsx-export-10000 ratio=%.2f target=3\n", xlsx / csv);
    std::printf("RESULT xlsx-export-10000-memory value=%ld unit=KiB\n", growth);
    return 0;
}
