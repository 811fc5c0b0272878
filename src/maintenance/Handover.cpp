#include "maintenance/Handover.h"

#include <elf.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoro/QCoroTimer>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "maintenance/Download.h"
#include "text/CodePage.h"

namespace vantrel {
namespace {

// The ELF identity of the programs this build runs as.
#if defined(__x86_64__)
constexpr Elf64_Half kThisMachine = EM_X86_64;
#elif defined(__aarch64__)
constexpr Elf64_Half kThisMachine = EM_AARCH64;
#else
#error "Set the ELF machine of this architecture for the update hand-over"
#endif
static_assert(sizeof(void*) == 8, "the hand-over checks for 64-bit programs");
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
constexpr unsigned char kThisByteOrder = ELFDATA2LSB;
#else
constexpr unsigned char kThisByteOrder = ELFDATA2MSB;
#endif

// Written under a temporary name and renamed, so a file of that name (or a link planted in
// its place) is replaced rather than written through.
bool WriteFileReplacing(const std::filesystem::path& path, std::string_view bytes, mode_t mode) {
    std::string tempName = HiddenSiblingTemplate(path);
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

bool ReadAt(int fd, off_t offset, void* out, size_t length) {
    size_t done = 0;
    while (done < length) {
        const ssize_t n = pread(fd, static_cast<char*>(out) + done, length - done,
                                offset + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// True when [offset, offset + length) lies within size bytes.
bool Within(std::uint64_t offset, std::uint64_t length, std::uint64_t size) {
    return offset <= size && length <= size - offset;
}

ExecutableCheck CheckElf(int fd, std::uint64_t size) {
    Elf64_Ehdr header{};
    if (size < SELFMAG) return ExecutableCheck::NotElf;
    if (!ReadAt(fd, 0, &header, std::min<std::uint64_t>(size, sizeof header))) {
        return ExecutableCheck::Unreadable;
    }
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0) return ExecutableCheck::NotElf;
    if (size < sizeof header) return ExecutableCheck::Truncated;
    if (header.e_ident[EI_CLASS] != ELFCLASS64) return ExecutableCheck::WrongClass;
    if (header.e_ident[EI_DATA] != kThisByteOrder) return ExecutableCheck::WrongByteOrder;
    if (header.e_machine != kThisMachine) return ExecutableCheck::WrongMachine;
    if (header.e_type != ET_EXEC && header.e_type != ET_DYN) return ExecutableCheck::WrongType;
    if (header.e_ident[EI_VERSION] != EV_CURRENT || header.e_phentsize != sizeof(Elf64_Phdr) ||
        header.e_phnum == 0 || header.e_phnum >= PN_XNUM) {
        return ExecutableCheck::WrongType;
    }
    if (!Within(header.e_phoff, std::uint64_t{header.e_phnum} * sizeof(Elf64_Phdr), size)) {
        return ExecutableCheck::Truncated;
    }
    bool loads = false;
    for (Elf64_Half i = 0; i < header.e_phnum; ++i) {
        Elf64_Phdr segment{};
        if (!ReadAt(fd, static_cast<off_t>(header.e_phoff + i * sizeof segment), &segment,
                    sizeof segment)) {
            return ExecutableCheck::Unreadable;
        }
        if (segment.p_type != PT_LOAD) continue;
        loads = true;
        if (!Within(segment.p_offset, segment.p_filesz, size)) return ExecutableCheck::Truncated;
    }
    return loads ? ExecutableCheck::Runnable : ExecutableCheck::WrongType;
}

// True while the process exists and has not ended; a zombie waiting for its parent counts as
// ended.
bool IsRunning(qint64 pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    if (!stat) {
        // Without /proc only the signal check is left (which cannot tell a zombie).
        if (access("/proc/self/stat", F_OK) == 0) return false;
        return kill(static_cast<pid_t>(pid), 0) == 0;
    }
    const std::string line((std::istreambuf_iterator<char>(stat)),
                           std::istreambuf_iterator<char>());
    // "pid (name) state ...": the name may hold anything, so the state follows the last ')'.
    const size_t close = line.rfind(')');
    if (close == std::string::npos || close + 2 >= line.size()) return false;
    const char state = line[close + 2];
    return state != 'Z' && state != 'X' && state != 'x';
}

// 配置.ini moved aside before the note for the new version is written, so that a failed
// hand-over can put back exactly what was there (or nothing).
class SetAsideFile {
public:
    explicit SetAsideFile(std::filesystem::path path) : path_(std::move(path)) {
        std::string asideName = HiddenSiblingTemplate(path_);
        const int fd = mkostemp(asideName.data(), O_CLOEXEC);
        if (fd < 0) return;
        close(fd);
        if (rename(path_.c_str(), asideName.c_str()) == 0) {
            aside_ = asideName;
            state_ = State::Moved;
        } else {
            state_ = errno == ENOENT ? State::Absent : State::Untouchable;
            unlink(asideName.c_str());
        }
    }
    // A hand-over abandoned on the way (its task destroyed) counts as failed.
    ~SetAsideFile() { Restore(); }
    SetAsideFile(const SetAsideFile&) = delete;
    SetAsideFile& operator=(const SetAsideFile&) = delete;

    // False when a file there could not be moved (nothing may then be written in its place).
    bool Ready() const { return state_ == State::Moved || state_ == State::Absent; }
    // Where the earlier file is kept meanwhile; empty when there was none.
    std::filesystem::path Kept() const { return state_ == State::Moved ? aside_ : std::filesystem::path(); }
    void Restore() {
        if (state_ == State::Moved) rename(aside_.c_str(), path_.c_str());
        if (state_ == State::Absent) unlink(path_.c_str());
        state_ = State::Done;
    }
    void Discard() {
        if (state_ == State::Moved) unlink(aside_.c_str());
        state_ = State::Done;
    }

private:
    enum class State { Untouchable, Moved, Absent, Done };
    std::filesystem::path path_;
    std::filesystem::path aside_;
    State state_ = State::Untouchable;
};

}  // namespace

std::optional<RunLocation> CurrentRunLocation() {
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error || !self.has_filename()) return std::nullopt;
    return RunLocation{self.parent_path(), self.filename().string()};
}

ByteBuffer HandoverIniText(const GbkText& oldExecutableName) {
    return MergeHandoverIni({}, oldExecutableName);
}

ByteBuffer MergeHandoverIni(std::string_view existing, const GbkText& oldExecutableName) {
    const GbkText section = Utf8ToGbk("[配置]");
    const GbkText key = Utf8ToGbk("待删旧版");
    const GbkText entry = key + "=" + GbkText(AsText(oldExecutableName)) + "\r\n";
    // Lines as they stand, each with its own ending, so that every other byte stays.
    std::vector<std::string_view> lines;
    for (size_t at = 0; at < existing.size();) {
        const size_t end = existing.find('\n', at);
        const size_t next = end == std::string_view::npos ? existing.size() : end + 1;
        lines.push_back(existing.substr(at, next - at));
        at = next;
    }
    const auto bare = [](std::string_view line) {
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
        return line;
    };
    ByteBuffer merged;
    bool inSection = false;
    bool written = false;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string_view line = bare(lines[i]);
        if (line.starts_with("[")) {
            if (inSection && !written) {
                merged += entry;
                written = true;
            }
            inSection = line.starts_with(section) && line.size() == section.size();
        } else if (inSection && line.starts_with(key) &&
                   bare(line.substr(key.size())).starts_with("=")) {
            // Ours takes the first copy's place; a second copy would be read instead of ours.
            if (!written) merged += entry;
            written = true;
            continue;
        }
        merged += lines[i];
        if (i + 1 == lines.size() && !lines[i].ends_with("\n")) merged += "\r\n";
    }
    if (!written) {
        if (!inSection) merged += section + "\r\n";
        merged += entry;
    }
    return merged;
}

bool WriteHandoverIni(const std::filesystem::path& directory, const GbkText& oldExecutableName,
                      const std::filesystem::path& earlier) {
    const std::filesystem::path path = directory / "配置.ini";
    std::string existing;
    if (std::ifstream in(earlier.empty() ? path : earlier, std::ios::binary); in) {
        existing.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return WriteFileReplacing(path, MergeHandoverIni(existing, oldExecutableName), 0644);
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

ExecutableCheck CheckExecutable(const std::filesystem::path& file) {
    const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return ExecutableCheck::Unreadable;
    struct stat info {};
    const ExecutableCheck result = fstat(fd, &info) == 0 && S_ISREG(info.st_mode)
                                       ? CheckElf(fd, static_cast<std::uint64_t>(info.st_size))
                                       : ExecutableCheck::Unreadable;
    close(fd);
    return result;
}

QCoro::Task<HandoverResult> HandOver(RunLocation location, long processId,
                                     std::filesystem::path newExecutable,
                                     std::chrono::milliseconds settle) {
    std::error_code ignored;
    // Deleting a refused file must never hit the running program's own.
    if (std::filesystem::equivalent(newExecutable, location.Executable(), ignored)) {
        co_return HandoverResult::NotStarted;
    }
    if (CheckExecutable(newExecutable) != ExecutableCheck::Runnable) {
        std::filesystem::remove(newExecutable, ignored);
        co_return HandoverResult::NotExecutable;
    }

    // The new version reads the note as it starts, so it is written first.
    SetAsideFile previousIni(location.directory / "配置.ini");
    if (previousIni.Ready()) {
        WriteHandoverIni(location.directory, Utf8ToGbk(location.executableName), previousIni.Kept());
    }
    qint64 pid = 0;
    bool running = QProcess::startDetached(PathText(newExecutable), {}, QString(), &pid) && pid > 0;
    // A program that cannot run here after all (a missing loader or library, a crash at start)
    // ends at once; the old one leaves only when the new one is still there a moment later.
    if (running) {
        // At least the whole settle time: a coarse timer may fire a little early.
        QTimer wait;
        wait.setSingleShot(true);
        wait.setTimerType(Qt::PreciseTimer);
        wait.start(settle);
        co_await wait;
        running = IsRunning(pid);
    }
    if (!running) {
        previousIni.Restore();
        std::filesystem::remove(newExecutable, ignored);
        co_return HandoverResult::NotStarted;
    }
    previousIni.Discard();
    StartSelfDelete(location, processId);
    co_return HandoverResult::HandedOver;
}

GbkText HandoverFailedText(HandoverResult result) {
    switch (result) {
        case HandoverResult::NotExecutable:
            return Utf8ToGbk(
                "新版本未能安装：下载的文件不是本机可以运行的程序，已删除。\r\n本程序继续运行。");
        case HandoverResult::NotStarted:
            return Utf8ToGbk("新版本未能启动，已删除。\r\n本程序继续运行。");
        case HandoverResult::HandedOver:
            break;
    }
    return {};
}

bool StartSelfDelete(const RunLocation& location, long processId) {
    const std::filesystem::path script = location.directory / kSelfDeleteScriptName;
    return WriteFileReplacing(script, SelfDeleteScriptText(), 0700) &&
           QProcess::startDetached(QStringLiteral("/bin/sh"),
                                   {PathText(script), QString::number(processId),
                                    PathText(location.Executable()), PathText(script)});
}

}  // namespace vantrel
