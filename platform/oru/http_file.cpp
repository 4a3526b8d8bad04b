// OruHttpFile over the platform's HTTP transfer, and OruFile::OpenShared.
#include "platform/oru/oru.h"

#include <strings.h>

#include <mutex>

#include "platform/oru/http_transfer.h"

namespace {

// Process-wide values: a change reaches transfers opened later, while open ones keep what Open
// copied.
std::mutex g_timeoutsLock;
OruHttpTimeouts g_timeouts{5000, 10000, 30000};

// There is no default case; a value outside the enumeration falls to the last return and counts as
// an I/O error, as Connect does.
int32_t ToOruStatus(qelplatform::HttpStatus status) {
    using qelplatform::HttpStatus;
    switch (status) {
        case HttpStatus::Ok:
            return kOruOk;
        case HttpStatus::BadUrl:
            return kOruErrorInvalidArgument;
        case HttpStatus::Connect:
            return kOruErrorIo;
        case HttpStatus::Timeout:
            return kOruErrorTimeout;
        case HttpStatus::Status:
            return kOruErrorHttpStatus;
        case HttpStatus::TooLarge:
            return kOruErrorTooLarge;
        case HttpStatus::Aborted:
            return kOruErrorAborted;
        case HttpStatus::NoMemory:
            return kOruErrorNoMemory;
        case HttpStatus::State:
            return kOruErrorState;
    }
    return kOruErrorIo;
}

// The object is built in memory from Oru_OperatorNew, so it is undone in two steps: the
// destructor, then the matching release.
void DeleteHttpFile(void* object) {
    auto* file = static_cast<OruHttpFile*>(object);
    file->~OruHttpFile();
    Oru_OperatorDelete(file);
}

}  // namespace

struct OruHttpFile::Impl {
    // Guards `transfer` against Close while Abort runs on another thread.
    std::mutex lock;
    qelplatform::HttpTransfer* transfer = nullptr;
};

// Zero in a field brings back that field's default and does not mean "no bound": {0, 20000, 0}
// gives 5000, 20000 and 30000 ms.
void OruHttpFile::SetTimeouts(const OruHttpTimeouts& timeouts) {
    std::lock_guard<std::mutex> hold(g_timeoutsLock);
    g_timeouts.connectMs = timeouts.connectMs != 0 ? timeouts.connectMs : 5000;
    g_timeouts.idleMs = timeouts.idleMs != 0 ? timeouts.idleMs : 10000;
    g_timeouts.totalMs = timeouts.totalMs != 0 ? timeouts.totalMs : 30000;
}

OruHttpTimeouts OruHttpFile::GetTimeouts() {
    std::lock_guard<std::mutex> hold(g_timeoutsLock);
    return g_timeouts;
}

// Sets up the transfer without network traffic; the first Read or GetSize starts it. Ownership
// passes step by step, the transfer to impl, impl to the file and the file to *out, and each
// failure releases what exists by then.
int32_t OruHttpFile::Open(OruSharedRef<OruHttpFile>* out, const char* url, uint32_t limit) {
    if (out == nullptr) {
        return kOruErrorInvalidArgument;
    }
    out->Reset();
    const OruHttpTimeouts t = GetTimeouts();
    qelplatform::HttpRequestSpec plan{};
    plan.url = url;
    // HttpTransfer takes 0 as no limit, so zero is replaced here and the file stays bounded.
    plan.limit = limit != 0 ? limit : kDefaultLimit;
    plan.timeouts = {t.connectMs, t.idleMs, t.totalMs};
    qelplatform::HttpStatus status = qelplatform::HttpStatus::Ok;
    // A null or malformed url is refused inside Create and comes back as kOruErrorInvalidArgument.
    qelplatform::HttpTransfer* transfer = qelplatform::HttpTransfer::Create(plan, &status);
    if (transfer == nullptr) {
        return ToOruStatus(status);
    }
    auto* impl = new (std::nothrow) Impl;
    void* raw = Oru_OperatorNew(sizeof(OruHttpFile));
    if (impl == nullptr || raw == nullptr) {
        delete impl;
        Oru_OperatorDelete(raw);
        delete transfer;
        return kOruErrorNoMemory;
    }
    impl->transfer = transfer;
    auto* file = new (raw) OruHttpFile(impl);
    *out = OruSharedRef<OruHttpFile>::Make(file, &DeleteHttpFile);
    // The file owns impl and the transfer by now, so destroying it releases all three.
    if (!*out) {
        DeleteHttpFile(file);
        return kOruErrorNoMemory;
    }
    return kOruOk;
}

OruHttpFile::~OruHttpFile() {
    Close();
    delete impl_;
}

// With a size above 0, kOruOk and *done 0 together mark the end of the body.
int32_t OruHttpFile::Read(void* buffer, uint32_t size, uint32_t* done) {
    if (done != nullptr) {
        *done = 0;
    }
    if (done == nullptr || (buffer == nullptr && size != 0)) {
        return kOruErrorInvalidArgument;
    }
    // Only the reading thread closes, so the transfer stays while it reads.
    qelplatform::HttpTransfer* transfer = impl_->transfer;
    if (transfer == nullptr) {
        return kOruErrorState;
    }
    size_t got = 0;
    const int32_t rc = ToOruStatus(transfer->Read(buffer, size, &got));
    *done = static_cast<uint32_t>(got);
    return rc;
}

int32_t OruHttpFile::Write(const void*, uint32_t, uint32_t* done) {
    if (done != nullptr) {
        *done = 0;
    }
    return kOruErrorState;
}

int32_t OruHttpFile::GetSize(uint64_t* size) {
    if (size == nullptr) {
        return kOruErrorInvalidArgument;
    }
    qelplatform::HttpTransfer* transfer = impl_->transfer;
    if (transfer == nullptr) {
        return kOruErrorState;
    }
    // Blocks until the final head is in, starting the transfer if need be; body bytes that arrive
    // meanwhile stay buffered for Read.
    const int32_t rc = ToOruStatus(transfer->WaitHead());
    if (rc != kOruOk) {
        return rc;
    }
    // Without a Content-Length, as in a chunked answer, the size is unknown and *size stays
    // untouched.
    if (transfer->GetContentLength() < 0) {
        return kOruErrorState;
    }
    *size = static_cast<uint64_t>(transfer->GetContentLength());
    return kOruOk;
}

int32_t OruHttpFile::Seek(int64_t, int32_t, uint64_t*) { return kOruErrorState; }

// The pointer is taken out under the lock and deleted after it: an Abort already running finishes
// first, and a later one finds null. A second Close deletes null and answers kOruOk, so the
// destructor may call it again.
int32_t OruHttpFile::Close() {
    qelplatform::HttpTransfer* transfer = nullptr;
    {
        std::lock_guard<std::mutex> hold(impl_->lock);
        transfer = impl_->transfer;
        impl_->transfer = nullptr;
    }
    delete transfer;
    return kOruOk;
}

// Holding the lock through the call keeps Close from deleting the transfer halfway. Read takes no
// lock, so a blocked reader cannot hold this up.
void OruHttpFile::Abort() {
    std::lock_guard<std::mutex> hold(impl_->lock);
    if (impl_->transfer != nullptr) {
        impl_->transfer->Abort();
    }
}

bool OruHttpFile::IsBusy() const {
    std::lock_guard<std::mutex> hold(impl_->lock);
    return impl_->transfer != nullptr && impl_->transfer->IsBusy();
}

int32_t OruFile::OpenShared(OruSharedRef<OruFile>* out, const char* source, uint32_t httpLimit) {
    if (out == nullptr || source == nullptr) {
        return kOruErrorInvalidArgument;
    }
    out->Reset();
    // Anything that names the http(s) scheme goes to the HTTP file, which
    // refuses it when malformed: it never falls back to a device path.
    if (strncasecmp(source, "http:", 5) == 0 || strncasecmp(source, "https:", 6) == 0) {
        // "http:x" comes here and is refused by Open, whereas "httpd.conf" has no colon after
        // "http" and is opened as a local path.
        OruSharedRef<OruHttpFile> file;
        const int32_t rc = OruHttpFile::Open(&file, source, httpLimit);
        *out = file;
        return rc;
    }
    OruSharedRef<OruLocalFile> file;
    const int32_t rc = OruLocalFile::Open(&file, source, OruLocalFile::kFlagRead);
    *out = file;
    return rc;
}
