#pragma once
// The subcommands of vantrel-cli over the analyses of market/.

#include <QCoro/QCoroTask>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "cli/CommandLine.h"
#include "history/HistoryTime.h"
#include "market/Analysis.h"
#include "text/GbkText.h"

namespace vantrel::cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitUnreachable = 3;
// The analysis ran, but goods pages or second-level requests failed, or answers gave less than
// they held: rows are incomplete.
inline constexpr int kExitIncomplete = 4;
inline constexpr int kExitOutputFailed = 1;  // stdout could not be written (full disk, ...)
// track: a tracked goods moved by the alert's places or more, or is no longer placed.
inline constexpr int kExitMoved = 5;
// history, track: the history file could not be opened or read.
inline constexpr int kExitHistory = 6;

struct Streams {
    std::FILE* in = stdin;
    std::FILE* out = stdout;
    std::FILE* err = stderr;
    bool outIsTerminal = false;
    bool errIsTerminal = false;
};

// Where and whether the analyses are recorded.
struct HistorySettings {
    std::string path;  // the history file; empty when there is no home folder to keep it in
    bool record = true;
    // The start time of every run; none: the clock's time when the command starts.
    std::optional<history::TimePoint> fixedNow;
};

// Runs a parsed, valid command (not the help) to its exit status, on the event loop of the
// QCoreApplication.
QCoro::Task<int> RunCommand(Invocation invocation, Streams streams, AnalysisContext context,
                            HistorySettings history);

// A keyword list as read from a file or a pipe (UTF-8, LF or CR LF) as GBK lines joined by
// CR LF, a leading byte-order mark dropped.
GbkText KeywordListFromInput(std::string_view bytes);

}  // namespace vantrel::cli
