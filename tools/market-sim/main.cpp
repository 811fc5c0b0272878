// vantrel-market-sim: the imitation marketplace as a program, for the demo and for scripts.
// Prints the address it listens on as its first line, then serves until SIGINT or SIGTERM.

#include <pthread.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "MarketSim.h"

namespace {

using vantrel::sim::Fault;

// One row ties together the word typed after "=" in --fault, the value handed to the simulator and
// the sentence shown in the help, so a kind added to the table below is parsed and documented at
// once.
struct FaultKind {
    const char* name;
    Fault fault;
    // Written without a final full stop, because PrintHelp appends one.
    const char* meaning;
};

// The order of the help text.
const std::vector<FaultKind>& FaultKinds() {
    // Built on the first call and kept until the program ends, so the returned reference and the
    // rows stay valid.
    static const std::vector<FaultKind> kinds = {
        {"not-found", Fault::NotFound, "Status 404 with an empty body"},
        {"close", Fault::CloseConnection, "The headers promise a body, then the connection closes"},
        {"never-answer", Fault::NeverAnswer,
         "No answer: the request is held until the hold limit (--hold-limit-ms), then closed"},
        {"drop-mid-body", Fault::DropMidBody,
         "The whole headers and the first half of the body, then closed"},
        {"trickle", Fault::Trickle, "The answer one byte at a time, one per --trickle-interval-ms"},
        {"huge-headers", Fault::HugeHeaders,
         "About 100 KB of header lines before the answer, a cookie near their end"},
        {"redirect-self", Fault::RedirectToSelf,
         "A 302 to the request's own address: a redirect loop"},
    };
    return kinds;
}

// Exact, case-sensitive match. An unknown or empty kind gives nullopt, which makes the --fault
// switch refuse its value.
std::optional<Fault> FaultNamed(const std::string& name) {
    for (const FaultKind& kind : FaultKinds()) {
        if (name == kind.name) return kind.fault;
    }
    return std::nullopt;
}

// Accepts a decimal number only if it fills the whole text and lies within [low, high]. `value` is
// overwritten even when the result is false, so callers must test the result first.
bool ParseNumber(const char* text, long long low, long long high, long long& value) {
    char* end = nullptr;
    // strtoll sets errno on overflow but never clears it; an old error left here would refuse a
    // good number.
    errno = 0;
    value = std::strtoll(text, &end, 10);
    // An empty text leaves end at text, and "12x" leaves it at the "x"; both are refused.
    return errno == 0 && end != text && *end == '\0' && value >= low && value <= high;
}

// "PREFIX=KIND": the kind is the text after the last "=", so a prefix may hold a query.
bool SplitFault(const std::string& text, std::string& prefix, std::string& kind) {
    // "/find?q=a=close" splits into the prefix "/find?q=a" and the kind "close". This works
    // because no kind name holds a "=".
    const size_t equals = text.rfind('=');
    if (equals == std::string::npos || equals == 0) return false;
    prefix = text.substr(0, equals);
    kind = text.substr(equals + 1);
    return true;
}

// "PREFIX=LOCATION": split at the first "=" that a path ("/") or an address ("http") follows.
bool SplitRedirect(const std::string& text, std::string& prefix, std::string& location) {
    // "/item?id=5=/other" passes over the first "=", which "5" follows, and splits at the second.
    // Taking the earliest match lets the location hold "=" too: "/a=/b?next=/c" gives "/a" and
    // "/b?next=/c".
    for (size_t equals = text.find('='); equals != std::string::npos;
         equals = text.find('=', equals + 1)) {
        const std::string rest = text.substr(equals + 1);
        if (equals > 0 && (rest.starts_with("/") || rest.starts_with("http"))) {
            prefix = text.substr(0, equals);
            location = rest;
            return true;
        }
    }
    return false;
}

// One switch: its value's name, what it does and its default, and how its value is taken (false
// for a value it does not accept). The help and the parsing both read this table.
struct Switch {
    const char* name;
    const char* value;
    const char* meaning;
    const char* byDefault;
    std::function<bool(const char*)> take;
};

// Collects what the command line asks for before the simulator exists. The switches' callbacks
// write into these fields by reference, so the object must outlive the table and stay where it is.
struct Settings {
    vantrel::sim::MarketSimOptions options;
    long long port = 0;
    // Decides whether there is an offer at all: without a version, updateUrl is never used.
    std::optional<std::string> updateVersion;
    std::string updateUrl;
    std::vector<std::pair<std::string, Fault>> faults;
    std::vector<std::pair<std::string, std::string>> redirects;
};

// A number within [low, high] into `target` (also an optional, set only when given).
template <typename T>
std::function<bool(const char*)> Number(T& target, long long low, long long high) {
    // Holds the target by reference but the limits by copy, since the limits are parameters that
    // are gone once Number returns.
    return [&target, low, high](const char* text) {
        // Parsed into a local first, so a refused value leaves the target as it was.
        long long value = 0;
        if (!ParseNumber(text, low, high, value)) return false;
        // The cast checks nothing itself, so the limits in each row have to fit the target's type.
        // For an optional target, T is the optional type and the cast yields one that holds the
        // number.
        target = static_cast<T>(value);
        return true;
    };
}

std::vector<Switch> Switches(Settings& s) {
    using vantrel::sim::kMaxPromoted;
    // Number binds to the fields of the caller's Settings, not to this local name, so the
    // callbacks remain usable after the return.
    auto& o = s.options;
    return {
        {"--port", "N", "The loopback port to listen on; 0 lets the system choose a free one", "0",
         Number(s.port, 0, 65535)},
        {"--latency-ms", "MS", "A wait before every answer (0 to 600000)", "0",
         Number(o.latencyMs, 0, 600000)},
        {"--seed", "S", "The seed every goods, page, suggestion and category is derived from", "1",
         Number(o.seed, 0, INT64_MAX)},
        {"--promoted", "N",
         "The number of promoted goods in every keyword search answer (0 to 1000)",
         "0 to 24, derived from the keyword", Number(o.promotedCount, 0, kMaxPromoted)},
        {"--category-promoted", "N",
         "The number of promoted goods in every category answer (0 to 1000)",
         "3 to 30, derived from the category", Number(o.categoryPromotedCount, 0, kMaxPromoted)},
        {"--subcategories", "N",
         "The number of sub-categories of every level-1 and level-2 category (0 to 20)",
         "5 to 20, derived from the parent", Number(o.subcategoryCount, 0, 20)},
        {"--level-one", "N",
         "The number of level-1 categories on the maker's information page (0 to 16)", "16",
         Number(o.levelOneCount, 0, 16)},
        {"--update-version", "V", "The maker's page offers an update to version V",
         "no update offered",
         [&s](const char* text) {
             // Given twice, the later version replaces the earlier one, whereas --fault and
             // --redirect add an entry each time.
             s.updateVersion = text;
             return true;
         }},
        {"--update-url", "URL", "Where the offered update is downloaded from",
         "the imitation's own /download/ address",
         [&s](const char* text) {
             s.updateUrl = text;
             return true;
         }},
        {"--fault", "PATH-PREFIX=KIND",
         "Requests whose path and query start with PATH-PREFIX fail as KIND (below); may be "
         "given more than once, the last given is looked at first",
         "none",
         [&s](const char* text) {
             std::string prefix;
             std::string kind;
             if (!SplitFault(text, prefix, kind)) return false;
             const std::optional<Fault> fault = FaultNamed(kind);
             if (!fault) return false;
             s.faults.emplace_back(prefix, *fault);
             return true;
         }},
        {"--redirect", "PATH-PREFIX=LOCATION",
         "Requests whose path and query start with PATH-PREFIX get a 302 to LOCATION (a path or "
         "an http address); may be given more than once",
         "none",
         [&s](const char* text) {
             std::string prefix;
             std::string location;
             if (!SplitRedirect(text, prefix, location)) return false;
             s.redirects.emplace_back(prefix, location);
             return true;
         }},
        {"--trickle-interval-ms", "MS", "The pause between two bytes of a trickled answer", "1000",
         Number(o.trickleIntervalMs, 1, 600000)},
        {"--hold-limit-ms", "MS", "The longest a never-answer request is held", "120000",
         Number(o.holdLimitMs, 0, 3600000)},
        {"--search-bytes", "N",
         "Search answers grown to at least N bytes by organic goods between the promoted ones",
         "0, no filler", Number(o.searchAnswerBytes, 0, 1LL << 30)},
        {"--goods-page-bytes", "N", "Goods pages grown to at least N bytes by styles",
         "0, no filler", Number(o.goodsPageBytes, 0, 1LL << 30)},
    };
}

// Prints `text` in lines of at most 80 columns, each indented by `indent` spaces.
void PrintWrapped(const std::string& text, size_t indent) {
    constexpr size_t kWidth = 80;
    std::string line;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(' ', start);
        if (end == std::string::npos) end = text.size();
        const std::string word = text.substr(start, end - start);
        // The 1 is the space before the word. With indent 6 and a line of 70, a word of 3 makes
        // exactly 80 and fits; a word of 4 starts a new line. A word too long for the width is
        // printed whole on its own line.
        if (!line.empty() && indent + line.size() + 1 + word.size() > kWidth) {
            std::printf("%*s%s\n", static_cast<int>(indent), "", line.c_str());
            line.clear();
        }
        if (!line.empty()) line += ' ';
        line += word;
        // After the last word this is one past the size, which ends the loop.
        start = end + 1;
    }
    if (!line.empty()) std::printf("%*s%s\n", static_cast<int>(indent), "", line.c_str());
}

void PrintHelp(const char* program, const std::vector<Switch>& switches) {
    std::printf("Usage: %s [OPTION]...\n", program);
    PrintWrapped(
        "An imitation of the marketplace's endpoints and of the maker's site on 127.0.0.1, over "
        "plain http: one port answers for every host. Prints the address it listens on "
        "(127.0.0.1:PORT) as its first line, then serves until SIGINT or SIGTERM.",
        0);
    std::printf("\nOptions:\n");
    for (const Switch& option : switches) {
        std::printf("  %s %s\n", option.name, option.value);
        // Adds the punctuation and the default, so the table's texts must not end with a full
        // stop.
        PrintWrapped(std::string(option.meaning) + ". Default: " + option.byDefault + ".", 6);
    }
    std::printf("  -h, --help\n      This help on standard output, then stop.\n");
    std::printf("\nFault kinds (--fault PATH-PREFIX=KIND):\n");
    for (const FaultKind& kind : FaultKinds()) {
        std::printf("  %s\n", kind.name);
        PrintWrapped(std::string(kind.meaning) + ".", 6);
    }
    std::printf("\n");
    PrintWrapped(
        "Exit status: 0 after SIGINT, SIGTERM or --help; 1 when the port cannot be bound; 2 "
        "for a bad option, named on standard error.",
        0);
}

// Returns the exit status so that main can report and leave in one statement. Writing to standard
// error keeps standard output free for the address line.
int UsageError(const char* program, const std::string& message) {
    std::fprintf(stderr, "%s: %s (see --help)\n", program, message.c_str());
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace vantrel::sim;
    // Declared before the table, whose callbacks point into it.
    Settings settings;
    const std::vector<Switch> switches = Switches(settings);
    for (int i = 1; i < argc; ++i) {
        const std::string flag = argv[i];
        // Looked at only where a switch may stand: in "--port --help" the second word is the
        // port's value and is refused as a number.
        if (flag == "--help" || flag == "-h") {
            PrintHelp(argv[0], switches);
            return 0;
        }
        const Switch* option = nullptr;
        for (const Switch& candidate : switches) {
            if (flag == candidate.name) option = &candidate;
        }
        if (option == nullptr) return UsageError(argv[0], "unknown option " + flag);
        // Checked before i moves on, so the null pointer at argv[argc] never reaches a callback.
        if (i + 1 >= argc) return UsageError(argv[0], flag + " needs a value " + option->value);
        const char* value = argv[++i];
        if (!option->take(value)) {
            return UsageError(argv[0], "bad value for " + flag + ": '" + value + "'");
        }
    }
    MarketSimOptions& options = settings.options;
    // Joined only after the whole command line is read, so --update-version and --update-url may
    // come in either order.
    if (settings.updateVersion) {
        options.updateOffer = SimUpdateOffer{settings.updateUrl, *settings.updateVersion};
    }

    // Block the stop signals before the server threads exist, so that only sigwait sees them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // Threads inherit the mask of the thread that creates them. A signal that arrives during
    // start-up stays pending until sigwait takes it, instead of ending the process before Stop can
    // run.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    MarketSim sim(options);
    // Faults and redirects are registered before Start, so they are in place for the first
    // request, and in command-line order, which the "last given is looked at first" rule in the
    // help refers to.
    for (const auto& [prefix, fault] : settings.faults) sim.FailPath(prefix, fault);
    for (const auto& [prefix, location] : settings.redirects) sim.RedirectPath(prefix, location);
    if (!sim.Start(static_cast<int>(settings.port))) {
        std::fprintf(stderr, "%s: cannot listen on 127.0.0.1:%lld\n", argv[0], settings.port);
        return 1;
    }
    // Printed only after Start has succeeded: with --port 0 the system picks the port then, and a
    // script that reads this line can connect straight away.
    std::printf("%s\n", sim.HostAndPort().c_str());
    // Standard output is fully buffered when it goes to a pipe, so without the flush a waiting
    // script would not see the address while the program serves.
    std::fflush(stdout);

    int received = 0;
    // Holds the main thread here while the simulator serves. Both signals lead to the same stop,
    // so the number received is not looked at.
    sigwait(&stopSignals, &received);
    sim.Stop();
    return 0;
}
