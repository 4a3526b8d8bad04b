// Small pieces the MIME reader's files share: a data block from the C-style
// allocator, reading a descriptor's bytes into memory, memory descriptors and
// a bounded 16-bit text writer. Internal to the reader.
#pragma once

#include <cstdint>
#include <cstring>

#include "mime/data_descriptor.h"
#include "mime/data_stream.h"
#include "mime/mime_status.h"
#include "platform/oru/oru.h"

namespace mime::detail {

// A data buffer from Oru_memalign, freed when it goes out of scope.
class Block {
  public:
    Block() = default;
    Block(const Block&) = delete;
    Block& operator=(const Block&) = delete;
    ~Block() { Reset(); }

    // Allocates `size` bytes (at least 1); false without memory.
    bool Allocate(size_t size) {
        Reset();
        data_ = static_cast<uint8_t*>(Oru_memalign(64, size == 0 ? 1 : size));
        size_ = data_ != nullptr ? size : 0;
        return data_ != nullptr;
    }
    void Reset() {
        if (data_ != nullptr)
            Oru_free(data_);
        data_ = nullptr;
        size_ = 0;
    }
    uint8_t* data() { return data_; }
    const uint8_t* data() const { return data_; }
    void Swap(Block& other) {
        uint8_t* d = data_;
        size_t n = size_;
        data_ = other.data_;
        size_ = other.size_;
        other.data_ = d;
        other.size_ = n;
    }
    char* chars() { return reinterpret_cast<char*>(data_); }
    const char* chars() const { return reinterpret_cast<const char*>(data_); }
    size_t size() const { return size_; }

  private:
    uint8_t* data_ = nullptr;
    size_t size_ = 0;
};

// Output and input name the same storage: same kind and same data pointer.
inline bool SameData(const DataDescriptor* a, const DataDescriptor* b) {
    return a->kind == b->kind && a->data == b->data;
}

// A memory descriptor over `n` bytes of `data`.
inline DataDescriptor MemoryInput(const void* data, uint32_t n, uint32_t charset = 0) {
    DataDescriptor d{};
    d.kind = kDataMemory;
    d.charset = charset;
    d.length = n;
    d.data = const_cast<void*>(data);
    return d;
}

// A memory output of `capacity` bytes at `data`.
inline DataDescriptor MemoryOutput(void* data, uint32_t capacity, uint32_t charset = 0) {
    DataDescriptor d{};
    d.kind = kDataMemory;
    d.charset = charset;
    d.capacity = capacity;
    d.data = data;
    return d;
}

// Reads at most `limit` bytes of the input's data into `block`, followed by
// two 0 bytes; stores the byte count. 1; -1 when the data can't be read, -100
// without memory. An input without data (kind 0, or an empty region) reads as
// 0 bytes.
[[nodiscard]] int32_t ReadAll(Block* block, uint32_t* n, const DataDescriptor* input,
                              uint32_t limit);

// Reads the parameter `name` (null: the first token) of the `valueLength`
// bytes of a header value into a fresh NUL-terminated block; stores its
// length. -12 for an empty value, otherwise GetHeaderParameter's code, or
// -100 without memory.
[[nodiscard]] int32_t ReadParameter(Block* block, uint32_t* n, const char* value,
                                    uint32_t valueLength, const char* name);

// The start of an operation from `input` to `output`: -4 without an input,
// then -5 without an output; otherwise reads the input as ReadAll does.
[[nodiscard]] inline int32_t ReadOperand(Block* block, uint32_t* n, const DataDescriptor* input,
                                         const DataDescriptor* output, uint32_t limit) {
    if (input == nullptr)
        return kMimeNoInput;
    if (output == nullptr)
        return kMimeNoOutput;
    return ReadAll(block, n, input, limit);
}

// Writes `n` bytes of `data` to `output` through a stream opened for it: the
// count written, or a negative value when the stream can't be opened or the
// write fails.
inline int32_t WriteToOutput(DataDescriptor* output, const void* data, uint32_t n) {
    DataStream s;
    if (StreamOpen(&s, output, nullptr) != kMimeOk)
        return kMimeFailed;
    int32_t put = StreamWrite(&s, data, n);
    StreamClose(&s);
    return put;
}

// Converts text between the program's 16-bit text and a mail charset through
// the charset front end (ConvertText): the charsets are the descriptors'
// charset words. 1; -21 a character that can't be converted; -22 the output
// filled up (or another failure with an output present); -2 an unsupported
// pair; -1, -100 as the front end has them.
[[nodiscard]] int32_t ConvertTextData(DataDescriptor* output, const DataDescriptor* input);

// The length of `n` bytes of UTF-8 without a sequence cut short at their end.
inline uint32_t Utf8WholeLength(const uint8_t* p, uint32_t n) {
    uint32_t back = 0;
    while (back < 3 && back < n && (p[n - 1 - back] & 0xC0) == 0x80)
        ++back;
    if (back < n && p[n - 1 - back] >= 0xC0) {
        uint8_t lead = p[n - 1 - back];
        uint32_t need = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
        if (need > back + 1)
            return n - back - 1;
    }
    return n;
}

// True for an ASCII space, tab, CR or LF.
inline bool IsWhite(uint8_t c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

inline uint8_t LowerAscii(uint8_t c) {
    return c >= 'A' && c <= 'Z' ? c + 32 : c;
}

// Compares n bytes ignoring ASCII case.
inline bool EqualNoCase(const char* a, const char* b, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (LowerAscii(static_cast<uint8_t>(a[i])) != LowerAscii(static_cast<uint8_t>(b[i])))
            return false;
    return true;
}

}  // namespace mime::detail
