// The time limit of the timed fetch: the time-out text, no late answer, and the event loop
// that keeps running while a fetch waits.

#include <QTimer>
#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "WebTest.h"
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

// An empty limit means that the fetch is not limited in time, while a limit of 0 or less has
// already run out when the fetch starts.
PageAnswer FetchLimited(GbkText url, std::optional<std::chrono::milliseconds> limit,
                        std::optional<int> decoding = std::nullopt) {
    TimedFetchOptions options;
    options.timeLimit = limit;
    options.decodingType = decoding;
    return Timed(std::move(url), options);
}

TEST_F(TimedFetch, LimitOfZeroTimesOutAtOnceEvenForAFastServer) {
    CaptureServer& server = StartCapture();
    // The time-out text is the same with every decoding type, so it must not be converted like a
    // page body would be; it is already GBK.
    for (const std::optional<int> decoding :
         {std::optional<int>(), std::optional<int>(1), std::optional<int>(2)}) {
        const PageAnswer page = FetchLimited(server.Url("/"), 0ms, decoding);
        EXPECT_EQ(page.body, kTimeoutMessage);
        EXPECT_EQ(page.exchange.outcome, FetchOutcome::TimedOut);
        EXPECT_EQ(page.exchange.headerBlock, "");
        EXPECT_EQ(page.returnedCookies, "");
    }
    // A negative limit is as late.
    EXPECT_EQ(FetchLimited(server.Url("/"), -5ms).body, kTimeoutMessage);
    // None of the four calls so far reached the server: a limit that has already passed is noticed
    // before the request is sent.
    EXPECT_EQ(server.RequestCount(), 0u);
    // Without a limit the same server answers.
    EXPECT_EQ(FetchLimited(server.Url("/"), std::nullopt).body, "ok");
}

TEST_F(TimedFetch, LateAnswerIsNeverUsedAndNeverStoresItsCookies) {
    Gate gate;
    LocalHttpServer& server = StartHttp([&](httplib::Server& s) {
        s.Get("/slow", [&](const httplib::Request&, httplib::Response& response) {
            // The handler is held until the test opens the gate, which makes the answer late
            // regardless of machine speed. The 30 s cap lets the handler end even if the gate
            // stays shut.
            gate.Wait(30s);
            response.set_header("Set-Cookie", "late=1");
            response.set_content("late body", "text/plain");
        });
        s.Get("/fast", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("fast body", "text/plain");
        });
    });
    // The time is measured outside the fetch as well, because the elapsed value it reports would
    // not reveal a call that returns late.
    const auto started = std::chrono::steady_clock::now();
    const PageAnswer late = FetchLimited(server.Url("/slow"), 300ms, 1);
    const auto waited = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(late.body, kTimeoutMessage);
    EXPECT_EQ(late.exchange.outcome, FetchOutcome::TimedOut);
    EXPECT_EQ(late.exchange.headerBlock, "");
    EXPECT_EQ(late.returnedCookies, "");
    EXPECT_GE(late.exchange.elapsed, 300ms);
    EXPECT_GE(waited, 300ms);
    // The bound lies far below the handler's 30 s, so the caller cannot have waited for the
    // server.
    EXPECT_LT(waited, 5s);

    // The server answers after the caller has gone; the transfer was removed at once, so its
    // answer cannot leak into the next fetch.
    gate.Open();
    const PageAnswer fast = FetchLimited(server.Url("/fast"), std::nullopt);
    EXPECT_EQ(fast.body, "fast body");
    EXPECT_EQ(fast.returnedCookies, "");
    // The late answer carried late=1. An empty store shows that it was dropped as a whole, headers
    // included.
    EXPECT_EQ(exchange::StoredCookies(), std::vector<std::string>{});
    // Safe to call more than once and with nothing running; the program calls it at exit.
    CancelAllFetches();
    CancelAllFetches();
    // Cancelling ends the transfers that are running but does not shut fetching down, so a new
    // fetch still works.
    EXPECT_EQ(FetchLimited(server.Url("/fast"), std::nullopt).body, "fast body");
}

TEST_F(TimedFetch, EventsKeepFlowingAndANestedFetchCompletesDuringTheWait) {
    Gate outerMayAnswer;
    LocalHttpServer& server = StartHttp([&](httplib::Server& s) {
        s.Get("/outer", [&](const httplib::Request&, httplib::Response& response) {
            // The outer answer waits for the gate, and the gate opens only after the inner fetch
            // is done. The outer fetch can therefore finish promptly only if the inner one
            // completes inside its wait.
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
        // The test for exactly 3 starts a single nested fetch, although the timer goes on ticking
        // afterwards. By the third tick the event loop has already shown that it runs during the
        // outer wait.
        if (ticks == 3) {
            // This call waits inside the timer callback, which itself runs inside the wait of the
            // outer fetch, so two waits are nested on one thread.
            inner = Timed(server.Url("/inner")).body;
            outerMayAnswer.Open();
        }
    });
    timer.start();
    const ByteBuffer outer = Timed(server.Url("/outer")).body;
    timer.stop();

    EXPECT_EQ(outer, "outer body");
    EXPECT_EQ(inner, "inner body");
    EXPECT_GE(ticks, 3);
}

TEST_F(TimedFetch, WorksOnAnotherThreadWithAnEventLoopOfItsOwn) {
    CaptureServer& server = StartCapture();
    ByteBuffer body;
    std::thread other([&] {
        // The loop has to be prepared on this thread before the fetch, because the fetch waits by
        // running events on the thread that calls it.
        PrepareEventLoop();
        body = Timed(server.Url("/elsewhere")).body;
        // The connections are closed on the thread that used them, before it ends. The TearDown of
        // the fixture closes idle connections too, but it runs on the test's own thread.
        exchange::CloseIdleConnections();
    });
    // The join comes before the body is read, so the other thread's write is complete and needs no
    // lock.
    other.join();
    EXPECT_EQ(body, "ok");
}

}  // namespace
}  // namespace vantrel::test
