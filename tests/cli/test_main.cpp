// The vantrel-cli test program: a core application object (in-process analyses wait in event
// loops) and the imitation marketplace on a free loopback port, which the hosts of this process
// and of every child process point at.

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QProcess>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "CliTestSupport.h"
#include "market/KeywordAnalysis.h"
#include "support/SimContext.h"
#include "support/SimTestMain.h"
#include "text/CodePage.h"

namespace vantrel::test {
// Runs the command-line program as a child process, reads its TSV or CSV output back into tables,
// and gets the rows to compare it with from an in-process analysis. main sets up a private data
// folder first and then hands theSim to the shared test runner. Sim() dereferences that pointer
// without a check, so it may be called only while the simulator exists. RunCli copies this
// process's environment, which is how the data folder reaches the children.
std::unique_ptr<sim::MarketSim> theSim;

namespace {

// Keeps empty cells: "a", two tabs and "b" give three cells, and an empty line gives one empty
// cell. For the last cell end is npos, and substr cuts the oversized length down to what is left.
std::vector<std::string> SplitRecord(const std::string& line, char separator) {
    std::vector<std::string> cells;
    size_t begin = 0;
    for (;;) {
        const size_t end = line.find(separator, begin);
        cells.push_back(line.substr(begin, end - begin));
        if (end == std::string::npos) break;
        begin = end + 1;
    }
    return cells;
}

}  // namespace

sim::MarketSim& Sim() { return *theSim; }

// When the program does not start or does not finish in time, the result is a CliRun as
// constructed, with none of the output collected so far.
CliRun RunCli(const std::vector<std::string>& arguments, const std::string& input,
              const std::map<std::string, std::string>& environment) {
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The program reads the proxy variables: only those a test gives count.
    for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy",
                             "ALL_PROXY", "no_proxy", "NO_PROXY"}) {
        env.remove(QString::fromLatin1(name));
    }
    // Messages in English unless a test asks for a language.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANGUAGE"})
        env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("LANG"), QStringLiteral("C"));
    // Comes after the removals and the LANG default, so a test can put back a proxy variable or
    // choose a language.
    for (const auto& [name, value] : environment) {
        env.insert(QString::fromStdString(name), QString::fromStdString(value));
    }
    process.setProcessEnvironment(env);
    QStringList list;
    for (const std::string& argument : arguments) list << QString::fromStdString(argument);
    process.start(QStringLiteral(VANTREL_CLI_PATH), list);
    CliRun run;
    if (!process.waitForStarted(30000)) return run;
    process.write(input.data(), static_cast<qint64>(input.size()));
    // Gives the child end of file on its standard input; a command that reads it to the end would
    // otherwise wait until the time limit.
    process.closeWriteChannel();
    if (!process.waitForFinished(120000)) {
        process.kill();
        // Collects the killed child before QProcess is destroyed.
        process.waitForFinished(10000);
        return run;
    }
    run.out = process.readAllStandardOutput().toStdString();
    run.err = process.readAllStandardError().toStdString();
    // exitCode() means nothing after a crash, so a crash is reported as -1.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return run;
}

// Port 0 lets the kernel pick a free port, and getsockname tells which. The socket never listens
// and is closed at once, so connections to the address are refused as long as nobody else takes
// the port.
std::string ClosedHost() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    return "127.0.0.1:" + std::to_string(ntohs(address.sin_port));
}

// A final newline adds no row, while a blank line gives a row with one empty cell. Nothing is
// unescaped, so cells must not contain tabs or newlines.
Table ParseTsv(const std::string& text) {
    Table table;
    size_t begin = 0;
    while (begin < text.size()) {
        size_t end = text.find('\n', begin);
        if (end == std::string::npos) end = text.size();
        table.push_back(SplitRecord(text.substr(begin, end - begin), '\t'));
        begin = end + 1;
    }
    return table;
}

// Records end only at CR LF outside quotes. A lone LF stays in its field, so output with wrong
// line ends shows up as a wrong table.
Table ParseCsv(const std::string& text) {
    Table table;
    std::vector<std::string> record;
    std::string field;
    bool quoted = false;
    bool fieldStarted = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            // Inside quotes a doubled quote stands for one, and the second is skipped: "a""b" in
            // the text becomes a"b.
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == '"' && !fieldStarted) {
            quoted = true;
            // Marks even an empty quoted field as begun, so that "" at the very end of the text
            // still makes a record.
            fieldStarted = true;
        } else if (c == ',') {
            record.push_back(field);
            field.clear();
            fieldStarted = false;
        } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            record.push_back(field);
            table.push_back(record);
            record.clear();
            field.clear();
            fieldStarted = false;
            ++i;
        } else {
            field += c;
            fieldStarted = true;
        }
    }
    // Takes in a last record without CR LF: "a," leaves one finished cell and adds an empty second
    // one. After a closing CR LF both conditions are false, so no extra row appears.
    if (fieldStarted || !record.empty()) {
        record.push_back(field);
        table.push_back(record);
    }
    return table;
}

std::vector<std::string> ToUtf8(const PromotedGoodsRow& row) {
    std::vector<std::string> cells;
    for (const GbkText& cell : row) cells.push_back(GbkToUtf8(cell));
    return cells;
}

// The callback writes to a local table by reference, so the analysis has to be awaited before the
// function returns.
Table KeywordRows(const std::string& keywordUtf8) {
    Table rows;
    AnalysisEvents events;
    events.onRow = [&](int, const PromotedGoodsRow& row) { rows.push_back(ToUtf8(row)); };
    Await(AnalyseKeyword(SimContext(), Utf8ToGbk(keywordUtf8), events));
    return rows;
}

const std::vector<std::string>& GoodsTitles() {
    static const std::vector<std::string> titles(kGoodsColumnTitles.begin(),
                                                 kGoodsColumnTitles.end());
    return titles;
}

}  // namespace vantrel::test

int main(int argc, char** argv) {
    // Every run of the program records into the history: into one of this test program's own,
    // never the tester's.
    std::string dataHome =
        (std::filesystem::temp_directory_path() / "vantrel-cli-tests-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so from here on dataHome holds the real path.
    if (mkdtemp(dataHome.data()) == nullptr) return 1;
    setenv("XDG_DATA_HOME", dataHome.c_str(), 1);
    const int status =
        vantrel::test::RunAllTestsOnSim<QCoreApplication>(argc, argv, vantrel::test::theSim);
    // With an error code remove_all reports failure without throwing, so a failed clean-up cannot
    // change the test status.
    std::error_code ignored;
    std::filesystem::remove_all(dataHome, ignored);
    return status;
}
