/*
 * Checks DownloadToFile against loopback servers whose routes each give one kind of answer, such
 * as a sized, unsized, redirected, cut off, endless or silent body. A helper blocks the test on
 * the coroutine while the Qt event loop keeps running, and the test then compares the file's
 * bytes, the recorded progress and what lies in the folder. Handlers run on server threads, so
 * routes that wait are released through a shared future before the server is torn down.
 */
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QThread>
#include <QTimer>
#include <QCoro/QCoroTask>
#include <future>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "maintenance/Download.h"

namespace vantrel {
namespace {

using test::LocalServer;
using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;

// Blocks the caller by running a nested event loop until the coroutine ends, so timers and a
// download started earlier keep moving meanwhile.
bool Download(const std::string& url, const std::filesystem::path& target,
              ProgressSink progress = {}, DownloadLimits limits = {}, Cancellation cancel = {}) {
    return QCoro::waitFor(DownloadToFile(url, target, std::move(progress), limits, cancel));
}

// The running alphabet exposes misplaced data: 65536 % 26 is 16, so a 64 KiB piece written one
// place too early or too late starts with the wrong letter.
const std::string kBody = [] {
    std::string body;
    for (int i = 0; i < 300000; ++i) body += static_cast<char>('a' + i % 26);
    return body;
}();

// Records the positions the sink receives and checks that each arrives on the GUI thread.
struct ProgressLog {
    std::vector<int> positions;
    bool offThread = false;
    // The sink keeps a pointer to this log, so the log must stay in place until the download has
    // ended.
    ProgressSink Sink() {
        return [this](int position) {
            if (QThread::currentThread() != QCoreApplication::instance()->thread())
                offThread = true;
            positions.push_back(position);
        };
    }
};

// Nothing but the target may be left in the folder.
std::vector<std::string> FilesIn(const std::filesystem::path& dir) {
    // The iterator's order is unspecified, which does not matter here because the tests expect at
    // most one name.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        names.push_back(entry.path().filename().string());
    }
    return names;
}

// LocalServer cannot be copied or moved; returning it directly builds it in the caller's variable,
// so the pointer its thread captured stays valid.
LocalServer MakeServer() {
    return LocalServer([](httplib::Server& server) {
        server.Get("/known", [](const httplib::Request&, httplib::Response& response) {
            response.set_content(kBody, "application/octet-stream");
        });
        server.Get("/chunked", [](const httplib::Request&, httplib::Response& response) {
            response.set_chunked_content_provider(
                "application/octet-stream", [](size_t offset, httplib::DataSink& sink) {
                    // The library calls this again with the advanced offset: four pieces of 65536
                    // bytes, then 300000 - 262144 = 37856, after which done() ends the body. No
                    // length is announced, so the client cannot know the total.
                    const size_t piece = std::min<size_t>(65536, kBody.size() - offset);
                    sink.write(kBody.data() + offset, piece);
                    if (offset + piece == kBody.size()) sink.done();
                    return true;
                });
        });
        server.Get("/missing", [](const httplib::Request&, httplib::Response& response) {
            response.status = 404;
            response.set_content("not here", "text/plain");
        });
        // Announces the whole body, sends half of it, then drops the connection.
        server.Get("/broken", [](const httplib::Request&, httplib::Response& response) {
            response.set_content_provider(kBody.size(), "application/octet-stream",
                                          [](size_t offset, size_t, httplib::DataSink& sink) {
                                              // The first call, at offset 0, sends 150000 bytes;
                                              // the second, at offset 150000, returns false, which
                                              // ends the connection with half of the announced
                                              // 300000 bytes outstanding.
                                              if (offset >= kBody.size() / 2) return false;
                                              sink.write(kBody.data(), kBody.size() / 2);
                                              return true;
                                          });
        });
        server.Get("/moved", [](const httplib::Request&, httplib::Response& response) {
            response.set_redirect("/known");
        });
    });
}

TEST(DownloadToFile, KnownTotalEndsAtOneThousand) {
    LocalServer server = MakeServer();
    // The redirect has to meet the same expectations as the direct address, including a single
    // rising run of positions.
    for (const char* path : {"/known", "/moved"}) {
        SCOPED_TRACE(path);
        TempDir dir;
        ProgressLog log;
        const auto target = dir.Path() / "Corvane2.1";
        ASSERT_TRUE(Download(server.Url(path), target, log.Sink()));
        EXPECT_EQ(ReadBytes(target), kBody);
        ASSERT_FALSE(log.positions.empty());
        EXPECT_EQ(log.positions.front(), 0);
        EXPECT_EQ(log.positions.back(), 1000);
        // Repeated positions pass, since is_sorted only rejects a step backwards.
        EXPECT_TRUE(std::is_sorted(log.positions.begin(), log.positions.end()));
        EXPECT_FALSE(log.offThread);
        EXPECT_EQ(FilesIn(dir.Path()), std::vector<std::string>{"Corvane2.1"});
    }
}

TEST(DownloadToFile, UnknownTotalStaysAtZero) {
    LocalServer server = MakeServer();
    TempDir dir;
    ProgressLog log;
    const auto target = dir.Path() / "Corvane2.1";
    ASSERT_TRUE(Download(server.Url("/chunked"), target, log.Sink()));
    EXPECT_EQ(ReadBytes(target), kBody);
    ASSERT_FALSE(log.positions.empty());
    // Without a total there is no share to report, so even the last position stays 0 although the
    // file is complete.
    for (int position : log.positions) EXPECT_EQ(position, 0);
}

TEST(DownloadToFile, WorksWithoutAProgressSink) {
    LocalServer server = MakeServer();
    TempDir dir;
    ASSERT_TRUE(Download(server.Url("/known"), dir.Path() / "file"));
    EXPECT_EQ(ReadBytes(dir.Path() / "file"), kBody);
}

int RefusedPort() {
    // A port that was free a moment ago and has no listener now.
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    // The port stays zero, so bind picks a free one and getsockname has to read back which.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    return ntohs(address.sin_port);
}

TEST(DownloadToFile, FailureLeavesNoFileAndTheBarWhereItWas) {
    LocalServer server = MakeServer();
    // The server already holds its own port at this point, so the refused port cannot be the same
    // one.
    const std::string refused = "http://127.0.0.1:" + std::to_string(RefusedPort()) + "/x";
    for (const std::string& url : {server.Url("/missing"), server.Url("/broken"), refused,
                                   std::string(), std::string("file:///etc/hostname")}) {
        SCOPED_TRACE(url);
        TempDir dir;
        ProgressLog log;
        const auto target = dir.Path() / "Corvane2.1";
        // A target that exists beforehand shows that a failed download neither truncates nor
        // removes it.
        WriteBytes(target, "previous file");
        EXPECT_FALSE(Download(url, target, log.Sink()));
        // The earlier file stays as it was and no partial download is left beside it.
        EXPECT_EQ(ReadBytes(target), "previous file");
        EXPECT_EQ(FilesIn(dir.Path()), std::vector<std::string>{"Corvane2.1"});
        // A position is expected for each address, even the empty one and the file: one, which
        // never reach a server.
        ASSERT_FALSE(log.positions.empty());
        EXPECT_LT(log.positions.back(), 1000);
        EXPECT_TRUE(std::is_sorted(log.positions.begin(), log.positions.end()));
    }
}

TEST(DownloadToFile, AnUnwritableTargetFails) {
    LocalServer server = MakeServer();
    TempDir dir;
    // The server would answer in full; the missing parent folder alone makes this fail, so the
    // download must not create it.
    EXPECT_FALSE(Download(server.Url("/known"), dir.Path() / "no such folder" / "file"));
}

// Two downloads run side by side on the one event loop, each on its own state: the first waits
// for the second to end, and both finish with their own bytes.
TEST(DownloadToFile, TwoDownloadsRunSideBySide) {
    std::promise<void> innerDone;
    // Route handlers are stored as copyable functions, and a plain future can only be moved, so
    // the handler captures a shared one.
    auto released = innerDone.get_future().share();
    LocalServer server([&](httplib::Server& s) {
        s.Get("/held", [released](const httplib::Request&, httplib::Response& response) {
            // Answers only once the other download has finished (bounded, so a fault fails
            // the test instead of hanging it).
            released.wait_for(std::chrono::seconds(30));
            response.set_content("outer body", "application/octet-stream");
        });
        s.Get("/inner", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("inner body", "application/octet-stream");
        });
    });
    TempDir dir;
    ProgressLog outerLog;
    ProgressLog innerLog;
    // The task starts running here without being awaited, and its request then stays open on the
    // held route.
    auto outer = DownloadToFile(server.Url("/held"), dir.Path() / "outer", outerLog.Sink());
    const bool inner = Download(server.Url("/inner"), dir.Path() / "inner", innerLog.Sink());
    // Must come after the inner download has returned and before the wait for the outer one, which
    // would otherwise sit out the handler's 30 seconds.
    innerDone.set_value();
    ASSERT_TRUE(QCoro::waitFor(outer));
    EXPECT_TRUE(inner);
    EXPECT_EQ(ReadBytes(dir.Path() / "outer"), "outer body");
    EXPECT_EQ(ReadBytes(dir.Path() / "inner"), "inner body");
    EXPECT_EQ(outerLog.positions.back(), 1000);
    EXPECT_EQ(innerLog.positions.back(), 1000);
}

// Every way a download can be cut short ends within its bound and leaves no file behind.
TEST(DownloadToFile, LimitsAndCancellationLeaveNoFile) {
    std::promise<void> finish;
    auto finished = finish.get_future().share();
    LocalServer server([&](httplib::Server& s) {
        // Trickles until the test is over.
        s.Get("/slow", [finished](const httplib::Request&, httplib::Response& response) {
            response.set_chunked_content_provider(
                "application/octet-stream", [finished](size_t, httplib::DataSink& sink) {
                    // One byte about every 50 ms keeps the gaps far below the 5000 ms data limit,
                    // and 500 ms yields only some ten bytes against a cap of 1048576, so the
                    // overall limit is what ends that case.
                    sink.write("x", 1);
                    return finished.wait_for(std::chrono::milliseconds(50)) !=
                           std::future_status::ready;
                });
        });
        // Endless: a body without end at full speed.
        s.Get("/endless", [finished](const httplib::Request&, httplib::Response& response) {
            response.set_chunked_content_provider(
                "application/octet-stream", [finished](size_t, httplib::DataSink& sink) {
                    static const std::string block(65536, 'z');
                    sink.write(block.data(), block.size());
                    // A zero wait only polls the future, so the stream is not slowed; 16 blocks of
                    // 65536 bytes fill the 1 << 20 cap and the next one exceeds it.
                    return finished.wait_for(std::chrono::seconds(0)) !=
                           std::future_status::ready;
                });
        });
        // Silent: the headers, then nothing.
        s.Get("/silent", [finished](const httplib::Request&, httplib::Response& response) {
            response.set_chunked_content_provider(
                "application/octet-stream", [finished](size_t, httplib::DataSink&) {
                    // Wakes early once the test releases the future, and returning false then ends
                    // the response.
                    finished.wait_for(std::chrono::seconds(20));
                    return false;
                });
        });
    });
    using std::chrono::milliseconds;
    // Each row makes one bound trip long before the others could: the silent route meets its 300
    // ms data limit while the overall limit is still 20000 ms away.
    const struct {
        const char* name;
        const char* path;
        DownloadLimits limits;
        int cancelAfterMs;  // -1: never
    } cases[] = {
        {"size cap", "/endless", {1 << 20, milliseconds(5000), milliseconds(20000)}, -1},
        {"no data", "/silent", {1 << 20, milliseconds(300), milliseconds(20000)}, -1},
        {"overall limit", "/slow", {1 << 20, milliseconds(5000), milliseconds(500)}, -1},
        {"cancelled", "/slow", {}, 300},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        Cancellation cancel;
        // The timer can only fire while Download runs the event loop. It holds its own copy of
        // cancel, so the case relies on copies sharing one state.
        if (c.cancelAfterMs >= 0) QTimer::singleShot(c.cancelAfterMs, [cancel] { cancel.Cancel(); });
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(Download(server.Url(c.path), dir.Path() / "file", {}, c.limits, cancel));
        // Ten seconds lies below the 20000 ms overall limit, so a size or data limit that failed
        // to act would be noticed here even though the download still ended.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
        EXPECT_TRUE(FilesIn(dir.Path()).empty());
    }
    // Has to run before the server's destructor joins its thread, or a silent handler could hold
    // that up for the rest of its 20 seconds. The loop uses only EXPECT checks, so a failed one
    // does not skip this.
    finish.set_value();
}

}  // namespace
}  // namespace vantrel
