/*
 * Answers HTTP requests on a loopback port from scripts that a test registers by path. The
 * constructor binds the port and starts a thread that accepts a connection, reads one request
 * head, sends the scripted answer, closes, and takes the next. The test's thread and the server's
 * thread share the scripts and the last path and host under a mutex, and the request count and
 * stop flag as atomics. Waits are cut into short slices so that the thread soon notices the stop
 * flag, which the destructor sets before it joins.
 */
#include "tests/support/loopback_http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

namespace qeltest {

namespace {

constexpr int kSliceMs = 10;

// A status not listed still gets a phrase, so the status line keeps its three fields: 503 is sent
// as "503 Status".
const char* Reason(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 301:
            return "Moved Permanently";
        case 302:
            return "Found";
        case 404:
            return "Not Found";
        case 500:
            return "Internal Server Error";
        default:
            return "Status";
    }
}

}  // namespace

// On any failure port_ stays 0 and no thread starts, so IsRunning() is how a test learns that the
// server is not there.
LoopbackHttpServer::LoopbackHttpServer() {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener_ < 0) {
        return;
    }
    int one = 1;
    ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel pick a free port, so parallel tests don't compete for one;
    // getsockname below reads back which it was.
    address.sin_port = 0;
    socklen_t length = sizeof(address);
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        ::listen(listener_, 16) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(listener_);
        listener_ = -1;
        return;
    }
    port_ = ntohs(address.sin_port);
    // Started last, because Loop() uses listener_ as soon as it runs.
    thread_ = std::thread([this] { Loop(); });
}

// The join comes before the close: the thread polls listener_ until it ends. After a failed
// constructor there is no thread to join.
LoopbackHttpServer::~LoopbackHttpServer() {
    stop_.store(true);
    if (thread_.joinable()) {
        thread_.join();
    }
    if (listener_ >= 0) {
        ::close(listener_);
    }
}

std::string LoopbackHttpServer::Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

// Replaces an earlier script for the path. An answer already under way keeps its own copy.
void LoopbackHttpServer::Serve(const std::string& path, const HttpScript& script) {
    std::lock_guard<std::mutex> hold(lock_);
    scripts_[path] = script;
}

std::string LoopbackHttpServer::LastPath() const {
    std::lock_guard<std::mutex> hold(lock_);
    return lastPath_;
}

std::string LoopbackHttpServer::LastHost() const {
    std::lock_guard<std::mutex> hold(lock_);
    return lastHost_;
}

// True when the whole pause has passed, false when the server is stopping. The sleeps are at most
// kSliceMs long, so a pause can overrun by part of a slice: 25 ms takes three sleeps of 10.
bool LoopbackHttpServer::Pause(uint32_t ms) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < until) {
        if (stop_.load()) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min<uint32_t>(ms, kSliceMs)));
    }
    return !stop_.load();
}

// Sends the whole buffer over as many writes as it takes. The short poll keeps a client that has
// stopped reading from holding the thread after stop_ is set.
bool LoopbackHttpServer::SendAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        if (stop_.load()) {
            return false;
        }
        pollfd p{fd, POLLOUT, 0};
        if (::poll(&p, 1, kSliceMs) <= 0) {
            continue;
        }
        // With MSG_NOSIGNAL, writing to a client that hung up gives an error here instead of a
        // SIGPIPE that would end the test process.
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n <= 0) {
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

void LoopbackHttpServer::Loop() {
    while (!stop_.load()) {
        pollfd p{listener_, POLLIN, 0};
        if (::poll(&p, 1, kSliceMs) <= 0) {
            continue;
        }
        const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            continue;
        }
        Answer(fd);
        ::close(fd);
    }
}

// A client that closes early, or takes more than 5 seconds over its head, gets no answer and is
// not counted.
void LoopbackHttpServer::Answer(int fd) {
    std::string head;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
        if (stop_.load() || std::chrono::steady_clock::now() > deadline) {
            return;
        }
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, kSliceMs) <= 0) {
            continue;
        }
        char buffer[4096];
        const ssize_t n = ::recv(fd, buffer, sizeof(buffer), 0);
        if (n <= 0) {
            return;
        }
        head.append(buffer, static_cast<size_t>(n));
    }
    const size_t space = head.find(' ');
    const size_t space2 = head.find(' ', space + 1);
    // For "GET /a HTTP/1.1" the spaces are at 3 and 6, so this takes 2 characters from 4: "/a". A
    // query string stays part of the path and so of the script's key.
    const std::string path = head.substr(space + 1, space2 - space - 1);
    std::string host;
    const size_t hostAt = head.find("\r\nHost: ");
    if (hostAt != std::string::npos) {
        // 8 is the length of the searched text with its line break and space.
        host = head.substr(hostAt + 8, head.find("\r\n", hostAt + 8) - hostAt - 8);
    }
    HttpScript script;
    {
        // The lock covers the lookup and the copy but not the sending, so Serve() and LastPath()
        // don't wait for a slow answer.
        std::lock_guard<std::mutex> hold(lock_);
        lastPath_ = path;
        lastHost_ = host;
        auto it = scripts_.find(path);
        if (it == scripts_.end()) {
            script.status = 404;
        } else {
            script = it->second;
        }
    }
    // Counted after path and host are stored and before any delay, so a test that sees the count
    // rise can read them while the answer is still held back.
    requests_.fetch_add(1);
    if (script.headDelayMs != 0 && !Pause(script.headDelayMs)) {
        return;
    }
    std::string answer = "HTTP/1.1 " + std::to_string(script.status) + " " + Reason(script.status) +
                         "\r\nConnection: close\r\nContent-Type: " + script.contentType + "\r\n";
    if (!script.location.empty()) {
        answer += "Location: " + script.location + "\r\n";
    }
    // With -1 neither branch runs and closing the connection ends the body. A number other than
    // the body's size is sent as it is, which lets a test announce too much or too little.
    if (script.contentLength == -2) {
        answer += "Content-Length: " + std::to_string(script.body.size()) + "\r\n";
    } else if (script.contentLength >= 0) {
        answer += "Content-Length: " + std::to_string(script.contentLength) + "\r\n";
    }
    answer += "\r\n";
    if (!SendAll(fd, answer.data(), answer.size())) {
        return;
    }
    // Size 0 makes the whole body one piece, and the max keeps the loop's step above zero. A body
    // of 10 with pieces of 4 goes out as 4, 4 and 2.
    const size_t piece = script.pieceSize == 0 ? std::max<size_t>(script.body.size(), 1)
                                               : script.pieceSize;
    for (size_t at = 0; at < script.body.size(); at += piece) {
        const size_t n = std::min(piece, script.body.size() - at);
        if (!SendAll(fd, script.body.data() + at, n)) {
            return;
        }
        if (script.pauseMs != 0 && !Pause(script.pauseMs)) {
            return;
        }
    }
    while (!script.endless.empty() && !stop_.load()) {
        if (!SendAll(fd, script.endless.data(), script.endless.size())) {
            return;
        }
        if (script.pauseMs != 0 && !Pause(script.pauseMs)) {
            return;
        }
    }
}

}  // namespace qeltest
