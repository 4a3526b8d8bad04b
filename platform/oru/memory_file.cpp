// OruMemoryFile: a read-only file over a caller's bytes.
#include "platform/oru/oru.h"

#include <cstring>

namespace {

// Also called directly by Open when no control block can be made. The object was built by
// placement new in an Oru_OperatorNew block, so it is destroyed by hand and freed with the
// matching call.
void DeleteMemoryFile(void* object) {
    auto* file = static_cast<OruMemoryFile*>(object);
    file->~OruMemoryFile();
    Oru_OperatorDelete(file);
}

}  // namespace

int32_t OruMemoryFile::Open(OruSharedRef<OruMemoryFile>* out, const void* data, uint32_t size) {
    if (out == nullptr || (data == nullptr && size != 0)) {
        return kOruErrorInvalidArgument;
    }
    // From here on a failure leaves *out empty; the argument error above leaves it untouched.
    out->Reset();
    void* raw = Oru_OperatorNew(sizeof(OruMemoryFile));
    if (raw == nullptr) {
        return kOruErrorNoMemory;
    }
    auto* file = new (raw) OruMemoryFile(static_cast<const uint8_t*>(data), size);
    *out = OruSharedRef<OruMemoryFile>::Make(file, &DeleteMemoryFile);
    // Make takes ownership only on success, so the file must be destroyed here.
    if (!*out) {
        DeleteMemoryFile(file);
        return kOruErrorNoMemory;
    }
    return kOruOk;
}

OruMemoryFile::~OruMemoryFile() = default;

int32_t OruMemoryFile::Read(void* buffer, uint32_t size, uint32_t* done) {
    if (done != nullptr) {
        *done = 0;
    }
    if (buffer == nullptr && size != 0) {
        return kOruErrorInvalidArgument;
    }
    if (data_ == nullptr && size_ != 0) {
        return kOruErrorState;
    }
    // Read and Seek keep position_ within size_, so the subtraction cannot wrap. With size 10 and
    // position 8, a request for 5 yields 2; at the end it yields 0.
    const uint32_t n = std::min(size, size_ - position_);
    // Either pointer may be null when n is 0, which memcpy does not permit.
    if (n != 0) {
        std::memcpy(buffer, data_ + position_, n);
    }
    position_ += n;
    if (done != nullptr) {
        *done = n;
    }
    return kOruOk;
}

int32_t OruMemoryFile::Write(const void*, uint32_t, uint32_t* done) {
    if (done != nullptr) {
        *done = 0;
    }
    return kOruErrorState;
}

int32_t OruMemoryFile::GetSize(uint64_t* size) {
    if (size == nullptr) {
        return kOruErrorInvalidArgument;
    }
    *size = size_;
    return kOruOk;
}

int32_t OruMemoryFile::Seek(int64_t offset, int32_t origin, uint64_t* position) {
    int64_t base = 0;
    if (origin == 1) {
        base = position_;
    } else if (origin == 2) {
        base = size_;
    } else if (origin != 0) {
        return kOruErrorInvalidArgument;
    }
    const int64_t at = base + offset;
    // The end itself is valid: with size 10, origin 2 and offset -3 give 7, and 11 is refused with
    // position_ unchanged.
    if (at < 0 || at > static_cast<int64_t>(size_)) {
        return kOruErrorInvalidArgument;
    }
    position_ = static_cast<uint32_t>(at);
    if (position != nullptr) {
        *position = position_;
    }
    return kOruOk;
}

// Frees nothing; later reads succeed with 0 bytes.
int32_t OruMemoryFile::Close() {
    data_ = nullptr;
    size_ = 0;
    position_ = 0;
    return kOruOk;
}
