/*
 * Turns the program's arguments into an Invocation or one error text, and builds the help texts.
 * Two static tables drive both: one describes the options, the other the commands, which refer to
 * their own options by name. ParseCommandLine walks the arguments once and lets each option's
 * apply function store its value in the shared Invocation. Only after the walk does it check that
 * the options suit the command and that the operands are right, because options may stand before
 * the command. The first error is kept, and a request for help or the version discards it.
 */
#include "cli/CommandLine.h"

#include <algorithm>
#include <charconv>
#include <string_view>
#include <utility>

#include "cli/Messages.h"
#include "history/HistoryTime.h"
#include "market/Bids.h"

namespace vantrel::cli {
namespace {

// The match is exact and depends on letter case, so "CSV" is not a format. An empty result becomes
// the usage error of --format.
std::optional<OutputFormat> FormatByName(std::string_view name) {
    if (name == "table") return OutputFormat::Table;
    if (name == "tsv") return OutputFormat::Tsv;
    if (name == "csv") return OutputFormat::Csv;
    if (name == "json") return OutputFormat::Json;
    if (name == "jsonl") return OutputFormat::Jsonl;
    if (name == "xlsx") return OutputFormat::Xlsx;
    if (name == "xlsx") return OutputFormat::Xlsx;
    return std::nullopt;
}

// A whole number from `low` to `high`, nothing else.
std::optional<int> WholeNumber(const std::string& text, int low, int high) {
    int number = 0;
    // from_chars skips no blanks and takes no plus sign, and it reports a number too large for int
    // through `code`. The comparison with the end of the text refuses anything left over: "60"
    // gives 60, while "60s" stops at the s and is refused.
    const auto [end, code] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (text.empty() || code != std::errc() || end != text.data() + text.size() || number < low ||
        number > high) {
        return std::nullopt;
    }
    return number;
}

// A day as YYYY-MM-DD, and a real one.
bool IsDay(std::string_view text) {
    // The length limits the text to a bare day before ParseUtc decides whether that day exists.
    return text.size() == 10 && history::ParseUtc(text).has_value();
}

// A usage error of an option's value; the texts are marked for translation where they stand.
std::string NeedsValue(const char* message) { return Utf8(VantrelCli::tr(message)); }

// The options. Each takes its value into the invocation; the commands name their own ones
// below, and a shared option goes with every command.
const std::vector<OptionSpec>& Options() {
    // Built once, on the first call, and then constant. OptionByName hands out pointers into this
    // table and Takes compares them by address, so entries must stay where they are. An empty
    // .value marks an option without an argument, and apply returns an empty text when it accepts
    // the value. The order here is the order in which the help lists shared options.
    static const std::vector<OptionSpec> options = {
        // Shared by every command.
        {.name = "--format",
         .shortName = {},
         .value = "F",
         .help = "table (default when stdout is a terminal), tsv (default otherwise),\n"
                 "csv (RFC 4180), json (an array of objects) or jsonl (one object a\n"
                 "line). Goods rows in JSON have the keys keyword (null in a category\n"
                 "run, which has a key category instead), id, goods_name, goods_id,\n"
                 "price, group_price, rank, quality_score, bid, daily_limit (null: no\n"
                 "limit), sales, group_buyers, shop_name, shop_goods, shop_sales;\n"
                 "numbers and ids are JSON numbers, an empty cell is null. A listing\n"
                 "that failed prints [] in JSON and nothing in JSONL. In CSV and JSON\n"
                 "every batch row carries its keyword and there are no header rows.\n"
                 "CSV cells that a spreadsheet would run as a formula (=, +, -, @,\n"
                 "tab, CR first) start with an apostrophe; numbers such as -5 stay.\n"
                 "xlsx: a spreadsheet workbook (never to a terminal): numbers as\n"
                 "numbers, the title row frozen and filtered; a batch gets a keyword\n"
                 "column and the keyword overview as a second sheet.",
         .shared = true,
         .apply = [](Invocation& invocation, const std::string& value) -> std::string {
             const auto chosen = FormatByName(value);
             if (!chosen)
                 return NeedsValue(QT_TRANSLATE_NOOP(
                     "VantrelCli", "--format takes table, tsv, csv, json, jsonl or xlsx"));
             invocation.format = chosen;
             return {};
         }},
        {.name = "--bom",
         .shortName = {},
         .value = {},
         .help = "a byte-order mark before CSV, for spreadsheets (only with --format csv)",
         .shared = true,
         .apply = [](Invocation& invocation, const std::string&) -> std::string {
             // Whether the format suits a byte-order mark is checked in CheckOperands, because
             // --format may still follow on the command line.
             invocation.bom = true;
             return {};
         }},
        {.name = "--output",
         .shortName = {},
         .value = "FILE",
         .help = "write the rows to FILE instead of stdout, in any format; FILE ending\n"
                 "in .xlsx chooses --format xlsx unless a format is given",
         .shared = true,
         .apply = [](Invocation& invocation, const std::string& value) -> std::string {
             // An empty value gets here through "--output=". Only that is refused; the path is not
             // opened while parsing.
             if (value.empty())
                 return NeedsValue(QT_TRANSLATE_NOOP("VantrelCli", "--output takes a file"));
             invocation.output = value;
             return {};
         }},
        {.name = "--timeout",
         .shortName = {},
         .value = "S",
         .help = "the time limit of each request in seconds (default 60); a goods\n"
                 "page may go S without data and take 2 x S in all (default 120)",
         .shared = true,
         .apply = [](Invocation& invocation, const std::string& value) -> std::string {
             // Both ends are allowed, so 1 and 3600 pass, while 0, 3601 and "90s" are refused.
             // When the option is repeated, the last accepted value counts.
             const auto seconds = WholeNumber(value, 1, 3600);
             if (!seconds) {
                 return NeedsValue(QT_TRANSLATE_NOOP(
                     "VantrelCli", "--timeout takes a whole number of seconds from 1 to 3600"));
             }
             invocation.timeoutSeconds = seconds;
             return {};
         }},
        {.name = "--proxy",
         .shortName = {},
         .value = "P",
         .help = "none (always direct), system (default: the variables http_proxy,\n"
                 "https_proxy, all_proxy and no_proxy), http://HOST:PORT or\n"
                 "socks5://HOST:PORT",
         .shared = true,
         .apply = [](Invocation& invocation, const std::string& value) -> std::string {
             std::string reason;
             // The setting is written straight into the invocation. The reason comes from
             // ParseProxySetting, so only the option's name is put in front of it.
             if (!ParseProxySetting(value, &invocation.proxy, &reason)) {
                 return "--proxy: " + reason;
             }
             return {};
         }},
        {.name = "--cookies",
         .shortName = {},
         .value = "FILE",
         .help = "sign-in cookies for the marketplace hosts, never for other hosts:\n"
                 "a Netscape cookies.txt as browser add-ons export it, or the text\n"
                 "of a Cookie header (name=value; name2=value2)",
         .shared = true,
         .apply = [](Invocation& invocation, const std::string& value) -> std::string {
             if (value.empty())
                 return NeedsValue(QT_TRANSLATE_NOOP("VantrelCli", "--cookies takes a file"));
             invocation.cookiesFile = value;
             return {};
         }},
        {.name = "--cacert",
         .shortName = {},
         .value = "FILE",
         .help = "also trust the certificate authorities of FILE (PEM) for https;\n"
                 "certificates are verified all the same",
         .shared = true,
         .apply = [](Invocation& invocation, const std::string& value) -> std::string {
             if (value.empty())
                 return NeedsValue(QT_TRANSLATE_NOOP("VantrelCli", "--cacert takes a file"));
             invocation.caCertFile = value;
             return {};
         }},
        {.name = "--history",
         .shortName = {},
         .value = "FILE",
         .help = "the history file (default: $XDG_DATA_HOME/vantrel/history.sqlite3,\n"
                 "~/.local/share/vantrel/history.sqlite3 without XDG_DATA_HOME)",
         .shared = true,
         .apply = [](Invocation& invocation, const std::string& value) -> std::string {
             if (value.empty())
                 return NeedsValue(QT_TRANSLATE_NOOP("VantrelCli", "--history takes a file"));
             invocation.historyFile = value;
             return {};
         }},
        {.name = "--no-record",
         .shortName = {},
         .value = {},
         .help = "do not record the analysis in the history (search, batch,\n"
                 "category and track are recorded otherwise)",
         .shared = true,
         .apply = [](Invocation& invocation, const std::string&) -> std::string {
             invocation.noRecord = true;
             return {};
         }},
        {.name = "--help",
         .shortName = "-h",
         .value = {},
         .help = "this help; 'vantrel-cli COMMAND --help' for one command",
         .shared = true,
         .apply = [](Invocation& invocation, const std::string&) -> std::string {
             // Only a flag: the walk over the arguments goes on, and ParseCommandLine acts on it
             // at the end.
             invocation.help = true;
             return {};
         }},
        // The commands' own.
        {.name = "--version",
         .shortName = {},
         .value = {},
         .help = "the program's version",
         .shared = false,
         .apply = [](Invocation& invocation, const std::string&) -> std::string {
             invocation.version = true;
             return {};
         }},
        {.name = "--locate",
         .shortName = {},
         .value = "ID",
         .help = "only the rows whose goods ID equals ID (decimal digits; blanks\n"
                 "around it are ignored), each with its keyword in a first column\n"
                 "\"关键词\"; no header rows. With --overview: the seller's goods,\n"
                 "whose best rank and quality score the overview uses",
         .shared = false,
         .apply = [](Invocation& invocation, const std::string& value) -> std::string {
             // DecimalId strips the blanks around the digits, so the stored id can be compared
             // without trimming it again.
             invocation.locate = DecimalId(value);
             if (!invocation.locate)
                 return NeedsValue(
                     QT_TRANSLATE_NOOP("VantrelCli", "--locate takes a goods ID of digits"));
             return {};
         }},
        {.name = "--level",
         .shortName = {},
         .value = "N",
         .help = "2: PARENT is a level-1 id; 3: PARENT is a level-2 id",
         .shared = false,
         .apply = [](Invocation& invocation, const std::string& value) -> std::string {
             const auto level = WholeNumber(value, 2, 3);
             // The length test refuses spellings such as "02", which WholeNumber reads as 2.
             if (!level || value.size() != 1)
                 return NeedsValue(QT_TRANSLATE_NOOP("VantrelCli", "--level takes 2 or 3"));
             invocation.level = level;
             return {};
         }},
        {.name = "--keyword",
         .shortName = {},
         .value = "K",
         .help = "only the searches of keyword K",
         .shared = false,
         .apply = [](Invocation& invocation, const std::string& value) -> std::string {
             if (value.empty())
                 return NeedsValue(QT_TRANSLATE_NOOP("VantrelCli", "--keyword takes a keyword"));
             invocation.keyword = value;
             return {};
         }},
        {.name = "--since",
         .shortName = {},
         .value = "DAY",
         .help = "runs from that day on (YYYY-MM-DD, UTC)",
         .shared = false,
         .apply = [](Invocation& invocation, const std::string& value) -> std::string {
             if (!IsDay(value))
                 return NeedsValue(
                     QT_TRANSLATE_NOOP("VantrelCli", "--since takes a day as YYYY-MM-DD"));
             // The day is kept as typed; the parsed time serves only for the check.
             invocation.since = value;
             return {};
         }},
        {.name = "--until",
         .shortName = {},
         .value = "DAY",
         .help = "runs up to that day, the day included",
         .shared = false,
         .apply = [](Invocation& invocation, const std::string& value) -> std::string {
             if (!IsDay(value))
                 return NeedsValue(
                     QT_TRANSLATE_NOOP("VantrelCli", "--until takes a day as YYYY-MM-DD"));
             invocation.until = value;
             return {};
         }},
        {.name = "--goods",
         .shortName = {},
         .value = "ID",
         .help = "track: a goods id to track (digits; repeatable); without it, every\n"
                 "goods placed in a keyword's last recorded search. bids: the seller's\n"
                 "goods, whose quality score in this answer is Q",
         .shared = false,
         .apply = [](Invocation& invocation, const std::string& value) -> std::string {
             const auto id = DecimalId(value);
             if (!id)
                 return NeedsValue(
                     QT_TRANSLATE_NOOP("VantrelCli", "--goods takes a goods ID of digits"));
             // Repeated options add up in the order given, and an id given twice is stored twice.
             // CheckOperands limits bids to one id, while track may have several.
             invocation.goods.push_back(*id);
             return {};
         }},
        {.name = "--alert",
         .shortName = {},
         .value = "N",
         .help = "the places a rank must change by to count (default 1)",
         .shared = false,
         .apply = [](Invocation& invocation, const std::string& value) -> std::string {
             // The upper bound is 1073741824, which still fits a 32-bit int. A threshold of 0 is
             // refused, as it would count goods that have not moved at all.
             const auto places = WholeNumber(value, 1, 1 << 30);
             if (!places)
                 return NeedsValue(QT_TRANSLATE_NOOP(
                     "VantrelCli", "--alert takes a whole number of places from 1"));
             invocation.alert = places;
             return {};
         }},
        {.name = "--overview",
         .shortName = {},
         .value = {},
         .help = "one row per keyword instead of the goods rows: placements, the best\n"
                 "rank of --locate ID, highest, median and lowest bid, median quality\n"
                 "score, the share of unlimited daily limits and the bid that enters\n"
                 "the list at the seller's quality score (that of --locate ID, else\n"
                 "--quality Q)",
         .shared = false,
         .apply = [](Invocation& invocation, const std::string&) -> std::string {
             invocation.overview = true;
             return {};
         }},
        {.name = "--quality",
         .shortName = {},
         .value = "Q",
         .help = "the seller's quality score as the lists show it (e.g. 95), used\n"
                 "where the seller's goods is not placed",
         .shared = false,
         .apply = [](Invocation& invocation, const std::string& value) -> std::string {
             const std::optional<Decimal> quality = ParseDecimal(value);
             // The sign of a decimal is that of its mantissa, so zero and negative scores fail
             // here. The needed bid is a quotient by this score, which has to be above zero for
             // that.
             if (!quality || quality->mantissa <= 0) {
                 return NeedsValue(QT_TRANSLATE_NOOP(
                     "VantrelCli",
                     "--quality takes a quality score above 0, as the lists show it (e.g. 95)"));
             }
             // The text is stored as typed; the parsed decimal is used only to check it.
             invocation.quality = value;
             return {};
         }},
    };
    return options;
}

// Option names listed here must be spelled exactly as in Options(): OptionsOf and HelpText look
// them up and use the resulting pointer without a null test. A new command also needs its case in
// CheckOperands. The general help lists the commands in this order.
const std::vector<CommandSpec>& Commands() {
    static const std::vector<CommandSpec> commands = {
        {.command = Command::Search,
         .name = "search",
         .arguments = "KEYWORD",
         .summary = "promoted goods of a search keyword",
         .description =
             "The promoted goods of a search keyword, in the marketplace's order, each\n"
             "completed with its goods page: the fourteen columns of the result list.\n"
             "Blanks around the keyword are dropped; the rest is sent exactly as given.\n"
             "A keyword that starts with '-' follows '--'.\n",
         .options = {}},
        {.command = Command::Batch,
         .name = "batch",
         .arguments = "[FILE]",
         .summary = "the search analysis for a list of keywords",
         .description =
             "The search analysis for every keyword of FILE (standard input when FILE is\n"
             "missing or '-'), one keyword per line (LF or CR LF), blanks around it\n"
             "dropped. Blank lines between keywords are dropped; a file holding a NUL\n"
             "byte is refused. Each keyword's rows follow a header row; a fixed\n"
             "two-second pause separates each search that placed goods from its first\n"
             "goods page.\n"
             "\n"
             "A keyword whose search cannot be answered is reported on stderr; the batch\n"
             "goes on, and ends with status 3 (4 when only goods pages failed).\n",
         .options = {"--locate", "--overview", "--quality"}},
        {.command = Command::Categories,
         .name = "categories",
         .arguments = "[PARENT --level 2|3]",
         .summary = "level-1 categories, or those under PARENT",
         .description = "Without PARENT: the level-1 categories from the maker's page.\n"
                        "With PARENT (digits): its sub-categories, PARENT being a level-1 id\n"
                        "(--level 2) or a level-2 id (--level 3). Columns: name, id.\n",
         .options = {"--level"}},
        {.command = Command::Category,
         .name = "category",
         .arguments = "LEVEL3_ID",
         .summary = "promoted goods of a level-3 category",
         .description = "The promoted goods of a level-3 category (LEVEL3_ID: digits), each\n"
                        "completed with its goods page: the fourteen columns of the result "
                        "list.\n",
         .options = {}},
        {.command = Command::Suggest,
         .name = "suggest",
         .arguments = "KEYWORD",
         .summary = "search suggestions over two levels",
         .description =
             "The marketplace's search suggestions for KEYWORD and, in turn, for each of\n"
             "them: one column \"word\", first-level words first, repeats removed (ASCII\n"
             "letter case ignored; '=' is dropped from words).\n",
         .options = {}},
        {.command = Command::History,
         .name = "history",
         .arguments = "GOODS_ID|RUN",
         .summary = "a goods id's recorded ranks; a run's overview",
         .description =
             "The recorded runs that concern GOODS_ID (digits), oldest first: every\n"
             "answered search of a keyword it was ever placed under (or of K alone) and\n"
             "every run of a category it was placed in, one row each. Columns: time\n"
             "(UTC), keyword, category, rank, quality_score, bid, daily_limit; the last\n"
             "four are empty when the goods was not among the placements. Searches that\n"
             "got no answer are left out. Nothing is asked of the marketplace.\n"
             "\n"
             "With --overview: the keyword overview (see batch --overview) of the\n"
             "recorded run RUN, a run's number or last for the latest recorded batch,\n"
             "from the history alone; --locate ID and --quality Q as for batch.\n",
         .options = {"--keyword", "--since", "--until", "--overview", "--locate", "--quality"}},
        {.command = Command::Track,
         .name = "track",
         .arguments = "FILE",
         .summary = "a batch compared with its last recorded ranks",
         .description =
             "Runs the batch of FILE ('-': standard input) and records it, then compares\n"
             "each keyword's placements with its last recorded search. One row for every\n"
             "tracked goods that moved by N places or more or is no longer placed:\n"
             "goods_id, keyword, previous_time, previous_rank, rank, change (\"up 6\",\n"
             "\"down 12\" or \"vanished\"). A keyword searched for the first time, or\n"
             "whose search fails now, is not compared.\n"
             "\n"
             "Exits with status 3 when any keyword's search failed (each named on stderr;\n"
             "the rows of the others are still printed), otherwise with status 5 when a\n"
             "tracked goods moved or vanished, otherwise as batch does.\n",
         .options = {"--goods", "--alert"}},
        {.command = Command::Bids,
         .name = "bids",
         .arguments = "KEYWORD",
         .summary = "what each promoted position costs at quality Q",
         .description =
             "What each promoted position of KEYWORD costs. The marketplace orders paid\n"
             "placements by bid x quality score; the bid that takes a position is the one\n"
             "just above (bid x quality score of its holder) / Q, rounded up to the cent,\n"
             "Q being the quality score of --goods ID in this answer, else --quality Q;\n"
             "without either, the needed bids are left empty.\n"
             "Columns: 位置, 排名, 当前出价, 质量分, 需出价 (JSON: position, rank, bid,\n"
             "quality_score, needed_bid). Placements without a bid or a quality score are\n"
             "left out. stderr then says how far the model holds for this answer: the share\n"
             "of neighbouring placements whose order agrees with bid x quality\n"
             "(\"排序与出价×质量分一致：18/19\"), with a warning below 80 %.\n"
             "The search is recorded like `search`.\n",
         .options = {"--goods", "--quality"}},
    };
    return commands;
}

// Finds an option by its long or short name, so "--help" and "-h" give the same entry. The pointer
// leads into the static table and stays valid; it is null for an unknown name.
const OptionSpec* OptionByName(std::string_view name) {
    for (const OptionSpec& option : Options()) {
        // Options without a short name hold an empty one, and the guard keeps an empty `name` from
        // matching them.
        if (option.name == name || (!option.shortName.empty() && option.shortName == name)) {
            return &option;
        }
    }
    return nullptr;
}

// Command::None has no entry and gives null. OptionsOf and HelpText rely on this to tell the
// general case from a single command.
const CommandSpec* CommandSpecOf(Command command) {
    for (const CommandSpec& entry : Commands()) {
        if (entry.command == command) return &entry;
    }
    return nullptr;
}

// Only the full name counts: "cat" is not taken for category or categories.
std::optional<Command> CommandByName(std::string_view name) {
    for (const CommandSpec& entry : Commands()) {
        if (entry.name == name) return entry.command;
    }
    return std::nullopt;
}

// `option` must be an entry of the static table itself, not a copy. The search compares addresses,
// which works because OptionsOf returns pointers into that same table.
bool Takes(Command command, const OptionSpec& option) {
    const auto options = OptionsOf(command);
    return std::find(options.begin(), options.end(), &option) != options.end();
}

// Checks what can be judged only with the whole line read: the number of operands, their form and
// which options go together. It returns the first problem found, or an empty text.
// ParseCommandLine calls it only when nothing has failed before.
std::string CheckOperands(const Invocation& invocation) {
    const QString name = Q(CommandName(invocation.command));
    const size_t count = invocation.operands.size();
    switch (invocation.command) {
        // This case is also reached when words stand only after "--": in "-- batch", batch is an
        // operand and no command is set.
        case Command::None:
            return Utf8(VantrelCli::tr(
                "no command given (search, batch, categories, category, suggest, history, "
                "track, bids)"));
        case Command::History:
            // history has two forms. With --overview its operand is a recorded run, without it a
            // goods id, so each form checks its own operand and refuses the options of the other.
            if (invocation.overview) {
                if (invocation.keyword || invocation.since || invocation.until) {
                    return Utf8(VantrelCli::tr(
                        "history --overview takes none of --keyword, --since and --until"));
                }
                // The count is tested first so that operands[0] is read only when it exists.
                // "last" and "12" pass, "latest" does not. Whether run 12 was recorded cannot be
                // told here.
                if (count != 1 ||
                    (invocation.operands[0] != "last" && !DecimalId(invocation.operands[0]))) {
                    return Utf8(
                        VantrelCli::tr("history --overview takes exactly one RUN: a "
                                       "recorded run's number, or last"));
                }
                // Leaves the switch rather than the function, so the --bom check at the end still
                // applies.
                break;
            }
            // The seller's goods and quality score only serve the overview.
            if (invocation.locate || invocation.quality) {
                return Utf8(VantrelCli::tr("history --locate and --quality need --overview"));
            }
            if (count != 1) return Utf8(VantrelCli::tr("history takes exactly one GOODS_ID"));
            if (!DecimalId(invocation.operands[0])) {
                return Utf8(VantrelCli::tr("history: GOODS_ID must be decimal digits"));
            }
            break;
        case Command::Track:
            if (count != 1) return Utf8(VantrelCli::tr("track takes exactly one FILE"));
            break;
        case Command::Bids:
            if (count != 1) return Utf8(VantrelCli::tr("%1 takes exactly one KEYWORD").arg(name));
            // The parser collects any number of --goods values for the sake of track. bids
            // computes with a single quality score, so it allows one id at most.
            if (invocation.goods.size() > 1)
                return Utf8(VantrelCli::tr("bids takes one --goods ID"));
            break;
        case Command::Search:
        case Command::Suggest:
            if (count != 1) return Utf8(VantrelCli::tr("%1 takes exactly one KEYWORD").arg(name));
            break;
        case Command::Batch:
            // No operand at all is valid here, since batch then reads standard input.
            if (count > 1) return Utf8(VantrelCli::tr("batch takes at most one FILE"));
            break;
        case Command::Category:
            if (count != 1) return Utf8(VantrelCli::tr("category takes exactly one LEVEL3_ID"));
            // Ids go into the request path: only digits, as the marketplace's ids are.
            if (!DecimalId(invocation.operands[0])) {
                return Utf8(VantrelCli::tr("category: LEVEL3_ID must be decimal digits"));
            }
            break;
        case Command::Categories:
            if (count > 1) return Utf8(VantrelCli::tr("categories takes at most one PARENT"));
            // PARENT and --level need each other, which takes two checks. "categories" and
            // "categories 12 --level 2" pass; "categories 12" and "categories --level 2" are each
            // refused with a message of their own.
            if (count == 1 && !invocation.level) {
                return Utf8(VantrelCli::tr("categories PARENT needs --level 2|3"));
            }
            if (count == 0 && invocation.level) {
                return Utf8(VantrelCli::tr("categories --level needs a PARENT"));
            }
            // The count in the condition protects operands[0], as categories may come without an
            // operand.
            if (count == 1 && !DecimalId(invocation.operands[0])) {
                return Utf8(VantrelCli::tr("categories: PARENT must be decimal digits"));
            }
            break;
    }
    // An unset format differs from Csv too, so --bom is refused unless csv was named explicitly,
    // even where the output goes to a file ending in .csv.
    if (invocation.bom && invocation.format != OutputFormat::Csv) {
        return Utf8(VantrelCli::tr("--bom goes with --format csv only"));
    }
    return {};
}

// The help lines of some options, the names in a column of their own and the help wrapped
// beside them to 80 columns.
std::string OptionLines(const std::vector<const OptionSpec*>& options) {
    // The help starts at this column, which is also the indent of continued lines. "  --history
    // FILE  " fills the 18 exactly.
    constexpr size_t kNameColumn = 18;
    constexpr size_t kWidth = 80;
    std::string text;
    for (const OptionSpec* option : options) {
        std::string line = "  ";
        if (!option->shortName.empty()) line += std::string(option->shortName) + ", ";
        line += option->name;
        if (!option->value.empty()) line += " " + std::string(option->value);
        line += "  ";
        // Pads only. Without the test, resize would cut a longer name short; such a name keeps its
        // full length and its help simply starts further right.
        if (line.size() < kNameColumn) line.resize(kNameColumn, ' ');
        // Widths are counted in bytes. The three characters 关键词 in the help of --locate therefore
        // count as nine.
        size_t column = line.size();
        bool lineEmpty = true;
        std::string_view help = option->help;
        while (!help.empty()) {
            // Line breaks in the table's help texts count as blanks. The text is refilled word by
            // word, so where those literals break has no effect on this output.
            const size_t start = help.find_first_not_of(" \n");
            // Only blanks were left, so there is no further word.
            if (start == std::string_view::npos) break;
            help.remove_prefix(start);
            // For the last word find_first_of returns npos, the largest size_t, and min turns it
            // into the length of the rest.
            const size_t end = std::min(help.find_first_of(" \n"), help.size());
            const std::string_view word = help.substr(0, end);
            help.remove_prefix(end);
            // The 1 is the blank before the word. At column 70 a word of 9 bytes ends at 80 and
            // stays, while one of 10 would end at 81 and starts a new line. The first word of a
            // line is placed whatever its length, so no line is left without text.
            if (!lineEmpty && column + 1 + word.size() > kWidth) {
                text += line + "\n";
                line = std::string(kNameColumn, ' ');
                column = kNameColumn;
                lineEmpty = true;
            }
            if (!lineEmpty) {
                line += ' ';
                ++column;
            }
            line += word;
            column += word.size();
            lineEmpty = false;
        }
        // The loop writes a line only when the next one begins, so the last is still pending here.
        // This also prints the name of an option whose help is empty.
        text += line + "\n";
    }
    return text;
}

}  // namespace

// The span refers to the static table, so callers may keep it.
std::span<const OptionSpec> OptionTable() { return Options(); }
std::span<const CommandSpec> CommandTable() { return Commands(); }

// Lists a command's own options in the order the command names them, then the shared ones in table
// order. Takes uses the result to decide what a command accepts, and HelpText to decide what it
// prints.
std::vector<const OptionSpec*> OptionsOf(Command command) {
    std::vector<const OptionSpec*> options;
    if (const CommandSpec* entry = CommandSpecOf(command)) {
        for (std::string_view name : entry->options) options.push_back(OptionByName(name));
    }
    for (const OptionSpec& option : Options()) {
        // No command names --version and it is not shared, so it is listed only where no command
        // is chosen.
        if (option.shared || (command == Command::None && option.name == "--version")) {
            options.push_back(&option);
        }
    }
    return options;
}

// Returns the digits without the blanks and tabs around them: " 123 " gives "123", while "12 3",
// "-5" and an empty text give nothing. The id stays text, so leading zeros are kept and its length
// is not limited by a number type.
std::optional<std::string> DecimalId(std::string_view text) {
    const size_t first = text.find_first_not_of(" \t");
    // Has to come before the trimming: substr throws when it is given npos as its start.
    if (first == std::string_view::npos) return std::nullopt;
    text = text.substr(first, text.find_last_not_of(" \t") - first + 1);
    if (!std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    return std::string(text);
}

const char* CommandName(Command command) {
    const CommandSpec* entry = CommandSpecOf(command);
    // The names in the table come from string literals, so data() is a terminated C string.
    // Command::None gives an empty text, not null.
    return entry == nullptr ? "" : entry->name.data();
}

// The arguments must come without the program's own name, because the first word that is not an
// option is taken as the command. On failure the result's error holds the first problem, and the
// invocation may be only partly filled.
ParseResult ParseCommandLine(const std::vector<std::string>& arguments) {
    ParseResult result;
    Invocation& invocation = result.invocation;
    std::string& error = result.error;
    // Keeps the first message and drops later ones. The walk goes on after a failure, so that a
    // --help further along is still seen.
    const auto fail = [&](std::string message) {
        if (error.empty()) error = std::move(message);
    };

    // Remembers the options for a check after the loop: in "--overview batch" the command is not
    // yet known when its option is read.
    std::vector<const OptionSpec*> given;
    bool operandsOnly = false;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // A lone "-" is not an option, because batch and track take it for standard input. An
        // empty argument is not one either.
        const bool isOption = !operandsOnly && argument.size() > 1 && argument[0] == '-';
        if (!isOption) {
            // After "--" a word is no longer tried as a command, only stored as an operand.
            if (invocation.command == Command::None && !operandsOnly) {
                const auto command = CommandByName(argument);
                if (!command) {
                    fail(Utf8(VantrelCli::tr("unknown command '%1'").arg(Q(argument))));
                    // The command stays unset, so the next word is tried as a command too; its own
                    // message, if any, is dropped in favour of this one.
                    continue;
                }
                invocation.command = *command;
            } else {
                invocation.operands.push_back(argument);
            }
            continue;
        }
        // Only the first "--" is consumed. In "search -- -x" the operand is "-x", and a second
        // "--" would itself be an operand.
        if (argument == "--") {
            operandsOnly = true;
            continue;
        }
        // "--name value" or "--name=value".
        const size_t equals = argument.find('=');
        // Without an equals sign substr takes the whole argument. The split is at the first one,
        // so "--keyword=a=b" has the value "a=b".
        const std::string name = argument.substr(0, equals);
        const OptionSpec* option = OptionByName(name);
        // An option without an argument must not be given one: "--bom=1" is reported as unknown,
        // in full.
        if (option == nullptr || (option->value.empty() && equals != std::string::npos)) {
            fail(Utf8(VantrelCli::tr("unknown option '%1'").arg(Q(argument))));
            continue;
        }
        std::string value;
        if (equals != std::string::npos) {
            value = argument.substr(equals + 1);
        } else if (!option->value.empty()) {
            if (i + 1 < arguments.size()) {
                // The next argument is the value whatever it looks like, so in "--goods --alert"
                // the text "--alert" is taken as the id and then refused by apply. Advancing the
                // index keeps it from being read again as an option.
                value = arguments[++i];
            } else {
                // Reached only when the option is the last argument. "--output=" does have a
                // value, an empty one, and goes on to apply.
                fail(Utf8(VantrelCli::tr("%1 needs a value").arg(Q(option->name))));
                continue;
            }
        }
        given.push_back(option);
        if (std::string problem = option->apply(invocation, value); !problem.empty()) {
            fail(std::move(problem));
        }
    }

    // Asking for help or the version wins over every mistake on the line, and over the checks
    // below. "batch --bogus --help" succeeds, with the command still set for the choice of help
    // text.
    if (invocation.help || invocation.version) {
        error.clear();
        return result;
    }
    for (const OptionSpec* option : given) {
        // Without a command there is nothing to compare with; CheckOperands then reports the
        // missing command instead.
        if (invocation.command != Command::None && !Takes(invocation.command, *option)) {
            fail(Utf8(VantrelCli::tr("%1 does not go with the %2 command")
                          .arg(Q(option->name), Q(CommandName(invocation.command)))));
        }
    }
    // Skipped after an earlier error, which would only be followed by misleading ones: an unknown
    // command leaves the command unset, and "no command given" would be wrong there.
    if (error.empty()) error = CheckOperands(invocation);
    return result;
}

// Gives the help of one command or, for Command::None, the general help. Both are built from the
// tables, so a new entry there appears in them without a change here.
std::string HelpText(Command command) {
    if (const CommandSpec* entry = CommandSpecOf(command)) {
        // The usage line, wrapped under the command's name where it would pass 80 columns.
        std::vector<const OptionSpec*> own;
        // The usage line is broken only between pieces, so an option stays together with its
        // value.
        std::vector<std::string> pieces = {std::string(entry->name), std::string(entry->arguments)};
        for (std::string_view name : entry->options) {
            const OptionSpec* option = OptionByName(name);
            own.push_back(option);
            pieces.push_back("[" + std::string(option->name) +
                             (option->value.empty() ? "" : " " + std::string(option->value)) + "]");
        }
        pieces.emplace_back("[OPTION]...");
        const std::string start = "usage: vantrel-cli";
        // The 2 stands for the blanks on either side of the command's name. For batch this is 18 +
        // 2 + 5 = 25, the column where its arguments begin.
        const size_t indent = start.size() + 2 + entry->name.size();
        std::string text = start;
        size_t column = text.size();
        for (const std::string& piece : pieces) {
            // For history the pieces up to "[--since DAY]" end at column 67. "[--until DAY]" with
            // its blank would end at 81, so it goes to a new line at column 27, where the indent
            // takes the place of the blank.
            if (column + 1 + piece.size() > 80) {
                text += "\n" + std::string(indent, ' ');
                column = indent;
            } else {
                text += ' ';
                ++column;
            }
            text += piece;
            column += piece.size();
        }
        text += "\n\n";
        text += entry->description;
        // search, category and suggest have no options of their own, and their help has no such
        // section.
        if (!own.empty()) text += "\noptions:\n" + OptionLines(own);
        std::vector<const OptionSpec*> shared;
        for (const OptionSpec* option : OptionsOf(command)) {
            // The command's own options come first in that list and were printed above, so only
            // the shared ones are kept.
            if (option->shared) shared.push_back(option);
        }
        text += "\nshared options:\n" + OptionLines(shared);
        return text;
    }
    std::string text =
        "usage: vantrel-cli COMMAND [ARGUMENTS] [OPTION]...\n"
        "\n"
        "The marketplace analyses of Vantrel without a window, printed as rows.\n"
        "\n"
        "commands:\n";
    for (const CommandSpec& entry : Commands()) {
        std::string line = "  " + std::string(entry.name) + " " + std::string(entry.arguments);
        // Summaries start at column 34, or two blanks after a longer entry. "  search KEYWORD" has
        // 16 characters and is padded to 34; the entry for categories has 33, so its summary
        // starts at 35.
        line.resize(std::max<size_t>(line.size() + 2, 34), ' ');
        text += line + std::string(entry.summary) + "\n";
    }
    text += "\noptions (each command's own: 'vantrel-cli COMMAND --help'):\n";
    // For Command::None this gives the shared options and, after them, --version.
    text += OptionLines(OptionsOf(Command::None));
    text +=
        "\n"
        "Arguments and output are UTF-8; messages are in Chinese under a zh locale, in\n"
        "English otherwise. The hosts are the build's, each overridden by\n"
        "VANTREL_SEARCH_HOST, VANTREL_OPERATION_HOST, VANTREL_MOBILE_HOST or\n"
        "VANTREL_MAKER_HOST ([scheme://]host[:port]) when set. For testing, VANTREL_NOW\n"
        "(YYYY-MM-DDTHH:MM:SSZ) fixes the time that runs are recorded with.\n"
        "\n"
        "exit status: 0 the analysis ran (also without rows), 1 the output could not be\n"
        "             written, 2 usage error, 3 the marketplace could not be reached, did\n"
        "             not answer in time or answered a first request with an error\n"
        "             status, 4 the analysis ran but is incomplete: goods pages failed\n"
        "             or answers gave less than they held (one line each on stderr),\n"
        "             5 track: a tracked goods moved or vanished, 6 the history file\n"
        "             could not be read (history, track). A run that cannot be\n"
        "             recorded is named on stderr and changes no status.\n";
    return text;
}

}  // namespace vantrel::cli
