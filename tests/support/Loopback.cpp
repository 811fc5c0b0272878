/*
 * Accepts loopback connections on one thread and hands each to the serve callback on a thread of
 * its own. A pipe carries the stop signal: its byte is never read here, so the read end stays
 * readable for the accept loop and for connection threads that poll it. Descriptors stay open
 * until Stop, even when their connection has ended.
 */
#include "support/Loopback.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>

namespace vantrel::test {

LoopbackAcceptor::LoopbackAcceptor(std::function<void(int fd)> serve) : serve_(std::move(serve)) {
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel pick a free port, which getsockname reads back below.
    address.sin_port = 0;
    if (listenFd_ < 0 ||
        ::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listenFd_, 64) != 0 || ::pipe2(wakeFds_, O_CLOEXEC) != 0) {
        std::abort();
    }
    socklen_t length = sizeof address;
    ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    acceptThread_ = std::thread([this] { AcceptLoop(); });
}

LoopbackAcceptor::~LoopbackAcceptor() { Stop(); }

size_t LoopbackAcceptor::ConnectionCount() const {
    std::lock_guard lock(mutex_);
    return connections_.size();
}

void LoopbackAcceptor::Stop() {
    if (stopped_) return;
    stopped_ = true;
    const char byte = 0;
    (void)!::write(wakeFds_[1], &byte, 1);
    // After this join nothing adds to the two lists any more.
    acceptThread_.join();
    {
        std::lock_guard lock(mutex_);
        // Shutting down wakes threads blocked in recv. Closing waits until they are joined, or a
        // reused descriptor number could reach a thread still running.
        for (int fd : connections_) ::shutdown(fd, SHUT_RDWR);
    }
    for (std::thread& thread : connectionThreads_) thread.join();
    for (int fd : connections_) ::close(fd);
    ::close(listenFd_);
    ::close(wakeFds_[0]);
    ::close(wakeFds_[1]);
}

void LoopbackAcceptor::AcceptLoop() {
    for (;;) {
        pollfd fds[2] = {{listenFd_, POLLIN, 0}, {wakeFds_[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) continue;
        // Checked before the listening socket, so connections still pending at a stop are not
        // accepted.
        if (fds[1].revents != 0) return;
        if ((fds[0].revents & POLLIN) == 0) continue;
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        std::lock_guard lock(mutex_);
        connections_.push_back(fd);
        connectionThreads_.emplace_back([this, fd] { serve_(fd); });
    }
}

}  // namespace vantrel::test
