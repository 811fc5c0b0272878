#pragma once
// The listening side of the raw test servers: a socket on 127.0.0.1 with a free port, and the
// connections it accepts, each served on a thread of its own.

#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace vantrel::test {

class LoopbackAcceptor {
public:
    // `serve` runs once per accepted connection, on its own thread; it must return once the
    // connection ends or StopFd() turns readable. Ends the test program when no socket can be
    // made: no test could run without it.
    explicit LoopbackAcceptor(std::function<void(int fd)> serve);
    ~LoopbackAcceptor();
    LoopbackAcceptor(const LoopbackAcceptor&) = delete;
    LoopbackAcceptor& operator=(const LoopbackAcceptor&) = delete;

    int Port() const { return port_; }
    // Readable once Stop has begun, for connection threads to poll beside their socket.
    int StopFd() const { return wakeFds_[0]; }
    size_t ConnectionCount() const;
    // Stops accepting, shuts every connection down, joins the threads and closes the sockets.
    // Runs once; the destructor calls it.
    void Stop();

private:
    void AcceptLoop();

    std::function<void(int)> serve_;
    int listenFd_ = -1;
    int wakeFds_[2] = {-1, -1};
    int port_ = 0;
    bool stopped_ = false;
    std::thread acceptThread_;
    mutable std::mutex mutex_;
    std::vector<int> connections_;
    std::vector<std::thread> connectionThreads_;
};

}  // namespace vantrel::test
