#include "maintenance/Handover.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <cerrno>
#include <cstdlib>

#include "text/CodePage.h"

namespace vantrel {
namespace {

// Written under a temporary name and renamed, so a file of that name (or a link planted in
// its place) is replaced rather than written through.
bool WriteFileReplacing(const std::filesystem::path& path, std::string_view bytes, mode_t mode) {
    std::string tempName =
        (path.parent_path() / ("." + path.filename().string() + ".XXXXXX")).string();
    const int fd = mkostemp(tempName.data(), O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = fchmod(fd, mode) == 0;
    size_t done = 0;
    while (ok && done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0)
            ok = false;
        else
            done += static_cast<size_t>(n);
    }
    ok = close(fd) == 0 && ok;
    if (ok) ok = rename(tempName.c_str(), path.c_str()) == 0;
    if (!ok) unlink(tempName.c_str());
    return ok;
}

QString PathText(const std::filesystem::path& path) { return QFile::decodeName(path.c_str()); }

}  // namespace

std::optional<RunLocation> CurrentRunLocation() {
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error || !self.has_filename()) return std::nullopt;
    return RunLocation{self.parent_path(), self.filename().string()};
}

ByteBuffer HandoverIniText(const GbkText& oldExecutableName) {
    return Utf8ToGbk("[配置]\r\n待删旧版=") + GbkText(AsText(oldExecutableName)) + "\r\n";
}

bool WriteHandoverIni(const std::filesystem::path& directory, const GbkText& oldExecutableName) {
    return WriteFileReplacing(directory / "配置.ini", HandoverIniText(oldExecutableName), 0644);
}

std::string SelfDeleteScriptText() {
    return "#!/bin/sh\n"
           "# Removes a replaced executable once its process has ended, then this script.\n"
           "# Arguments: the process id, the executable, this script.\n"
           "pid=$1\n"
           "old=$2\n"
           "self=$3\n"
           "tries=0\n"
           "while kill -0 \"$pid\" 2>/dev/null && [ \"$tries\" -lt 300 ]; do\n"
           "  sleep 0.2 2>/dev/null || sleep 1\n"
           "  tries=$((tries + 1))\n"
           "done\n"
           "rm -f -- \"$old\"\n"
           "rm -f -- \"$self\"\n";
}

bool StartDetachedProgram(const std::filesystem::path& program,
                          const std::vector<std::string>& args) {
    QStringList arguments;
    for (const std::string& arg : args) arguments << QString::fromStdString(arg);
    return QProcess::startDetached(PathText(program), arguments);
}

void SelfDeleteAndExit(const RunLocation& location, long processId,
                       const std::function<void()>& endProgram) {
    const std::filesystem::path script = location.directory / kSelfDeleteScriptName;
    if (WriteFileReplacing(script, SelfDeleteScriptText(), 0700)) {
        QProcess::startDetached(QStringLiteral("/bin/sh"),
                                {PathText(script), QString::number(processId),
                                 PathText(location.Executable()), PathText(script)});
    }
    if (endProgram) endProgram();
}

}  // namespace vantrel
