#pragma once
// Handing the program over to a newly installed version: the check that the new file can run
// here, the new executable moved in under the running one's own name (so the command, the
// desktop entry and scripts keep working), its start, and the old file put back when the new
// one does not keep running.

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

// How long the new program must keep running after its start before it counts as started: a
// release that cannot run here (a missing library, a crash at start) ends well within it.
inline constexpr std::chrono::milliseconds kStartSettleTime{3000};

enum class HandoverResult {
    HandedOver,     // the new program runs under the old one's name; the old file is gone (this
                    // process runs on from it); the caller ends this program through its quit
    NotExecutable,  // the new file cannot run on this machine; it has been deleted
    NotStarted,     // it could not be moved in, started, or it ended within the settle time;
                    // deleted, and the old executable is back in its place
};

// Hands over from the program at `location` to newExecutable, a checked and sealed update in the
// same folder: checks that it can run here, keeps the old executable aside (a second link to
// it), renames the new file over the old name (one atomic step: the name never goes missing),
// starts it without waiting and, once it is still running after `settle`, removes the old file
// kept aside. On any failure the old executable is renamed back over its name, the new file is
// gone and the caller tells the user (HandoverFailedText) and goes on. A newExecutable that is
// the running program's own file is refused untouched. This function never ends the program.
QCoro::Task<HandoverResult> HandOver(RunLocation location, std::filesystem::path newExecutable,
                                     std::chrono::milliseconds settle = kStartSettleTime);

// What the user is told after a failed hand-over (GBK).
GbkText HandoverFailedText(HandoverResult result);

}  // namespace vantrel
