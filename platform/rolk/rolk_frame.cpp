/*
 * Turns messages into length-prefixed frames and back for both ends of a stream socket. A sender
 * builds the bytes with EncodeFrame and passes them to SendAll. A receiver adds what arrived with
 * FrameReader::Feed and calls Next until it gives no more frames; Next has DecodeFrame check one
 * frame and then steps over it. A malformed frame is not stepped over, so the same bytes fail
 * again and the stream cannot be picked up after it.
 */
#include "platform/rolk/rolk_frame.h"

#include <sys/socket.h>

#include <cerrno>
#include <cstring>

namespace rolk {

namespace {

bool SideTakes(FrameSide side, uint32_t kind) {
    if (side == FrameSide::Service) {
        return kind == kFrameHello || kind == kFrameCall;
    }
    return kind == kFrameWelcome || kind == kFrameAnswer || kind == kFrameNotification;
}

// A call's payload needs no test here because DecodeFrame has already bounded the length; what is
// checked is the answer size it asks for.
bool PayloadFits(uint32_t kind, size_t payload, uint32_t answerCapacity) {
    switch (kind) {
        case kFrameHello:
            return payload == kHelloPayloadSize;
        case kFrameWelcome:
            return payload == 0;
        case kFrameCall:
            return answerCapacity <= kMaxFramePayload;
        case kFrameAnswer:
            return true;
        case kFrameNotification:
            return payload <= kMaxNotificationPayload;
        default:
            return false;
    }
}

}  // namespace

// Writes *frame and *consumed only when it returns Frame.
DecodeStatus DecodeFrame(const uint8_t* data, size_t size, FrameSide side, Frame* frame,
                         size_t* consumed) {
    if (size < 4) {
        return DecodeStatus::NeedMore;
    }
    uint32_t following = LoadWord(data);
    // The lower bound also keeps the payload subtraction below from wrapping around.
    if (following < kFrameMinFollowing || following > kFrameMaxFollowing) {
        return DecodeStatus::Malformed;
    }
    // The kind is judged as soon as it is there, so a stream of garbage is
    // refused without waiting for its claimed length.
    if (size >= 8 && !SideTakes(side, LoadWord(data + 4))) {
        return DecodeStatus::Malformed;
    }
    // The length word does not count itself: a value of 30 needs 34 bytes in the buffer.
    if (size - 4 < following) {
        return DecodeStatus::NeedMore;
    }
    uint32_t kind = LoadWord(data + 4);
    size_t payload = following - kFrameMinFollowing;
    uint32_t capacity = LoadWord(data + 20);
    if (!PayloadFits(kind, payload, capacity)) {
        return DecodeStatus::Malformed;
    }
    frame->kind = kind;
    frame->callId = LoadWord(data + 8);
    frame->method = LoadWord(data + 12);
    frame->result = static_cast<int32_t>(LoadWord(data + 16));
    frame->answerCapacity = capacity;
    frame->payload.assign(data + kFrameHeaderSize, data + kFrameHeaderSize + payload);
    *consumed = 4 + static_cast<size_t>(following);
    return DecodeStatus::Frame;
}

std::vector<uint8_t> EncodeFrame(uint32_t kind, uint32_t callId, uint32_t method, int32_t result,
                                 uint32_t answerCapacity, const void* payload, size_t size) {
    // A longer payload is cut, not refused, so callers check the size first, as StartCall does
    // with maxRequest_.
    if (size > kMaxFramePayload) {
        size = kMaxFramePayload;
    }
    std::vector<uint8_t> out(kFrameHeaderSize + size);
    StoreWord(out.data(), static_cast<uint32_t>(kFrameMinFollowing + size));
    StoreWord(out.data() + 4, kind);
    StoreWord(out.data() + 8, callId);
    StoreWord(out.data() + 12, method);
    StoreWord(out.data() + 16, static_cast<uint32_t>(result));
    StoreWord(out.data() + 20, answerCapacity);
    if (size > 0) {
        std::memcpy(out.data() + kFrameHeaderSize, payload, size);
    }
    return out;
}

bool ParseHello(const std::vector<uint8_t>& payload, Hello* hello) {
    if (payload.size() != kHelloPayloadSize) {
        return false;
    }
    const uint8_t* account = payload.data() + kHelloBlockSize + 4;
    // The account must end within its field, or the string would run past the payload.
    const void* end = std::memchr(account, 0, kHelloAccountSize);
    if (end == nullptr) {
        return false;
    }
    std::memcpy(hello->block, payload.data(), kHelloBlockSize);
    hello->pid = LoadWord(payload.data() + kHelloBlockSize);
    hello->account.assign(reinterpret_cast<const char*>(account),
                          static_cast<const uint8_t*>(end) - account);
    return true;
}

std::vector<uint8_t> MakeHelloPayload(const uint8_t* block, uint32_t pid, const char* account) {
    std::vector<uint8_t> out(kHelloPayloadSize, 0);
    std::memcpy(out.data(), block, kHelloBlockSize);
    StoreWord(out.data() + kHelloBlockSize, pid);
    // One byte of the zero-filled field is left over, so even a cut account keeps the terminator
    // that ParseHello requires.
    size_t length = strnlen(account, kHelloAccountSize - 1);
    std::memcpy(out.data() + kHelloBlockSize + 4, account, length);
    return out;
}

void FrameReader::Feed(const uint8_t* data, size_t size) {
    // Keep the buffer from growing with consumed bytes.
    if (start_ > 0 && start_ == buffer_.size()) {
        buffer_.clear();
        start_ = 0;
    } else if (start_ > 65536) {
        // Moving the unread tail on every Feed would be costly, so it waits until more than 65536
        // consumed bytes have piled up.
        buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(start_));
        start_ = 0;
    }
    buffer_.insert(buffer_.end(), data, data + size);
}

DecodeStatus FrameReader::Next(Frame* frame) {
    size_t consumed = 0;
    DecodeStatus status =
        DecodeFrame(buffer_.data() + start_, buffer_.size() - start_, side_, frame, &consumed);
    // A partial frame leaves start_ in place, and decoding begins at the same byte after the next
    // Feed.
    if (status == DecodeStatus::Frame) {
        start_ += consumed;
    }
    return status;
}

bool SendAll(int fd, const std::vector<uint8_t>& bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL makes a closed peer an error instead of a SIGPIPE that could end the
        // process. A send may take only part of the bytes, so on failure a piece of the frame may
        // already be out.
        ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        sent += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace rolk
