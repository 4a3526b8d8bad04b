// QelOru image loading as list items use it: source descriptors and the file
// objects of their kinds, file providers, the loader's option record with its
// cancel test and status, and the job holder that runs a visualizer's image
// jobs (part of oru.h).
#pragma once

#include <cstdint>

#include "platform/oru/oru.h"
#include "platform/oru/oru_surface.h"
#include "platform/oru/oru_widget.h"

// The loader's status that asks for another attempt (the source was busy).
inline constexpr int32_t kOruErrorTryAgain = static_cast<int32_t>(0x80AF5024);

// A source of encoded image data. Kind 1: the local file at `path` opened
// with `flags`; 2: `size` bytes at `data` (kept alive by the caller while the
// file is used); 3: the HTTP(S) address `path`, bounded by `httpLimit` bytes
// (0: OruHttpFile::kDefaultLimit).
struct OruSourceDescriptor {
    static constexpr uint32_t kLocalFile = 1;
    static constexpr uint32_t kMemory = 2;
    static constexpr uint32_t kHttp = 3;

    uint32_t kind = 0;
    const char* path = nullptr;
    uint32_t flags = OruLocalFile::kFlagRead;
    const void* data = nullptr;
    uint32_t size = 0;
    uint32_t httpLimit = 0;
};

// The file object of a descriptor's kind, made empty and opened with the
// descriptor; it reads (and closes) through the file of that kind.
class OruSourceFile : public OruFile {
public:
    // A new, unopened file object for `kind` in *out, or an empty reference
    // for any other kind (kOruErrorInvalidArgument) or no memory.
    static int32_t Create(OruSharedRef<OruSourceFile>* out, uint32_t kind);
    // Opens the source: the codes of the kind's own Open, or
    // kOruErrorInvalidArgument for a descriptor of another kind (or null),
    // kOruErrorState when already open.
    int32_t Open(const OruSourceDescriptor* descriptor);
    uint32_t GetKind() const { return kind_; }

    ~OruSourceFile() override;
    int32_t Read(void* buffer, uint32_t size, uint32_t* done) override;
    int32_t Write(const void* buffer, uint32_t size, uint32_t* done) override;
    int32_t GetSize(uint64_t* size) override;
    int32_t Seek(int64_t offset, int32_t origin, uint64_t* position) override;
    int32_t Close() override;
    void Abort() override;
    bool IsBusy() const override;

private:
    explicit OruSourceFile(uint32_t kind) : kind_(kind) {}
    uint32_t kind_;
    OruSharedRef<OruFile> file_;
};

// Opens paths as files (interface); the local provider opens device paths.
class OruFileProvider {
public:
    virtual ~OruFileProvider() = default;
    // *out gets the only reference to the opened file. The codes of the open.
    virtual int32_t Open(const char* path, uint32_t flags, OruSharedRef<OruFile>* out) = 0;
};

class OruLocalFileProvider : public OruFileProvider {
public:
    int32_t Open(const char* path, uint32_t flags, OruSharedRef<OruFile>* out) override;
};

// The loader's option record. Its defaults: zero throughout but the flag byte
// `convertToRgba` 1, `scaleMode` 1 and `maxDimension` -1. The cancel test
// (with its user data) is asked before the source is read and after it is
// decoded; a true answer ends the load with kOruErrorCanceled. A `job`, when
// set, is also polled between the decoder's rows. The loader leaves its
// status in `status`: 0, or an error, kOruErrorTryAgain when the source was
// busy and another attempt may succeed.
struct OruImageLoadOption {
    int32_t targetWidth = 0;
    int32_t targetHeight = 0;
    uint8_t convertToRgba = 1;
    int32_t scaleMode = 1;
    int32_t maxDimension = -1;
    bool (*cancelTest)(void* userData) = nullptr;
    void* cancelUserData = nullptr;
    OruJob* job = nullptr;
    int32_t status = 0;
};

class OruImageLoader {
public:
    // Decodes the file (from its position) into a new surface with one
    // reference, or leaves *out null; the status is also left in `option`
    // (null: the defaults). The codes of OruSurface::CreateFromFile,
    // kOruErrorCanceled, kOruErrorTryAgain.
    static int32_t Load(OruSurface** out, OruImageContext* context, OruFile* file,
                        OruImageLoadOption* option);
    // The same from `size` bytes at `data`.
    static int32_t LoadBuffer(OruSurface** out, OruImageContext* context, const void* data,
                              uint32_t size, OruImageLoadOption* option);
};

// Runs the jobs of one owner (a list item's visualizer): each job's Run on the
// framework's image worker, its Finish on the UI thread (under the UI lock),
// unless the holder was stopped first. Stopping cancels every job the holder
// has not finished; a stopped job's Finish is never called. The holder is
// made from an image context (kept for the jobs) and stops its jobs when it
// is destroyed.
class OruJobHolder : public OruObject {
public:
    explicit OruJobHolder(OruImageContext* context);
    ~OruJobHolder();
    OruJobHolder(const OruJobHolder&) = delete;
    OruJobHolder& operator=(const OruJobHolder&) = delete;

    // Takes a reference to the job and queues it; `value` is carried (the
    // system passes 2). 0, kOruErrorInvalidArgument (empty), kOruErrorState
    // (stopped or no worker), kOruErrorNoMemory.
    int32_t Submit(const OruSharedRef<OruJob>& job, int32_t value);
    // Cancels every job not yet finished; later submits are refused.
    void Stop();
    // Jobs submitted and not yet finished or stopped.
    int32_t GetPendingCount() const;
    OruImageContext* GetContext() const { return context_; }

    struct State;

private:
    OruImageContext* context_;
    State* state_;
};
