#pragma once
// Downloading one resource into a file on the event loop, with progress, a size cap and time
// limits.

#include <QCoro/QCoroTask>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>

#include "text/GbkText.h"
#include "web/Transfer.h"

namespace vantrel {

// Receives progress positions 0..1000 as the transfer goes.
using ProgressSink = std::function<void(int position)>;

struct DownloadLimits {
    std::size_t sizeCap = std::size_t{512} << 20;
    std::chrono::milliseconds noData{60000};
    std::chrono::milliseconds overall{std::chrono::minutes(30)};
};

// The mkostemp template of a hidden file beside `path`: "<folder>/.<name>.XXXXXX". Files are
// written under such a name and renamed over their target, so a half-written one is never seen.
std::string HiddenSiblingTemplate(const std::filesystem::path& path);

// Copies url (http or https, redirects followed) into target. The bytes go to a temporary file
// next to target, which replaces target only when the whole transfer succeeded; every failure
// (a status outside 2xx, a cut-off transfer, a limit passed, a write error, cancellation)
// leaves no file behind and target untouched. The progress sink gets 0 at the start and then
// (received * 1000 / total), clamped at 1000, or 0 while the total is unknown.
QCoro::Task<bool> DownloadToFile(GbkText url, std::filesystem::path target,
                                 ProgressSink progress = {}, DownloadLimits limits = {},
                                 Cancellation cancel = {});

}  // namespace vantrel
