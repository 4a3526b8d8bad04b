// OruMemoryFile: a caller's bytes read as a framework file. Part of
// platform/oru/oru.h; include that header.
#pragma once

class OruMemoryFile : public OruFile {
public:
    // A read-only file over `size` bytes at `data`, which the caller keeps
    // alive and unchanged while the file is used. 0, kOruErrorInvalidArgument
    // (null data with a size), kOruErrorNoMemory.
    static int32_t Open(OruSharedRef<OruMemoryFile>* out, const void* data, uint32_t size);

    ~OruMemoryFile() override;
    int32_t Read(void* buffer, uint32_t size, uint32_t* done) override;
    // kOruErrorState: read only.
    int32_t Write(const void* buffer, uint32_t size, uint32_t* done) override;
    int32_t GetSize(uint64_t* size) override;
    int32_t Seek(int64_t offset, int32_t origin, uint64_t* position) override;
    int32_t Close() override;

private:
    OruMemoryFile(const uint8_t* data, uint32_t size) : data_(data), size_(size) {}
    const uint8_t* data_;
    uint32_t size_;
    uint32_t position_ = 0;
};
