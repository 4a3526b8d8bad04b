// Chunked input and output for the transfer codecs. The codecs move whole
// runs of groups per stream call instead of a few bytes: the reader holds the
// next stretch of input (bounded by what the codec may consume) and gives back
// what was not consumed; the writer collects output and hands it to the stream
// in one write. A stream side takes a prefix of what it is handed, so one
// write of many groups leaves the output, the write count and the answer as
// one write per group would.
#pragma once

#include <cstdint>
#include <cstring>

#include "mime/data_stream.h"
#include "mime/mime_status.h"

namespace mime::detail {

inline constexpr uint32_t kCodecChunk = 8192;

class ChunkReader {
  public:
    // limit: bytes the codec may consume from the current position.
    ChunkReader(DataStream* stream, uint64_t limit) : stream_(stream), left_(limit) {}
    ChunkReader(const ChunkReader&) = delete;
    ChunkReader& operator=(const ChunkReader&) = delete;

    // Moves the unconsumed rest to the front and reads more. False when a read
    // failed.
    bool Refill() {
        uint32_t rest = fill_ - pos_;
        if (pos_ > 0 && rest > 0)
            std::memmove(buf_, buf_ + pos_, rest);
        pos_ = 0;
        fill_ = rest;
        while (!ended_ && fill_ < kCodecChunk) {
            uint64_t want = kCodecChunk - fill_;
            if (want > left_)
                want = left_;
            if (want == 0) {
                ended_ = true;
                break;
            }
            int32_t got = StreamRead(stream_, buf_ + fill_, static_cast<uint32_t>(want));
            if (got < 0)
                return false;
            if (got == 0) {
                ended_ = true;
                break;
            }
            fill_ += static_cast<uint32_t>(got);
            left_ -= static_cast<uint32_t>(got);
            if (static_cast<uint64_t>(got) < want)
                continue;
            break;
        }
        return true;
    }

    const uint8_t* data() const { return buf_ + pos_; }
    uint32_t avail() const { return fill_ - pos_; }
    // No input will follow what is held.
    bool ended() const { return ended_ || left_ == 0; }
    void Consume(uint32_t n) {
        pos_ += n;
        consumed_ += n;
    }
    uint64_t consumed() const { return consumed_; }

    // Puts the input position just past the consumed bytes.
    void GiveBack() {
        uint32_t rest = fill_ - pos_;
        if (rest > 0)
            (void)StreamSeek(stream_, -static_cast<int32_t>(rest), kSeekCurrent);
        left_ += rest;
        fill_ = pos_ = 0;
    }

  private:
    DataStream* stream_;
    uint64_t left_;
    uint64_t consumed_ = 0;
    uint32_t pos_ = 0;
    uint32_t fill_ = 0;
    bool ended_ = false;
    uint8_t buf_[kCodecChunk];
};

enum class WriteState { kOk, kShort, kFailed };

class ChunkWriter {
  public:
    explicit ChunkWriter(DataStream* stream) : stream_(stream) {}
    ChunkWriter(const ChunkWriter&) = delete;
    ChunkWriter& operator=(const ChunkWriter&) = delete;

    // Room for at least n more bytes (n <= kCodecChunk), flushing first when
    // needed; null once a write stopped short or failed.
    uint8_t* Reserve(uint32_t n) {
        if (state_ != WriteState::kOk)
            return nullptr;
        if (kCodecChunk - fill_ < n && Flush() != WriteState::kOk)
            return nullptr;
        return buf_ + fill_;
    }
    uint8_t* cursor() { return buf_ + fill_; }
    uint32_t room() const { return kCodecChunk - fill_; }
    void Commit(uint32_t n) { fill_ += n; }
    // Bytes produced so far, written or held.
    uint64_t produced() const { return produced_ + fill_; }

    WriteState Flush() {
        if (state_ != WriteState::kOk || fill_ == 0)
            return state_;
        int32_t took = StreamWrite(stream_, buf_, fill_);
        if (took < 0) {
            state_ = WriteState::kFailed;
        } else if (static_cast<uint32_t>(took) < fill_) {
            state_ = WriteState::kShort;
        }
        produced_ += fill_;
        fill_ = 0;
        return state_;
    }
    WriteState state() const { return state_; }

  private:
    DataStream* stream_;
    uint64_t produced_ = 0;
    uint32_t fill_ = 0;
    WriteState state_ = WriteState::kOk;
    uint8_t buf_[kCodecChunk];
};

// The chunk loop of a codec: refills the reader and hands what it holds to
// step(data, avail, last, &used), which consumes `used` bytes of it and answers
// whether to go on; `last` says no input follows. Ends when nothing is held or
// the step stops; false when a read failed.
template <typename Step>
bool RunChunks(ChunkReader& reader, Step step) {
    for (;;) {
        if (!reader.Refill())
            return false;
        const uint32_t avail = reader.avail();
        if (avail == 0)
            return true;
        uint32_t used = 0;
        const bool more = step(reader.data(), avail, reader.ended(), &used);
        reader.Consume(used);
        if (!more)
            return true;
    }
}

// A writer's state as a codec's status; shortCode when a write took fewer
// bytes than it was handed.
inline int32_t WriteStatus(WriteState state, int32_t shortCode) {
    switch (state) {
        case WriteState::kOk:
            return kMimeOk;
        case WriteState::kShort:
            return shortCode;
        case WriteState::kFailed:
            break;
    }
    return kMimeFailed;
}

// Bytes the stream wrote since `before`, stored when the pointer is set.
inline void StoreCount(uint32_t* count, const DataStream* stream, uint32_t before) {
    if (count != nullptr)
        *count = stream->written - before;
}

}  // namespace mime::detail
