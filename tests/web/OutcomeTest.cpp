// The typed outcomes of a transfer against loopback servers, fetches that run at once, and
// cancellation.

#include <QTimer>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "WebTest.h"
#include "support/EventLoopWait.h"
#include "web/Transfer.h"

namespace vantrel::test {
namespace {

using namespace std::chrono_literals;
using Step = ScriptedServer::Step;
using Ending = ScriptedServer::Ending;

FetchRequest RequestFor(const std::string& url) {
    FetchRequest request;
    request.host = UrlHost(url);
    request.port = UrlPort(url);
    request.path = UrlPath(url);
    request.headerText = "X-Test: 1\r\n";
    return request;
}

FetchAnswer Exchange(FetchRequest request, Cancellation cancel = {}) {
    return Await(Fetch(std::move(request), std::move(cancel)));
}

class Outcomes : public WebTest {
protected:
    int ClosedPort() {
        CaptureServer closed;
        return closed.Port();
    }
};

TEST_F(Outcomes, EachOutcomeAgainstALoopbackServer) {
    struct Case {
        const char* name;
        std::function<std::string()> serve;  // starts the server, gives the address
        std::function<void(FetchRequest&)> limits;
        FetchOutcome outcome;
        long status;
        std::optional<std::string> body;  // what arrived, when it matters
        std::chrono::milliseconds atLeast{0};
    };
    const auto noLimits = [](FetchRequest&) {};
    std::vector<Step> trickle = {{"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n"}};
    for (int i = 0; i < 100; ++i) trickle.push_back({"t", 30ms});
    const std::string bigHeader = "X-Big: " + std::string(3000, 'h') + "\r\n";
    const std::string hugeLine = "X-Huge: " + std::string(200 * 1024, 'h') + "\r\n";
    std::string hugeBlock;
    for (int i = 0; i < 40; ++i) hugeBlock += "X-Many-" + std::to_string(i) + ": " + std::string(9000, 'm') + "\r\n";

    const Case cases[] = {
        {"answered", [&] { return StartCapture().Url("/a"); }, noLimits, FetchOutcome::Answered,
         200, "ok"},
        {"answered with an error status",
         [&] {
             return StartCapture([](const CapturedRequest&) {
                        return CaptureServer::Response("gone", "", 404, "Not Found");
                    })
                 .Url("/");
         },
         noLimits, FetchOutcome::Answered, 404, "gone"},
        {"timed out while data still trickles in",
         [&] { return StartScripted(trickle, Ending::Close).Url("/"); },
         [](FetchRequest& r) {
             r.timeLimit = 300ms;
             r.noDataLimit = 200ms;
         },
         FetchOutcome::TimedOut, 200, std::nullopt, 300ms},
        {"no data before any header",
         [&] { return StartScripted({}, Ending::Hang).Url("/"); },
         [](FetchRequest& r) { r.noDataLimit = 200ms; }, FetchOutcome::NoData, 0, "", 200ms},
        {"no data mid-body",
         [&] {
             return StartScripted({{"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\npart"}},
                                  Ending::Hang)
                 .Url("/");
         },
         [](FetchRequest& r) {
             r.noDataLimit = 200ms;
             r.connectLimit = 200ms;
         },
         FetchOutcome::NoData, 200, "part", 200ms},
        {"unreachable: refused",
         [&] { return "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/"; }, noLimits,
         FetchOutcome::Unreachable, 0, ""},
        {"unreachable: closed before any header",
         [&] { return StartScripted({}, Ending::Close).Url("/"); }, noLimits,
         FetchOutcome::Unreachable, 0, ""},
        {"unreachable: unknown host",
         [] { return std::string("http://no-such-host.invalid/"); },
         [](FetchRequest& r) { r.connectLimit = 2s; }, FetchOutcome::Unreachable, 0, ""},
        {"cut off mid-body",
         [&] {
             return StartScripted(
                        {{"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n0123456789"}},
                        Ending::Close)
                 .Url("/");
         },
         noLimits, FetchOutcome::CutOff, 200, "0123456789"},
        {"too many redirects",
         [&] {
             return StartCapture([](const CapturedRequest&) {
                        return CaptureServer::Response("again", "Location: /loop\r\n", 302,
                                                       "Found");
                    })
                 .Url("/loop");
         },
         noLimits, FetchOutcome::TooManyRedirects, 302, std::nullopt},
        {"too large: cut at the cap",
         [&] {
             return StartCapture([](const CapturedRequest&) {
                        return CaptureServer::Response(std::string(10000, 'b'));
                    })
                 .Url("/");
         },
         [](FetchRequest& r) { r.bodyCap = 1000; }, FetchOutcome::TooLarge, 200,
         std::string(1000, 'b')},
        {"a body exactly at the cap is whole",
         [&] {
             return StartCapture([](const CapturedRequest&) {
                        return CaptureServer::Response(std::string(1000, 'b'));
                    })
                 .Url("/");
         },
         [](FetchRequest& r) { r.bodyCap = 1000; }, FetchOutcome::Answered, 200,
         std::string(1000, 'b')},
        {"headers too large: the exchange's cap",
         [&] {
             return StartCapture([&](const CapturedRequest&) {
                        return CaptureServer::Response("x", bigHeader);
                    })
                 .Url("/");
         },
         [](FetchRequest& r) { r.headerCap = 1000; }, FetchOutcome::HeadersTooLarge, 0, ""},
        {"headers too large: one line past curl's own limit",
         [&] {
             return StartCapture([&](const CapturedRequest&) {
                        return CaptureServer::Response("x", hugeLine);
                    })
                 .Url("/");
         },
         noLimits, FetchOutcome::HeadersTooLarge, 0, ""},
        {"headers too large: a block past the default cap",
         [&] {
             return StartCapture([&](const CapturedRequest&) {
                        return CaptureServer::Response("x", hugeBlock);
                    })
                 .Url("/");
         },
         noLimits, FetchOutcome::HeadersTooLarge, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FetchRequest request = RequestFor(c.serve());
        c.limits(request);
        const FetchAnswer answer = Exchange(std::move(request));
        EXPECT_EQ(answer.outcome, c.outcome) << DescribeOutcome(answer.outcome) << ": "
                                             << answer.reason;
        EXPECT_EQ(answer.status, c.status);
        if (c.body) {
            EXPECT_EQ(answer.body, *c.body);
        }
        EXPECT_EQ(answer.Answered(), c.outcome == FetchOutcome::Answered);
        EXPECT_EQ(answer.reason.empty(), c.outcome == FetchOutcome::Answered) << answer.reason;
        EXPECT_GE(answer.elapsed, c.atLeast);
        EXPECT_LT(answer.elapsed, 5s);
    }
}

TEST_F(Outcomes, RedirectCapIsThirtyFollowedRedirects) {
    CaptureServer& server = StartCapture([](const CapturedRequest&) {
        return CaptureServer::Response("again", "Location: /loop\r\n", 302, "Found");
    });
    const FetchAnswer answer = Exchange(RequestFor(server.Url("/loop")));
    EXPECT_EQ(answer.outcome, FetchOutcome::TooManyRedirects);
    EXPECT_EQ(answer.reason, "Maximum (30) redirects followed");
    EXPECT_EQ(server.RequestCount(), 31u);
    // Without following, the redirect itself is the answer.
    FetchRequest once = RequestFor(server.Url("/loop"));
    once.followRedirects = false;
    const FetchAnswer kept = Exchange(std::move(once));
    EXPECT_EQ(kept.outcome, FetchOutcome::Answered);
    EXPECT_EQ(kept.status, 302);
    EXPECT_EQ(kept.body, "again");
}

TEST_F(Outcomes, TwoFetchesAtOnceEachEndInItsOwnTime) {
    ScriptedServer& hanging = StartScripted({}, Ending::Hang);
    CaptureServer& fast = StartCapture();
    Cancellation stopFirst;
    QCoro::Task<FetchAnswer> first = Fetch(RequestFor(hanging.Url("/hang")), stopFirst);
    const auto started = std::chrono::steady_clock::now();
    const FetchAnswer second = Exchange(RequestFor(fast.Url("/fast")));
    EXPECT_EQ(second.outcome, FetchOutcome::Answered);
    EXPECT_EQ(second.body, "ok");
    EXPECT_LT(std::chrono::steady_clock::now() - started, 2s);
    EXPECT_FALSE(first.isReady());
    EXPECT_TRUE(RunEventLoopUntil([&] { return hanging.RequestCount() == 1; }, 2s));
    EXPECT_FALSE(first.isReady());

    stopFirst.Cancel();
    const FetchAnswer ended = Await(std::move(first), 2s);
    EXPECT_EQ(ended.outcome, FetchOutcome::Cancelled);
    EXPECT_TRUE(hanging.WaitForHangUps(1, 2s));
}

TEST_F(Outcomes, TwoLimitedFetchesAtOnceDoNotWaitForEachOther) {
    ScriptedServer& slow = StartScripted({}, Ending::Hang);
    ScriptedServer& slower = StartScripted({}, Ending::Hang);
    FetchRequest shortOne = RequestFor(slow.Url("/"));
    shortOne.timeLimit = 200ms;
    FetchRequest longOne = RequestFor(slower.Url("/"));
    longOne.timeLimit = 700ms;
    QCoro::Task<FetchAnswer> longer = Fetch(std::move(longOne));
    const FetchAnswer first = Exchange(std::move(shortOne));
    EXPECT_EQ(first.outcome, FetchOutcome::TimedOut);
    EXPECT_LT(first.elapsed, 600ms);
    EXPECT_FALSE(longer.isReady());
    const FetchAnswer second = Await(std::move(longer), 5s);
    EXPECT_EQ(second.outcome, FetchOutcome::TimedOut);
    EXPECT_GE(second.elapsed, 700ms);
}

TEST_F(Outcomes, CancellingRemovesTheTransferAtOnce) {
    ScriptedServer& server = StartScripted({}, Ending::Hang);
    Cancellation cancel;
    QCoro::Task<FetchAnswer> task = Fetch(RequestFor(server.Url("/")), cancel);
    ASSERT_TRUE(RunEventLoopUntil([&] { return server.RequestCount() == 1; }, 5s));
    cancel.Cancel();
    // The connection is closed by Cancel() itself: the server sees it go while this thread's
    // event loop does not even run.
    EXPECT_TRUE(server.WaitForHangUps(1, 5s));
    EXPECT_FALSE(task.isReady());  // resumed from a queued call, not from inside Cancel()
    const FetchAnswer answer = Await(std::move(task), 2s);
    EXPECT_EQ(answer.outcome, FetchOutcome::Cancelled);
    EXPECT_EQ(answer.reason, "cancelled");
    // Cancelled already: nothing is sent.
    EXPECT_EQ(Exchange(RequestFor(server.Url("/again")), cancel).outcome,
              FetchOutcome::Cancelled);
    EXPECT_EQ(server.RequestCount(), 1u);
}

TEST_F(Outcomes, CancellingFromAnotherThreadAndAtProgramEnd) {
    ScriptedServer& server = StartScripted({}, Ending::Hang);
    Cancellation cancel;
    std::thread canceller([&server, cancel] {
        if (server.WaitForRequests(1, 5s)) cancel.Cancel();
    });
    const FetchAnswer answer = Exchange(RequestFor(server.Url("/")), cancel);
    canceller.join();
    EXPECT_EQ(answer.outcome, FetchOutcome::Cancelled);
    EXPECT_TRUE(server.WaitForHangUps(1, 5s));

    // At program end every transfer still running ends the same way.
    QCoro::Task<FetchAnswer> one = Fetch(RequestFor(server.Url("/1")));
    QCoro::Task<FetchAnswer> two = Fetch(RequestFor(server.Url("/2")));
    ASSERT_TRUE(RunEventLoopUntil([&] { return server.RequestCount() == 3; }, 5s));
    CancelAllFetches();
    EXPECT_TRUE(server.WaitForHangUps(3, 5s));
    EXPECT_EQ(Await(std::move(one), 2s).outcome, FetchOutcome::Cancelled);
    EXPECT_EQ(Await(std::move(two), 2s).outcome, FetchOutcome::Cancelled);
}

TEST_F(Outcomes, CancellationStateAndCallbacks) {
    Cancellation cancel;
    Cancellation copy = cancel;
    int called = 0;
    const int kept = cancel.OnCancel([&] { ++called; });
    const int forgotten = copy.OnCancel([&] { called += 10; });
    copy.Forget(forgotten);
    EXPECT_FALSE(copy.Cancelled());
    copy.Cancel();
    copy.Cancel();
    EXPECT_TRUE(cancel.Cancelled());
    EXPECT_EQ(called, 1);
    EXPECT_NE(kept, 0);
    // Once cancelled, a new callback runs at once.
    cancel.OnCancel([&] { called += 100; });
    EXPECT_EQ(called, 101);
}

TEST_F(Outcomes, PageFetchesCarryTheTypedOutcome) {
    ScriptedServer& server = StartScripted({}, Ending::Hang);
    Cancellation cancel;
    QCoro::Task<PageAnswer> timed = FetchPageTimed(server.Url("/timed"), {}, cancel);
    ASSERT_TRUE(RunEventLoopUntil([&] { return server.RequestCount() == 1; }, 5s));
    cancel.Cancel();
    const PageAnswer timedPage = Await(std::move(timed), 2s);
    EXPECT_EQ(timedPage.exchange.outcome, FetchOutcome::Cancelled);
    EXPECT_EQ(timedPage.body, "");

    Cancellation untouched;
    QCoro::Task<PageAnswer> access = 网页_访问(server.Url("/access"), {}, untouched);
    ASSERT_TRUE(RunEventLoopUntil([&] { return server.RequestCount() == 2; }, 5s));
    CancelAllFetches();
    const PageAnswer accessPage = Await(std::move(access), 2s);
    EXPECT_EQ(accessPage.exchange.outcome, FetchOutcome::Cancelled);
    EXPECT_FALSE(untouched.Cancelled());
}

}  // namespace
}  // namespace vantrel::test
