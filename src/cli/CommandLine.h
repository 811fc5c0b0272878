#pragma once
// The command line of vantrel-cli: subcommand, its arguments and the output format. Arguments
// stay as the shell gave them (UTF-8); the commands convert them.
//
// Every option is one entry of one table (OptionTable()), and every command one entry of
// another (CommandTable()) that names the command's own options. The parser, the general and
// per-command help and the checks of the man page and the shell completion all read these
// tables, so an option is added in one place.

#include <optional>
#include <span>
#include <string>
#include <string_view>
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
    std::optional<std::string> locate;   // batch --locate ID (digits, blanks around it dropped)
    std::optional<int> level;            // categories --level 2|3
    bool bom = false;                    // --bom: a byte-order mark before CSV
    std::optional<int>
        timeoutSeconds;  // --timeout: each request's limit (goods pages: without data)
    ProxySetting proxy;  // --proxy URL|none|system; absent: system
    std::optional<std::string> cookiesFile;  // --cookies FILE: sign-in cookies
    std::optional<std::string> caCertFile;   // --cacert FILE: an extra certificate authority
    std::optional<std::string> historyFile;  // --history FILE: instead of the default file
    bool noRecord = false;                   // --no-record: analyses are not recorded
    std::optional<std::string> keyword;      // history --keyword K
    std::optional<std::string> since;        // history --since YYYY-MM-DD
    std::optional<std::string> until;        // history --until YYYY-MM-DD (that day included)
    std::vector<std::string> goods;          // track --goods ID (digits), as often as given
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

// One option. `apply` takes its value (empty for a switch) into the invocation and returns the
// usage error, empty when the value is good.
struct OptionSpec {
    std::string_view name;       // "--format"
    std::string_view shortName;  // "-h", or empty
    std::string_view value;      // the value's placeholder in the help ("F"); empty: a switch
    std::string_view help;       // English lines of the help, joined by '\n'
    bool shared = false;         // every command takes it
    std::string (*apply)(Invocation& invocation, const std::string& value) = nullptr;
};

// One command: the options it takes besides the shared ones are named in `options`.
struct CommandSpec {
    Command command;
    std::string_view name;         // as typed: "search"
    std::string_view arguments;    // "KEYWORD", "[FILE]", ...
    std::string_view summary;      // one line for the general help
    std::string_view description;  // the paragraphs of the command's own help
    std::vector<std::string_view> options;
};

std::span<const OptionSpec> OptionTable();
std::span<const CommandSpec> CommandTable();

// The options `command` takes: its own in the order of its entry, then the shared ones (for
// Command::None, the shared ones and --version).
std::vector<const OptionSpec*> OptionsOf(Command command);

ParseResult ParseCommandLine(const std::vector<std::string>& arguments);

// The help of one command, or of the whole program for Command::None.
std::string HelpText(Command command);

// "search", "batch", ... as typed on the command line.
const char* CommandName(Command command);

// A marketplace id as typed: decimal digits, blanks around them dropped; nothing otherwise.
std::optional<std::string> DecimalId(std::string_view text);

}  // namespace vantrel::cli
