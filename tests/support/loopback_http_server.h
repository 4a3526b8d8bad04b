// A small HTTP/1.1 server on 127.0.0.1 for tests: each path answers as its
// script says (status, length announced or not, body sent in pieces with
// pauses, a stall, an endless body, a redirect). One connection at a time on
// its own thread; every wait is bounded and the destructor ends them.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace qeltest {

struct HttpScript {
    int status = 200;
    std::string body;
    // Content-Length sent: -1 none (the connection's end ends the body), -2
    // the body's size, otherwise this number.
    int64_t contentLength = -2;
    // Bytes per write and the pause after each (0: all at once).
    size_t pieceSize = 0;
    uint32_t pauseMs = 0;
    // Pause before the head.
    uint32_t headDelayMs = 0;
    // After the body, keep sending this piece for ever (until stopped).
    std::string endless;
    // A Location field (with a 3xx status).
    std::string location;
    std::string contentType = "application/octet-stream";
};

class LoopbackHttpServer {
  public:
    LoopbackHttpServer();
    ~LoopbackHttpServer();
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    bool IsRunning() const { return port_ != 0; }
    uint16_t Port() const { return port_; }
    // "http://127.0.0.1:PORT" + path.
    std::string Url(const std::string& path) const;
    void Serve(const std::string& path, const HttpScript& script);
    // Requests seen (their paths, in order) and their count.
    int32_t RequestCount() const { return requests_.load(); }
    std::string LastPath() const;
    std::string LastHost() const;

  private:
    void Loop();
    void Answer(int fd);
    bool SendAll(int fd, const char* data, size_t size);
    bool Pause(uint32_t ms);

    int listener_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int32_t> requests_{0};
    mutable std::mutex lock_;
    std::map<std::string, HttpScript> scripts_;
    std::string lastPath_;
    std::string lastHost_;
    std::thread thread_;
};

}  // namespace qeltest
