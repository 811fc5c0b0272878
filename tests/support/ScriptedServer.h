#pragma once
// A raw-socket server on 127.0.0.1 that answers every request by a script: pieces of bytes
// sent in turn, each followed by an optional pause, and then either closing the connection or
// keeping it open without a word until the client hangs up or the server stops. For answers
// that stall, trickle, or end mid-body.

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "support/Loopback.h"

namespace vantrel::test {

class ScriptedServer {
public:
    struct Step {
        std::string bytes;                   // sent as they are
        std::chrono::milliseconds pause{0};  // then a wait, cut short when the server stops
    };
    enum class Ending {
        Close,  // close the connection after the last step
        Hang,   // say nothing more until the client hangs up or the server stops
    };

    ScriptedServer(std::vector<Step> steps, Ending ending);
    ~ScriptedServer();
    ScriptedServer(const ScriptedServer&) = delete;
    ScriptedServer& operator=(const ScriptedServer&) = delete;

    int Port() const { return acceptor_->Port(); }
    // "http://127.0.0.1:<port>" followed by path.
    std::string Url(std::string_view path = "/") const;

    // Requests whose head arrived.
    size_t RequestCount() const;
    // Waits until at least `count` request heads arrived, at most `limit`.
    bool WaitForRequests(size_t count, std::chrono::milliseconds limit) const;
    // Connections the client closed while the script ran or hung.
    size_t HangUps() const;
    // Waits until at least `count` clients hung up, at most `limit`.
    bool WaitForHangUps(size_t count, std::chrono::milliseconds limit) const;

private:
    void Serve(int fd);
    // Waits up to `limit` for the server to stop or the client to hang up; true when either
    // happened.
    bool WaitQuietly(int fd, std::chrono::milliseconds limit);

    std::vector<Step> steps_;
    Ending ending_;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    size_t requests_ = 0;
    size_t hangUps_ = 0;
    bool stopping_ = false;
    // Last: its threads use the members above until it has stopped.
    std::unique_ptr<LoopbackAcceptor> acceptor_;
};

}  // namespace vantrel::test
