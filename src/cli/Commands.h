#pragma once
// The subcommands of vantrel-cli over the analyses of market/.

#include <cstdio>
#include <string_view>

#include "cli/CommandLine.h"
#include "text/GbkText.h"

namespace vantrel::cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitUnreachable = 3;
inline constexpr int kExitOutputFailed = 1;  // stdout could not be written (full disk, ...)

struct Streams {
    std::FILE* in = stdin;
    std::FILE* out = stdout;
    std::FILE* err = stderr;
    bool outIsTerminal = false;
    bool errIsTerminal = false;
};

// Runs a parsed, valid command (not the help) and returns the exit status. Runs on the thread
// of the QCoreApplication, whose events the fetches keep dispatching while they wait.
int RunCommand(const Invocation& invocation, const Streams& streams);

// A keyword list as read from a file or a pipe (UTF-8, LF or CR LF) as GBK lines joined by
// CR LF, a leading byte-order mark dropped.
GbkText KeywordListFromInput(std::string_view bytes);

}  // namespace vantrel::cli
