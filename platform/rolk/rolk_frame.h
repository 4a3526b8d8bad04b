// The frames the request library's clients and services exchange over their
// Unix stream sockets. All words are little-endian:
//
//   u32 bytes that follow (20 to 65,556)
//   u32 kind, u32 call id, u32 method, i32 result, u32 answer capacity
//   payload (the bytes that follow less 20)
//
// Kinds: 1 hello (client to service: the 184-byte parameter block, u32 pid,
// 16-byte account, NUL-padded), 2 welcome (result 0 accepted, else refused),
// 3 call (payload: the request; answer capacity: the most answer bytes the
// client takes), 4 answer (result: the service's result; payload: at most the
// call's answer capacity), 5 notification (at most 256 bytes). Anything else
// is malformed, and a malformed frame closes its connection.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace rolk {

inline constexpr uint32_t kFrameHello = 1;
inline constexpr uint32_t kFrameWelcome = 2;
inline constexpr uint32_t kFrameCall = 3;
inline constexpr uint32_t kFrameAnswer = 4;
inline constexpr uint32_t kFrameNotification = 5;

inline constexpr size_t kFrameHeaderSize = 24;  // the length word and five words
inline constexpr uint32_t kFrameMinFollowing = 20;
inline constexpr uint32_t kMaxFramePayload = 65536;
inline constexpr uint32_t kFrameMaxFollowing = kFrameMinFollowing + kMaxFramePayload;
inline constexpr size_t kHelloBlockSize = 184;
inline constexpr size_t kHelloAccountSize = 16;
inline constexpr size_t kHelloPayloadSize = kHelloBlockSize + 4 + kHelloAccountSize;
inline constexpr uint32_t kMaxNotificationPayload = 256;

struct Frame {
    uint32_t kind = 0;
    uint32_t callId = 0;
    uint32_t method = 0;
    int32_t result = 0;
    uint32_t answerCapacity = 0;
    std::vector<uint8_t> payload;
};

// Which side reads the frame: a service takes hellos and calls, a client
// welcomes, answers and notifications.
enum class FrameSide { Service, Client };

enum class DecodeStatus { Frame, NeedMore, Malformed };

// Decodes the first frame of `data`. Frame: *frame filled and *consumed its
// bytes; NeedMore: a valid beginning, more bytes needed; Malformed: a length
// out of range, a kind the side does not take, or a payload of the wrong size
// for its kind. Never reads past `size`.
[[nodiscard]] DecodeStatus DecodeFrame(const uint8_t* data, size_t size, FrameSide side,
                                       Frame* frame, size_t* consumed);

// The bytes of a frame (payload at most kMaxFramePayload bytes; longer ones
// are cut).
std::vector<uint8_t> EncodeFrame(uint32_t kind, uint32_t callId, uint32_t method, int32_t result,
                                 uint32_t answerCapacity, const void* payload, size_t size);

// The fields of a hello payload (kHelloPayloadSize bytes).
struct Hello {
    uint8_t block[kHelloBlockSize] = {};
    uint32_t pid = 0;
    std::string account;  // up to the first NUL of the 16 bytes
};
// False when the payload is not kHelloPayloadSize bytes or the account has no
// NUL within its 16 bytes.
[[nodiscard]] bool ParseHello(const std::vector<uint8_t>& payload, Hello* hello);
std::vector<uint8_t> MakeHelloPayload(const uint8_t* block, uint32_t pid, const char* account);

inline uint32_t LoadWord(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline void StoreWord(uint8_t* p, uint32_t value) {
    p[0] = static_cast<uint8_t>(value);
    p[1] = static_cast<uint8_t>(value >> 8);
    p[2] = static_cast<uint8_t>(value >> 16);
    p[3] = static_cast<uint8_t>(value >> 24);
}

// Reads frames from a stream socket's bytes as they come: Feed what a read
// gave, then take frames with Next until it answers NeedMore.
class FrameReader {
  public:
    explicit FrameReader(FrameSide side) : side_(side) {}
    void Feed(const uint8_t* data, size_t size);
    [[nodiscard]] DecodeStatus Next(Frame* frame);

  private:
    FrameSide side_;
    std::vector<uint8_t> buffer_;
    size_t start_ = 0;
};

// Writes all of `bytes` to the socket (MSG_NOSIGNAL), retrying short writes
// and interrupted calls; false on any failure, a send time-out included.
bool SendAll(int fd, const std::vector<uint8_t>& bytes);

}  // namespace rolk
