/*
 * Plays a fixed script of bytes and pauses to each connection once its request head has arrived,
 * then closes or stays silent. Serve runs on one thread per connection and answers one request
 * there. Both counters share one mutex and one condition variable, so each waiter checks its own
 * count again when woken. Pauses and the final silence go through WaitQuietly, which also watches
 * for the client leaving and the server stopping.
 */
#include "support/ScriptedServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>


namespace vantrel::test {

ScriptedServer::ScriptedServer(std::vector<Step> steps, Ending ending)
    : steps_(std::move(steps)), ending_(ending) {
    acceptor_ = std::make_unique<LoopbackAcceptor>([this](int fd) { Serve(fd); });
}

ScriptedServer::~ScriptedServer() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    // Stop makes StopFd() readable, which cuts short pauses and silences that would otherwise hold
    // up the join.
    acceptor_->Stop();
}

std::string ScriptedServer::Url(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(Port()) + std::string(path);
}

size_t ScriptedServer::RequestCount() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

bool ScriptedServer::WaitForRequests(size_t count, std::chrono::milliseconds limit) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return requests_ >= count; });
}

size_t ScriptedServer::HangUps() const {
    std::lock_guard lock(mutex_);
    return hangUps_;
}

bool ScriptedServer::WaitForHangUps(size_t count, std::chrono::milliseconds limit) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return hangUps_ >= count; });
}

bool ScriptedServer::WaitQuietly(int fd, std::chrono::milliseconds limit) {
    // A fixed end point keeps incoming bytes from stretching the wait: with a limit of 100 ms and
    // a byte after 40, the next poll gets about 60.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        if (left <= 0) return false;
        pollfd fds[2] = {{fd, POLLIN, 0}, {acceptor_->StopFd(), POLLIN, 0}};
        const int ready = ::poll(fds, 2, static_cast<int>(left));
        if (ready < 0) continue;
        // A server stop returns before the hang-up count is touched.
        if (fds[1].revents != 0) return true;
        if (fds[0].revents != 0) {
            char chunk[1024];
            // Bytes the client sends meanwhile are read and dropped. Zero means it closed the
            // connection, a negative result an error such as a reset; both count as a hang-up.
            const ssize_t got = ::recv(fd, chunk, sizeof chunk, MSG_DONTWAIT);
            if (got <= 0) {
                {
                    std::lock_guard lock(mutex_);
                    ++hangUps_;
                }
                changed_.notify_all();
                return true;
            }
        }
    }
}

void ScriptedServer::Serve(int fd) {
    std::string head;
    char chunk[4096];
    while (head.find("\r\n\r\n") == std::string::npos) {
        pollfd fds[2] = {{fd, POLLIN, 0}, {acceptor_->StopFd(), POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) continue;
        if (fds[1].revents != 0) return;
        const ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
        // A client that leaves before its head is complete counts neither as a request nor as a
        // hang-up.
        if (got <= 0) return;
        head.append(chunk, static_cast<size_t>(got));
    }
    {
        std::lock_guard lock(mutex_);
        // Counted before the first step, so a test can wait for the request while the answer is
        // still stalling.
        ++requests_;
    }
    changed_.notify_all();
    for (const Step& step : steps_) {
        // Points into steps_, which stays unchanged after construction, so each connection plays
        // the script from its start.
        std::string_view data = step.bytes;
        while (!data.empty()) {
            const ssize_t sent = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
            // A failed send means the client has gone, so it counts as a hang-up and the rest of
            // the script is dropped.
            if (sent <= 0) {
                {
                    std::lock_guard lock(mutex_);
                    ++hangUps_;
                }
                changed_.notify_all();
                return;
            }
            data.remove_prefix(static_cast<size_t>(sent));
        }
        // True means the client left or the server is stopping, so the remaining steps and the
        // ending are skipped. A zero pause goes straight on without a poll.
        if (step.pause.count() > 0 && WaitQuietly(fd, step.pause)) return;
    }
    if (ending_ == Ending::Close) {
        ::shutdown(fd, SHUT_RDWR);
        return;
    }
    // An hour stands for no limit; a hang-up or a stop ends it sooner.
    WaitQuietly(fd, std::chrono::hours(1));
}

}  // namespace vantrel::test
