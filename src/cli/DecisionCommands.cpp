#include "cli/DecisionCommands.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "text/CodePage.h"

namespace vantrel::cli {
namespace {

// "--name=value" or "--name value".
std::optional<std::optional<std::string>> OptionWithValue(const std::vector<std::string>& arguments,
                                                          size_t& i, std::string_view name) {
    const std::string_view argument = arguments[i];
    if (argument == name) {
        if (i + 1 >= arguments.size()) return std::optional<std::string>();
        return std::optional<std::string>(arguments[++i]);
    }
    if (argument.size() > name.size() && argument.starts_with(name) &&
        argument[name.size()] == '=') {
        return std::optional<std::string>(std::string(argument.substr(name.size() + 1)));
    }
    return std::nullopt;
}

bool IsJson(OutputFormat format) {
    return format == OutputFormat::Json || format == OutputFormat::Jsonl;
}

bool& WorkbookFailed() {
    static bool failed = false;
    return failed;
}

// Builds the workbook in a temporary file and copies it to the output at the end.
class XlsxSink : public RowSink {
public:
    XlsxSink(std::vector<SheetColumn> columns, std::string_view sheet, std::FILE* out,
             std::FILE* problems)
        : out_(out), problems_(problems) {
        const std::filesystem::path folder = std::filesystem::temp_directory_path();
        std::string name = (folder / "vantrel-cli-XXXXXX.xlsx").string();
        const int fd = mkstemps(name.data(), 5);
        if (fd < 0) {
            problem_ = "no temporary file for the workbook: " + std::string(std::strerror(errno));
            return;
        }
        ::close(fd);
        path_ = name;
        writer_ = std::make_unique<XlsxWriter>(path_);
        writer_->AddSheet(sheet, std::move(columns));
    }
    ~XlsxSink() override {
        writer_.reset();
        if (!path_.empty()) std::remove(path_.c_str());
    }

    void WriteRow(std::span<const GbkText> cells) override {
        if (writer_) writer_->WriteGbkRow(cells);
    }
    void Finish() override {
        if (writer_) {
            const std::string error = writer_->Close();
            writer_.reset();
            if (!error.empty() && problem_.empty()) problem_ = error;
            if (problem_.empty()) Copy();
        }
        if (!problem_.empty() && problems_ != nullptr) {
            std::fprintf(problems_, "vantrel-cli: the workbook was not written: %s\n",
                         problem_.c_str());
            // The output is missing: the program's end must not report success.
            WorkbookFailed() = true;
        }
    }
    void AddSheet(std::string_view name, std::vector<SheetColumn> columns) {
        if (writer_) writer_->AddSheet(name, std::move(columns));
    }
    bool Failed() const { return !problem_.empty(); }

private:
    void Copy() {
        std::FILE* in = std::fopen(path_.c_str(), "rb");
        if (in == nullptr) {
            problem_ = std::strerror(errno);
            return;
        }
        char buffer[65536];
        size_t count = 0;
        while ((count = std::fread(buffer, 1, sizeof buffer, in)) > 0) {
            std::fwrite(buffer, 1, count, out_);
        }
        std::fclose(in);
        std::fflush(out_);
    }

    std::FILE* out_;
    std::FILE* problems_;
    std::string path_;
    std::string problem_;
    std::unique_ptr<XlsxWriter> writer_;
};

}  // namespace

bool TakeDecisionOption(const std::vector<std::string>& arguments, size_t& i,
                        Invocation& invocation, std::string& error) {
    const auto fail = [&](std::string message) {
        if (error.empty()) error = std::move(message);
    };
    if (arguments[i] == "--overview") {
        invocation.overview = true;
        return true;
    }
    if (const auto quality = OptionWithValue(arguments, i, "--quality")) {
        const std::optional<Decimal> value =
            quality->has_value() ? ParseDecimal(**quality) : std::nullopt;
        if (!value || value->mantissa <= 0) {
            fail("--quality takes a quality score above 0, as the lists show it (e.g. 95)");
        } else {
            invocation.quality = *quality;
        }
        return true;
    }
    if (const auto output = OptionWithValue(arguments, i, "--output")) {
        if (!output->has_value() || (*output)->empty()) {
            fail("--output takes a file");
        } else {
            invocation.output = *output;
        }
        return true;
    }
    return false;
}

std::string CheckDecisionOptions(const Invocation& invocation) {
    const Command command = invocation.command;
    if (invocation.quality && command != Command::Bids && command != Command::Batch &&
        command != Command::History) {
        return "--quality belongs to the bids, batch and history commands";
    }
    if (invocation.overview && command != Command::Batch && command != Command::History) {
        return "--overview belongs to the batch and history commands";
    }
    if (command == Command::History && invocation.overview) {
        if (invocation.keyword || invocation.since || invocation.until) {
            return "history --overview takes none of --keyword, --since and --until";
        }
        const std::string& run = invocation.operands.empty() ? "" : invocation.operands[0];
        if (invocation.operands.size() != 1 || run.empty() ||
            (run != "last" && run.find_first_not_of("0123456789") != std::string::npos)) {
            return "history --overview takes exactly one RUN: a recorded run's number, or last";
        }
    }
    if (command == Command::History && !invocation.overview && invocation.quality) {
        return "history --quality needs --overview";
    }
    if (command == Command::Bids) {
        if (invocation.operands.size() != 1) return "bids takes exactly one KEYWORD";
        if (invocation.goods.size() > 1) return "bids takes one --goods ID";
    }
    return {};
}

std::string DecisionHelp(Command command) {
    if (command != Command::Bids) return {};
    return "usage: vantrel-cli bids KEYWORD [--quality Q | --goods ID] [--format F]\n"
           "\n"
           "What each promoted position of KEYWORD costs. The marketplace orders paid\n"
           "placements by bid x quality score; the bid that takes a position is the one\n"
           "just above (bid x quality score of its holder) / Q, rounded up to the cent.\n"
           "Columns: 位置, 排名, 当前出价, 质量分, 需出价 (JSON: position, rank, bid,\n"
           "quality_score, needed_bid). Placements without a bid or a quality score are\n"
           "left out. stderr then says how far the model holds for this answer: the share\n"
           "of neighbouring placements whose order agrees with bid x quality\n"
           "(\"排序与出价×质量分一致：18/19\"), with a warning below 80 %.\n"
           "\n"
           "  --goods ID    Q is the quality score of the goods ID in this answer\n"
           "  --quality Q   Q as the lists show it (e.g. 95); with --goods, used when the\n"
           "                goods is not placed\n"
           "\n"
           "Without either, the needed bids are left empty. The search is recorded like\n"
           "`search`.\n";
}

std::string DecisionHelpCommands() {
    return "  bids KEYWORD [--quality Q]      what each promoted position costs at quality Q\n";
}

std::string DecisionHelpOptions() {
    return "  --output F   write the rows to file F instead of stdout; F ending in .xlsx\n"
           "               chooses --format xlsx\n"
           "  --format xlsx  a spreadsheet workbook (never to a terminal): numbers as\n"
           "               numbers, the title row frozen and filtered; a batch gets a\n"
           "               keyword column and a second sheet, the keyword overview\n"
           "  --overview   batch FILE, history RUN: one row per keyword instead of the goods\n"
           "               rows: placements, the best rank of --locate ID, highest, median\n"
           "               and lowest bid, median quality score, the share of unlimited\n"
           "               daily limits and the bid that enters the list at the seller's\n"
           "               quality score (that of --locate ID, else --quality Q)\n";
}

std::optional<Decimal> TypedQuality(const Invocation& invocation) {
    if (!invocation.quality) return std::nullopt;
    return ParseDecimal(*invocation.quality);
}

std::vector<std::string> BidTitles(OutputFormat format) {
    if (IsJson(format)) return {"position", "rank", "bid", "quality_score", "needed_bid"};
    return std::vector<std::string>(kBidTitles.begin(), kBidTitles.end());
}

std::vector<JsonColumn> BidColumns() { return std::vector<JsonColumn>(5, JsonColumn::Number); }

void WriteBids(RowSink& sink, const BidEstimates& estimates) {
    for (const BidEstimate& estimate : estimates.positions) {
        const auto cells = estimate.Cells();
        sink.WriteRow(cells);
    }
}

std::vector<std::string> OverviewTitles(OutputFormat format) {
    if (IsJson(format)) return std::vector<std::string>(kOverviewKeys.begin(), kOverviewKeys.end());
    return std::vector<std::string>(kOverviewTitles.begin(), kOverviewTitles.end());
}

std::vector<JsonColumn> OverviewColumns() {
    std::vector<JsonColumn> columns(kOverviewColumns, JsonColumn::Number);
    columns[0] = JsonColumn::Text;
    return columns;
}

void WriteOverview(RowSink& sink, std::span<const KeywordOverview> overview) {
    for (const KeywordOverview& keyword : overview) {
        const auto cells = keyword.Cells();
        sink.WriteRow(cells);
    }
}

std::vector<KeywordOverview> Overviews(std::span<const KeywordRows> keywords,
                                       const GbkText& ownGoodsId,
                                       std::optional<Decimal> typedQuality) {
    std::vector<KeywordOverview> overview;
    overview.reserve(keywords.size());
    for (const KeywordRows& keyword : keywords) {
        overview.push_back(OverviewOf(keyword, ownGoodsId, typedQuality));
    }
    return overview;
}

std::unique_ptr<RowSink> MakeXlsxSink(std::vector<SheetColumn> columns, std::string_view sheet,
                                      std::FILE* out, std::FILE* problems) {
    return std::make_unique<XlsxSink>(std::move(columns), sheet, out, problems);
}

std::vector<SheetColumn> SheetColumnsOf(const std::vector<std::string>& titles,
                                        const std::vector<JsonColumn>& kinds) {
    std::vector<SheetColumn> columns;
    for (size_t i = 0; i < titles.size(); ++i) {
        const bool numeric = i < kinds.size() && kinds[i] != JsonColumn::Text;
        columns.push_back({titles[i], numeric});
    }
    return columns;
}

bool XlsxOutputFailed() { return WorkbookFailed(); }

bool AddXlsxSheet(RowSink& sink, std::string_view name, std::vector<SheetColumn> columns) {
    auto* xlsx = dynamic_cast<XlsxSink*>(&sink);
    if (xlsx == nullptr) return false;
    xlsx->AddSheet(name, std::move(columns));
    return true;
}

}  // namespace vantrel::cli
