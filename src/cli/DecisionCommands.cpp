/*
 * Turns bid estimates and keyword overviews into titles, column kinds and rows for a sink, and
 * supplies the sink that builds a workbook. Titles and kinds must agree in number and order with
 * the cells that the Write functions pass on. A workbook grows in a temporary file, so nothing
 * reaches the output before Finish, and further sheets have to be added before that. A reported
 * failure also sets a process-wide flag, which XlsxOutputFailed reads once the sinks have
 * finished.
 */
#include "cli/DecisionCommands.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "cli/Messages.h"
#include "text/CodePage.h"

namespace vantrel::cli {
namespace {

bool IsJson(OutputFormat format) {
    return format == OutputFormat::Json || format == OutputFormat::Jsonl;
}

// One flag for all workbook sinks of the process. It is set but not cleared, so a later workbook
// that succeeds leaves an earlier failure visible.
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
        // mkstemps replaces the six X in place, so the name must be modifiable; 5 is the length of
        // the suffix ".xlsx", which it leaves alone.
        const int fd = mkstemps(name.data(), 5);
        if (fd < 0) {
            problem_ = Utf8(VantrelCli::tr("no temporary file for the workbook: %1")
                                .arg(QString::fromLocal8Bit(std::strerror(errno))));
            // path_ and writer_ stay empty here: rows and sheets are then ignored, the destructor
            // has nothing to delete, and Finish reports the problem.
            return;
        }
        ::close(fd);
        path_ = name;
        writer_ = std::make_unique<XlsxWriter>(path_);
        writer_->AddSheet(sheet, std::move(columns));
    }
    ~XlsxSink() override {
        // Reset by hand because members are destroyed after this body: the writer would otherwise
        // outlive its file.
        writer_.reset();
        if (!path_.empty()) std::remove(path_.c_str());
    }

    void WriteRow(std::span<const GbkText> cells) override {
        if (writer_) writer_->WriteGbkRow(cells);
    }
    void Finish() override {
        if (writer_) {
            // Close comes before the copy, so that Copy reads a workbook the writer has ended.
            // With the writer gone, a second Finish neither closes nor copies again.
            const std::string error = writer_->Close();
            writer_.reset();
            if (!error.empty() && problem_.empty()) problem_ = error;
            if (problem_.empty()) Copy();
        }
        if (!problem_.empty() && problems_ != nullptr) {
            std::fprintf(
                problems_, "vantrel-cli: %s\n",
                MessageText(
                    Utf8(VantrelCli::tr("the workbook was not written: %1").arg(Q(problem_))))
                    .c_str());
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

std::optional<Decimal> TypedQuality(const Invocation& invocation) {
    if (!invocation.quality) return std::nullopt;
    return ParseDecimal(*invocation.quality);
}

std::vector<std::string> BidTitles(OutputFormat format) {
    if (IsJson(format)) return {"position", "rank", "bid", "quality_score", "needed_bid"};
    return std::vector<std::string>(kBidTitles.begin(), kBidTitles.end());
}

// Five kinds, one for each JSON key in BidTitles; the two have to change together.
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
    // The first column stays text, so a first cell of "123" comes out as a JSON string and not as
    // the number 123.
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
        // A title without a kind counts as text, so empty kinds make the whole sheet text. Limit
        // is numeric along with Number.
        const bool numeric = i < kinds.size() && kinds[i] != JsonColumn::Text;
        columns.push_back({titles[i], numeric});
    }
    return columns;
}

bool XlsxOutputFailed() { return WorkbookFailed(); }

bool AddXlsxSheet(RowSink& sink, std::string_view name, std::vector<SheetColumn> columns) {
    // The cast finds workbook sinks without putting sheets into the RowSink interface. The result
    // is true even when the temporary file could not be made; that failure comes out at Finish.
    auto* xlsx = dynamic_cast<XlsxSink*>(&sink);
    if (xlsx == nullptr) return false;
    xlsx->AddSheet(name, std::move(columns));
    return true;
}

}  // namespace vantrel::cli
