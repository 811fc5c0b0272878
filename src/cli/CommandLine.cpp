#include "cli/CommandLine.h"

#include <array>
#include <charconv>
#include <string_view>
#include <utility>

#include "cli/DecisionCommands.h"
#include "history/HistoryTime.h"

namespace vantrel::cli {
namespace {

constexpr std::array<std::pair<Command, const char*>, 8> kCommands = {{
    {Command::Search, "search"},
    {Command::Batch, "batch"},
    {Command::Categories, "categories"},
    {Command::Category, "category"},
    {Command::Suggest, "suggest"},
    {Command::History, "history"},
    {Command::Track, "track"},
    {Command::Bids, "bids"},
}};

std::optional<Command> CommandByName(std::string_view name) {
    for (const auto& [command, commandName] : kCommands) {
        if (name == commandName) return command;
    }
    return std::nullopt;
}

std::optional<OutputFormat> FormatByName(std::string_view name) {
    if (name == "table") return OutputFormat::Table;
    if (name == "tsv") return OutputFormat::Tsv;
    if (name == "csv") return OutputFormat::Csv;
    if (name == "json") return OutputFormat::Json;
    if (name == "jsonl") return OutputFormat::Jsonl;
    if (name == "xlsx") return OutputFormat::Xlsx;
    return std::nullopt;
}

// Category identifiers go into the request path unencoded, so only characters that cannot
// change the address are taken (the marketplace's identifiers are numbers).
bool IsPlainIdentifier(std::string_view id) {
    if (id.empty()) return false;
    for (char c : id) {
        const bool plain = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') ||
                           (c >= 'A' && c <= 'Z') || c == '-' || c == '_';
        if (!plain) return false;
    }
    return true;
}

// "--name=value" or "--name value"; the value of the second form is taken from the next
// argument.
struct OptionValue {
    bool matched = false;
    std::optional<std::string> value;
};

OptionValue TakeOptionValue(const std::vector<std::string>& arguments, size_t& i,
                            std::string_view name) {
    const std::string_view argument = arguments[i];
    if (argument == name) {
        if (i + 1 >= arguments.size()) return {true, std::nullopt};
        return {true, arguments[++i]};
    }
    if (argument.size() > name.size() && argument.starts_with(name) &&
        argument[name.size()] == '=') {
        return {true, std::string(argument.substr(name.size() + 1))};
    }
    return {};
}

// A day as YYYY-MM-DD, and a real one.
bool IsDay(std::string_view text) {
    return text.size() == 10 && history::ParseUtc(text).has_value();
}

std::string CheckOperands(const Invocation& invocation) {
    const std::string name = CommandName(invocation.command);
    const size_t count = invocation.operands.size();
    // history --overview RUN takes the seller's goods as batch does.
    if (invocation.locate && invocation.command != Command::Batch &&
        !(invocation.command == Command::History && invocation.overview)) {
        return "--locate belongs to the batch command";
    }
    if (invocation.level && invocation.command != Command::Categories) {
        return "--level belongs to the categories command";
    }
    if ((invocation.keyword || invocation.since || invocation.until) &&
        invocation.command != Command::History) {
        return "--keyword, --since and --until belong to the history command";
    }
    if ((!invocation.goods.empty() || invocation.alert) && invocation.command != Command::Track &&
        !(invocation.command == Command::Bids && !invocation.alert)) {
        return "--goods belongs to the track and bids commands, --alert to track";
    }
    if (std::string decisions = CheckDecisionOptions(invocation); !decisions.empty()) {
        return decisions;
    }
    switch (invocation.command) {
        case Command::None:
            return "no command given (search, batch, categories, category, suggest, history, "
                   "track, bids)";
        case Command::Bids:
            return {};  // CheckDecisionOptions
        case Command::History:
            if (count != 1) return "history takes exactly one GOODS_ID";
            if (invocation.operands[0].empty()) return "history: the GOODS_ID is empty";
            return {};
        case Command::Track:
            if (count != 1) return "track takes exactly one FILE";
            return {};
        case Command::Search:
        case Command::Suggest:
            if (count != 1) return name + " takes exactly one KEYWORD";
            return {};
        case Command::Batch:
            if (count > 1) return "batch takes at most one FILE";
            return {};
        case Command::Category:
            if (count != 1) return "category takes exactly one LEVEL3_ID";
            if (!IsPlainIdentifier(invocation.operands[0])) {
                return "category: LEVEL3_ID may hold only letters, digits, '-' and '_'";
            }
            return {};
        case Command::Categories:
            if (count > 1) return "categories takes at most one PARENT";
            if (count == 1 && !invocation.level) return "categories PARENT needs --level 2|3";
            if (count == 0 && invocation.level) return "categories --level needs a PARENT";
            if (count == 1 && !IsPlainIdentifier(invocation.operands[0])) {
                return "categories: PARENT may hold only letters, digits, '-' and '_'";
            }
            return {};
    }
    return {};
}

}  // namespace

const char* CommandName(Command command) {
    for (const auto& [known, name] : kCommands) {
        if (known == command) return name;
    }
    return "";
}

ParseResult ParseCommandLine(const std::vector<std::string>& arguments) {
    ParseResult result;
    Invocation& invocation = result.invocation;
    std::string& error = result.error;
    const auto fail = [&](std::string message) {
        if (error.empty()) error = std::move(message);
    };

    bool operandsOnly = false;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        const bool isOption = !operandsOnly && argument.size() > 1 && argument[0] == '-';
        if (!isOption) {
            if (invocation.command == Command::None && !operandsOnly) {
                const auto command = CommandByName(argument);
                if (!command) {
                    fail("unknown command '" + argument + "'");
                    continue;
                }
                invocation.command = *command;
            } else {
                invocation.operands.push_back(argument);
            }
            continue;
        }
        if (argument == "--") {
            operandsOnly = true;
            continue;
        }
        if (argument == "--bom") {
            invocation.bom = true;
            continue;
        }
        if (argument == "-h" || argument == "--help") {
            invocation.help = true;
            continue;
        }
        if (argument == "--version") {
            invocation.version = true;
            continue;
        }
        if (const OptionValue format = TakeOptionValue(arguments, i, "--format"); format.matched) {
            const auto chosen = format.value ? FormatByName(*format.value) : std::nullopt;
            if (!chosen) {
                fail("--format takes table, tsv, csv, json, jsonl or xlsx");
            } else {
                invocation.format = chosen;
            }
            continue;
        }
        if (const OptionValue locate = TakeOptionValue(arguments, i, "--locate"); locate.matched) {
            if (!locate.value) {
                fail("--locate takes a goods ID");
            } else {
                invocation.locate = locate.value;
            }
            continue;
        }
        if (const OptionValue level = TakeOptionValue(arguments, i, "--level"); level.matched) {
            if (level.value == "2" || level.value == "3") {
                invocation.level = *level.value == "2" ? 2 : 3;
            } else {
                fail("--level takes 2 or 3");
            }
            continue;
        }
        if (const OptionValue timeout = TakeOptionValue(arguments, i, "--timeout");
            timeout.matched) {
            int seconds = 0;
            const std::string text = timeout.value.value_or("");
            const auto [end, code] =
                std::from_chars(text.data(), text.data() + text.size(), seconds);
            if (text.empty() || code != std::errc() || end != text.data() + text.size() ||
                seconds < 1 || seconds > 3600) {
                fail("--timeout takes a whole number of seconds from 1 to 3600");
            } else {
                invocation.timeoutSeconds = seconds;
            }
            continue;
        }
        if (const OptionValue proxy = TakeOptionValue(arguments, i, "--proxy"); proxy.matched) {
            std::string reason;
            if (!proxy.value) {
                fail("--proxy takes none, system, http://HOST:PORT or socks5://HOST:PORT");
            } else if (!ParseProxySetting(*proxy.value, &invocation.proxy, &reason)) {
                fail("--proxy: " + reason);
            }
            continue;
        }
        if (const OptionValue cookies = TakeOptionValue(arguments, i, "--cookies");
            cookies.matched) {
            if (!cookies.value || cookies.value->empty()) {
                fail("--cookies takes a file");
            } else {
                invocation.cookiesFile = cookies.value;
            }
            continue;
        }
        if (argument == "--no-record") {
            invocation.noRecord = true;
            continue;
        }
        if (const OptionValue history = TakeOptionValue(arguments, i, "--history");
            history.matched) {
            if (!history.value || history.value->empty()) {
                fail("--history takes a file");
            } else {
                invocation.historyFile = history.value;
            }
            continue;
        }
        if (const OptionValue keyword = TakeOptionValue(arguments, i, "--keyword");
            keyword.matched) {
            if (!keyword.value || keyword.value->empty()) {
                fail("--keyword takes a keyword");
            } else {
                invocation.keyword = keyword.value;
            }
            continue;
        }
        if (const OptionValue since = TakeOptionValue(arguments, i, "--since"); since.matched) {
            if (!since.value || !IsDay(*since.value)) {
                fail("--since takes a day as YYYY-MM-DD");
            } else {
                invocation.since = since.value;
            }
            continue;
        }
        if (const OptionValue until = TakeOptionValue(arguments, i, "--until"); until.matched) {
            if (!until.value || !IsDay(*until.value)) {
                fail("--until takes a day as YYYY-MM-DD");
            } else {
                invocation.until = until.value;
            }
            continue;
        }
        if (const OptionValue goods = TakeOptionValue(arguments, i, "--goods"); goods.matched) {
            if (!goods.value || goods.value->find_first_not_of(' ') == std::string::npos) {
                fail("--goods takes a goods ID");
            } else {
                invocation.goods.push_back(*goods.value);
            }
            continue;
        }
        if (const OptionValue alert = TakeOptionValue(arguments, i, "--alert"); alert.matched) {
            int places = 0;
            const std::string text = alert.value.value_or("");
            const auto [end, code] =
                std::from_chars(text.data(), text.data() + text.size(), places);
            if (text.empty() || code != std::errc() || end != text.data() + text.size() ||
                places < 1) {
                fail("--alert takes a whole number of places from 1");
            } else {
                invocation.alert = places;
            }
            continue;
        }
        if (TakeDecisionOption(arguments, i, invocation, error)) continue;
        fail("unknown option '" + argument + "'");
    }

    if (invocation.help || invocation.version) {
        error.clear();
        return result;
    }
    if (error.empty()) error = CheckOperands(invocation);
    return result;
}

std::string HelpText(Command command) {
    switch (command) {
        case Command::None:
            break;
        case Command::Bids:
            return DecisionHelp(command);
        case Command::Search:
            return "usage: vantrel-cli search KEYWORD [--format F]\n"
                   "\n"
                   "The promoted goods of a search keyword, in the marketplace's order, each\n"
                   "completed with its goods page: the fourteen columns of the result list.\n"
                   "The keyword is sent exactly as given (spaces included). A keyword that starts\n"
                   "with '-' follows '--'.\n";
        case Command::Batch:
            return "usage: vantrel-cli batch [FILE] [--locate ID] [--overview [--quality Q]]\n"
                   "                         [--format F] [--output FILE]\n"
                   "\n"
                   "The search analysis for every keyword of FILE (standard input when FILE is\n"
                   "missing or '-'), one keyword per line (LF or CR LF). Blank lines between\n"
                   "keywords are dropped. Each keyword's rows follow a header row; a fixed\n"
                   "two-second pause separates each search from its first goods page.\n"
                   "\n"
                   "  --locate ID   only the rows whose goods ID equals ID (spaces around it\n"
                   "                are ignored), each with its keyword in a first column\n"
                   "                \"关键词\"; no header rows\n"
                   "  --overview    one row per keyword instead of the goods rows: 关键词,\n"
                   "                推广数, 最佳排名 (of --locate ID), 最高出价, 出价中位数,\n"
                   "                最低出价, 质量分中位数, 不限额%, 入榜需出价 (the bid that\n"
                   "                passes the weakest placement at the quality score of\n"
                   "                --locate ID there, else at --quality Q)\n"
                   "  --format xlsx --output FILE   a workbook: the goods rows with their\n"
                   "                keyword, and the overview as a second sheet\n"
                   "\n"
                   "A keyword whose search cannot be answered is reported on stderr; the batch\n"
                   "goes on, and ends with status 3 (4 when only goods pages failed).\n";
        case Command::Categories:
            return "usage: vantrel-cli categories [PARENT --level 2|3] [--format F]\n"
                   "\n"
                   "Without PARENT: the level-1 categories from the maker's page.\n"
                   "With PARENT: its sub-categories, PARENT being a level-1 id (--level 2) or a\n"
                   "level-2 id (--level 3). Columns: name, id.\n";
        case Command::Category:
            return "usage: vantrel-cli category LEVEL3_ID [--format F]\n"
                   "\n"
                   "The promoted goods of a level-3 category, each completed with its goods\n"
                   "page: the fourteen columns of the result list.\n";
        case Command::History:
            return "usage: vantrel-cli history GOODS_ID [--keyword K] [--since DAY] [--until DAY]\n"
                   "                           [--format F]\n"
                   "       vantrel-cli history --overview RUN [--locate ID] [--quality Q]\n"
                   "\n"
                   "With --overview: the keyword overview of the recorded run RUN (see batch\n"
                   "--overview), from the history alone.\n"
                   "\n"
                   "The recorded runs that concern GOODS_ID, oldest first: every answered search\n"
                   "of a keyword it was ever placed under (or of K alone) and every run of a\n"
                   "category it was placed in, one row each. Columns: time (UTC), keyword,\n"
                   "category, rank, quality_score, bid, daily_limit; the last four are empty\n"
                   "when the goods was not among the placements. Searches that got no answer\n"
                   "are left out. Nothing is asked of the marketplace.\n"
                   "\n"
                   "  --keyword K   only the searches of keyword K\n"
                   "  --since DAY   runs from that day on (YYYY-MM-DD, UTC)\n"
                   "  --until DAY   runs up to that day, the day included\n";
        case Command::Track:
            return "usage: vantrel-cli track FILE [--goods ID]... [--alert N] [--format F]\n"
                   "\n"
                   "Runs the batch of FILE ('-': standard input) and records it, then compares\n"
                   "each keyword's placements with its last recorded search. One row for every\n"
                   "tracked goods that moved by N places or more or is no longer placed:\n"
                   "goods_id, keyword, previous_time, previous_rank, rank, change (\"up 6\",\n"
                   "\"down 12\" or \"vanished\"). A keyword searched for the first time, or\n"
                   "whose search fails now, is not compared.\n"
                   "\n"
                   "  --goods ID    a goods id to track (repeatable); without it, every goods\n"
                   "                placed in a keyword's last recorded search\n"
                   "  --alert N     the places a rank must change by to count (default 1)\n"
                   "\n"
                   "Exits with status 5 when a tracked goods moved or vanished (failed requests\n"
                   "are still named on stderr), otherwise as batch does.\n";
        case Command::Suggest:
            return "usage: vantrel-cli suggest KEYWORD [--format F]\n"
                   "\n"
                   "The marketplace's search suggestions for KEYWORD and, in turn, for each of\n"
                   "them: one column \"word\", first-level words first, repeats removed (ASCII\n"
                   "letter case ignored; '=' is dropped from words).\n";
    }
    return "usage: vantrel-cli COMMAND [ARGUMENTS] [--format table|tsv|csv|json|jsonl]\n"
           "\n"
           "The marketplace analyses of Vantrel without a window, printed as rows.\n"
           "\n"
           "commands:\n"
           "  search KEYWORD                  promoted goods of a search keyword\n"
           "  batch [FILE] [--locate ID]      the search analysis for a list of keywords\n"
           "  categories [PARENT --level N]   level-1 categories, or the sub-categories of PARENT\n"
           "  category LEVEL3_ID              promoted goods of a level-3 category\n"
           "  suggest KEYWORD                 search suggestions over two levels\n"
           "  history GOODS_ID [--keyword K]  the recorded ranks of a goods id\n"
           "  track FILE [--goods ID]...      a batch, recorded and compared with the last\n"
           "                                  recorded ranks; status 5 when something moved\n" +
           DecisionHelpCommands() +
           "\n"
           "options:\n"
           "  --format F   table (default when stdout is a terminal), tsv (default otherwise),\n"
           "               csv (RFC 4180), json (an array of objects) or jsonl (one object\n"
           "               a line). Goods rows in JSON have the keys keyword, id, goods_name,\n"
           "               goods_id, price, group_price, rank, quality_score, bid,\n"
           "               daily_limit (null: no limit), sales, group_buyers, shop_name,\n"
           "               shop_goods, shop_sales; numbers are JSON numbers, an empty cell\n"
           "               is null. In CSV and JSON every batch row carries its keyword and\n"
           "               there are no header rows.\n"
           "  --bom        a byte-order mark before CSV, for spreadsheets\n" +
           DecisionHelpOptions() +
           "  --timeout S  the time limit of each request in seconds (default 60); a goods\n"
           "               page may go S without data and take 2 x S in all (default 120)\n"
           "  --proxy P    none (always direct), system (default: the variables http_proxy,\n"
           "               https_proxy, all_proxy and no_proxy), http://HOST:PORT or\n"
           "               socks5://HOST:PORT\n"
           "  --cookies F  sign-in cookies for the marketplace hosts, never for other hosts:\n"
           "               a Netscape cookies.txt as browser add-ons export it, or the text\n"
           "               of a Cookie header (name=value; name2=value2)\n"
           "  --history F  the history file (default: $XDG_DATA_HOME/vantrel/history.sqlite3,\n"
           "               ~/.local/share/vantrel/history.sqlite3 without XDG_DATA_HOME)\n"
           "  --no-record  do not record the analysis in the history (search, batch,\n"
           "               category and track are recorded otherwise)\n"
           "  -h, --help   this help; 'vantrel-cli COMMAND --help' for one command\n"
           "  --version    the program's version\n"
           "\n"
           "Arguments and output are UTF-8. The hosts are the build's, each overridden by\n"
           "VANTREL_SEARCH_HOST, VANTREL_OPERATION_HOST, VANTREL_MOBILE_HOST or\n"
           "VANTREL_MAKER_HOST (host[:port]) when set. For testing, VANTREL_NOW\n"
           "(YYYY-MM-DDTHH:MM:SSZ) fixes the time that runs are recorded with.\n"
           "\n"
           "exit status: 0 the analysis ran (also without rows), 1 the output could not be\n"
           "             written, 2 usage error, 3 the marketplace could not be reached or\n"
           "             did not answer in time, 4 the analysis ran but some goods pages\n"
           "             failed (one line each on stderr), so some rows are incomplete,\n"
           "             5 track: a tracked goods moved or vanished, 6 the history file\n"
           "             could not be read (history, track). A run that cannot be recorded\n"
           "             is named on stderr and changes no status.\n";
}

}  // namespace vantrel::cli
