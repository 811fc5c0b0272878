#include "support/LocalHttpServer.h"

#include <cstdlib>

namespace vantrel::test {

LocalHttpServer::LocalHttpServer(const std::function<void(httplib::Server&)>& routes) {
    routes(server_);
    port_ = server_.bind_to_any_port("127.0.0.1");
    if (port_ <= 0) std::abort();
    // The socket listens from here on, so clients may connect before the thread runs.
    thread_ = std::thread([this] {
        server_.listen_after_bind();
        std::lock_guard lock(mutex_);
        listenEnded_ = true;
        ended_.notify_all();
    });
}

LocalHttpServer::~LocalHttpServer() {
    // stop() is only heard once the accept loop runs; repeat it until the loop has ended.
    std::unique_lock lock(mutex_);
    while (!listenEnded_) {
        lock.unlock();
        server_.stop();
        lock.lock();
        ended_.wait_for(lock, std::chrono::milliseconds(5), [&] { return listenEnded_; });
    }
    lock.unlock();
    thread_.join();
}

std::string LocalHttpServer::Url(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

void Gate::Open() {
    {
        std::lock_guard lock(mutex_);
        open_ = true;
    }
    opened_.notify_all();
}

bool Gate::IsOpen() const {
    std::lock_guard lock(mutex_);
    return open_;
}

bool Gate::Wait(std::chrono::milliseconds limit) const {
    std::unique_lock lock(mutex_);
    return opened_.wait_for(lock, limit, [&] { return open_; });
}

}  // namespace vantrel::test
