#pragma once
// A cpp-httplib server on 127.0.0.1 with a free port, run on its own thread. Routes are set
// up in the constructor's callback, before the server starts.

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace vantrel::test {

class LocalHttpServer {
public:
    explicit LocalHttpServer(const std::function<void(httplib::Server&)>& routes);
    ~LocalHttpServer();
    LocalHttpServer(const LocalHttpServer&) = delete;
    LocalHttpServer& operator=(const LocalHttpServer&) = delete;

    int Port() const { return port_; }
    // "http://127.0.0.1:<port>" followed by path.
    std::string Url(std::string_view path = "/") const;
    httplib::Server& Server() { return server_; }

private:
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable ended_;
    bool listenEnded_ = false;
};

// A one-way latch: handlers wait on it until the test opens it.
class Gate {
public:
    void Open();
    bool IsOpen() const;
    // Whether the gate opened within `limit`.
    bool Wait(std::chrono::milliseconds limit) const;

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable opened_;
    bool open_ = false;
};

}  // namespace vantrel::test
