#include "maintenance/Download.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>

namespace vantrel {
namespace {

// The state of one download. The worker owns the transfer; the caller reads the outcome only
// after joining it.
struct DownloadJob {
    GbkText url;
    std::FILE* file = nullptr;
    std::atomic<bool> cancel{false};
    std::function<void(int)> report;  // delivers a position to the caller's thread
    int lastReported = -1;            // worker only
    bool succeeded = false;           // worker only until joined

    void Report(int position) {
        if (!report || position == lastReported) return;
        lastReported = position;
        report(position);
    }
};

int PositionOf(curl_off_t received, curl_off_t total) {
    if (total <= 0) return 0;
    const double position = static_cast<double>(received) * 1000.0 / static_cast<double>(total);
    return std::clamp(static_cast<int>(position), 0, 1000);
}

size_t WriteBody(char* data, size_t size, size_t count, void* user) {
    auto* job = static_cast<DownloadJob*>(user);
    return std::fwrite(data, size, count, job->file) * size;
}

int OnTransferInfo(void* user, curl_off_t total, curl_off_t received, curl_off_t, curl_off_t) {
    auto* job = static_cast<DownloadJob*>(user);
    if (job->cancel.load()) return 1;  // aborts the transfer
    job->Report(PositionOf(received, total));
    return 0;
}

void RunTransfer(DownloadJob& job) {
    CURL* curl = curl_easy_init();
    if (curl == nullptr) return;
    curl_easy_setopt(curl, CURLOPT_URL, GbkText(AsText(job.url)).c_str());
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 20L);
    curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, WriteBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &job);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, OnTransferInfo);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &job);

    const CURLcode result = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    job.succeeded = result == CURLE_OK && status >= 200 && status <= 299;
    if (job.succeeded) {
        // The last progress call may come before the final bytes are counted.
        curl_off_t total = -1;
        curl_off_t received = 0;
        curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &total);
        curl_easy_getinfo(curl, CURLINFO_SIZE_DOWNLOAD_T, &received);
        job.Report(PositionOf(received, total));
    }
    curl_easy_cleanup(curl);
}

void EnsureCurlReady() {
    static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    (void)ready;
}

bool OnGuiThread() {
    const auto* app = QCoreApplication::instance();
    return app != nullptr && QThread::currentThread() == app->thread();
}

}  // namespace

bool DownloadToFile(const GbkText& url, const std::filesystem::path& target,
                    const ProgressSink& progress) {
    EnsureCurlReady();
    const std::filesystem::path directory = target.parent_path();
    std::string partName = (directory / ("." + target.filename().string() + ".XXXXXX")).string();
    const int fd = mkostemp(partName.data(), O_CLOEXEC);
    if (fd < 0) return false;
    const std::filesystem::path partPath = partName;

    auto job = std::make_shared<DownloadJob>();
    job->url = url;
    job->file = fdopen(fd, "wb");
    if (job->file == nullptr) {
        close(fd);
        unlink(partName.c_str());
        return false;
    }
    if (progress) progress(0);

    if (OnGuiThread()) {
        QEventLoop loop;
        if (progress) {
            job->report = [&loop, &progress](int position) {
                QMetaObject::invokeMethod(
                    &loop, [&progress, position] { progress(position); }, Qt::QueuedConnection);
            };
        }
        // The worker's last act queues the quit behind its progress posts, so every position
        // is applied before the wait ends.
        std::thread worker([job, &loop] {
            RunTransfer(*job);
            QMetaObject::invokeMethod(
                &loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
        });
        loop.exec();
        job->cancel = true;  // only matters when the loop was ended from outside
        worker.join();
        // Positions posted after an outside quit are dropped with the loop.
    } else {
        job->report = progress;
        RunTransfer(*job);
    }

    const bool written = std::fclose(job->file) == 0;
    job->file = nullptr;
    const bool succeeded = job->succeeded;
    std::error_code error;
    if (succeeded && written) {
        std::filesystem::rename(partPath, target, error);
        if (!error) return true;
    }
    std::filesystem::remove(partPath, error);
    return false;
}

}  // namespace vantrel
