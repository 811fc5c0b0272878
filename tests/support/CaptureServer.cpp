/*
 * Cuts the byte stream of each connection into HTTP requests, records them and answers with the
 * text a responder returns. The acceptor runs Serve on one thread per connection; those threads
 * and the test share the request list under one mutex, and a condition variable wakes tests that
 * wait for a count. A request is recorded before its answer is sent, so a client that has its
 * answer can already find the request in the list. On destruction the acceptor shuts the sockets
 * down, which ends blocked reads, and joins the threads before the other members go.
 */
#include "support/CaptureServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>


namespace vantrel::test {
namespace {

// Folds ASCII letters only, whatever the locale; other bytes stay as they are.
char Fold(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c; }

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (Fold(a[i]) != Fold(b[i])) return false;
    }
    return true;
}

bool ContainsIgnoringCase(std::string_view text, std::string_view word) {
    // Adding on the left avoids an unsigned wrap-around: with a word longer than the text,
    // text.size() - word.size() would become huge.
    for (size_t i = 0; i + word.size() <= text.size(); ++i) {
        if (EqualIgnoringCase(text.substr(i, word.size()), word)) return true;
    }
    return false;
}

bool SendAll(int fd, std::string_view data) {
    while (!data.empty()) {
        // send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a connection
        // closed by the client into an error return; otherwise SIGPIPE would end the test program.
        const ssize_t sent = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
        if (sent <= 0) return false;
        data.remove_prefix(static_cast<size_t>(sent));
    }
    return true;
}

}  // namespace

std::string CapturedRequest::Header(std::string_view name) const {
    for (const std::string& line : headers) {
        const size_t colon = line.find(':');
        if (colon == std::string::npos ||
            !EqualIgnoringCase(std::string_view(line).substr(0, colon), name)) {
            continue;
        }
        // Strips leading spaces only. A header with an empty value gives the same result as a
        // missing one.
        size_t begin = colon + 1;
        while (begin < line.size() && line[begin] == ' ') ++begin;
        return line.substr(begin);
    }
    return {};
}

CaptureServer::CaptureServer(Responder responder) : responder_(std::move(responder)) {
    acceptor_ = std::make_unique<LoopbackAcceptor>([this](int fd) { Serve(fd); });
}

CaptureServer::~CaptureServer() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    acceptor_->Stop();
}

std::string CaptureServer::Url(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(Port()) + std::string(path);
}

std::vector<CapturedRequest> CaptureServer::Requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

size_t CaptureServer::ConnectionCount() const {
    return acceptor_->ConnectionCount();
}

size_t CaptureServer::RequestCount() const {
    std::lock_guard lock(mutex_);
    return requests_.size();
}

bool CaptureServer::WaitForRequests(size_t count, std::chrono::milliseconds limit) const {
    std::unique_lock lock(mutex_);
    // The predicate is checked before the first wait, so requests recorded earlier count and the
    // call may return at once.
    return recorded_.wait_for(lock, limit, [&] { return requests_.size() >= count; });
}

std::string CaptureServer::Response(std::string_view body, std::string_view headerLines, int status,
                                    std::string_view reason) {
    std::string response = "HTTP/1.1 " + std::to_string(status) + " " + std::string(reason) +
                           "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
    response += headerLines;
    response += "\r\n";
    response += body;
    return response;
}

void CaptureServer::Serve(int fd) {
    // Lives across requests, since one recv can bring the end of one request and the start of the
    // next.
    std::string buffer;
    char chunk[4096];
    const auto readMore = [&] {
        const ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
        if (got <= 0) return false;
        buffer.append(chunk, static_cast<size_t>(got));
        return true;
    };
    for (;;) {
        size_t headEnd;
        while ((headEnd = buffer.find("\r\n\r\n")) == std::string::npos) {
            // A connection that ends in mid-request leaves no record of that request.
            if (!readMore()) return;
        }
        CapturedRequest request;
        const std::string head = buffer.substr(0, headEnd);
        size_t begin = 0;
        bool first = true;
        // The head has no final CR LF, so its last line ends at head.size(). For "GET /
        // HTTP/1.1\r\nHost: a", 23 bytes long, begin goes 0, 16, 25, and 25 ends the loop.
        while (begin <= head.size()) {
            size_t end = head.find("\r\n", begin);
            if (end == std::string::npos) end = head.size();
            std::string line = head.substr(begin, end - begin);
            if (first) {
                request.requestLine = std::move(line);
                first = false;
            } else {
                request.headers.push_back(std::move(line));
            }
            begin = end + 2;
        }
        // A missing Content-Length gives an empty string, which strtoul reads as 0: no body.
        const size_t bodyLength = static_cast<size_t>(
            std::strtoul(request.Header("Content-Length").c_str(), nullptr, 10));
        // The 4 is the blank line's CR LF CR LF. A head of 23 bytes with a body of 5 makes 32.
        const size_t total = headEnd + 4 + bodyLength;
        while (buffer.size() < total) {
            if (!readMore()) return;
        }
        request.body = buffer.substr(headEnd + 4, bodyLength);
        request.raw = buffer.substr(0, total);
        buffer.erase(0, total);

        // Runs without the lock, so a responder may block or call Requests() without a deadlock.
        // Its own request is not in the list yet.
        const std::string response = responder_ ? responder_(request) : Response("ok");
        {
            std::lock_guard lock(mutex_);
            requests_.push_back(request);
        }
        recorded_.notify_all();
        if (!SendAll(fd, response)) return;
        // Searches the head alone, so the same words in a body do not end the connection. Only the
        // sending side is shut here; the acceptor closes the descriptor when it stops.
        if (ContainsIgnoringCase(response.substr(0, response.find("\r\n\r\n")),
                                 "Connection: close")) {
            ::shutdown(fd, SHUT_WR);
            return;
        }
    }
}

}  // namespace vantrel::test
