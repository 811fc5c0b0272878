#pragma once
// Downloading one resource into a file while the GUI thread keeps dispatching events.

#include <filesystem>
#include <functional>

#include "text/GbkText.h"

namespace vantrel {

// Receives progress positions 0..1000 on the calling (GUI) thread.
using ProgressSink = std::function<void(int position)>;

// Copies url (http or https, redirects followed) into target. The bytes go to a temporary
// file next to target, which replaces target only when the whole transfer succeeded; a failed
// transfer leaves no file behind and target untouched. An HTTP status outside 2xx is a failure.
//
// The transfer runs on a worker thread; the caller waits in a nested event loop, so other
// handlers may run meanwhile. Each call keeps its own state, so a nested call is safe. When a
// progress sink is given it gets 0 at the start and then (received * 1000 / total), clamped at
// 1000, or 0 while the total is unknown; after a failure it gets nothing more. The worker has
// ended when the call returns, also when the event loop is told to quit meanwhile (the
// transfer is then aborted and the call fails).
bool DownloadToFile(const GbkText& url, const std::filesystem::path& target,
                    const ProgressSink& progress = {});

}  // namespace vantrel
