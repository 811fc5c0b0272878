// vantrel-cli: the marketplace analyses without a window, for scripts and schedulers.

#include <unistd.h>

#include <QCoreApplication>
#include <QLocale>
#include <QTimer>
#include <QTranslator>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "cli/CommandLine.h"
#include "cli/Commands.h"
#include "cli/DecisionCommands.h"
#include "cli/Messages.h"
#include "cli/RowOutput.h"
#include "history/HistoryTime.h"
#include "market/Analysis.h"
#include "text/CodePage.h"
#include "vantrel/Version.h"
#include "web/Network.h"
#include "web/Transfer.h"

namespace {

// The command's status becomes the event loop's end.
QCoro::Task<> RunToExit(vantrel::cli::Invocation invocation, vantrel::cli::Streams streams,
                        vantrel::AnalysisContext context, vantrel::cli::HistorySettings history,
                        int* status) {
    *status = co_await vantrel::cli::RunCommand(std::move(invocation), streams, std::move(context),
                                                std::move(history));
    QCoreApplication::exit(*status);
}

}  // namespace

int main(int argc, char** argv) {
    using namespace vantrel::cli;
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    // The fetches run on this application's event loop; its translator speaks the messages.
    QCoreApplication app(argc, argv);
    // Chinese under a zh locale; English, the messages' own language, otherwise.
    QTranslator translator;
    if (translator.load(QLocale(), QStringLiteral("vantrel-cli"), QStringLiteral("_"),
                        QStringLiteral(":/i18n"))) {
        QCoreApplication::installTranslator(&translator);
    }
    for (const std::string& argument : arguments) {
        if (!vantrel::IsValidUtf8(argument)) {
            std::fprintf(stderr, "vantrel-cli: %s\n",
                         Utf8(VantrelCli::tr("arguments must be UTF-8 text")).c_str());
            return kExitUsage;
        }
    }
    const ParseResult parsed = ParseCommandLine(arguments);
    if (!parsed.error.empty()) {
        std::fprintf(
            stderr, "vantrel-cli: %s\n",
            Utf8(VantrelCli::tr("%1 (see 'vantrel-cli --help')").arg(Q(parsed.error))).c_str());
        return kExitUsage;
    }
    if (parsed.invocation.help) {
        std::fputs(HelpText(parsed.invocation.command).c_str(), stdout);
        return std::fflush(stdout) == 0 ? kExitOk : kExitOutputFailed;
    }
    if (parsed.invocation.version) {
        std::printf("vantrel-cli %.*s\n", static_cast<int>(vantrel::kVersion.size()),
                    vantrel::kVersion.data());
        return std::fflush(stdout) == 0 ? kExitOk : kExitOutputFailed;
    }

    // --output: the rows go to a file; a workbook never goes to a terminal.
    Invocation invocation = parsed.invocation;
    if (!invocation.format && invocation.output && invocation.output->ends_with(".xlsx")) {
        invocation.format = OutputFormat::Xlsx;
    }
    if (invocation.format == OutputFormat::Xlsx && !invocation.output &&
        isatty(STDOUT_FILENO) == 1) {
        std::fprintf(stderr, "vantrel-cli: %s\n",
                     Utf8(VantrelCli::tr("--format xlsx writes a workbook: give --output FILE "
                                         "(see 'vantrel-cli --help')"))
                         .c_str());
        return kExitUsage;
    }

    HistorySettings history;
    history.path = parsed.invocation.historyFile.value_or(vantrel::history::DefaultHistoryPath());
    history.record = !parsed.invocation.noRecord;
    // For tests: runs recorded at a time of their choosing.
    if (const char* now = std::getenv("VANTREL_NOW"); now != nullptr) {
        history.fixedNow = vantrel::history::ParseUtc(now);
        if (!history.fixedNow) {
            std::fprintf(
                stderr, "vantrel-cli: %s\n",
                Utf8(VantrelCli::tr("VANTREL_NOW is not a time (YYYY-MM-DDTHH:MM:SSZ)")).c_str());
            return kExitUsage;
        }
    }

    Streams streams;
    streams.errIsTerminal = isatty(STDERR_FILENO) == 1;
    vantrel::AnalysisContext context;
    if (std::string error; !vantrel::ReadHostsFromEnvironment(&context.hosts, &error)) {
        std::fprintf(stderr, "vantrel-cli: %s\n", error.c_str());
        return kExitUsage;
    }
    if (parsed.invocation.timeoutSeconds) {
        const std::chrono::seconds limit(*parsed.invocation.timeoutSeconds);
        context.limits.firstRequest = limit;
        context.limits.pageNoData = limit;
        // A goods page may trickle: twice the limit in all, 120 s at the default of 60.
        context.limits.pageOverall = 2 * limit;
    }
    context.network.proxy = parsed.invocation.proxy;
    if (parsed.invocation.cookiesFile) {
        // The message names the file and a line number, never a cookie's value.
        vantrel::CookieImport import = vantrel::ReadSignInCookies(*parsed.invocation.cookiesFile);
        if (!import.error.empty()) {
            std::fprintf(stderr, "vantrel-cli: --cookies %s: %s\n",
                         MessageText(*parsed.invocation.cookiesFile).c_str(),
                         MessageText(import.error).c_str());
            return kExitUsage;
        }
        context.network.signIn =
            std::make_shared<const vantrel::SignInCookies>(std::move(import.cookies));
    }
    if (parsed.invocation.caCertFile) {
        // A file that cannot be read would only show later as every https request failing.
        const std::string& file = *parsed.invocation.caCertFile;
        if (access(file.c_str(), R_OK) != 0) {
            std::fprintf(stderr, "vantrel-cli: --cacert %s: %s\n", MessageText(file).c_str(),
                         Utf8(VantrelCli::tr("cannot read the file")).c_str());
            return kExitUsage;
        }
        context.network.caCertFile = file;
    }
    // Opened once the command line is known to be good, so that a usage error leaves no file.
    std::FILE* output = stdout;
    if (invocation.output) {
        output = std::fopen(invocation.output->c_str(), "wb");
        if (output == nullptr) {
            std::fprintf(stderr, "vantrel-cli: %s\n",
                         Utf8(VantrelCli::tr("cannot write %1: %2")
                                  .arg(Q(MessageText(*invocation.output)),
                                       QString::fromLocal8Bit(std::strerror(errno))))
                             .c_str());
            return kExitOutputFailed;
        }
    }
    streams.out = output;
    streams.outIsTerminal = output == stdout && isatty(STDOUT_FILENO) == 1;
    int status = kExitOk;
    QTimer::singleShot(0, &app, [&] { RunToExit(invocation, streams, context, history, &status); });
    app.exec();
    vantrel::CancelAllFetches();
    // Rows that never reached their reader must not pass for a finished run.
    const bool written = std::fflush(output) == 0 && std::ferror(output) == 0;
    if ((output != stdout && std::fclose(output) != 0) || !written || XlsxOutputFailed()) {
        std::fprintf(stderr, "vantrel-cli: %s\n",
                     Utf8(VantrelCli::tr("the output could not be written")).c_str());
        return kExitOutputFailed;
    }
    std::fflush(stderr);
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer builds end the long way, so that a leak still shows.
    return status;
#else
    // Everything the command makes is written and closed by now (rows, workbook, history); what
    // destructors would still do is free memory and unload libraries, which the system does at
    // once: a few milliseconds of every run.
    _exit(status);
#endif
}
