/*
 * Carries one parsed command from its invocation to its exit status. RunCommand keeps a CommandRun
 * alive while Run() picks the command's method. The searching commands hand callbacks to the
 * analysis: these pass rows to the output or a buffer and to a RunCollector, while progress and
 * messages go to the error stream. Input is checked before the first request goes out, and
 * `search`, `category`, `batch` and `track` finish their output before the collected run goes into
 * the history. Failures counted by Reached join the analysis summary in Status(). Arguments come
 * in as UTF-8, are worked on as GBK and are converted again for messages.
 */
#include "cli/Commands.h"

#include <QStringList>
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <future>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "cli/DecisionCommands.h"
#include "cli/Messages.h"
#include "cli/Progress.h"
#include "cli/RowOutput.h"
#include "history/HistoryStore.h"
#include "history/RunCollector.h"
#include "market/Analysis.h"
#include "market/Bids.h"
#include "market/Category.h"
#include "market/Endpoints.h"
#include "market/KeywordAnalysis.h"
#include "text/CodePage.h"
#include "text/TextUtil.h"

namespace vantrel::cli {
namespace {

// 16 * 1,048,576 = 16,777,216 bytes, the "16 MiB" of the message in ReadKeywordList; the two must
// be changed together.
constexpr size_t kMaxKeywordListBytes = size_t{16} << 20;
// Measured on the whole address that MakeSearchUrl builds, not on the keyword alone. An address of
// exactly 8192 bytes still passes.
constexpr size_t kMaxAddressLength = 8192;

using history::HistoryStore;
using history::RunCollector;
using history::RunKind;

// Reads the rank cell as a whole number. "12" gives 12, while an empty cell, "12a" or a number too
// large for int gives nothing, so a caller can't mistake such a cell for rank 0.
std::optional<int> RankOf(const PromotedGoodsRow& row) {
    const GbkText& cell = Cell(row, GoodsColumn::Rank);
    int rank = 0;
    const auto [end, code] = std::from_chars(cell.data(), cell.data() + cell.size(), rank);
    // from_chars stops at the first character it can't use and still reports success, so the end
    // pointer has to be compared too: "12a" would pass as 12 without it.
    if (code != std::errc() || end != cell.data() + cell.size()) return std::nullopt;
    return rank;
}

// A tracked goods that moved or is no longer placed under a keyword.
struct Change {
    GbkText goodsId;
    GbkText keyword;
    // When the recorded search that gave previousRank started; it becomes the previous_time
    // column.
    history::TimePoint before{};
    int previousRank = 0;
    std::optional<int> rank;  // nothing: no longer placed
};

// The first row with this id decides, so goods placed twice under a keyword count with the earlier
// row. Nothing comes back both when the goods is not in the rows and when that first row has no
// readable rank; Changes treats the two alike.
std::optional<int> FirstRank(const std::vector<PromotedGoodsRow>& rows, const GbkText& goodsId) {
    for (const PromotedGoodsRow& row : rows) {
        if (Cell(row, GoodsColumn::GoodsId) == goodsId) return RankOf(row);
    }
    return std::nullopt;
}

// The state of one command while it runs. The callbacks and the write hooks hold `this` or
// references to locals of its methods, so the object has to stay in place until the task of Run()
// is finished; RunCommand sees to that. It is meant for one Run(): the failure counts and the
// start time are not reset.
class CommandRun {
public:
    // `invocation` and `history` are moved from in the first initialisers, so the later ones read
    // the members instead. That works because invocation_ and history_ are declared before
    // startedAt_ and format_, and members are initialised in the order of their declaration.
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

    // The commands that wait for the marketplace are coroutines and are awaited; History() works
    // from the local store alone and returns its status directly. Command::None leaves the switch
    // and ends as a usage error.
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
            case Command::Bids:
                co_return co_await Bids();
            case Command::None:
                break;
        }
        co_return Usage("no command given");
    }

private:
    // Rows and the progress line share the terminal only when both streams go to it.
    std::function<void()> BeforeWrite() {
        // The hook holds `this`, so a sink that has it must not outlive this object; the sinks
        // here are locals of its methods. An empty function is the answer when there is no shared
        // terminal line to clear.
        if (streams_.outIsTerminal && streams_.errIsTerminal) return [this] { progress_.Clear(); };
        return {};
    }

    std::unique_ptr<RowSink> Sink(std::vector<std::string> titles) {
        return MakeRowSink(format_, std::move(titles), streams_.out, BeforeWrite(),
                           invocation_.bom);
    }

    // Typed rows; a workbook names its sheet.
    std::unique_ptr<RowSink> Sheet(std::vector<std::string> titles, std::vector<JsonColumn> kinds,
                                   std::string_view sheet) {
        // The workbook sink takes neither the write hook nor --bom, but gets the error stream as
        // well. `titles` is still whole here, as it is moved only on the other path.
        if (format_ == OutputFormat::Xlsx) {
            return MakeXlsxSink(SheetColumnsOf(titles, kinds), sheet, streams_.out, streams_.err);
        }
        return MakeRowSink(format_, std::move(titles), streams_.out, BeforeWrite(), invocation_.bom,
                           std::move(kinds));
    }

    std::unique_ptr<GoodsPrinter> Goods(GoodsPrinter::Kind kind) {
        return std::make_unique<GoodsPrinter>(format_, kind, streams_.out, BeforeWrite(),
                                              invocation_.bom);
    }

    // The progress line is cleared first so that the message doesn't run on behind it, and the
    // flush puts the message out before later progress or rows. Text arrives as UTF-8 and without
    // a line end or program name; both are added here.
    void Message(const std::string& utf8) {
        progress_.Clear();
        std::fprintf(streams_.err, "vantrel-cli: %s\n", MessageText(utf8).c_str());
        std::fflush(streams_.err);
    }
    void Message(const QString& text) { Message(Utf8(text)); }

    // Returns the usage status after the message, so that a command can refuse its input in one
    // statement: co_return Usage(...).
    int Usage(const QString& text) {
        Message(VantrelCli::tr("%1 (see 'vantrel-cli --help')").arg(text));
        return kExitUsage;
    }

    // The first request of a command decides between "ran" and "no marketplace"; an answer
    // with an error status (a refusal, a proxy's 407) is no answer either. Each failure is
    // counted here, so that the status says it whatever the analysis counted.
    bool Reached(const RequestReport& request, const QString& context = {}) {
        // An answer with status 200 passes; one with 407 falls through, is counted and ends in the
        // last branch below. Because a failure is counted and reported here, call this once for a
        // request and not as a plain test.
        if (request.Answered() && request.status < 400) return true;
        ++failedFirstRequests_;
        const QString prefix = context.isEmpty() ? QString() : context + QStringLiteral(": ");
        const QString url = Q(OutputText(request.url));
        if (request.outcome == FetchOutcome::TimedOut) {
            Message(prefix + VantrelCli::tr("no answer in time from %1").arg(url));
        } else if (request.outcome == FetchOutcome::Unreachable) {
            Message(prefix + VantrelCli::tr("cannot reach %1").arg(url) +
                    (request.reason.empty() ? QString()
                                            : QStringLiteral(" (") + Q(request.reason) + ")"));
        } else {
            // Takes both an answer with an error status and the transfer failures not named above,
            // such as a body cut off; Describe words either of them.
            Message(prefix + url + QStringLiteral(": ") + Describe(request));
        }
        return false;
    }

    // How a request ended, in the user's language; the transfer's own reason stays as it is.
    static QString Describe(const RequestReport& request) {
        // An answered request is told by its status and returns at once. The other outcomes leave
        // the switch so that the transfer's reason, if there is one, is added in brackets: "timed
        // out (reason)".
        QString text;
        switch (request.outcome) {
            case FetchOutcome::Answered:
                return VantrelCli::tr("answered with status %1").arg(request.status);
            case FetchOutcome::TimedOut:
                text = VantrelCli::tr("timed out");
                break;
            case FetchOutcome::NoData:
                text = VantrelCli::tr("no data for too long");
                break;
            case FetchOutcome::Unreachable:
                text = VantrelCli::tr("unreachable");
                break;
            case FetchOutcome::CutOff:
                text = VantrelCli::tr("cut off mid-body");
                break;
            case FetchOutcome::TooManyRedirects:
                text = VantrelCli::tr("too many redirects");
                break;
            case FetchOutcome::TooLarge:
                text = VantrelCli::tr("answer too large");
                break;
            case FetchOutcome::HeadersTooLarge:
                text = VantrelCli::tr("header block too large");
                break;
            case FetchOutcome::Cancelled:
                text = VantrelCli::tr("cancelled");
                break;
        }
        if (!request.reason.empty()) text += QStringLiteral(" (") + Q(request.reason) + ")";
        return text;
    }

    // The text has no colon at its end: Reached adds one itself, while the callers that need a
    // ready prefix append it. Adding it here would double it in Reached.
    static QString KeywordContext(const GbkText& keyword) {
        return VantrelCli::tr("keyword '%1'").arg(Q(OutputText(keyword)));
    }

    void PageFailed(const FailedPage& page) {
        QString context;
        if (!page.keyword.empty()) context = KeywordContext(page.keyword) + QStringLiteral(": ");
        // Both texts go into a single arg() call, which replaces the two places in one pass. With
        // chained calls, a "%2" inside the percent-encoded address would be taken for the second
        // place.
        Message(context + VantrelCli::tr("goods page %1: %2")
                              .arg(Q(OutputText(page.request.url)), Describe(page.request)));
    }

    // Unreachable is tested before incomplete, so the graver status wins. One keyword refused with
    // 407 in a batch makes the whole status kExitUnreachable even if the summary counts no failed
    // request, because Reached has raised failedFirstRequests_.
    int Status(const AnalysisSummary& summary) const {
        if (summary.failedRequests > 0 || failedFirstRequests_ > 0) return kExitUnreachable;
        if (summary.Incomplete()) return kExitIncomplete;
        return kExitOk;
    }

    // `context` is a finished prefix ending in ": ", or empty for a single listing. Nothing read
    // at all gets its own wording: held 40 and read 0 names the unknown form, held 40 and read 37
    // names both numbers.
    void UnreadRecords(const QString& context, int held, int read) {
        if (read == 0) {
            Message(context +
                    VantrelCli::tr(
                        "the answer holds %1 promotion records in a form this version does not "
                        "read")
                        .arg(held));
        } else {
            Message(context +
                    VantrelCli::tr(
                        "the answer holds %1 promotion records; this version reads only %2 of "
                        "them")
                        .arg(held)
                        .arg(read));
        }
    }

    // What an answer gave less of than it held, in the user's language; worded as
    // DescribeAnswerNotes words it, fields missing from as many placements named together.
    void AnswerNotesSaid(const QString& context, const AnswerNotes& notes) {
        if (notes.notJson) Message(context + VantrelCli::tr("the answer is not JSON"));
        // The numbers in group.fields index this array, so its order has to follow the arguments
        // of GroupMissingFields below: bid, quality, limit.
        const QString names[] = {VantrelCli::tr("bid"), VantrelCli::tr("quality score"),
                                 VantrelCli::tr("daily limit")};
        for (const MissingFields& group :
             GroupMissingFields(notes.missingBid, notes.missingQuality, notes.missingLimit)) {
            QStringList fields;
            for (int field : group.fields) fields << names[field];
            // Takes the last name off so that it can follow "and". With bid, quality score and
            // daily limit this leaves two to join and gives "bid, quality score and daily limit";
            // a single name stays as it is. takeLast needs a list that isn't empty, so a group
            // must name at least one field.
            QString named = fields.takeLast();
            if (!fields.isEmpty()) {
                named = VantrelCli::tr("%1 and %2").arg(fields.join(VantrelCli::tr(", ")), named);
            }
            const int count = group.placements;
            Message(context +
                    (count == 1
                         ? VantrelCli::tr("1 placement without %1").arg(named)
                         : VantrelCli::tr("%1 placements without %2").arg(count).arg(named)));
        }
        // `placements` counts those that were read, so the total is a sum: 200 read and 30 beyond
        // the limit is told as 230 held, the first 200 read.
        if (notes.beyondLimit > 0) {
            Message(context +
                    VantrelCli::tr("the answer holds %1 placements; the first %2 are read")
                        .arg(notes.placements + notes.beyondLimit)
                        .arg(notes.placements));
        }
    }

    // Pages read without their embedded data still give their fields: said, not counted as
    // incomplete.
    void FallbackPagesSaid(const AnalysisSummary& summary) {
        if (summary.fallbackPages == 0) return;
        Message(VantrelCli::tr("%n goods page(s) read without their embedded data", nullptr,
                               summary.fallbackPages));
    }

    // A listing whose first request failed prints its empty form where a reader needs one:
    // an empty JSON array; the other forms print nothing.
    void EmptyListing() {
        if (format_ == OutputFormat::Json) MakeRowSink(format_, {}, streams_.out)->Finish();
    }

    // A promotion listing: the rows go out as they come; when the first request failed without
    // giving a single record, only the empty form of the output.
    // With `collected`, the rows are kept there instead of printed.
    QCoro::Task<int> Listing(bool category, std::vector<PromotedGoodsRow>* collected = nullptr) {
        // Shared by `search`, `category` and `bids`. The callbacks below refer to locals of this
        // coroutine, which stay valid because the analysis is awaited before they go out of scope.
        progress_.Show(Utf8(category ? VantrelCli::tr("asking for the category's goods")
                                     : VantrelCli::tr("searching")),
                       true);
        const GbkText operand = ListingOperand();
        // Stays null until the first request has given something to print. onRow uses it unchecked
        // when nothing is collected, so a row may come only after a first request that was
        // answered or held records.
        std::unique_ptr<GoodsPrinter> sink;
        RunCollector run(category ? RunKind::Category : RunKind::Keyword, operand, startedAt_);
        int total = 0;
        AnalysisEvents events;
        events.onFirstRequest = [&](const RequestReport& request, int records) {
            total = records;
            // The collector hears of the request before it is judged, so a failed search is part
            // of the record too.
            run.FirstRequest(request);
            // Reached has to stand first: it also reports and counts the failure. If `records`
            // were tested first, a request that failed after giving 12 records would go
            // unmentioned. Such a request still gets a sink for the records it gave.
            if (!Reached(request) && records == 0) return;
            if (collected != nullptr) return;
            sink = Goods(GoodsPrinter::Kind::Single);
            if (category) {
                sink->Category(operand);
            } else {
                sink->Keyword(operand);
            }
        };
        events.onSlot = [&](int k, const PromotionSlot&) {
            // arg(total) fills both places marked %1. `k` counts from 1 and names the slot now
            // being started, so k - 1 pages are done: with 40 records and k = 3 the line says
            // 2/40.
            progress_.Show(Utf8(VantrelCli::tr("%1 promoted records, goods pages read %2/%1")
                                    .arg(total)
                                    .arg(k - 1)),
                           k == 1);
        };
        events.onRow = [&](int, const PromotedGoodsRow& row) {
            run.Row(row);
            if (collected != nullptr) {
                collected->push_back(row);
            } else {
                sink->Row(row);
            }
        };
        events.onPageFailed = [&](const FailedPage& page) {
            run.PageFailed(page);
            PageFailed(page);
        };
        events.onUnreadRecords = [&](const RequestReport&, int held, int read) {
            run.UnreadRecords(held, read);
            UnreadRecords({}, held, read);
        };
        events.onAnswerNotes = [&](const RequestReport&, const AnswerNotes& notes) {
            AnswerNotesSaid({}, notes);
        };
        QCoro::Task<AnalysisSummary> analysis =
            category ? QueryCategoryPromotion(context_, operand, std::move(events))
                     : AnalyseKeyword(context_, operand, std::move(events));
        // Called, the analysis runs up to its first wait: its first request is out before the
        // history is opened beside it, rather than sharing the start with it.
        if (collected == nullptr) OpenHistoryAhead();
        // `events` has been moved into the analysis, and its callbacks run while this waits. The
        // sink, the total and the collector are complete only after this line.
        const AnalysisSummary summary = co_await std::move(analysis);
        progress_.Clear();
        FallbackPagesSaid(summary);
        // Without a sink there are two cases: the rows were collected, and the caller looks after
        // the output, or the first request gave nothing, and only then is the empty form due.
        if (sink) {
            sink->Finish();
        } else if (collected == nullptr) {
            EmptyListing();
        }
        // A cancelled run is left out of the history, so that later comparisons don't rest on part
        // of a search. For `bids` nothing was opened ahead, and RecordRun opens the history at
        // this point.
        if (!summary.cancelled) RecordRun(run.Run());
        co_return Status(summary);
    }

    // The keyword of `search` and `bids` without the blanks around it, or the category id as
    // digits.
    GbkText ListingOperand() const {
        // Needs at least one operand. The keyword is converted before it is trimmed, as
        // TrimKeyword works on GBK text. A category id typed as " 123 " becomes "123", and text
        // that is no id becomes an empty string.
        if (invocation_.command != Command::Category) {
            return TrimKeyword(Utf8ToGbk(invocation_.operands[0]));
        }
        return Utf8ToGbk(DecimalId(invocation_.operands[0]).value_or(""));
    }

    // Servers refuse request lines longer than a few kilobytes; such a keyword is named as the
    // cause instead of a failed request.
    bool KeywordFits(const GbkText& keyword, const QString& where) {
        // `where` names the command, or the command and the keyword's place in a list, and has to
        // end in ": ". The keyword is passed as it will be searched, already trimmed or taken from
        // the cleaned list, so that the measured address is the one that is sent.
        const size_t length = MakeSearchUrl(context_.hosts, keyword).size();
        if (length <= kMaxAddressLength) return true;
        Message(where + VantrelCli::tr("the keyword is too long: its address would take %1 bytes, "
                                       "at most %2 are sent")
                            .arg(length)
                            .arg(kMaxAddressLength));
        return false;
    }

    // Both checks come before the request, so a keyword refused here costs no traffic and leaves
    // nothing in the history. Listing works out the operand again by the same function and so
    // searches what was checked.
    QCoro::Task<int> Search() {
        const GbkText keyword = ListingOperand();
        if (keyword.empty()) co_return Usage(VantrelCli::tr("search: the keyword is blank"));
        if (!KeywordFits(keyword, QStringLiteral("search: "))) co_return kExitUsage;
        co_return co_await Listing(false);
    }
    // Not a coroutine itself: it hands on the task of Listing, which Run() awaits.
    QCoro::Task<int> CategoryPromotion() { return Listing(true); }

    // What each position costs: the search as `search` runs and records it, then the estimate
    // at the seller's quality score.
    QCoro::Task<int> Bids() {
        const GbkText keyword = ListingOperand();
        if (keyword.empty()) co_return Usage(VantrelCli::tr("bids: the keyword is blank"));
        if (!KeywordFits(keyword, QStringLiteral("bids: "))) co_return kExitUsage;
        std::vector<PromotedGoodsRow> rows;
        // Listing also records the run, so the search is in the history before the estimate is
        // printed. Its status is kept and returned at the end: an estimate made from an incomplete
        // search still ends with the status of that search.
        const int status = co_await Listing(false, &rows);
        // kExitUnreachable alone is not enough to stop, since a single failed goods page gives it
        // too. With rows at hand the estimate goes on; without them only the empty form is
        // printed, which Listing leaves to its caller when it collects.
        if (status == kExitUnreachable && rows.empty()) {
            EmptyListing();
            co_return status;
        }

        // The quality score is chosen in order: the one found for the goods of --goods, then the
        // typed --quality, then none. The message below comes only if the goods gives no score and
        // none was typed; the estimate is made all the same. Of several ids only the first is
        // used.
        std::optional<Decimal> quality;
        if (!invocation_.goods.empty()) {
            // The id is digits already (the command line checks it).
            quality = OwnQuality(rows, Utf8ToGbk(invocation_.goods[0]));
            if (!quality && !invocation_.quality) {
                Message(VantrelCli::tr("bids: goods %1 is not placed under this keyword; give "
                                       "--quality Q for the needed bids")
                            .arg(Q(invocation_.goods[0])));
            }
        }
        if (!quality) quality = TypedQuality(invocation_);
        const BidEstimates estimates = EstimateBids(rows, quality);
        auto sink = Sheet(BidTitles(format_), BidColumns(), "出价参考");
        WriteBids(*sink, estimates);
        sink->Finish();
        // Without compared pairs there is no agreement to speak of. The line goes to the error
        // stream, after the sheet is finished, so the rows stay clean for a program that reads
        // them.
        if (estimates.pairs > 0) {
            QString line = Q(OutputText(estimates.AgreementLine()));
            if (!estimates.ModelHolds()) {
                line += VantrelCli::tr("; fewer than 80 % agree: the needed bids are rough");
            }
            Message(line);
        }
        co_return status;
    }

    // Without an operand the top level is listed, with one the subcategories of that id. Neither
    // call returns an AnalysisSummary, so the status is given here directly instead of through
    // Status().
    QCoro::Task<int> Categories() {
        CategoryListAnswer answer;
        if (invocation_.operands.empty()) {
            answer = co_await LoadLevelOneList(context_);
        } else {
            // A level of 0 is passed on when --level was not given.
            answer = co_await LoadSubcategoryList(
                context_, Utf8ToGbk(DecimalId(invocation_.operands[0]).value_or("")),
                invocation_.level.value_or(0));
        }
        if (!Reached(answer.request)) {
            EmptyListing();
            co_return kExitUnreachable;
        }
        // Made after the answer has been judged, so a failed request doesn't print the titles. The
        // cells written below have to keep the order of these titles and kinds.
        auto sink = MakeRowSink(format_, {"name", "id"}, streams_.out, BeforeWrite(),
                                invocation_.bom, {JsonColumn::Text, JsonColumn::Number});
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
        const GbkText seed = TrimKeyword(Utf8ToGbk(invocation_.operands[0]));
        if (seed.empty()) co_return Usage(VantrelCli::tr("suggest: the keyword is blank"));
        progress_.Show(Utf8(VantrelCli::tr("suggestions of the keyword")), true);
        SuggestionEvents events;
        events.onProgress = [this](int i, int n) {
            progress_.Show(Utf8(VantrelCli::tr("suggestions %1/%2").arg(i).arg(n)));
        };
        const SuggestionExpansion expansion =
            co_await ExpandSuggestions(context_, seed, std::move(events));
        progress_.Clear();
        // Judged when the whole expansion has returned. If the seed's own request failed, the
        // second-level counts below aren't reported and the command ends as unreachable.
        if (!Reached(expansion.first)) {
            EmptyListing();
            co_return kExitUnreachable;
        }
        if (expansion.failedRequests > 0) {
            Message(VantrelCli::tr("%1 second-level suggestion requests failed")
                        .arg(expansion.failedRequests));
        }
        if (expansion.notJson > 0) {
            Message(VantrelCli::tr("%n suggestion answer(s) not JSON", nullptr, expansion.notJson));
        }
        // Words left out because of the limit are mentioned but don't change the status, unlike
        // failed requests and answers that are not JSON. The count passed to tr() fills %n and
        // picks the plural form; arg() fills %1.
        if (expansion.wordsNotAsked > 0) {
            Message(VantrelCli::tr("%n first-level word(s) not asked about: the expansion asks "
                                   "about at most %1",
                                   nullptr, expansion.wordsNotAsked)
                        .arg(kMaxSecondLevelWords));
        }
        auto sink = Sink({"word"});
        for (const GbkText& line : SplitLines(expansion.words)) {
            const GbkText cells[] = {line};
            sink->WriteRow(cells);
        }
        sink->Finish();
        // An answer that is not JSON lost its words as surely as a failed request did.
        co_return expansion.failedRequests > 0 || expansion.notJson > 0 ? kExitIncomplete : kExitOk;
    }

    // Every keyword of the list must fit in a request line.
    bool KeywordsFit(const GbkText& list) {
        // Counts within the cleaned list, so the number in the message need not be the line of the
        // file. The check stops at the first keyword that is too long, and its callers refuse the
        // whole list before any request is made.
        int line = 0;
        for (const GbkText& keyword : SplitLines(CleanKeywordList(list))) {
            ++line;
            if (!KeywordFits(keyword, VantrelCli::tr("%1: keyword %2: ")
                                          .arg(Q(CommandName(invocation_.command)))
                                          .arg(line))) {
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
        // The keyword being worked on, shared by the callbacks: onKeyword sets it and the later
        // ones name it in their messages. This needs onKeyword to come before the other events of
        // a keyword. The caller has to keep `run` and whatever its own callbacks refer to alive
        // until this task is finished.
        GbkText keyword;
        QString position;
        // The slots of the current keyword, while `found` below adds up over the batch. After 30
        // records for the first keyword and 20 for the second, the fifth slot of the second shows
        // 4/20 and 50 so far.
        int slotCount = 0;
        int found = 0;
        AnalysisEvents events;
        events.onKeyword = [&](int index, int count, const GbkText& current) {
            keyword = current;
            // The keyword goes in last: chained arg() calls also search the text put in before
            // them, so a "%2" typed in a keyword would otherwise be replaced by a number.
            position = VantrelCli::tr("keyword %1/%2 %3")
                           .arg(index)
                           .arg(count)
                           .arg(Q(OutputText(current)));
            progress_.Show(Utf8(position + QStringLiteral(": ") + VantrelCli::tr("searching")),
                           true);
            run->Keyword(current);
            if (onKeyword) onKeyword(current);
        };
        events.onFirstRequest = [&](const RequestReport& request, int promoted) {
            slotCount = promoted;
            found += promoted;
            run->FirstRequest(request);
            // Reached has already counted the failure for the status. The list of names serves the
            // closing message of Track.
            if (!Reached(request, KeywordContext(keyword))) failedKeywords_.push_back(keyword);
        };
        events.onPause = [&](int) {
            progress_.Show(Utf8(position + QStringLiteral(": ") + VantrelCli::tr("pause")), true);
        };
        events.onSlot = [&](int k, const PromotionSlot&) {
            progress_.Show(Utf8(position + QStringLiteral(": ") +
                                VantrelCli::tr("goods pages read %1/%2, promoted records so far %3")
                                    .arg(k - 1)
                                    .arg(slotCount)
                                    .arg(found)),
                           k == 1);
        };
        events.onRow = [&](int, const PromotedGoodsRow& row) {
            // Recorded before the caller sees it, so the history gets the rows that --locate keeps
            // from being printed.
            run->Row(row);
            if (onRow) onRow(row);
        };
        events.onPageFailed = [&](const FailedPage& page) {
            run->PageFailed(page);
            PageFailed(page);
        };
        events.onUnreadRecords = [&](const RequestReport&, int held, int read) {
            run->UnreadRecords(held, read);
            UnreadRecords(KeywordContext(keyword) + QStringLiteral(": "), held, read);
        };
        events.onAnswerNotes = [&](const RequestReport&, const AnswerNotes& notes) {
            AnswerNotesSaid(KeywordContext(keyword) + QStringLiteral(": "), notes);
        };
        // Every row is recorded, so the analysis is not told of --locate: the rows are chosen
        // for printing here.
        const AnalysisSummary summary =
            co_await RunKeywordBatch(context_, std::move(list), std::move(events));
        progress_.Clear();
        FallbackPagesSaid(summary);
        co_return summary;
    }

    QCoro::Task<int> Batch() {
        GbkText list;
        // The list is read and checked before the history is opened, so a wrong file or an
        // overlong keyword ends the command without creating a history file.
        if (!ReadKeywordList(list)) co_return kExitUsage;
        if (!KeywordsFit(list)) co_return kExitUsage;
        OpenHistoryAhead();

        const bool locating = invocation_.locate.has_value();
        std::optional<GbkText> locateId;
        if (locating) locateId = Utf8ToGbk(*invocation_.locate);
        // The overview replaces the goods rows; a workbook has both.
        std::unique_ptr<GoodsPrinter> sink;
        // With --overview there is no goods printer, and the callbacks below test for that. A
        // workbook asked for with --overview therefore holds the overview alone.
        if (!invocation_.overview) {
            sink = Goods(locating ? GoodsPrinter::Kind::Located : GoodsPrinter::Kind::Batch);
        }
        // True for a workbook even without --overview: the goods rows go to the first sheet while
        // they are also gathered for a second one. For the other formats without --overview
        // nothing is gathered.
        const bool overview = invocation_.overview || format_ == OutputFormat::Xlsx;
        std::vector<KeywordRows> keywords;
        RunCollector run(RunKind::Batch, {}, startedAt_);
        const AnalysisSummary summary = co_await BatchRun(
            list,
            [&](const GbkText& keyword) {
                if (sink) sink->Keyword(keyword);
                // Opens the entry that the row callback fills through keywords.back(), so it has
                // to run before the first row of the keyword. A keyword without rows keeps an
                // empty entry and still reaches the overview.
                if (overview) keywords.push_back({keyword, {}});
            },
            [&](const PromotedGoodsRow& row) {
                // Taken before the --locate test below: the option narrows the printed rows, but
                // the overview needs the other goods of the keyword too.
                if (overview) keywords.back().rows.push_back(row);
                if (!sink) return;
                if (!locateId || Cell(row, GoodsColumn::GoodsId) == *locateId) sink->Row(row);
            },
            &run);
        if (overview) {
            const std::vector<KeywordOverview> figures =
                Overviews(keywords, locateId.value_or(GbkText()), TypedQuality(invocation_));
            if (sink) {
                // The overview goes into the same workbook as the goods rows, so the sheet is
                // added after the last row and before Finish() closes the output below.
                AddXlsxSheet(sink->Sink(), kOverviewSheetName,
                             SheetColumnsOf(OverviewTitles(format_), OverviewColumns()));
                WriteOverview(sink->Sink(), figures);
            } else {
                PrintOverview(figures);
            }
        }
        if (sink) sink->Finish();
        // Recorded after Finish(), so the result is already written when the history is waited for
        // or fails.
        if (!summary.cancelled) RecordRun(run.Run());
        co_return Status(summary);
    }

    // ---- the history ----------------------------------------------------------------

    // Opens the history for reading (and for recording when `create`); on failure says why and
    // gives nothing. A missing file is no failure when not creating: `missing` says so.
    std::unique_ptr<HistoryStore> OpenHistory(
        bool create, bool* missing = nullptr,
        const QString& failure = QStringLiteral("history: ")) {
        if (history_.path.empty()) {
            Message(failure + VantrelCli::tr("there is no home folder to keep the history in; "
                                             "choose a file with --history"));
            return nullptr;
        }
        // The store opened ahead was opened with `create`, so it serves recording alone; a reading
        // command opens the file on the spot. get() waits for the thread and leaves the future
        // invalid, so a second call would open the file anew instead of taking the same result
        // twice.
        history::OpenResult opened = create && historyAhead_.valid()
                                         ? historyAhead_.get()
                                         : HistoryStore::Open(history_.path, {.create = create});
        if (!opened.notice.empty()) Message("history: " + opened.notice);
        // A caller that passes no `missing` gets the ordinary failure message below, because a
        // null pointer without a message would leave the user without a reason.
        if (opened.missing && missing != nullptr) {
            *missing = true;
            return nullptr;
        }
        if (!opened.store) Message(failure + Q(opened.error));
        // `opened.store` is a member of a local, which a return statement doesn't move by itself,
        // and a unique_ptr can't be copied: the move has to be written out.
        return std::move(opened.store);
    }

    // Opening the history for recording (reading its layout, starting its log) takes a few
    // milliseconds of file work: it is done on a thread of its own while the run waits for the
    // marketplace, and what it says is said when the run is recorded, as before.
    void OpenHistoryAhead() {
        // Does nothing when the run isn't to be recorded, when there is no path, or when an
        // opening is already under way. The empty path is reported later by OpenHistory.
        if (!history_.record || history_.path.empty() || historyAhead_.valid()) return;
        // The lambda has its own copy of the path, so the thread shares no member with this
        // object. Notices and errors come back in the result and are printed by OpenHistory on the
        // caller's side, away from the progress line.
        historyAhead_ = std::async(std::launch::async, [path = history_.path] {
            return HistoryStore::Open(path, {.create = true});
        });
    }

    static QString NotRecorded() {
        return QStringLiteral("history: ") + VantrelCli::tr("the run was not recorded: ");
    }

    // The run goes into the history after its rows are out: a history that fails costs one
    // message, never the result or its status.
    void RecordRun(const history::RunRecord& run, HistoryStore* store = nullptr) {
        if (!history_.record) return;
        // Keeps a store opened here alive until the end of the function. A store passed in stays
        // the caller's; Track passes the one it has already read from, so the file isn't opened
        // twice.
        std::unique_ptr<HistoryStore> opened;
        if (store == nullptr) {
            opened = OpenHistory(true, nullptr, NotRecorded());
            store = opened.get();
            if (store == nullptr) return;
        }
        const history::Result<int64_t> recorded = store->Record(run);
        if (!recorded.notice.empty()) Message("history: " + recorded.notice);
        if (!recorded.Ok()) Message(NotRecorded() + Q(recorded.error));
    }

    void PrintOverview(const std::vector<KeywordOverview>& figures) {
        auto sink = Sheet(OverviewTitles(format_), OverviewColumns(), kOverviewSheetName);
        WriteOverview(*sink, figures);
        sink->Finish();
    }

    // The overview of a recorded run, from the history alone.
    int HistoryOverview() {
        bool missing = false;
        const std::unique_ptr<HistoryStore> store = OpenHistory(false, &missing);
        // A missing file is a failure here but not in History(): an overview needs a recorded run,
        // while a list of sightings may be empty.
        if (missing) {
            Message(VantrelCli::tr("history: no run has been recorded in %1 yet")
                        .arg(Q(history_.path)));
            return kExitHistory;
        }
        if (!store) return kExitHistory;
        int64_t runId = 0;
        if (invocation_.operands[0] == "last") {
            // "last" means the newest batch; a later single search is passed over. A number, on
            // the other hand, is looked up whatever kind of run it names.
            const auto latest = store->LatestRun(RunKind::Batch);
            if (!latest.Ok()) {
                Message("history: " + latest.error);
                return kExitHistory;
            }
            if (!latest.value) {
                Message(VantrelCli::tr("history: no batch has been recorded in %1 yet")
                            .arg(Q(history_.path)));
                return kExitHistory;
            }
            runId = *latest.value;
        } else {
            const std::string text = DecimalId(invocation_.operands[0]).value_or("");
            // DecimalId lets digits through or leaves an empty text, so this fails for an operand
            // that is no number and for one beyond int64_t: 9223372036854775807 still fits, the
            // next number doesn't. Both are told as a run that doesn't exist.
            const auto [end, code] = std::from_chars(text.data(), text.data() + text.size(), runId);
            if (code != std::errc() || end != text.data() + text.size()) {
                Message(VantrelCli::tr("history: there is no run %1").arg(Q(text)));
                return kExitHistory;
            }
        }
        const auto recorded = store->ReadRun(runId);
        if (!recorded.Ok()) {
            Message("history: " + recorded.error);
            return kExitHistory;
        }
        std::vector<KeywordRows> keywords;
        for (const history::SearchRecord& search : recorded.value.searches) {
            keywords.push_back({search.keyword, search.rows});
        }
        const GbkText own = invocation_.locate ? Utf8ToGbk(*invocation_.locate) : GbkText();
        PrintOverview(Overviews(keywords, own, TypedQuality(invocation_)));
        return kExitOk;
    }

    int History() {
        if (invocation_.overview) return HistoryOverview();
        // Seven titles, seven kinds below and seven cells to a row, in the same order: three from
        // the sighting, then four from its placement. A column has to be added in all three
        // places.
        const std::vector<std::string> titles = {"time",          "keyword", "category",   "rank",
                                                 "quality_score", "bid",     "daily_limit"};
        const std::vector<JsonColumn> kinds = {
            JsonColumn::Text,   JsonColumn::Text,   JsonColumn::Number, JsonColumn::Number,
            JsonColumn::Number, JsonColumn::Number, JsonColumn::Limit};
        bool missing = false;
        const std::unique_ptr<HistoryStore> store = OpenHistory(false, &missing);
        if (missing) {
            // Nothing recorded yet is an empty history, not a failure.
            Message(VantrelCli::tr("history: no run has been recorded in %1 yet")
                        .arg(Q(history_.path)));
            // Prints the form without rows but with its titles, so that a reader finds the same
            // columns as in a filled history.
            MakeRowSink(format_, titles, streams_.out, BeforeWrite(), invocation_.bom, kinds)
                ->Finish();
            return kExitOk;
        }
        if (!store) return kExitHistory;

        history::HistoryFilter filter;
        if (invocation_.keyword) filter.keyword = Utf8ToGbk(*invocation_.keyword);
        if (invocation_.since) filter.since = history::ParseUtc(*invocation_.since);
        if (invocation_.until) {
            // A day is added so that the limit lies at the end of the named day; without it, the
            // runs of that day would fall outside the range that --until promises to include.
            filter.until = *history::ParseUtc(*invocation_.until) + std::chrono::days(1);
        }
        const auto sightings =
            store->GoodsHistory(Utf8ToGbk(DecimalId(invocation_.operands[0]).value_or("")), filter);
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
                // Pads the three cells of the sighting to seven with empty ones, so a search in
                // which the goods has no placement still gives a full row.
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
        // The file is created only when the run is to be recorded. With recording off a missing
        // file is accepted: there is nothing to compare with, so the command reports no changes.
        const std::unique_ptr<HistoryStore> store = OpenHistory(history_.record, &missing);
        if (!store && !missing) co_return kExitHistory;
        // Read before the batch starts and before it is recorded; afterwards the last search of a
        // keyword would be the one just made, and nothing would seem to move. A keyword without an
        // earlier search gets no entry and is passed over in Changes.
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
        // No callbacks are given: nothing is printed row by row, and the comparison takes its rows
        // from the collector.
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
                // Rank 1 is the top place, so a smaller number is a rise: from 5 to 2 is -3 and
                // reads "up 3", from 2 to 5 reads "down 3".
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
        // The store is also open when recording is off, for the comparison; RecordRun tests that
        // setting itself.
        if (!summary.cancelled && store) RecordRun(run.Run(), store.get());
        // A daily run must not pass for a quiet day when searches failed: that goes first.
        if (!failedKeywords_.empty()) {
            QStringList names;
            for (const GbkText& keyword : failedKeywords_) names << Q(OutputText(keyword));
            Message(VantrelCli::tr("track: the search failed for %n keyword(s): %1", nullptr,
                                   static_cast<int>(failedKeywords_.size()))
                        .arg(names.join(QStringLiteral(", "))));
            // Comes before the test for changes, so a failed search decides the status even if
            // other keywords moved.
            co_return kExitUnreachable;
        }
        // A move in turn outranks what Status() would give: a run with a failed goods page ends as
        // kExitMoved when something moved, and shows the failure in its status only when nothing
        // did.
        co_return changes.empty() ? Status(summary) : kExitMoved;
    }

    // What moved: each keyword's first answered search of this run beside its last recorded
    // one. The goods of --goods, or else every goods of that recorded search, in its order.
    std::vector<Change> Changes(const history::RunRecord& run,
                                const std::map<GbkText, history::KeywordSnapshot>& before) {
        std::vector<GbkText> tracked;
        for (const std::string& id : invocation_.goods) {
            tracked.push_back(Utf8ToGbk(id));
        }
        // The default of 1 reports a move by a single place. With 3, going from 5 to 7 is passed
        // over and going from 5 to 8 is reported.
        const int alert = invocation_.alert.value_or(1);
        std::vector<Change> changes;
        std::set<GbkText> compared;
        for (const history::SearchRecord& search : run.searches) {
            // The order matters: an unanswered search is skipped before insert() marks the
            // keyword, so if the list repeats the keyword, a later answered search can still be
            // compared. The second answered one is skipped.
            if (!search.answered || !compared.insert(search.keyword).second) continue;
            const auto last = before.find(search.keyword);
            if (last == before.end()) continue;
            std::vector<PromotedGoodsRow> previousRows;
            for (const history::Placement& placement : last->second.placements) {
                previousRows.push_back(placement.row);
            }
            // A fresh copy for each keyword: if it is empty, it is filled from that keyword's own
            // recorded rows, which must not carry over to the next one.
            std::vector<GbkText> ids = tracked;
            if (ids.empty()) {
                for (const PromotedGoodsRow& row : previousRows) {
                    const GbkText& id = Cell(row, GoodsColumn::GoodsId);
                    // Drops repeats but keeps the recorded order, which a set would lose; the
                    // output follows this order.
                    if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
                }
            }
            for (const GbkText& id : ids) {
                const std::optional<int> previous = FirstRank(previousRows, id);
                // Goods without an earlier rank have no starting point, so newcomers aren't
                // reported, and neither is a --goods id that was absent from the recorded search.
                if (!previous) continue;
                const std::optional<int> now = FirstRank(search.rows, id);
                // The threshold applies to goods that still have a rank. Where `now` is empty the
                // change is reported whatever --alert says, and Track prints it as "vanished".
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

    // Gives true with `list` filled, or false after one message with `list` untouched. The callers
    // turn false into the usage status.
    bool ReadKeywordList(GbkText& list) {
        const QString command = Q(CommandName(invocation_.command));
        // No operand and "-" both mean standard input. The first test protects the second, which
        // would read beyond an empty vector.
        const bool fromStdin =
            invocation_.operands.empty() || invocation_.operands[0] == std::string("-");
        const QString source =
            fromStdin ? VantrelCli::tr("standard input") : Q(invocation_.operands[0]);
        // Opened in binary mode so that the bytes, line ends included, arrive unchanged;
        // KeywordListFromInput evens out the line ends itself.
        std::FILE* file =
            fromStdin ? streams_.in : std::fopen(invocation_.operands[0].c_str(), "rb");
        if (file == nullptr) {
            Message(VantrelCli::tr("%1: cannot read %2: %3")
                        .arg(command, source, QString::fromLocal8Bit(std::strerror(errno))));
            return false;
        }
        std::string bytes;
        char buffer[65536];
        size_t count = 0;
        bool tooLarge = false;
        size_t nul = std::string::npos;
        while ((count = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
            // The search for a zero byte starts at the new block, since the earlier ones were
            // already searched; otherwise a large file would be scanned again for each block.
            const size_t start = bytes.size();
            bytes.append(buffer, count);
            // A zero byte would silently end the list there; a binary file is no keyword list.
            if (const size_t at = bytes.find('\0', start); at != std::string::npos) {
                nul = at;
                break;
            }
            // A keyword list is a few kilobytes; a wrong file is not read whole.
            if (bytes.size() > kMaxKeywordListBytes) {
                tooLarge = true;
                break;
            }
        }
        const bool failed = std::ferror(file) != 0;
        // Saved before fclose, which may set errno itself and so replace the reason for the failed
        // read. Standard input is left open, as it belongs to the caller.
        const int error = errno;
        if (!fromStdin) std::fclose(file);
        if (nul != std::string::npos) {
            const auto line =
                std::count(bytes.begin(), bytes.begin() + static_cast<long>(nul), '\n') + 1;
            Message(VantrelCli::tr("%1: %2: line %3 holds a NUL byte; a keyword list is text")
                        .arg(command, source, QString::number(line)));
            return false;
        }
        if (tooLarge) {
            Message(VantrelCli::tr("%1: the keyword list is larger than 16 MiB").arg(command));
            return false;
        }
        // A read error rejects the list even though some of it arrived, as a batch over part of
        // the keywords would look like a whole one.
        if (failed) {
            Message(VantrelCli::tr("%1: cannot read %2: %3")
                        .arg(command, source, QString::fromLocal8Bit(std::strerror(error))));
            return false;
        }
        // Checked on the whole text, not block by block, because a character of several bytes may
        // be split between two blocks.
        if (!IsValidUtf8(bytes)) {
            // A list saved in another encoding would be searched as garbage.
            Message(VantrelCli::tr("%1: the keyword list is not UTF-8 text").arg(command));
            return false;
        }
        list = KeywordListFromInput(bytes);
        return true;
    }

    // The order of the members matters to the constructor: startedAt_ is computed from history_
    // and format_ from invocation_, so each has to stay below its source.
    Invocation invocation_;
    Streams streams_;
    AnalysisContext context_;
    HistorySettings history_;
    // Valid from OpenHistoryAhead until OpenHistory takes the result. A future from std::async
    // waits in its destructor, so a run that ends without recording still waits here for the
    // opening to finish.
    std::future<history::OpenResult> historyAhead_;
    // One moment for the whole command, taken at construction or from fixedNow, and given to the
    // collectors as the start of the run.
    history::TimePoint startedAt_;
    Progress progress_;
    OutputFormat format_;
    int failedFirstRequests_ = 0;          // first requests that failed, as said on stderr
    std::vector<GbkText> failedKeywords_;  // batch: the keywords whose search failed
};

}  // namespace

// Expects text already checked as UTF-8. "a\nb\r\nc" becomes "a\r\nb\r\nc" and is then converted
// to GBK in one piece; empty input gives an empty list.
GbkText KeywordListFromInput(std::string_view bytes) {
    // Left in place, the byte-order mark would become part of the first keyword and be searched
    // with it.
    if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
    // Lines end in CR LF inside the program, whichever way the file ends them.
    std::string lines;
    // Leaves room for one added byte in eight, enough for lines of eight bytes or more. Shorter
    // lines merely make the string grow again.
    lines.reserve(bytes.size() + bytes.size() / 8);
    for (size_t i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        // A line feed already preceded by CR is left alone, so CR LF isn't doubled. The test for i
        // == 0 keeps the look back inside the text. Working on bytes is sound because UTF-8 uses
        // values of 0x80 and above for the bytes of longer characters.
        if (c == '\n' && (i == 0 || bytes[i - 1] != '\r')) lines += '\r';
        lines += c;
    }
    return Utf8ToGbk(lines);
}

// Has to be a coroutine itself: `run` then lives in its frame until the awaited task is done. A
// plain function returning run.Run() would destroy the object while the task still used it. The
// arguments are taken by value for the same reason.
QCoro::Task<int> RunCommand(Invocation invocation, Streams streams, AnalysisContext context,
                            HistorySettings history) {
    CommandRun run(std::move(invocation), streams, std::move(context), std::move(history));
    co_return co_await run.Run();
}

}  // namespace vantrel::cli
