#include "cli/Commands.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "cli/Progress.h"
#include "cli/RowOutput.h"
#include "market/Analysis.h"
#include "market/Category.h"
#include "market/Endpoints.h"
#include "market/KeywordAnalysis.h"
#include "text/CodePage.h"
#include "text/TextUtil.h"

namespace vantrel::cli {
namespace {

constexpr size_t kMaxKeywordListBytes = size_t{16} << 20;
constexpr size_t kMaxAddressLength = 8192;

class CommandRun {
public:
    CommandRun(Invocation invocation, Streams streams, AnalysisContext context)
        : invocation_(std::move(invocation)),
          streams_(streams),
          context_(std::move(context)),
          progress_(streams.err, streams.errIsTerminal),
          format_(invocation_.format.value_or(streams.outIsTerminal ? OutputFormat::Table
                                                                    : OutputFormat::Tsv)) {}

    QCoro::Task<int> Run() {
        switch (invocation_.command) {
            case Command::Search:
                co_return co_await Search();
            case Command::Batch:
                co_return co_await Batch();
            case Command::Categories:
                co_return co_await Categories();
            case Command::Category:
                co_return co_await CategoryPromotion();
            case Command::Suggest:
                co_return co_await Suggest();
            case Command::None:
                break;
        }
        co_return Usage("no command given");
    }

private:
    // Rows and the progress line share the terminal only when both streams go to it.
    std::function<void()> BeforeWrite() {
        if (streams_.outIsTerminal && streams_.errIsTerminal) return [this] { progress_.Clear(); };
        return {};
    }

    std::unique_ptr<RowSink> Sink(std::vector<std::string> titles) {
        return MakeRowSink(format_, std::move(titles), streams_.out, BeforeWrite(),
                           invocation_.bom);
    }

    std::unique_ptr<GoodsPrinter> Goods(GoodsPrinter::Kind kind) {
        return std::make_unique<GoodsPrinter>(format_, kind, streams_.out, BeforeWrite(),
                                              invocation_.bom);
    }

    void Message(const std::string& utf8) {
        progress_.Clear();
        std::fprintf(streams_.err, "vantrel-cli: %s\n", MessageText(utf8).c_str());
        std::fflush(streams_.err);
    }

    int Usage(const std::string& utf8) {
        Message(utf8 + " (see 'vantrel-cli --help')");
        return kExitUsage;
    }

    static std::string Failure(const RequestReport& request) {
        if (request.Answered()) return "answered with status " + std::to_string(request.status);
        std::string text = DescribeOutcome(request.outcome);
        if (!request.reason.empty()) text += " (" + request.reason + ")";
        return text;
    }

    // The first request of a command decides between "ran" and "no marketplace".
    bool Reached(const RequestReport& request, const std::string& context = {}) {
        if (request.Answered()) return true;
        const std::string prefix = context.empty() ? std::string() : context + ": ";
        if (request.outcome == FetchOutcome::TimedOut) {
            Message(prefix + "no answer in time from " + OutputText(request.url));
        } else if (request.outcome == FetchOutcome::Unreachable) {
            Message(prefix + "cannot reach " + OutputText(request.url) +
                    (request.reason.empty() ? std::string() : " (" + request.reason + ")"));
        } else {
            Message(prefix + OutputText(request.url) + ": " + Failure(request));
        }
        return false;
    }

    void PageFailed(const FailedPage& page) {
        std::string context;
        if (!page.keyword.empty()) context = "keyword '" + OutputText(page.keyword) + "': ";
        Message(context + "goods page " + OutputText(page.request.url) + ": " +
                Failure(page.request));
    }

    static int Status(const AnalysisSummary& summary) {
        if (summary.failedRequests > 0) return kExitUnreachable;
        if (summary.failedPages > 0 || summary.unreadRecords > 0) return kExitIncomplete;
        return kExitOk;
    }

    void UnreadRecords(const std::string& context, int held, int read) {
        const std::string records = std::to_string(held) + " promotion records";
        if (read == 0) {
            Message(context + "the answer holds " + records +
                    " in a form this version does not read");
        } else {
            Message(context + "the answer holds " + records + "; this version reads only " +
                    std::to_string(read) + " of them");
        }
    }

    // A promotion listing: the rows go out as they come; nothing is printed at all when the
    // first request failed without giving a single record.
    QCoro::Task<int> Listing(bool category) {
        progress_.Show(category ? "asking for the category's goods" : "searching", true);
        const GbkText operand = Utf8ToGbk(invocation_.operands[0]);
        std::unique_ptr<GoodsPrinter> sink;
        int total = 0;
        AnalysisEvents events;
        events.onFirstRequest = [&](const RequestReport& request, int records) {
            total = records;
            if (!Reached(request) && records == 0) return;
            sink = Goods(GoodsPrinter::Kind::Single);
            if (!category) sink->Keyword(operand);
        };
        events.onSlot = [&](int k, const PromotionSlot&) {
            const std::string count = std::to_string(total);
            progress_.Show(count + " promoted records, goods pages read " +
                               std::to_string(k - 1) + "/" + count,
                           k == 1);
        };
        events.onRow = [&](int, const PromotedGoodsRow& row) { sink->Row(row); };
        events.onPageFailed = [this](const FailedPage& page) { PageFailed(page); };
        events.onUnreadRecords = [this](const RequestReport&, int held, int read) {
            UnreadRecords({}, held, read);
        };
        // g++ 12 destroys the result of a co_await inside ?: twice: one await per branch.
        AnalysisSummary summary;
        if (category) {
            summary = co_await QueryCategoryPromotion(context_, operand, std::move(events));
        } else {
            summary = co_await AnalyseKeyword(context_, operand, std::move(events));
        }
        progress_.Clear();
        if (sink) sink->Finish();
        co_return Status(summary);
    }

    // Servers refuse request lines longer than a few kilobytes; such a keyword is named as the
    // cause instead of a failed request.
    bool KeywordFits(const GbkText& keyword, const std::string& where) {
        const size_t length = MakeSearchUrl(context_.hosts, keyword).size();
        if (length <= kMaxAddressLength) return true;
        Message(where + "the keyword is too long: its address would take " +
                std::to_string(length) + " bytes, at most " + std::to_string(kMaxAddressLength) +
                " are sent");
        return false;
    }

    QCoro::Task<int> Search() {
        if (!KeywordFits(Utf8ToGbk(invocation_.operands[0]), "search: ")) co_return kExitUsage;
        co_return co_await Listing(false);
    }
    QCoro::Task<int> CategoryPromotion() { return Listing(true); }

    QCoro::Task<int> Categories() {
        CategoryListAnswer answer;
        if (invocation_.operands.empty()) {
            answer = co_await LoadLevelOneList(context_);
        } else {
            answer = co_await LoadSubcategoryList(context_, Utf8ToGbk(invocation_.operands[0]),
                                                  invocation_.level.value_or(0));
        }
        if (!Reached(answer.request)) co_return kExitUnreachable;
        auto sink = Sink({"name", "id"});
        for (const CategoryEntry& entry : ParseCategoryList(answer.list)) {
            const GbkText cells[] = {entry.name, entry.id};
            sink->WriteRow(cells);
        }
        sink->Finish();
        co_return kExitOk;
    }

    // The seed's words, then the words of each of them in turn, then the repeats removed: the
    // order of the suggestion tab.
    QCoro::Task<int> Suggest() {
        const GbkText seed = Utf8ToGbk(invocation_.operands[0]);
        if (IsBlank(seed)) co_return Usage("suggest: the keyword is blank");
        progress_.Show("suggestions of the keyword", true);
        SuggestionEvents events;
        events.onProgress = [this](int i, int n) {
            progress_.Show("suggestions " + std::to_string(i) + "/" + std::to_string(n));
        };
        const SuggestionExpansion expansion =
            co_await ExpandSuggestions(context_, seed, std::move(events));
        progress_.Clear();
        if (!Reached(expansion.first)) co_return kExitUnreachable;
        if (expansion.failedRequests > 0) {
            Message(std::to_string(expansion.failedRequests) +
                    " second-level suggestion requests failed");
        }
        auto sink = Sink({"word"});
        for (const GbkText& line : SplitLines(expansion.words)) {
            const GbkText cells[] = {line};
            sink->WriteRow(cells);
        }
        sink->Finish();
        co_return expansion.failedRequests > 0 ? kExitIncomplete : kExitOk;
    }

    QCoro::Task<int> Batch() {
        GbkText list;
        if (!ReadKeywordList(list)) co_return kExitUsage;
        {
            int line = 0;
            for (const GbkText& keyword : SplitLines(CleanKeywordList(list))) {
                ++line;
                if (!KeywordFits(keyword, "batch: keyword " + std::to_string(line) + ": ")) {
                    co_return kExitUsage;
                }
            }
        }

        const bool locating = invocation_.locate.has_value();
        std::optional<GbkText> locateId;
        if (locating) locateId = TrimSpaces(Utf8ToGbk(*invocation_.locate));
        auto sink = Goods(locating ? GoodsPrinter::Kind::Located : GoodsPrinter::Kind::Batch);

        GbkText keyword;
        std::string position;
        int slotCount = 0;
        int found = 0;
        AnalysisEvents events;
        events.onKeyword = [&](int index, int count, const GbkText& current) {
            keyword = current;
            position = "keyword " + std::to_string(index) + "/" + std::to_string(count) + " " +
                       OutputText(current);
            progress_.Show(position + ": searching", true);
            sink->Keyword(current);
        };
        events.onFirstRequest = [&](const RequestReport& request, int promoted) {
            slotCount = promoted;
            found += promoted;
            Reached(request, "keyword '" + OutputText(keyword) + "'");
        };
        events.onPause = [&](int) { progress_.Show(position + ": pause", true); };
        events.onSlot = [&](int k, const PromotionSlot&) {
            progress_.Show(position + ": goods pages read " + std::to_string(k - 1) + "/" +
                               std::to_string(slotCount) + ", promoted records so far " +
                               std::to_string(found),
                           k == 1);
        };
        events.onRow = [&](int, const PromotedGoodsRow& row) { sink->Row(row); };
        events.onPageFailed = [this](const FailedPage& page) { PageFailed(page); };
        events.onUnreadRecords = [&](const RequestReport&, int held, int read) {
            UnreadRecords("keyword '" + OutputText(keyword) + "': ", held, read);
        };
        const AnalysisSummary summary =
            co_await RunKeywordBatch(context_, list, std::move(events), locateId);
        progress_.Clear();
        sink->Finish();
        co_return Status(summary);
    }

    bool ReadKeywordList(GbkText& list) {
        const bool fromStdin =
            invocation_.operands.empty() || invocation_.operands[0] == std::string("-");
        std::FILE* file =
            fromStdin ? streams_.in : std::fopen(invocation_.operands[0].c_str(), "rb");
        if (file == nullptr) {
            Message("batch: cannot read " + invocation_.operands[0] + ": " + std::strerror(errno));
            return false;
        }
        std::string bytes;
        char buffer[65536];
        size_t count = 0;
        bool tooLarge = false;
        while ((count = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
            bytes.append(buffer, count);
            // A keyword list is a few kilobytes; /dev/zero or a wrong file is not read whole.
            if (bytes.size() > kMaxKeywordListBytes) {
                tooLarge = true;
                break;
            }
        }
        const bool failed = std::ferror(file) != 0;
        const int error = errno;
        if (!fromStdin) std::fclose(file);
        if (tooLarge) {
            Message("batch: the keyword list is larger than 16 MiB");
            return false;
        }
        if (failed) {
            Message("batch: cannot read " +
                    (fromStdin ? std::string("standard input") : invocation_.operands[0]) + ": " +
                    std::strerror(error));
            return false;
        }
        if (!IsValidUtf8(bytes)) {
            // A list saved in another encoding would be searched as garbage.
            Message("batch: the keyword list is not UTF-8 text");
            return false;
        }
        list = KeywordListFromInput(bytes);
        return true;
    }

    Invocation invocation_;
    Streams streams_;
    AnalysisContext context_;
    Progress progress_;
    OutputFormat format_;
};

}  // namespace

GbkText KeywordListFromInput(std::string_view bytes) {
    if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
    // Lines end in CR LF inside the program, whichever way the file ends them.
    std::string lines;
    lines.reserve(bytes.size() + bytes.size() / 8);
    for (size_t i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c == '\n' && (i == 0 || bytes[i - 1] != '\r')) lines += '\r';
        lines += c;
    }
    return Utf8ToGbk(lines);
}

QCoro::Task<int> RunCommand(Invocation invocation, Streams streams, AnalysisContext context) {
    CommandRun run(std::move(invocation), streams, std::move(context));
    co_return co_await run.Run();
}

}  // namespace vantrel::cli
