#pragma once
// Fixture of the web tests: a fresh cookie store for each test, and loopback servers that
// are stopped only after the transfers still running are cancelled and the connections kept
// for reuse are closed.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "support/AwaitTask.h"
#include "support/CaptureServer.h"
#include "support/LocalHttpServer.h"
#include "support/ScriptedServer.h"
#include "web/Exchange.h"
#include "web/Fetch.h"

namespace vantrel::test {

// The timed fetch's default user agent and the Accept line both routines add.
inline const std::string kTimedAgent =
    "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1; SV1; .NET CLR 2.0.50727; "
    ".NET CLR 3.0.04506.648; .NET CLR 3.5.21022)";
inline const std::string kAccessAgent = "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)";
inline const std::string kAcceptValue =
    "image/gif, image/bmp, image/x-xbitmap, image/jpeg, image/pjpeg, "
    "application/x-shockwave-flash, application/vnd.ms-excel, application/vnd.ms-powerpoint, "
    "application/msword, */*";

// The two page fetches, awaited.
inline PageAnswer Timed(GbkText url, TimedFetchOptions options = {}, Cancellation cancel = {}) {
    return Await(FetchPageTimed(std::move(url), std::move(options), std::move(cancel)));
}
inline PageAnswer Access(GbkText url, PageAccessOptions options = {}, Cancellation cancel = {}) {
    return Await(网页_访问(std::move(url), std::move(options), std::move(cancel)));
}

class WebTest : public ::testing::Test {
protected:
    void SetUp() override { exchange::ForgetStoredCookies(); }
    void TearDown() override {
        // Transfers a test left running end here; their coroutines resume from queued calls.
        CancelAllFetches();
        QCoreApplication::processEvents();
        exchange::CloseIdleConnections();
        httpServers_.clear();
        captureServers_.clear();
        scriptedServers_.clear();
        exchange::ForgetStoredCookies();
    }

    LocalHttpServer& StartHttp(const std::function<void(httplib::Server&)>& routes) {
        httpServers_.push_back(std::make_unique<LocalHttpServer>(routes));
        return *httpServers_.back();
    }
    CaptureServer& StartCapture(CaptureServer::Responder responder = {}) {
        captureServers_.push_back(std::make_unique<CaptureServer>(std::move(responder)));
        return *captureServers_.back();
    }

    ScriptedServer& StartScripted(std::vector<ScriptedServer::Step> steps,
                                  ScriptedServer::Ending ending) {
        scriptedServers_.push_back(std::make_unique<ScriptedServer>(std::move(steps), ending));
        return *scriptedServers_.back();
    }

private:
    std::vector<std::unique_ptr<ScriptedServer>> scriptedServers_;
    std::vector<std::unique_ptr<LocalHttpServer>> httpServers_;
    std::vector<std::unique_ptr<CaptureServer>> captureServers_;
};

}  // namespace vantrel::test
