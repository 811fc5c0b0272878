#pragma once
// Fixture of the web tests: a fresh cookie store for each test, and loopback servers that
// are stopped only after the connections kept for reuse are closed.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/CaptureServer.h"
#include "support/LocalHttpServer.h"
#include "web/Exchange.h"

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

class WebTest : public ::testing::Test {
protected:
    void SetUp() override { exchange::ForgetStoredCookies(); }
    void TearDown() override {
        exchange::CloseIdleConnections();
        httpServers_.clear();
        captureServers_.clear();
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

private:
    std::vector<std::unique_ptr<LocalHttpServer>> httpServers_;
    std::vector<std::unique_ptr<CaptureServer>> captureServers_;
};

}  // namespace vantrel::test
