#include "cli/Commands.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "cli/Progress.h"
#include "cli/RowOutput.h"
#include "history/HistoryStore.h"
#include "history/RunCollector.h"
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

using history::HistoryStore;
using history::RunCollector;
using history::RunKind;

std::optional<int> RankOf(const PromotedGoodsRow& row) {
    const GbkText& cell = Cell(row, GoodsColumn::Rank);
    int rank = 0;
    const auto [end, code] = std::from_chars(cell.data(), cell.data() + cell.size(), rank);
    if (code != std::errc() || end != cell.data() + cell.size()) return std::nullopt;
    return rank;
}

// A tracked goods that moved or is no longer placed under a keyword.
struct Change {
    GbkText goodsId;
    GbkText keyword;
    history::TimePoint before{};
    int previousRank = 0;
    std::optional<int> rank;  // nothing: no longer placed
};

std::optional<int> FirstRank(const std::vector<PromotedGoodsRow>& rows, const GbkText& goodsId) {
    for (const PromotedGoodsRow& row : rows) {
        if (Cell(row, GoodsColumn::GoodsId) == goodsId) return RankOf(row);
    }
    return std::nullopt;
}

class CommandRun {
public:
    CommandRun(Invocation invocation, Streams streams, AnalysisContext context,
               HistorySettings history)
        : invocation_(std::move(invocation)),
          streams_(streams),
          context_(std::move(context)),
          history_(std::move(history)),
          startedAt_(history_.fixedNow.value_or(history::Now())),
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
            case Command::History:
                co_return History();
            case Command::Track:
                co_return co_await Track();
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
            Message(prefix + OutputText(request.url) + ": " + DescribeRequest(request));
        }
        return false;
    }

    void PageFailed(const FailedPage& page) {
        std::string context;
        if (!page.keyword.empty()) context = "keyword '" + OutputText(page.keyword) + "': ";
        Message(context + "goods page " + OutputText(page.request.url) + ": " +
                DescribeRequest(page.request));
    }

    static int Status(const AnalysisSummary& summary) {
        if (summary.failedRequests > 0) return kExitUnreachable;
        if (summary.Incomplete()) return kExitIncomplete;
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
        RunCollector run(category ? RunKind::Category : RunKind::Keyword, operand, startedAt_);
        int total = 0;
        AnalysisEvents events;
        events.onFirstRequest = [&](const RequestReport& request, int records) {
            total = records;
            run.FirstRequest(request);
            if (!Reached(request) && records == 0) return;
            sink = Goods(GoodsPrinter::Kind::Single);
            if (!category) sink->Keyword(operand);
        };
        events.onSlot = [&](int k, const PromotionSlot&) {
            const std::string count = std::to_string(total);
            progress_.Show(count + " promoted records, goods pages read " + std::to_string(k - 1) +
                               "/" + count,
                           k == 1);
        };
        events.onRow = [&](int, const PromotedGoodsRow& row) {
            run.Row(row);
            sink->Row(row);
        };
        events.onPageFailed = [&](const FailedPage& page) {
            run.PageFailed(page);
            PageFailed(page);
        };
        events.onUnreadRecords = [&](const RequestReport&, int held, int read) {
            run.UnreadRecords(held, read);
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
        if (!summary.cancelled) RecordRun(run.Run());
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

    // Every keyword of the list must fit in a request line.
    bool KeywordsFit(const GbkText& list) {
        int line = 0;
        for (const GbkText& keyword : SplitLines(CleanKeywordList(list))) {
            ++line;
            if (!KeywordFits(keyword, CommandName(invocation_.command) + std::string(": keyword ") +
                                          std::to_string(line) + ": ")) {
                return false;
            }
        }
        return true;
    }

    // The batch analysis with its progress and messages, every row into `run`; onKeyword and
    // onRow (either may be empty) see each keyword and row as they come.
    QCoro::Task<AnalysisSummary> BatchRun(GbkText list,
                                          std::function<void(const GbkText&)> onKeyword,
                                          std::function<void(const PromotedGoodsRow&)> onRow,
                                          RunCollector* run) {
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
            run->Keyword(current);
            if (onKeyword) onKeyword(current);
        };
        events.onFirstRequest = [&](const RequestReport& request, int promoted) {
            slotCount = promoted;
            found += promoted;
            run->FirstRequest(request);
            Reached(request, "keyword '" + OutputText(keyword) + "'");
        };
        events.onPause = [&](int) { progress_.Show(position + ": pause", true); };
        events.onSlot = [&](int k, const PromotionSlot&) {
            progress_.Show(position + ": goods pages read " + std::to_string(k - 1) + "/" +
                               std::to_string(slotCount) + ", promoted records so far " +
                               std::to_string(found),
                           k == 1);
        };
        events.onRow = [&](int, const PromotedGoodsRow& row) {
            run->Row(row);
            if (onRow) onRow(row);
        };
        events.onPageFailed = [&](const FailedPage& page) {
            run->PageFailed(page);
            PageFailed(page);
        };
        events.onUnreadRecords = [&](const RequestReport&, int held, int read) {
            run->UnreadRecords(held, read);
            UnreadRecords("keyword '" + OutputText(keyword) + "': ", held, read);
        };
        // Every row is recorded, so the analysis is not told of --locate: the rows are chosen
        // for printing here.
        const AnalysisSummary summary =
            co_await RunKeywordBatch(context_, std::move(list), std::move(events));
        progress_.Clear();
        co_return summary;
    }

    QCoro::Task<int> Batch() {
        GbkText list;
        if (!ReadKeywordList(list)) co_return kExitUsage;
        if (!KeywordsFit(list)) co_return kExitUsage;

        const bool locating = invocation_.locate.has_value();
        std::optional<GbkText> locateId;
        if (locating) locateId = TrimSpaces(Utf8ToGbk(*invocation_.locate));
        auto sink = Goods(locating ? GoodsPrinter::Kind::Located : GoodsPrinter::Kind::Batch);
        RunCollector run(RunKind::Batch, {}, startedAt_);
        const AnalysisSummary summary = co_await BatchRun(
            list, [&](const GbkText& keyword) { sink->Keyword(keyword); },
            [&](const PromotedGoodsRow& row) {
                if (!locateId || Cell(row, GoodsColumn::GoodsId) == *locateId) sink->Row(row);
            },
            &run);
        sink->Finish();
        if (!summary.cancelled) RecordRun(run.Run());
        co_return Status(summary);
    }

    // ---- the history ----------------------------------------------------------------

    // Opens the history for reading (and for recording when `create`); on failure says why and
    // gives nothing. A missing file is no failure when not creating: `missing` says so.
    std::unique_ptr<HistoryStore> OpenHistory(bool create, bool* missing = nullptr,
                                              const std::string& failure = "history: ") {
        if (history_.path.empty()) {
            Message(failure +
                    "there is no home folder to keep the history in; choose a file "
                    "with --history");
            return nullptr;
        }
        history::OpenResult opened = HistoryStore::Open(history_.path, {.create = create});
        if (!opened.notice.empty()) Message("history: " + opened.notice);
        if (opened.missing && missing != nullptr) {
            *missing = true;
            return nullptr;
        }
        if (!opened.store) Message(failure + opened.error);
        return std::move(opened.store);
    }

    // The run goes into the history after its rows are out: a history that fails costs one
    // message, never the result or its status.
    void RecordRun(const history::RunRecord& run, HistoryStore* store = nullptr) {
        if (!history_.record) return;
        std::unique_ptr<HistoryStore> opened;
        if (store == nullptr) {
            opened = OpenHistory(true, nullptr, "history: the run was not recorded: ");
            store = opened.get();
            if (store == nullptr) return;
        }
        const history::Result<int64_t> recorded = store->Record(run);
        if (!recorded.notice.empty()) Message("history: " + recorded.notice);
        if (!recorded.Ok()) Message("history: the run was not recorded: " + recorded.error);
    }

    int History() {
        const std::vector<std::string> titles = {"time",          "keyword", "category",   "rank",
                                                 "quality_score", "bid",     "daily_limit"};
        const std::vector<JsonColumn> kinds = {
            JsonColumn::Text,   JsonColumn::Text,   JsonColumn::Text, JsonColumn::Number,
            JsonColumn::Number, JsonColumn::Number, JsonColumn::Limit};
        bool missing = false;
        const std::unique_ptr<HistoryStore> store = OpenHistory(false, &missing);
        if (missing) {
            // Nothing recorded yet is an empty history, not a failure.
            Message("history: no run has been recorded in " + history_.path + " yet");
            MakeRowSink(format_, titles, streams_.out, BeforeWrite(), invocation_.bom, kinds)
                ->Finish();
            return kExitOk;
        }
        if (!store) return kExitHistory;

        history::HistoryFilter filter;
        if (invocation_.keyword) filter.keyword = Utf8ToGbk(*invocation_.keyword);
        if (invocation_.since) filter.since = history::ParseUtc(*invocation_.since);
        if (invocation_.until) {
            filter.until = *history::ParseUtc(*invocation_.until) + std::chrono::days(1);
        }
        const auto sightings =
            store->GoodsHistory(TrimSpaces(Utf8ToGbk(invocation_.operands[0])), filter);
        if (!sightings.Ok()) {
            Message("history: " + sightings.error);
            return kExitHistory;
        }
        auto sink =
            MakeRowSink(format_, titles, streams_.out, BeforeWrite(), invocation_.bom, kinds);
        for (const history::GoodsSighting& sighting : sightings.value) {
            std::vector<GbkText> cells = {history::FormatUtc(sighting.startedAt), sighting.keyword,
                                          sighting.categoryId};
            if (sighting.placement) {
                const PromotedGoodsRow& row = sighting.placement->row;
                for (GoodsColumn column : {GoodsColumn::Rank, GoodsColumn::Quality,
                                           GoodsColumn::Bid, GoodsColumn::DailyLimit}) {
                    cells.push_back(Cell(row, column));
                }
            } else {
                cells.resize(titles.size());
            }
            sink->WriteRow(cells);
        }
        sink->Finish();
        return kExitOk;
    }

    // The batch of FILE, compared keyword by keyword with the last recorded search of each
    // keyword (taken before this run is recorded), then recorded.
    QCoro::Task<int> Track() {
        GbkText list;
        if (!ReadKeywordList(list)) co_return kExitUsage;
        if (!KeywordsFit(list)) co_return kExitUsage;

        bool missing = false;
        const std::unique_ptr<HistoryStore> store = OpenHistory(history_.record, &missing);
        if (!store && !missing) co_return kExitHistory;
        std::map<GbkText, history::KeywordSnapshot> before;
        if (store) {
            for (const GbkText& keyword : SplitLines(CleanKeywordList(list))) {
                if (before.contains(keyword)) continue;
                auto last = store->LastSearch(keyword);
                if (!last.Ok()) {
                    Message("history: " + last.error);
                    co_return kExitHistory;
                }
                if (last.value) before.emplace(keyword, std::move(*last.value));
            }
        }

        RunCollector run(RunKind::Batch, {}, startedAt_);
        const AnalysisSummary summary = co_await BatchRun(list, {}, {}, &run);

        const std::vector<Change> changes = Changes(run.Run(), before);
        auto sink = MakeRowSink(
            format_, {"goods_id", "keyword", "previous_time", "previous_rank", "rank", "change"},
            streams_.out, BeforeWrite(), invocation_.bom,
            {JsonColumn::Number, JsonColumn::Text, JsonColumn::Text, JsonColumn::Number,
             JsonColumn::Number, JsonColumn::Text});
        for (const Change& change : changes) {
            std::string movement = "vanished";
            if (change.rank) {
                const int places = *change.rank - change.previousRank;
                movement = (places < 0 ? "up " : "down ") + std::to_string(std::abs(places));
            }
            const GbkText cells[] = {change.goodsId,
                                     change.keyword,
                                     history::FormatUtc(change.before),
                                     std::to_string(change.previousRank),
                                     change.rank ? std::to_string(*change.rank) : GbkText(),
                                     movement};
            sink->WriteRow(cells);
        }
        sink->Finish();
        if (!summary.cancelled && store) RecordRun(run.Run(), store.get());
        co_return changes.empty() ? Status(summary) : kExitMoved;
    }

    // What moved: each keyword's first answered search of this run beside its last recorded
    // one. The goods of --goods, or else every goods of that recorded search, in its order.
    std::vector<Change> Changes(const history::RunRecord& run,
                                const std::map<GbkText, history::KeywordSnapshot>& before) {
        std::vector<GbkText> tracked;
        for (const std::string& id : invocation_.goods) {
            tracked.push_back(TrimSpaces(Utf8ToGbk(id)));
        }
        const int alert = invocation_.alert.value_or(1);
        std::vector<Change> changes;
        std::set<GbkText> compared;
        for (const history::SearchRecord& search : run.searches) {
            if (!search.answered || !compared.insert(search.keyword).second) continue;
            const auto last = before.find(search.keyword);
            if (last == before.end()) continue;
            std::vector<PromotedGoodsRow> previousRows;
            for (const history::Placement& placement : last->second.placements) {
                previousRows.push_back(placement.row);
            }
            std::vector<GbkText> ids = tracked;
            if (ids.empty()) {
                for (const PromotedGoodsRow& row : previousRows) {
                    const GbkText& id = Cell(row, GoodsColumn::GoodsId);
                    if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
                }
            }
            for (const GbkText& id : ids) {
                const std::optional<int> previous = FirstRank(previousRows, id);
                if (!previous) continue;
                const std::optional<int> now = FirstRank(search.rows, id);
                if (now && std::abs(*now - *previous) < alert) continue;
                changes.push_back({.goodsId = id,
                                   .keyword = search.keyword,
                                   .before = last->second.startedAt,
                                   .previousRank = *previous,
                                   .rank = now});
            }
        }
        return changes;
    }

    bool ReadKeywordList(GbkText& list) {
        const std::string command = CommandName(invocation_.command);
        const bool fromStdin =
            invocation_.operands.empty() || invocation_.operands[0] == std::string("-");
        std::FILE* file =
            fromStdin ? streams_.in : std::fopen(invocation_.operands[0].c_str(), "rb");
        if (file == nullptr) {
            Message(command + ": cannot read " + invocation_.operands[0] + ": " +
                    std::strerror(errno));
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
            Message(command + ": the keyword list is larger than 16 MiB");
            return false;
        }
        if (failed) {
            Message(command + ": cannot read " +
                    (fromStdin ? std::string("standard input") : invocation_.operands[0]) + ": " +
                    std::strerror(error));
            return false;
        }
        if (!IsValidUtf8(bytes)) {
            // A list saved in another encoding would be searched as garbage.
            Message(command + ": the keyword list is not UTF-8 text");
            return false;
        }
        list = KeywordListFromInput(bytes);
        return true;
    }

    Invocation invocation_;
    Streams streams_;
    AnalysisContext context_;
    HistorySettings history_;
    history::TimePoint startedAt_;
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

QCoro::Task<int> RunCommand(Invocation invocation, Streams streams, AnalysisContext context,
                            HistorySettings history) {
    CommandRun run(std::move(invocation), streams, std::move(context), std::move(history));
    co_return co_await run.Run();
}

}  // namespace vantrel::cli
