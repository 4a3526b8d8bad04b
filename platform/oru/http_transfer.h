// One HTTP transfer on libcurl, read by the caller's thread: the engine behind
// OruHttpFile and the network platform's requests and downloads. Internal to
// the stand-ins.
//
// The transfer runs only inside the caller's calls (Connect, WaitHead, Read):
// each call drives curl and waits on its sockets in slices of at most 50 ms,
// so Abort from another thread (which also wakes the wait) ends it within one
// slice. Bounds: connect, idle (no byte for that long) and total time-outs,
// at most 3 redirects and only to http(s), a body limit.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace qelplatform {

enum class HttpStatus {
    Ok,
    BadUrl,    // not http(s), malformed
    Connect,   // could not connect, or the connection broke
    Timeout,   // connect, idle or total bound passed
    Status,    // the answer's status is outside 200-299
    TooLarge,  // the body passed the limit
    Aborted,
    NoMemory,
    State,     // a call out of order
};

struct HttpTimeouts {
    uint32_t connectMs;
    uint32_t idleMs;
    uint32_t totalMs;
};

struct HttpRequestSpec {
    const char* url;
    uint64_t limit;       // body bytes at most; 0 = no limit
    HttpTimeouts timeouts;
    bool post;
    const void* body;     // POST body (copied), may be null
    size_t bodySize;
};

// True when `url` starts with "http://" or "https://" (case-insensitive
// scheme) and has a host.
bool IsHttpUrl(const char* url);

class HttpTransfer {
  public:
    // Null on bad arguments (see IsHttpUrl) or no memory; *status says which.
    static HttpTransfer* Create(const HttpRequestSpec& plan, HttpStatus* status);
    ~HttpTransfer();
    HttpTransfer(const HttpTransfer&) = delete;
    HttpTransfer& operator=(const HttpTransfer&) = delete;

    // Drives the transfer until the final answer's head is in (or it failed).
    HttpStatus WaitHead();
    // Up to `size` body bytes; *done 0 at the end of the body. The first
    // failure is returned by every later call.
    HttpStatus Read(void* buffer, size_t size, size_t* done);
    // Any thread, any time before destruction, any number of times.
    void Abort();
    bool IsAborted() const { return aborted_.load(std::memory_order_acquire); }
    // True once driving started and until the transfer ended.
    bool IsBusy() const { return busy_.load(std::memory_order_acquire); }
    // The final answer's status (0 before the head) and Content-Length (-1
    // when it gives none).
    long GetResponseCode() const { return responseCode_; }
    int64_t GetContentLength() const { return contentLength_; }

  private:
    struct Impl;
    explicit HttpTransfer(Impl* impl) : impl_(impl) {}
    HttpStatus Drive(bool untilHead, void* buffer, size_t size, size_t* done);

    Impl* impl_;
    std::atomic<bool> aborted_{false};
    std::atomic<bool> busy_{false};
    long responseCode_ = 0;
    int64_t contentLength_ = -1;
};

// The routes of the network platform's directory ("connect" lines) as curl's
// CURLOPT_CONNECT_TO entries "HOST:PORT:ADDR:PORT"; implemented by platform/hx.
// Writes at most `max` entries of `entrySize` bytes and returns their count.
int32_t HxConnectRoutes(char (*entries)[320], int32_t max);

}  // namespace qelplatform
