#pragma once
// Handing the program over to a newly installed version: the check that the new file can run
// here, the note for the new version, the start of the new executable and the removal of the
// old one after this process has ended.

#include <QCoro/QCoroTask>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text/GbkText.h"

namespace vantrel {

// Where the running executable lives. Names are file-system bytes (UTF-8), not GBK.
struct RunLocation {
    std::filesystem::path directory;
    std::string executableName;

    std::filesystem::path Executable() const { return directory / executableName; }
};

// From /proc/self/exe; nothing when it cannot be read.
std::optional<RunLocation> CurrentRunLocation();

// Sets key "待删旧版" of section "配置" in directory's 配置.ini to the given value (GBK text,
// CR LF line ends), keeping whatever else the file holds, or `earlier` held when given (the
// file set aside while the hand-over runs). The new version reads it; this program never does.
bool WriteHandoverIni(const std::filesystem::path& directory, const GbkText& oldExecutableName,
                      const std::filesystem::path& earlier = {});
// The file's exact bytes for a value.
ByteBuffer HandoverIniText(const GbkText& oldExecutableName);
// An existing file's bytes with the one key set in section "配置": its value replaced where the
// key stands, added at the end of the section otherwise (the section added when missing);
// every other section, key, comment and line ending kept as it was.
ByteBuffer MergeHandoverIni(std::string_view existing, const GbkText& oldExecutableName);

inline constexpr char kSelfDeleteScriptName[] = "tem.sh";

// A fixed POSIX sh script. It takes the process id to wait for, the file to delete and its
// own path as arguments $1 $2 $3; no path is ever part of its text, so names with blanks,
// quotes, "$(...)" or line breaks are only ever data to it. It waits (bounded, about a
// minute) until the process has ended, deletes the file, then itself.
std::string SelfDeleteScriptText();

// Whether a file is a program this build's machine runs: an ELF file of this build's class,
// byte order and machine (x86-64 or AArch64, fixed when building), an executable or a
// position-independent executable, whose program headers and loadable segments all lie within
// the file (a cut-off download fails this). Scripts are not accepted: a release is a program.
enum class ExecutableCheck {
    Runnable,
    Unreadable,  // missing, not a regular file, or a read error
    NotElf,      // no ELF magic: a script, text, an empty file
    WrongClass,  // 32-bit
    WrongByteOrder,
    WrongMachine,  // another processor
    WrongType,     // an object file or core dump
    Truncated,     // headers or segments reach past the end of the file
};
ExecutableCheck CheckExecutable(const std::filesystem::path& file);

// How long the new program must keep running after its start before the old one leaves.
inline constexpr std::chrono::milliseconds kStartSettleTime{500};

enum class HandoverResult {
    HandedOver,     // the new program runs and the old executable's removal is under way:
                    // the caller ends this program through its own quit
    NotExecutable,  // the new file cannot run on this machine; it has been deleted
    NotStarted,     // it could not be started or ended within the settle time; deleted
};

// Hands over from the program at location (process processId) to newExecutable, a checked
// and sealed update: checks that it can run here, writes 配置.ini, starts it without waiting
// and, once it is still running after settle, starts the self-delete script for the old
// executable. The wait runs on the event loop. On any failure the new file is deleted,
// 配置.ini is put back as it was, the old executable and the script are not touched and the
// caller tells the user (HandoverFailedText) and goes on. A newExecutable that is the running
// program's own file is refused untouched. This function never ends the program.
QCoro::Task<HandoverResult> HandOver(RunLocation location, long processId,
                                     std::filesystem::path newExecutable,
                                     std::chrono::milliseconds settle = kStartSettleTime);

// What the user is told after a failed hand-over (GBK).
GbkText HandoverFailedText(HandoverResult result);

// Writes the script next to the executable and starts it detached for processId and the
// executable. False when it could not be written or started; the old executable then stays.
bool StartSelfDelete(const RunLocation& location, long processId);

}  // namespace vantrel
