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

// A second name for the old executable in its folder, so that it can come back when the new
// one fails. A hard link keeps the old name in place until the new file is renamed over it;
// where the file system has no hard links the old file is renamed aside instead, and the name
// is missing only until the next rename.
class OldExecutable {
public:
    explicit OldExecutable(std::filesystem::path path) : path_(std::move(path)) {
        for (int attempt = 0; attempt < 10 && kept_.empty(); ++attempt) {
            std::string aside = HiddenSiblingTemplate(path_);
            const int fd = mkostemp(aside.data(), O_CLOEXEC);
            if (fd < 0) return;
            close(fd);
            unlink(aside.c_str());
            if (link(path_.c_str(), aside.c_str()) == 0) {
                kept_ = aside;
            } else if (errno != EEXIST && rename(path_.c_str(), aside.c_str()) == 0) {
                kept_ = aside;
            }
        }
    }
    // A hand-over abandoned on the way (its task destroyed) counts as failed.
    ~OldExecutable() { Restore(); }
    OldExecutable(const OldExecutable&) = delete;
    OldExecutable& operator=(const OldExecutable&) = delete;

    bool Kept() const { return !kept_.empty(); }
    // The old file back under its name, replacing whatever is there now.
    void Restore() {
        if (!kept_.empty()) rename(kept_.c_str(), path_.c_str());
        kept_.clear();
    }
    // The new program runs: the old file is not wanted any more. This process runs on from it.
    void Discard() {
        if (!kept_.empty()) unlink(kept_.c_str());
        kept_.clear();
    }

private:
    std::filesystem::path path_;
    std::filesystem::path kept_;
};

}  // namespace

std::optional<RunLocation> CurrentRunLocation() {
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error || !self.has_filename()) return std::nullopt;
    return RunLocation{self.parent_path(), self.filename().string()};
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

QCoro::Task<HandoverResult> HandOver(RunLocation location, std::filesystem::path newExecutable,
                                     std::chrono::milliseconds settle) {
    std::error_code ignored;
    const std::filesystem::path executable = location.Executable();
    // Deleting a refused file must never hit the running program's own.
    if (std::filesystem::equivalent(newExecutable, executable, ignored)) {
        co_return HandoverResult::NotStarted;
    }
    if (CheckExecutable(newExecutable) != ExecutableCheck::Runnable) {
        std::filesystem::remove(newExecutable, ignored);
        co_return HandoverResult::NotExecutable;
    }

    OldExecutable old(executable);
    if (!old.Kept() || rename(newExecutable.c_str(), executable.c_str()) != 0) {
        old.Restore();
        std::filesystem::remove(newExecutable, ignored);
        co_return HandoverResult::NotStarted;
    }
    qint64 pid = 0;
    bool running = QProcess::startDetached(PathText(executable), {}, QString(), &pid) && pid > 0;
    // A program that cannot run here after all ends soon after its start; it counts as started
    // only when it is still there after the settle time.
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
        // The new file goes with the rename that brings the old one back.
        old.Restore();
        co_return HandoverResult::NotStarted;
    }
    old.Discard();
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

}  // namespace vantrel
