// OruHttpFile: an http(s) resource read as a framework file (stand-in on
// libcurl). Part of platform/oru/oru.h; include that header.
//
// - Only "http://" and "https://" addresses open; a redirect is followed at
//   most 3 times and only to http(s).
// - The body is bounded by the limit given to Open: a body over it fails the
//   read that crosses it (kOruErrorTooLarge) and nothing past it is kept.
// - Open only checks the address and prepares the transfer; the connection is
//   made by the first Read (or GetSize), so that a caller can hand the file to
//   another thread for Abort before anything blocks.
// - Every wait is bounded: connect, idle (no data) and total time-outs
//   (SetTimeouts), and Abort from any thread ends a blocked Read within 50 ms.
#pragma once

// Codes of the HTTP file (besides the kOruError* of oru.h).
inline constexpr int32_t kOruErrorAborted = static_cast<int32_t>(0x80AF5009);
inline constexpr int32_t kOruErrorTooLarge = static_cast<int32_t>(0x80AF500A);
// The server answered with a status outside 200-299.
inline constexpr int32_t kOruErrorHttpStatus = static_cast<int32_t>(0x80AF500B);

struct OruHttpTimeouts {
    uint32_t connectMs;
    uint32_t idleMs;
    uint32_t totalMs;
};

class OruHttpFile : public OruFile {
public:
    // The limit the system gives its HTTP image sources.
    static constexpr uint32_t kDefaultLimit = 0x800000;

    // Prepares a GET of `url` (limit 0: kDefaultLimit) and fills *out with the
    // only reference to the file. 0, kOruErrorInvalidArgument (null, not
    // http(s), malformed), kOruErrorNoMemory. *out is empty on failure.
    static int32_t Open(OruSharedRef<OruHttpFile>* out, const char* url, uint32_t limit);

    // Process-wide bounds of the transfers opened after the call (defaults:
    // connect 5 s, idle 10 s, total 30 s; 0 keeps a bound's default).
    static void SetTimeouts(const OruHttpTimeouts& timeouts);
    static OruHttpTimeouts GetTimeouts();

    ~OruHttpFile() override;
    // Up to `size` body bytes; *done 0 at the end. kOruErrorIo (connection
    // failed or broke), kOruErrorHttpStatus, kOruErrorTimeout,
    // kOruErrorTooLarge, kOruErrorAborted; an error repeats on later reads.
    int32_t Read(void* buffer, uint32_t size, uint32_t* done) override;
    // kOruErrorState: the file is read only.
    int32_t Write(const void* buffer, uint32_t size, uint32_t* done) override;
    // The announced Content-Length once the answer's head is in (it connects
    // when needed); kOruErrorState when the answer gives none.
    int32_t GetSize(uint64_t* size) override;
    // kOruErrorState: a stream cannot seek.
    int32_t Seek(int64_t offset, int32_t origin, uint64_t* position) override;
    // Ends the transfer and frees it; further reads answer kOruErrorState.
    int32_t Close() override;
    // Ends the transfer from any thread; reads then answer kOruErrorAborted.
    // Also before the first read, and any number of times.
    void Abort() override;
    // True from the first read until the transfer has ended.
    bool IsBusy() const override;

private:
    struct Impl;
    explicit OruHttpFile(Impl* impl) : impl_(impl) {}
    Impl* impl_;
};
