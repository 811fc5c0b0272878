#include "cli/Commands.h"

#include "web/EventPump.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "cli/Progress.h"
#include "cli/RowOutput.h"
#include "market/AnswerStatus.h"
#include "market/BatchRanking.h"
#include "market/Category.h"
#include "market/Endpoints.h"
#include "market/Formats.h"
#include "market/KeywordAnalysis.h"
#include "market/Suggestions.h"
#include "text/CodePage.h"
#include "text/TextUtil.h"
#include "web/Hosts.h"

namespace vantrel::cli {
namespace {

// The column titles of the result lists, in order.
const std::vector<std::string>& GoodsTitles() {
    static const std::vector<std::string> titles = {
        "id",   "商品名称", "商品ID",   "单价",   "团价",     "排名",     "质量分",
        "出价", "日限额",   "单品销量", "团购数", "店铺名称", "商品数量", "总店销量"};
    return titles;
}

std::vector<std::string> LocatedTitles() {
    std::vector<std::string> titles = {"关键词"};
    titles.insert(titles.end(), GoodsTitles().begin(), GoodsTitles().end());
    return titles;
}

class CommandRun {
public:
    CommandRun(const Invocation& invocation, const Streams& streams)
        : invocation_(invocation),
          streams_(streams),
          progress_(streams.err, streams.errIsTerminal),
          format_(invocation.format.value_or(streams.outIsTerminal ? OutputFormat::Table
                                                                   : OutputFormat::Tsv)) {}

    int Run() {
        switch (invocation_.command) {
            case Command::Search:
                return Search();
            case Command::Batch:
                return Batch();
            case Command::Categories:
                return Categories();
            case Command::Category:
                return CategoryPromotion();
            case Command::Suggest:
                return Suggest();
            case Command::None:
                break;
        }
        return Usage("no command given");
    }

private:
    std::unique_ptr<RowSink> Sink(std::vector<std::string> titles) {
        std::function<void()> clear;
        // Rows and the progress line share the terminal only when both streams go to it.
        if (streams_.outIsTerminal && streams_.errIsTerminal) clear = [this] { progress_.Clear(); };
        return MakeRowSink(format_, std::move(titles), streams_.out, std::move(clear));
    }

    void Message(const std::string& utf8) {
        progress_.Clear();
        std::fprintf(streams_.err, "vantrel-cli: %s\n", utf8.c_str());
        std::fflush(streams_.err);
    }

    int Usage(const std::string& utf8) {
        Message(utf8 + " (see 'vantrel-cli --help')");
        return kExitUsage;
    }

    // The first request of a command decides between "ran" and "no marketplace".
    bool Reached(const GbkText& url, const TimedAnswer& answer, const std::string& context = {}) {
        if (answer.status == AnswerStatus::Answered) return true;
        const std::string prefix = context.empty() ? std::string() : context + ": ";
        if (answer.status == AnswerStatus::TimedOut) {
            Message(prefix + "no answer in time from " + OutputText(url));
        } else {
            Message(prefix + "cannot reach " + OutputText(url));
        }
        return false;
    }

    // Goods pages of the promoted records, one row each; the pages read so far on the progress
    // line.
    void CompleteWithProgress(const std::vector<PromotionSlot>& promoted, RowSink& sink) {
        const std::string total = std::to_string(promoted.size());
        CompleteSlots(
            promoted,
            [&](int k) {
                progress_.Show(total + " promoted records, goods pages read " +
                                   std::to_string(k - 1) + "/" + total,
                               k == 1);
            },
            [&](int, const PromotedGoodsRow& row) { sink.WriteRow(row); });
        progress_.Clear();
    }

    int Search() {
        return ListPromoted(MakeSearchUrl(Utf8ToGbk(invocation_.operands[0])), "searching",
                            [](const ByteBuffer& answer) { return ParseSearchSlots(answer); });
    }

    int CategoryPromotion() {
        return ListPromoted(MakeCategoryPromotionUrl(Utf8ToGbk(invocation_.operands[0])),
                            "asking for the category's goods",
                            [](const ByteBuffer& answer) { return ParseCategorySlots(answer); });
    }

    // The promoted records of one answer, each completed with its goods page.
    template <typename Parse>
    int ListPromoted(GbkText url, const char* activity, Parse parse) {
        std::vector<PromotionSlot> promoted;
        {
            progress_.Show(activity, true);
            const TimedAnswer answer = FetchAnswerTimed(url);
            if (!Reached(url, answer)) return kExitUnreachable;
            promoted = parse(answer.body);
        }
        auto sink = Sink(GoodsTitles());
        CompleteWithProgress(promoted, *sink);
        sink->Finish();
        return kExitOk;
    }

    int Categories() {
        CategoryListText list;
        if (invocation_.operands.empty()) {
            GbkText url = MakerInfoPageUrl();
            const TimedAnswer answer = FetchAnswerTimed(url);
            if (!Reached(url, answer)) return kExitUnreachable;
            list = LevelOneListFromPage(answer.body);
        } else {
            GbkText url = MakeSubcategoryUrl(Utf8ToGbk(invocation_.operands[0]),
                                             invocation_.level.value_or(0));
            const TimedAnswer answer = FetchAnswerTimed(url);
            if (!Reached(url, answer)) return kExitUnreachable;
            list = SubcategoryListFromAnswer(answer.body);
        }
        auto sink = Sink({"name", "id"});
        for (const CategoryEntry& entry : ParseCategoryList(list)) {
            const GbkText cells[] = {entry.name, entry.id};
            sink->WriteRow(cells);
        }
        sink->Finish();
        return kExitOk;
    }

    // The seed's words, then the words of each of them taken from the top of the work list,
    // then the repeats removed: the order of the suggestion tab.
    int Suggest() {
        const GbkText seed = Utf8ToGbk(invocation_.operands[0]);
        if (IsBlank(seed)) return Usage("suggest: the keyword is blank");

        GbkText words;
        {
            GbkText url = MakeSuggestionUrl(seed);
            progress_.Show("suggestions of the keyword", true);
            const TimedAnswer answer = FetchAnswerTimed(url, 0);
            if (!Reached(url, answer)) return kExitUnreachable;
            for (const GbkText& word : ParseSuggestionAnswer(answer.body)) {
                words += word;
                words += "\r\n";
            }
        }
        GbkText work = words;
        const int n = CountLines(work);
        for (int i = 1; i <= n; ++i) {
            progress_.Show("suggestions " + std::to_string(i) + "/" + std::to_string(n));
            for (const GbkText& word : FetchSuggestions(GetLine(work, 1))) {
                words += word;
                words += "\r\n";
            }
            work = RemoveLine(work, 1);
        }
        progress_.Clear();

        auto sink = Sink({"word"});
        for (const GbkText& line : SplitLines(DedupeLines(words))) {
            const GbkText cells[] = {line};
            sink->WriteRow(cells);
        }
        sink->Finish();
        return kExitOk;
    }

    int Batch() {
        GbkText list;
        if (!ReadKeywordList(list)) return kExitUsage;

        const bool locating = invocation_.locate.has_value();
        const GbkText locateId = TrimSpaces(Utf8ToGbk(invocation_.locate.value_or("")));
        auto sink = Sink(locating ? LocatedTitles() : GoodsTitles());

        bool anyFailed = false;
        GbkText keyword;
        std::string position;
        size_t slotCount = 0;
        size_t found = 0;
        BatchSteps steps;
        steps.onKeyword = [&](int index, int count, const GbkText& current) {
            keyword = current;
            position = "keyword " + std::to_string(index) + "/" + std::to_string(count) + " " +
                       OutputText(current);
            progress_.Show(position + ": searching", true);
            if (!locating) sink->WriteRow(MakeKeywordHeaderRow(current));
        };
        steps.onSearched = [&](const GbkText& current, const GbkText& url,
                               const TimedAnswer& answer, size_t promoted) {
            slotCount = promoted;
            found += promoted;
            if (!Reached(url, answer, "keyword '" + OutputText(current) + "'")) anyFailed = true;
        };
        steps.pause = [&](int milliseconds) {
            progress_.Show(position + ": pause", true);
            PauseResponsive(milliseconds);
        };
        steps.onSlot = [&](int k) {
            progress_.Show(position + ": goods pages read " + std::to_string(k - 1) + "/" +
                               std::to_string(slotCount) + ", promoted records so far " +
                               std::to_string(found),
                           k == 1);
        };
        steps.onRow = [&](int, const PromotedGoodsRow& row) {
            if (!locating) {
                sink->WriteRow(row);
            } else if (row[2] == locateId) {
                std::vector<GbkText> cells = {keyword};
                cells.insert(cells.end(), row.begin(), row.end());
                sink->WriteRow(cells);
            }
        };
        RunKeywordBatch(list, steps);
        progress_.Clear();
        sink->Finish();
        return anyFailed ? kExitUnreachable : kExitOk;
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
        while ((count = std::fread(buffer, 1, sizeof buffer, file)) > 0)
            bytes.append(buffer, count);
        const bool failed = std::ferror(file) != 0;
        const int error = errno;
        if (!fromStdin) std::fclose(file);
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

    const Invocation& invocation_;
    const Streams& streams_;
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

int RunCommand(const Invocation& invocation, const Streams& streams) {
    CommandRun run(invocation, streams);
    return run.Run();
}

}  // namespace vantrel::cli
