#pragma once
// A raw-socket HTTP server on 127.0.0.1 that records the exact bytes of every request and
// answers each with a canned response. Connections are kept open between requests unless the
// response says "Connection: close".

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "support/Loopback.h"

namespace vantrel::test {

struct CapturedRequest {
    std::string raw;                   // every byte received, head and body
    std::string requestLine;           // e.g. "GET /x?y=1 HTTP/1.1"
    std::vector<std::string> headers;  // the header lines in order, without CR LF
    std::string body;

    // Value of the first header with this name (case ignored), or empty.
    std::string Header(std::string_view name) const;
};

class CaptureServer {
public:
    using Responder = std::function<std::string(const CapturedRequest&)>;

    // With no responder every request gets Response("ok").
    explicit CaptureServer(Responder responder = {});
    ~CaptureServer();
    CaptureServer(const CaptureServer&) = delete;
    CaptureServer& operator=(const CaptureServer&) = delete;

    int Port() const { return acceptor_->Port(); }
    // "http://127.0.0.1:<port>" followed by path.
    std::string Url(std::string_view path = "/") const;

    std::vector<CapturedRequest> Requests() const;
    // Connections accepted so far.
    size_t ConnectionCount() const;
    size_t RequestCount() const;
    // Waits until at least `count` requests were recorded, at most `limit`.
    bool WaitForRequests(size_t count, std::chrono::milliseconds limit) const;

    // A complete HTTP/1.1 response with Content-Length; `headerLines` each end in CR LF.
    static std::string Response(std::string_view body, std::string_view headerLines = {},
                                int status = 200, std::string_view reason = "OK");

private:
    void Serve(int fd);

    Responder responder_;
    mutable std::mutex mutex_;
    mutable std::condition_variable recorded_;
    std::vector<CapturedRequest> requests_;
    bool stopping_ = false;
    // Last: its threads use the members above until it has stopped.
    std::unique_ptr<LoopbackAcceptor> acceptor_;
};

}  // namespace vantrel::test
