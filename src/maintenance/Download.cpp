/*
 * Streams a web resource into a hidden temporary file beside the target and renames it into place
 * once the transfer and the closing of the file have both succeeded. Fetch drives the work: its
 * body callback writes the bytes, and its progress callback turns counts into positions through
 * PositionOf. Once the temporary file exists, each return of false removes it first.
 */
#include "maintenance/Download.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>

#include "text/TextUtil.h"
#include "web/Fetch.h"

namespace vantrel {
namespace {

int PositionOf(long long received, long long total) {
    if (total <= 0) return 0;
    // Computed in double so that the multiplication cannot overflow: 1536 of 4096 bytes gives 375.
    // The clamp covers a transfer that runs past its announced total.
    const double position = static_cast<double>(received) * 1000.0 / static_cast<double>(total);
    return std::clamp(static_cast<int>(position), 0, 1000);
}

struct FileCloser {
    void operator()(std::FILE* file) const {
        if (file != nullptr) std::fclose(file);
    }
};

}  // namespace

std::string HiddenSiblingTemplate(const std::filesystem::path& path) {
    // Appended piece by piece: g++ 12 warns wrongly about `"." + string` in optimised builds.
    std::string name(1, '.');
    name += path.filename().string();
    // mkostemp needs the six X at the very end. The name stays in the target's folder because
    // rename cannot cross file systems.
    name += ".XXXXXX";
    return (path.parent_path() / name).string();
}

QCoro::Task<bool> DownloadToFile(GbkText url, std::filesystem::path target, ProgressSink progress,
                                 DownloadLimits limits, Cancellation cancel) {
    const GbkText address(AsText(url));
    // Only web addresses: a file or another scheme is no download.
    const bool web = address.starts_with("https://") || address.starts_with("http://");
    std::string partName = HiddenSiblingTemplate(target);
    // mkostemp writes the chosen name into partName, so partPath may be built only afterwards.
    const int fd = mkostemp(partName.data(), O_CLOEXEC);
    if (fd < 0) co_return false;
    const std::filesystem::path partPath = partName;
    std::unique_ptr<std::FILE, FileCloser> file(fdopen(fd, "wb"));
    std::error_code error;
    if (file == nullptr) {
        // A failed fdopen does not take over the descriptor, so it is closed by hand; after
        // success the FILE owns it.
        close(fd);
        std::filesystem::remove(partPath, error);
        co_return false;
    }
    if (progress) progress(0);
    if (!web) {
        file.reset();
        std::filesystem::remove(partPath, error);
        co_return false;
    }

    FetchRequest request = RequestFor(address);
    request.useCookieStore = false;
    request.followRedirects = true;
    request.noDataLimit = limits.noData;
    request.timeLimit = limits.overall;
    request.bodyCap = limits.sizeCap;
    std::FILE* out = file.get();
    long long written = 0;
    // Stays negative until a progress report brings a total, which PositionOf turns into 0.
    long long total = -1;
    // The callbacks refer to locals of this coroutine, which live in its frame across the
    // co_await.
    request.onBody = [out, &written](std::string_view bytes) {
        written += static_cast<long long>(bytes.size());
        return std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    };
    int lastPosition = 0;
    const auto report = [&](long long received) {
        const int position = PositionOf(received, total);
        // Passes on changes only; lastPosition starts at 0 because that position was already sent.
        if (!progress || position == lastPosition) return;
        lastPosition = position;
        progress(position);
    };
    request.onProgress = [&](long long received, long long expected) {
        total = expected;
        report(received);
    };
    const FetchAnswer answer = co_await Fetch(std::move(request), cancel);

    const bool succeeded = answer.Answered() && answer.status >= 200 && answer.status <= 299;
    // fclose flushes buffered bytes, so a full disk may show up only here. release() keeps the
    // deleter from closing the file a second time.
    const bool closed = std::fclose(file.release()) == 0;
    if (succeeded && closed) {
        // The last progress report may come before the final bytes are counted.
        report(written);
        std::filesystem::rename(partPath, target, error);
        if (!error) co_return true;
    }
    std::filesystem::remove(partPath, error);
    co_return false;
}

}  // namespace vantrel
