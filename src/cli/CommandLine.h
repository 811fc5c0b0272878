#pragma once
// The command line of vantrel-cli: subcommand, its arguments and the output format. Arguments
// stay as the shell gave them (UTF-8); the commands convert them.

#include <optional>
#include <string>
#include <vector>

#include "web/Network.h"

namespace vantrel::cli {

enum class Command { None, Search, Batch, Categories, Category, Suggest, History, Track, Bids };
enum class OutputFormat { Table, Tsv, Csv, Json, Jsonl, Xlsx };

struct Invocation {
    Command command = Command::None;
    bool help = false;                   // print the help of `command` (or the whole) and stop
    bool version = false;                // print the version and stop
    std::optional<OutputFormat> format;  // none: table on a terminal, TSV otherwise
    std::vector<std::string> operands;   // the command's positional arguments
    std::optional<std::string> locate;   // batch --locate ID
    std::optional<int> level;            // categories --level 2|3
    bool bom = false;                    // --bom: a byte-order mark before CSV
    std::optional<int>
        timeoutSeconds;  // --timeout: each request's limit (goods pages: without data)
    ProxySetting proxy;  // --proxy URL|none|system; absent: system
    std::optional<std::string> cookiesFile;  // --cookies FILE: sign-in cookies
    std::optional<std::string> historyFile;  // --history FILE: instead of the default file
    bool noRecord = false;                   // --no-record: analyses are not recorded
    std::optional<std::string> keyword;      // history --keyword K
    std::optional<std::string> since;        // history --since YYYY-MM-DD
    std::optional<std::string> until;        // history --until YYYY-MM-DD (that day included)
    std::vector<std::string> goods;          // track --goods ID, as often as given
    std::optional<int> alert;                // track --alert N: places that count as a move
    // The seller's decisions (cli/DecisionCommands): bids --quality Q, batch and history
    // --overview, --output FILE.
    std::optional<std::string> quality;  // bids, batch, history: the seller's quality score
    bool overview = false;               // batch, history: the keyword overview instead
    std::optional<std::string> output;   // the file the rows go to instead of stdout
};

struct ParseResult {
    Invocation invocation;
    std::string error;  // one line; non-empty means a usage error
};

ParseResult ParseCommandLine(const std::vector<std::string>& arguments);

// The help of one command, or of the whole program for Command::None.
std::string HelpText(Command command);

// "search", "batch", ... as typed on the command line.
const char* CommandName(Command command);

}  // namespace vantrel::cli
