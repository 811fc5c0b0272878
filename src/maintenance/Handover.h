#pragma once
// Handing the program over to a newly installed version: the note for the new version, the
// start of the new executable and the removal of the old one after this process has ended.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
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

// Replaces 配置.ini in directory with section "配置", key "待删旧版" and the given value, as
// GBK text with CR LF line ends. The new version reads it; this program never does.
bool WriteHandoverIni(const std::filesystem::path& directory, const GbkText& oldExecutableName);
// The file's exact bytes for a value.
ByteBuffer HandoverIniText(const GbkText& oldExecutableName);

inline constexpr char kSelfDeleteScriptName[] = "tem.sh";

// A fixed POSIX sh script. It takes the process id to wait for, the file to delete and its
// own path as arguments $1 $2 $3; no path is ever part of its text, so names with blanks,
// quotes, "$(...)" or line breaks are only ever data to it. It waits (bounded, about a
// minute) until the process has ended, deletes the file, then itself.
std::string SelfDeleteScriptText();

// Starts program with args and does not wait for it; false when it could not be started.
bool StartDetachedProgram(const std::filesystem::path& program,
                          const std::vector<std::string>& args = {});

// Writes the script next to the executable, starts it detached for processId and the
// executable, then asks the program to end through endProgram (exit code 0 is the caller's
// business). Failures to write or start the script are not reported.
void SelfDeleteAndExit(const RunLocation& location, long processId,
                       const std::function<void()>& endProgram);

}  // namespace vantrel
