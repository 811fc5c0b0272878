// The time limit of the timed fetch and what happens to its worker.

#include <QTimer>
#include <chrono>
#include <optional>
#include <string>

#include "WebTest.h"
#include "support/EventLoopWait.h"
#include "web/Fetch.h"

namespace vantrel::test {
namespace {

using namespace std::chrono_literals;

// The GBK bytes of the time-out message.
const std::string kTimeoutMessage =
    "\xb3\xac\xca\xb1\xb7\xb5\xbb\xd8\xa3\xac\xd6\xb8\xb6\xa8\xcd\xf8\xd5\xbe\xb2\xbb\xc4\xdc"
    "\xb7\xc3\xce\xca\xa3\xac\xbb\xf2\xd5\xdf\xc4\xe3\xb5\xc4\xcd\xf8\xc2\xe7\xb3\xf6\xcf\xd6"
    "\xce\xca\xcc\xe2\xa3\xac\xc4\xe3\xbf\xc9\xd2\xd4\xb0\xd1\xb2\xce\xca\xfd\xd6\xd0\xb5\xc4"
    "\xa3\xa2\xb3\xac\xca\xb1\xb7\xb5\xbb\xd8\xa3\xa2\xb5\xc4\xd6\xb5\xc9\xe8\xd6\xc3\xb3\xa4"
    "\xd2\xbb\xd0\xa9\xa1\xa3";

class TimedFetch : public WebTest {};

ByteBuffer FetchLimited(GbkText url, std::optional<int> seconds, GbkText* headers, GbkText* cookies,
                        std::optional<int> decoding = std::nullopt) {
    return FetchPageTimed(url, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                          seconds, headers, decoding, cookies);
}

TEST_F(TimedFetch, LimitOfZeroTimesOutAtOnceEvenForAFastServer) {
    CaptureServer& server = StartCapture();
    for (const std::optional<int> decoding :
         {std::optional<int>(), std::optional<int>(1), std::optional<int>(2)}) {
        GbkText headers = "old headers";
        GbkText cookies = "old cookies";
        EXPECT_EQ(FetchLimited(server.Url("/"), 0, &headers, &cookies, decoding), kTimeoutMessage);
        EXPECT_EQ(headers, "old headers");
        EXPECT_EQ(cookies, "old cookies");
    }
    // Without a limit the same server answers.
    EXPECT_EQ(FetchLimited(server.Url("/"), std::nullopt, nullptr, nullptr), "ok");
}

TEST_F(TimedFetch, LateAnswerIsNeverUsedAndItsWorkerEndsQuietly) {
    Gate gate;
    LocalHttpServer& server = StartHttp([&](httplib::Server& s) {
        s.Get("/slow", [&](const httplib::Request&, httplib::Response& response) {
            gate.Wait(30s);
            response.set_header("Set-Cookie", "late=1");
            response.set_content("late body", "text/plain");
        });
        s.Get("/fast", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("fast body", "text/plain");
        });
    });
    GbkText headers = "old headers";
    GbkText cookies = "old cookies";
    EXPECT_EQ(FetchLimited(server.Url("/slow"), 1, &headers, &cookies, 1), kTimeoutMessage);
    EXPECT_EQ(headers, "old headers");
    EXPECT_EQ(cookies, "old cookies");

    // The server answers after the caller has gone; the abandoned worker must neither crash
    // nor leak its answer into the next fetch.
    gate.Open();
    EXPECT_EQ(FetchLimited(server.Url("/fast"), std::nullopt, &headers, &cookies), "fast body");
    EXPECT_EQ(cookies, "");
    // Safe to call more than once; the program also calls it at exit.
    ShutdownFetchWorkers();
    ShutdownFetchWorkers();
    EXPECT_EQ(FetchLimited(server.Url("/fast"), std::nullopt, nullptr, nullptr), "fast body");
}

TEST_F(TimedFetch, EventsKeepFlowingAndANestedFetchCompletesDuringTheWait) {
    Gate outerMayAnswer;
    LocalHttpServer& server = StartHttp([&](httplib::Server& s) {
        s.Get("/outer", [&](const httplib::Request&, httplib::Response& response) {
            outerMayAnswer.Wait(30s);
            response.set_content("outer body", "text/plain");
        });
        s.Get("/inner", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("inner body", "text/plain");
        });
    });

    int ticks = 0;
    ByteBuffer inner;
    QTimer timer;
    timer.setInterval(5);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        ++ticks;
        if (ticks == 3) {
            GbkText innerUrl = server.Url("/inner");
            inner = FetchPageTimed(innerUrl);
            outerMayAnswer.Open();
        }
    });
    timer.start();
    GbkText outerUrl = server.Url("/outer");
    const ByteBuffer outer = FetchPageTimed(outerUrl);
    timer.stop();

    EXPECT_EQ(outer, "outer body");
    EXPECT_EQ(inner, "inner body");
    EXPECT_GE(ticks, 3);
}

TEST_F(TimedFetch, WorksWithoutWaitingOnTheEventThread) {
    CaptureServer& server = StartCapture();
    ByteBuffer body;
    std::thread other([&] {
        GbkText url = server.Url("/elsewhere");
        body = FetchPageTimed(url);
    });
    other.join();
    EXPECT_EQ(body, "ok");
}

}  // namespace
}  // namespace vantrel::test
