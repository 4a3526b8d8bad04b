// Source files by descriptor, file providers, the image loader with its
// option record, and the job holder of list items' image jobs.
#include <algorithm>
#include <mutex>
#include <vector>

#include "platform/oru/oru.h"

// ---------------------------------------------------------------------------
// Source files
// ---------------------------------------------------------------------------

namespace {

// Source files come from the object allocator (placement new), as the other
// framework files do.
void DeleteSourceFile(void* raw) {
    auto* file = static_cast<OruSourceFile*>(raw);
    file->~OruSourceFile();
    Oru_OperatorDelete(file);
}

// The parameter binds by reference, so a caller may put the Open call and std::move of the same
// variable in one argument list: the variable is read in the body, after Open has filled it. Taken
// by value, the result would depend on the order of evaluation. On failure *out stays as it was.
template <class T>
int32_t Adopt(OruSharedRef<OruFile>* out, int32_t status, OruSharedRef<T>&& file) {
    if (status == kOruOk) {
        *out = OruSharedRef<OruFile>(file);
    }
    return status;
}

}  // namespace

// Makes a file bound to one kind but not open yet; until Open succeeds, Read, Write, GetSize, Seek
// and Close answer kOruErrorState.
int32_t OruSourceFile::Create(OruSharedRef<OruSourceFile>* out, uint32_t kind) {
    if (out == nullptr) {
        return kOruErrorInvalidArgument;
    }
    out->Reset();
    if (kind < OruSourceDescriptor::kLocalFile || kind > OruSourceDescriptor::kHttp) {
        return kOruErrorInvalidArgument;
    }
    void* raw = Oru_OperatorNew(sizeof(OruSourceFile));
    if (raw == nullptr) {
        return kOruErrorNoMemory;
    }
    auto* file = new (raw) OruSourceFile(kind);
    *out = OruSharedRef<OruSourceFile>::Make(file, &DeleteSourceFile);
    if (!*out) {
        DeleteSourceFile(file);
        return kOruErrorNoMemory;
    }
    return kOruOk;
}

// The descriptor must match the kind given to Create. A failed open leaves file_ empty, so Open
// may be tried again, as it may after Close.
int32_t OruSourceFile::Open(const OruSourceDescriptor* d) {
    if (d == nullptr || d->kind != kind_) {
        return kOruErrorInvalidArgument;
    }
    if (file_) {
        return kOruErrorState;
    }
    switch (kind_) {
        case OruSourceDescriptor::kLocalFile: {
            OruSharedRef<OruLocalFile> local;
            return Adopt(&file_, OruLocalFile::Open(&local, d->path, d->flags), std::move(local));
        }
        case OruSourceDescriptor::kMemory: {
            OruSharedRef<OruMemoryFile> memory;
            return Adopt(&file_, OruMemoryFile::Open(&memory, d->data, d->size), std::move(memory));
        }
        // Create refuses kinds outside kLocalFile to kHttp, so what remains is opened as HTTP,
        // with path as the URL.
        default: {
            OruSharedRef<OruHttpFile> http;
            return Adopt(&file_, OruHttpFile::Open(&http, d->path, d->httpLimit), std::move(http));
        }
    }
}

OruSourceFile::~OruSourceFile() = default;

int32_t OruSourceFile::Read(void* buffer, uint32_t size, uint32_t* done) {
    return file_ ? file_->Read(buffer, size, done) : kOruErrorState;
}

int32_t OruSourceFile::Write(const void* buffer, uint32_t size, uint32_t* done) {
    return file_ ? file_->Write(buffer, size, done) : kOruErrorState;
}

int32_t OruSourceFile::GetSize(uint64_t* size) {
    return file_ ? file_->GetSize(size) : kOruErrorState;
}

int32_t OruSourceFile::Seek(int64_t offset, int32_t origin, uint64_t* position) {
    return file_ ? file_->Seek(offset, origin, position) : kOruErrorState;
}

// The backing file is let go even when its Close fails, so a second Close answers kOruErrorState.
int32_t OruSourceFile::Close() {
    if (!file_) {
        return kOruErrorState;
    }
    int32_t status = file_->Close();
    file_.Reset();
    return status;
}

void OruSourceFile::Abort() {
    if (file_) {
        file_->Abort();
    }
}

bool OruSourceFile::IsBusy() const { return file_ && file_->IsBusy(); }

int32_t OruLocalFileProvider::Open(const char* path, uint32_t flags, OruSharedRef<OruFile>* out) {
    if (out == nullptr) {
        return kOruErrorInvalidArgument;
    }
    OruSharedRef<OruLocalFile> local;
    return Adopt(out, OruLocalFile::Open(&local, path, flags), std::move(local));
}

// ---------------------------------------------------------------------------
// The loader
// ---------------------------------------------------------------------------

namespace {

bool Canceled(const OruImageLoadOption* option) {
    return option->cancelTest != nullptr && option->cancelTest(option->cancelUserData);
}

}  // namespace

// The result goes both to the caller and to option->status; a null option is replaced by a local
// record, so the code below needs no test for it. The cancel test runs before the decoding and
// again after it, and a surface finished in between is released, leaving *out null with
// kOruErrorCanceled.
int32_t OruImageLoader::Load(OruSurface** out, OruImageContext* context, OruFile* file,
                             OruImageLoadOption* option) {
    OruImageLoadOption defaults;
    if (option == nullptr) {
        option = &defaults;
    }
    if (out == nullptr) {
        return option->status = kOruErrorInvalidArgument;
    }
    *out = nullptr;
    if (Canceled(option)) {
        return option->status = kOruErrorCanceled;
    }
    OruDecodeOption decode{};
    decode.job = option->job;
    decode.targetWidth = option->targetWidth;
    decode.targetHeight = option->targetHeight;
    decode.convertToRgba = option->convertToRgba;
    decode.scaleMode = option->scaleMode;
    decode.maxDimension = option->maxDimension;
    int32_t status = OruSurface::CreateFromFile(out, context, file, &decode);
    if (status == kOruErrorBusy) {
        status = kOruErrorTryAgain;
    }
    // A decoding error keeps its own status even if a cancel came in the meantime.
    if (status == kOruOk && Canceled(option)) {
        (*out)->Release();
        *out = nullptr;
        status = kOruErrorCanceled;
    }
    return option->status = status;
}

// The local reference holds the memory file until Load returns. If opening fails, Load does not
// run, so clearing *out and filling in the status have to be done here.
int32_t OruImageLoader::LoadBuffer(OruSurface** out, OruImageContext* context, const void* data,
                                   uint32_t size, OruImageLoadOption* option) {
    OruSharedRef<OruMemoryFile> memory;
    int32_t status = OruMemoryFile::Open(&memory, data, size);
    if (status != kOruOk) {
        if (out != nullptr) {
            *out = nullptr;
        }
        if (option != nullptr) {
            option->status = status;
        }
        return status;
    }
    return Load(out, context, memory.Get(), option);
}

// ---------------------------------------------------------------------------
// The job holder
// ---------------------------------------------------------------------------

namespace {

class HeldJob;

void DeleteHeldJob(void* job);

// The framework's worker for list items' image jobs (never destroyed: jobs may
// finish after static destructors).
OruJobQueue* ImageWorker() {
    // Created on first use, once even when several threads call. All holders share its single
    // worker, so a long job delays those of other holders.
    static OruJobQueue* queue = [] {
        OruJobQueueOption option;
        option.workerCount = 1;
        return new OruJobQueue("OruItemImageQueue", &option);
    }();
    return queue;
}

}  // namespace

// The holder's jobs, each with a reference, until it finishes or is stopped.
// The holder, its jobs' finish calls and their stops all run on the UI thread
// (or under the UI lock); the worker only runs the jobs and posts their finish.
struct OruJobHolder::State {
    std::mutex lock;
    // Set by Stop and not cleared again, so Submit refuses from then on.
    bool stopped = false;
    std::vector<OruSharedRef<HeldJob>> jobs;
};

namespace {

// Runs the held job on the worker and hands its finish to the UI thread.
class HeldJob : public OruJob, public OruObject {
public:
    using OruObject::operator new;
    using OruObject::operator delete;

    HeldJob(OruJobHolder::State* holder, const OruSharedRef<OruJob>& job)
        : OruJob("OruHeldJob"), holder_(holder), job_(job) {}

    void Cancel() override {
        OruJob::Cancel();
        job_->Cancel();
    }
    // A job canceled while it was still queued is skipped, with 0 as its result.
    int32_t Run() override { return job_->IsCanceled() ? 0 : job_->Run(); }
    void Finish(int32_t result) override;

    void Detach() { holder_ = nullptr; }
    // A reference to itself that keeps the job alive from Submit to Finish. It forms a cycle,
    // which Finish or the failure paths of Submit must break.
    OruSharedRef<HeldJob> self;

private:
    struct Pending {
        OruSharedRef<HeldJob> job;
        int32_t result;
    };
    static void FinishOnUi(void* raw);

    OruJobHolder::State* holder_;  // null once stopped or finished (UI thread)
    OruSharedRef<OruJob> job_;
};

// The position of `job` among the holder's, or the end.
std::vector<OruSharedRef<HeldJob>>::iterator Position(OruJobHolder::State* holder,
                                                      const HeldJob* job) {
    // The caller must hold holder->lock, and the iterator is good just until the list changes.
    return std::find_if(holder->jobs.begin(), holder->jobs.end(),
                        [job](const OruSharedRef<HeldJob>& held) { return held.Get() == job; });
}

void DeleteHeldJob(void* job) { delete static_cast<HeldJob*>(job); }

void HeldJob::Finish(int32_t result) {
    // The record takes its own reference before self is dropped, so the job lives until FinishOnUi
    // deletes the record.
    auto* pending = new (std::nothrow) Pending{self, result};
    self.Reset();
    if (pending == nullptr ||
        OruCallQueue::MainQueue()->Post(&FinishOnUi, pending, "held-job") != kOruOk) {
        delete pending;
    }
}

// The job leaves the list and loses its holder before the wrapped job's Finish is called, and the
// lock is released by then: Finish may submit to, count or stop the same holder, whose mutex is
// not recursive. GetPendingCount no longer includes the job at that point.
void HeldJob::FinishOnUi(void* raw) {
    auto* pending = static_cast<Pending*>(raw);
    HeldJob* job = pending->job.Get();
    bool run = false;
    OruSharedRef<HeldJob> listed;
    // Null after Stop, when the state itself may already be deleted.
    if (OruJobHolder::State* holder = job->holder_) {
        std::lock_guard<std::mutex> hold(holder->lock);
        auto it = Position(holder, job);
        if (it != holder->jobs.end()) {
            run = !holder->stopped;
            listed = std::move(*it);
            holder->jobs.erase(it);
        }
        job->holder_ = nullptr;
    }
    if (run && !job->IsCanceled()) {
        job->job_->Finish(pending->result);
    }
    delete pending;
}

}  // namespace

// If the state cannot be allocated the holder still stands: Submit answers kOruErrorNoMemory, Stop
// does nothing and the count is 0.
OruJobHolder::OruJobHolder(OruImageContext* context)
    : context_(context), state_(new (std::nothrow) State()) {}

OruJobHolder::~OruJobHolder() {
    // This has to come before the delete, because it clears the pointer to the state in each
    // listed job.
    Stop();
    // Jobs still queued keep no pointer to the state once stopped.
    delete state_;
}

// Wraps the job in a HeldJob, lists it with the holder and then queues it; listing comes first so
// that its finish finds the entry.
int32_t OruJobHolder::Submit(const OruSharedRef<OruJob>& job, int32_t value) {
    (void)value;
    if (!job) {
        return kOruErrorInvalidArgument;
    }
    if (state_ == nullptr) {
        return kOruErrorNoMemory;
    }
    auto* held = new HeldJob(state_, job);
    if (held == nullptr) {
        return kOruErrorNoMemory;
    }
    OruSharedRef<HeldJob> self = OruSharedRef<HeldJob>::Make(held, &DeleteHeldJob);
    if (!self) {
        delete held;
        return kOruErrorNoMemory;
    }
    OruSharedRef<OruJob> ref(self);
    // Must be set before Enqueue, since the worker may reach Finish, which copies self, before
    // Enqueue returns.
    held->self = self;
    {
        std::lock_guard<std::mutex> hold(state_->lock);
        if (state_->stopped) {
            held->self.Reset();
            return kOruErrorState;
        }
        state_->jobs.push_back(held->self);
    }
    int32_t status = ImageWorker()->Enqueue(&ref);
    // Undoes the listing. The entry is still there, because finishes and stops run on this same UI
    // thread, and the local self keeps held alive until the function returns.
    if (status != kOruOk) {
        std::lock_guard<std::mutex> hold(state_->lock);
        state_->jobs.erase(Position(state_, held));
        held->Detach();
        held->self.Reset();
    }
    return status;
}

// Jobs are detached under the lock but canceled after it, because Cancel runs the wrapped jobs'
// own code, which might come back to the holder. A job already running ends by itself; its
// FinishOnUi then finds no holder and skips the wrapped Finish. A second Stop finds an empty list.
void OruJobHolder::Stop() {
    if (state_ == nullptr) {
        return;
    }
    std::vector<OruSharedRef<HeldJob>> jobs;
    {
        std::lock_guard<std::mutex> hold(state_->lock);
        state_->stopped = true;
        jobs.swap(state_->jobs);
        for (auto& job : jobs) {
            job->Detach();
        }
    }
    for (auto& job : jobs) {
        job->Cancel();
    }
}

// Counts queued and running jobs as well as those whose finish still waits for the UI thread.
int32_t OruJobHolder::GetPendingCount() const {
    if (state_ == nullptr) {
        return 0;
    }
    std::lock_guard<std::mutex> hold(state_->lock);
    return static_cast<int32_t>(state_->jobs.size());
}
