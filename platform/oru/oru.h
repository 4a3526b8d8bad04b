// QelOru: the application framework the dialog is built on (stand-in).
//
// Contract shared by every call in this header:
// - Status codes are int32_t values: 0 is success, errors have the high bit set
//   (the kOruError* constants below). Nothing throws.
// - Waits and time-outs are in microseconds; a time-out of 0 means "no limit".
//   The one exception is OruThread::Sleep, which takes milliseconds.
// - A tick is an unsigned 64-bit count of microseconds since 0001-01-01 00:00 UTC.
// - 16-bit text is char16_t (UTF-16 code units); wchar_t is never used for it.
// - Objects come from Oru_OperatorNew/Oru_OperatorDelete, data buffers from the
//   64-byte aligned C-style allocator (Oru_memalign/Oru_free). The two must never
//   be mixed: debug builds tag every block and abort on a mismatch.
// - Every copy into a caller's buffer is bounded by the size the caller passes.
#pragma once

#include <atomic>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <new>

// ---------------------------------------------------------------------------
// Status codes
// ---------------------------------------------------------------------------
inline constexpr int32_t kOruOk = 0;
inline constexpr int32_t kOruErrorInvalidArgument = static_cast<int32_t>(0x80AF5001);
inline constexpr int32_t kOruErrorNoMemory = static_cast<int32_t>(0x80AF5002);
inline constexpr int32_t kOruErrorTimeout = static_cast<int32_t>(0x80AF5003);
inline constexpr int32_t kOruErrorBusy = static_cast<int32_t>(0x80AF5004);
inline constexpr int32_t kOruErrorNotFound = static_cast<int32_t>(0x80AF5005);
inline constexpr int32_t kOruErrorIo = static_cast<int32_t>(0x80AF5006);
inline constexpr int32_t kOruErrorState = static_cast<int32_t>(0x80AF5007);
inline constexpr int32_t kOruErrorNotOwner = static_cast<int32_t>(0x80AF5008);

// ---------------------------------------------------------------------------
// Memory
// ---------------------------------------------------------------------------
// Object allocator: every object, container block and control block. Returns
// null when the memory is exhausted; size 0 yields a unique non-null block.
void* Oru_OperatorNew(size_t size);
// Frees a block of Oru_OperatorNew; null is ignored.
void Oru_OperatorDelete(void* block);
// Short-lived work buffers; freed with Oru_FreeTemp only.
void* Oru_AllocTemp(size_t size);
void Oru_FreeTemp(void* block);
// C-style allocator for data buffers. The block is aligned to `alignment`
// (a power of two; values below 64 are raised to 64). Freed with Oru_free only.
void* Oru_memalign(size_t alignment, size_t size);
void Oru_free(void* block);

// ---------------------------------------------------------------------------
// Shared references handed to and received from the framework
// ---------------------------------------------------------------------------
// Control block {object, use count, weak count, deleter}. The creator fills it
// with counts 1 and 1; both counts change only atomically. The deleter is called
// once with `object` when the use count falls to 0; the block itself is freed
// (Oru_OperatorDelete) when the weak count then falls to 0.
struct OruSharedControl {
    void* object;
    std::atomic<int32_t> useCount;
    std::atomic<int32_t> weakCount;
    void (*deleter)(void* object);
};

template <class T>
class OruSharedRef {
public:
    OruSharedRef() = default;
    // Adopts one use-count unit that the caller already holds in `control`.
    OruSharedRef(T* object, OruSharedControl* control) : object_(object), control_(control) {}
    OruSharedRef(const OruSharedRef& other) : object_(other.object_), control_(other.control_) {
        Acquire();
    }
    OruSharedRef(OruSharedRef&& other) noexcept : object_(other.object_), control_(other.control_) {
        other.object_ = nullptr;
        other.control_ = nullptr;
    }
    template <class U>
    OruSharedRef(const OruSharedRef<U>& other)  // NOLINT: implicit upcast, as for pointers
        : object_(other.Get()), control_(other.GetControl()) {
        Acquire();
    }
    ~OruSharedRef() { Reset(); }

    OruSharedRef& operator=(const OruSharedRef& other) {
        if (object_ == other.object_ && control_ == other.control_) {
            return *this;
        }
        OruSharedRef copy(other);
        Swap(copy);
        return *this;
    }
    OruSharedRef& operator=(OruSharedRef&& other) noexcept {
        if (this != &other) {
            Reset();
            object_ = other.object_;
            control_ = other.control_;
            other.object_ = nullptr;
            other.control_ = nullptr;
        }
        return *this;
    }

    // A new reference to `object` with a fresh control block {object, 1, 1,
    // deleter}. When the block cannot be allocated the reference is empty and
    // the caller still owns `object`.
    static OruSharedRef Make(T* object, void (*deleter)(void*)) {
        if (object == nullptr) {
            return OruSharedRef();
        }
        void* raw = Oru_OperatorNew(sizeof(OruSharedControl));
        if (raw == nullptr) {
            return OruSharedRef();
        }
        auto* control = new (raw) OruSharedControl{object, 1, 1, deleter};
        return OruSharedRef(object, control);
    }

    // Drops this reference: deleter at use count 0, block freed at weak count 0.
    void Reset() {
        OruSharedControl* control = control_;
        object_ = nullptr;
        control_ = nullptr;
        if (control == nullptr) {
            return;
        }
        if (control->useCount.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            if (control->deleter != nullptr) {
                control->deleter(control->object);
            }
            if (control->weakCount.fetch_sub(1, std::memory_order_acq_rel) == 1) {
                control->~OruSharedControl();
                Oru_OperatorDelete(control);
            }
        }
    }

    void Swap(OruSharedRef& other) noexcept {
        T* object = object_;
        OruSharedControl* control = control_;
        object_ = other.object_;
        control_ = other.control_;
        other.object_ = object;
        other.control_ = control;
    }

    T* Get() const { return object_; }
    T* operator->() const { return object_; }
    T& operator*() const { return *object_; }
    explicit operator bool() const { return object_ != nullptr; }
    OruSharedControl* GetControl() const { return control_; }
    int32_t GetUseCount() const {
        return control_ == nullptr ? 0 : control_->useCount.load(std::memory_order_acquire);
    }

private:
    void Acquire() {
        if (control_ != nullptr) {
            control_->useCount.fetch_add(1, std::memory_order_relaxed);
        }
    }

    T* object_ = nullptr;
    OruSharedControl* control_ = nullptr;
};

// ---------------------------------------------------------------------------
// Texts
// ---------------------------------------------------------------------------
// Narrow (8-bit, usually UTF-8) string {text, length}. An empty string holds the
// one shared empty value, which is never freed. Assignment is safe when source
// and target are the same object or share the text. Allocation failure leaves
// the string empty and is reported by the bool results.
class OruString {
public:
    OruString();
    OruString(const char* text);  // NOLINT: implicit from a C text, as the system uses it
    OruString(const char* text, int32_t length);
    OruString(const OruString& other);
    OruString(OruString&& other) noexcept;
    ~OruString();
    OruString& operator=(const OruString& other);
    OruString& operator=(OruString&& other) noexcept;
    OruString& operator=(const char* text);

    // Replace the text; length -1 means "up to the NUL". False when out of memory.
    bool Set(const char* text, int32_t length = -1);
    bool Append(const char* text, int32_t length = -1);
    bool Append(const OruString& other) { return Append(other.text_, other.length_); }
    void Clear();

    const char* GetText() const { return text_; }
    int32_t GetLength() const { return length_; }
    bool IsEmpty() const { return length_ == 0; }
    // True when the string holds the shared empty value (owns no buffer).
    bool IsSharedEmpty() const;
    // Byte-wise comparison as strcmp over the NUL-terminated texts.
    int32_t Compare(const OruString& other) const;
    bool operator==(const OruString& other) const;
    bool operator!=(const OruString& other) const { return !(*this == other); }
    bool operator==(const char* text) const;

    // The shared empty value's text.
    static const char* SharedEmpty();

private:
    char* text_;
    int32_t length_;
};

// Wide (UTF-16) string {text, length in units}; same rules as OruString.
class OruWString {
public:
    OruWString();
    OruWString(const char16_t* text);  // NOLINT: implicit from a C text, as the system uses it
    OruWString(const char16_t* text, int32_t length);
    OruWString(const OruWString& other);
    OruWString(OruWString&& other) noexcept;
    ~OruWString();
    OruWString& operator=(const OruWString& other);
    OruWString& operator=(OruWString&& other) noexcept;
    OruWString& operator=(const char16_t* text);

    bool Set(const char16_t* text, int32_t length = -1);
    bool Append(const char16_t* text, int32_t length = -1);
    bool Append(const OruWString& other) { return Append(other.text_, other.length_); }
    void Clear();

    const char16_t* GetText() const { return text_; }
    int32_t GetLength() const { return length_; }
    bool IsEmpty() const { return length_ == 0; }
    bool IsSharedEmpty() const;
    int32_t Compare(const OruWString& other) const;
    bool operator==(const OruWString& other) const;
    bool operator!=(const OruWString& other) const { return !(*this == other); }

    static const char16_t* SharedEmpty();

private:
    char16_t* text_;
    int32_t length_;
};

// UTF-8 to UTF-16. Ill-formed input becomes U+FFFD, one per maximal ill-formed
// subpart (Unicode 15 section 3.9, the practice Python's "replace" follows);
// supplementary characters become surrogate pairs. length -1: up to the NUL.
// A null text gives an empty string; out of memory gives an empty string.
OruWString Oru_Utf8ToWString(const char* utf8, int32_t length = -1);
// UTF-16 to UTF-8. Lone surrogates become U+FFFD (EF BF BD).
OruString Oru_WStringToUtf8(const char16_t* text, int32_t length = -1);
OruString Oru_WStringToUtf8(const OruWString& text);

// Incremental UTF-16 to UTF-8 converter kept by callers that want the bytes
// and their count without an OruString.
class OruUtfConverter {
public:
    OruUtfConverter();
    ~OruUtfConverter();
    OruUtfConverter(const OruUtfConverter&) = delete;
    OruUtfConverter& operator=(const OruUtfConverter&) = delete;
    // Converts `text` (length -1: up to the NUL); false when out of memory.
    bool InitFromWString(const char16_t* text, int32_t length = -1);
    bool InitFromWString(const OruWString& text) {
        return InitFromWString(text.GetText(), text.GetLength());
    }
    // NUL-terminated UTF-8 of the last conversion ("" before any).
    const char* GetUtf8() const;
    // Bytes of GetUtf8 without the terminator.
    int32_t GetUtf8Length() const;

private:
    OruString utf8_;
};

// printf-style formatting, our own implementation. The result is the number of
// units the whole text needs (without the terminator), whatever `size` is: a
// first pass with size 0 (buffer may be null) yields the length. At most
// size-1 units and a terminator are written when size > 0. A malformed
// conversion, a null format, or a floating-point width or precision over 4096
// yields -1 (the text so far is terminated). %n writes nothing. Conversions: d i u o x X c s p n(ignored) % e E f F g G
// a A, flags "-+ #0", width and precision (also *), lengths hh h l ll j z t L.
int32_t Oru_vsnprintf(char* buffer, size_t size, const char* format, va_list args)
    __attribute__((format(printf, 3, 0)));
int32_t Oru_snprintf(char* buffer, size_t size, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
// The wide forms over char16_t: %s takes a char16_t text, %hs a narrow UTF-8
// text, %c one UTF-16 unit; size and result count UTF-16 units.
int32_t Oru_vswprintf(char16_t* buffer, size_t size, const char16_t* format, va_list args);
int32_t Oru_FormatText(char16_t* buffer, size_t size, const char16_t* format, ...);

// Decimal conversion: optional white space and sign, then leading digits; stops
// at the first other character. Saturates at INT32_MIN and INT32_MAX. Null: 0.
int32_t Oru_atoi(const char* text);
size_t Oru_strlen(const char* text);
char* Oru_strchr(const char* text, int c);
int Oru_strcmp(const char* a, const char* b);
// ASCII upper case; every other value is returned unchanged.
int Oru_toupper(int c);
void Oru_qsort(void* base, size_t count, size_t size, int (*compare)(const void*, const void*));
// Process-wide pseudo-random generator (linear congruential, 15-bit results
// 0..0x7FFF), safe to call from any thread. The same seed gives the same series.
void Oru_srand(uint32_t seed);
int32_t Oru_rand();
// Framework hook called by the console trace sink; does nothing here.
void Oru_UnknownD41FD265();

// ---------------------------------------------------------------------------
// Locks
// ---------------------------------------------------------------------------
// Lock names (OruMutex, OruCond, OruRWLock) are kept whole up to
// kOruLockNameMax characters, enough for every name the system makes (such as
// "QelTgoMailerProxyWaiteQueue_cond_empty"); a longer name is cut there.
inline constexpr size_t kOruLockNameMax = 63;

// Named mutex. Plain (error-checking) unless created with kAttrRecursive, in
// which case the holder may lock it again and must unlock it as often.
class OruMutex {
public:
    static constexpr uint32_t kAttrRecursive = 0x1;

    explicit OruMutex(const char* name, uint32_t attribute = 0);
    ~OruMutex();
    OruMutex(const OruMutex&) = delete;
    OruMutex& operator=(const OruMutex&) = delete;

    // 0; a plain mutex locked again by its holder answers kOruErrorBusy at once
    // instead of deadlocking.
    int32_t Lock();
    // 0, or kOruErrorBusy when another thread holds it.
    int32_t TryLock();
    // 0, or kOruErrorNotOwner when the caller does not hold it.
    int32_t Unlock();
    const char* GetName() const { return name_; }
    void* NativeHandle() { return &storage_; }

private:
    friend class OruCond;

    char name_[kOruLockNameMax + 1];
    bool recursive_;
    // The holder and its depth, kept here so that re-locks and strangers'
    // unlocks are answered before the host lock is touched.
    std::atomic<uintptr_t> owner_{0};
    int32_t depth_ = 0;
    alignas(8) unsigned char storage_[64];
};

// Condition bound to one OruMutex, which the waiter holds (a recursive one at any
// depth: the wait releases it fully and restores the depth).
class OruCond {
public:
    OruCond(const char* name, OruMutex* mutex);
    ~OruCond();
    OruCond(const OruCond&) = delete;
    OruCond& operator=(const OruCond&) = delete;

    // Releases the mutex, waits for a signal or the time-out (microseconds; 0 =
    // no limit), takes the mutex back. 0, or kOruErrorTimeout. Callers re-test
    // their predicate: wake-ups may be spurious. kOruErrorNotOwner when the
    // caller does not hold the mutex.
    int32_t Wait(uint32_t timeoutUs = 0);
    int32_t Signal();
    // Wakes every waiter.
    int32_t Broadcast();
    const char* GetName() const { return name_; }

private:
    char name_[kOruLockNameMax + 1];
    OruMutex* mutex_;
    alignas(8) unsigned char storage_[64];
};

// Named reader/writer lock: any number of shared holders or one exclusive.
// The holders are tracked, so misuse is answered before the host lock is
// touched, as OruMutex does: an unlock by a thread that does not hold the lock
// that way answers kOruErrorNotOwner, and a request that would deadlock (the
// exclusive holder locking again in either mode, a shared holder asking for
// exclusive) answers kOruErrorBusy at once. A shared holder may take it shared
// again and then unlocks it as often.
class OruRWLock {
public:
    explicit OruRWLock(const char* name);
    ~OruRWLock();
    OruRWLock(const OruRWLock&) = delete;
    OruRWLock& operator=(const OruRWLock&) = delete;

    // 0, kOruErrorBusy (would deadlock), kOruErrorNoMemory.
    int32_t LockShared();
    // 0, or kOruErrorNotOwner when the caller does not hold it shared.
    int32_t UnlockShared();
    // 0, kOruErrorBusy (would deadlock), kOruErrorNoMemory.
    int32_t LockExclusive();
    // 0, or kOruErrorNotOwner when the caller does not hold it exclusively.
    int32_t UnlockExclusive();
    const char* GetName() const { return name_; }

private:
    struct Holders;

    char name_[kOruLockNameMax + 1];
    // The exclusive holder; only that thread stores its own id, so its
    // relaxed read by the caller is exact, as in OruMutex.
    std::atomic<uintptr_t> owner_{0};
    // The shared holders and their depths (null when it could not be made).
    Holders* holders_;
    alignas(8) unsigned char storage_[64];
};

// The framework's global UI lock (recursive), taken around widget access from
// threads other than the UI thread.
class OruUiLock {
public:
    static OruUiLock* Instance();
    void Lock();
    void Unlock();

private:
    OruUiLock();
    OruMutex mutex_;
};

// ---------------------------------------------------------------------------
// Threads
// ---------------------------------------------------------------------------
// A real thread with a visible name (cut to 15 characters for the kernel). The
// priority is recorded, not applied; stacks are at least 256 KiB. A subclass
// supplies ThreadMain, which the framework calls on the new thread.
class OruThread {
public:
    OruThread(uint32_t priority, uint32_t stackSize, const char* name, uint32_t option = 0);
    // Requests exit and joins a thread that was started and not yet joined.
    // The owner stops and joins a running thread before destroying the
    // subclass: by the time this runs, the subclass's part is already gone.
    virtual ~OruThread();
    OruThread(const OruThread&) = delete;
    OruThread& operator=(const OruThread&) = delete;

    // 0; kOruErrorBusy while the thread runs; kOruErrorNoMemory or kOruErrorIo
    // when the thread cannot be made. Clears the exit request.
    int32_t Start();
    // True from a successful Start until ThreadMain has returned.
    bool IsRunning() const;
    // Waits until ThreadMain has returned. 0; kOruErrorState when never started
    // or called from the thread itself.
    int32_t Join();
    void RequestExit();
    bool IsExitRequested() const;
    // Suspends the calling thread for `milliseconds`.
    static void Sleep(uint32_t milliseconds);

    const char* GetName() const { return name_; }
    uint32_t GetPriority() const { return priority_; }
    uint32_t GetStackSize() const { return stackSize_; }
    uint32_t GetOption() const { return option_; }

protected:
    virtual void ThreadMain() = 0;

private:
    static void* Entry(void* self);

    char name_[32];
    uint32_t priority_;
    uint32_t stackSize_;
    uint32_t option_;
    std::atomic<bool> running_{false};
    std::atomic<bool> exitRequested_{false};
    bool joinable_ = false;
    uintptr_t handle_ = 0;
};

// ---------------------------------------------------------------------------
// Call queues
// ---------------------------------------------------------------------------
// A first-in-first-out queue of calls {function, argument}. The main queue's
// calls run on the UI thread; a named queue's calls run on the thread that owns
// it (the one that calls RunPending). Calls run one at a time, in the order they
// were accepted.
class OruCallQueue {
public:
    typedef void (*Function)(void* argument);

    explicit OruCallQueue(const char* name);
    // Calls still waiting are dropped, not run.
    ~OruCallQueue();
    OruCallQueue(const OruCallQueue&) = delete;
    OruCallQueue& operator=(const OruCallQueue&) = delete;

    // The process's main queue, run by the UI thread.
    static OruCallQueue* MainQueue();

    // Appends a call; 0, kOruErrorInvalidArgument for a null function,
    // kOruErrorNoMemory. The tag is a caller's label and may be null.
    int32_t Post(Function function, void* argument, const char* tag = nullptr);
    // Returns once every call posted before it has run, the running one
    // included (later posts still run afterwards). 0 or kOruErrorTimeout
    // (timeout in microseconds, 0 = no limit). On the thread that runs the
    // queue it returns 0 at once; on the UI thread for the main queue this is a
    // caller error that asserts in debug builds, since running calls inside a
    // call would re-enter the caller. When no UI thread runs, Flush on the main
    // queue runs the waiting calls on the calling thread.
    int32_t Flush(uint32_t timeoutUs = 0);
    // Runs every call waiting now, on the calling thread; returns how many ran.
    // For named queues only (the UI thread runs the main queue).
    int32_t RunPending();
    // Calls waiting (not yet started).
    int32_t GetPendingCount() const;
    const char* GetName() const { return name_; }

private:
    friend struct OruCallQueueAccess;
    char name_[32];
    void* impl_;
};

// ---------------------------------------------------------------------------
// Jobs and job queues
// ---------------------------------------------------------------------------
// A unit of work run by an OruJobQueue worker: Run, then Finish with Run's
// result. Cancel sets the cancel request that IsCanceled reports; subclasses
// that override Cancel call OruJob::Cancel too.
class OruJob {
public:
    explicit OruJob(const char* name, uint32_t flags = 0);
    virtual ~OruJob();
    OruJob(const OruJob&) = delete;
    OruJob& operator=(const OruJob&) = delete;

    virtual void Cancel();
    virtual int32_t Run() = 0;
    // Called on the worker after Run with its result, or with 0 when the job
    // was cancelled before it started (Run is then skipped).
    virtual void Finish(int32_t result);

    bool IsCanceled() const { return canceled_.load(std::memory_order_acquire); }
    const char* GetName() const { return name_; }
    uint32_t GetFlags() const { return flags_; }

private:
    char name_[32];
    uint32_t flags_;
    std::atomic<bool> canceled_{false};
};

struct OruJobQueueOption {
    OruJobQueueOption();
    uint32_t priority;
    uint32_t stackSize;
    uint32_t workerCount;
};

// Named queue of jobs run by workerCount worker threads named after the queue.
// With one worker the jobs run one after another in queue order.
class OruJobQueue {
public:
    // option null: defaults (one worker).
    OruJobQueue(const char* name, const OruJobQueueOption* option);
    // Cancels what is left, lets the workers give every job its finish call,
    // then joins them. Never destroyed from one of its own jobs (a worker
    // cannot join itself).
    ~OruJobQueue();
    OruJobQueue(const OruJobQueue&) = delete;
    OruJobQueue& operator=(const OruJobQueue&) = delete;

    // Queues the job and keeps a reference of its own until the job's finish
    // call has returned. May be called from inside a finish call. 0,
    // kOruErrorInvalidArgument (null or empty reference), kOruErrorState
    // (queue being destroyed, or no worker thread could be made),
    // kOruErrorNoMemory.
    int32_t Enqueue(const OruSharedRef<OruJob>* job);
    // Jobs queued or running, each until its finish call has returned.
    int32_t GetJobCount() const;
    // Calls Cancel of every queued and running job, without holding the
    // queue's lock (a job's Cancel may block). Queued jobs then get only their
    // finish call, with result 0, in queue order.
    int32_t CancelAll();
    // Waits until GetJobCount is 0. 0 or kOruErrorTimeout (0 = no limit).
    int32_t WaitAll(uint32_t timeoutUs = 0);
    const char* GetName() const { return name_; }

private:
    char name_[32];
    void* impl_;
};

// ---------------------------------------------------------------------------
// Date and time
// ---------------------------------------------------------------------------
// Calendar date and time to the microsecond, read from the one settable clock
// that also stands behind the Rtc_* calls.
struct OruDateTime {
    uint16_t year = 0;
    uint16_t month = 0;
    uint16_t day = 0;
    uint16_t hour = 0;
    uint16_t minute = 0;
    uint16_t second = 0;
    uint32_t microsecond = 0;

    // Current local time (UTC plus the clock's time-zone offset) and UTC.
    static int32_t GetCurrentLocal(OruDateTime* out);
    static int32_t GetCurrentUtc(OruDateTime* out);

    // Microseconds since 0001-01-01 00:00 (the tick of this date-time).
    // kOruErrorInvalidArgument when a component is out of range.
    int32_t ToTick(uint64_t* tick) const;
    int32_t FromTick(uint64_t tick);
    // Adds (or with a negative count subtracts) minutes, carrying into the
    // date. kOruErrorInvalidArgument when invalid or out of the year 1-9999 range.
    int32_t AddMinutes(int64_t minutes);
    // strftime-style text of this date-time in the C locale ("%x %X" gives
    // "02/29/24 23:59:58"). Returns the length written, or -1 when the buffer
    // is too small or the date is invalid (the buffer then holds "").
    int32_t FormatLocal(char* buffer, size_t size, const char* pattern) const;

    bool operator==(const OruDateTime& other) const = default;
};

// ---------------------------------------------------------------------------
// Files
// ---------------------------------------------------------------------------
// A file source opened by the framework. Offsets and sizes are bytes.
class OruFile {
public:
    OruFile() = default;
    virtual ~OruFile();
    OruFile(const OruFile&) = delete;
    OruFile& operator=(const OruFile&) = delete;

    // Reads up to `size` bytes; *done gets the count (0 at the end). 0 or an error.
    virtual int32_t Read(void* buffer, uint32_t size, uint32_t* done) = 0;
    virtual int32_t Write(const void* buffer, uint32_t size, uint32_t* done) = 0;
    virtual int32_t GetSize(uint64_t* size) = 0;
    // origin 0 start, 1 current, 2 end; *position (may be null) gets the new offset.
    virtual int32_t Seek(int64_t offset, int32_t origin, uint64_t* position) = 0;
    virtual int32_t Close() = 0;
    // Ends a transfer in progress (HTTP sources); nothing for local files.
    virtual void Abort() {}
    virtual bool IsBusy() const { return false; }

    // Opens a source as a shared file: an "http://" or "https://" address as an
    // OruHttpFile bounded by `httpLimit` bytes (0: its default), any other text
    // as a device path read through OruLocalFile. *out gets the only
    // reference. The codes of the two Open calls.
    static int32_t OpenShared(OruSharedRef<OruFile>* out, const char* source, uint32_t httpLimit);
};

// A file under a device path ("ur0:mail/x"), mapped as platform/kernel says.
// Flags: 0x1 read, 0x2 write, 0x200 create, 0x400 truncate (the framework's
// forms: 1 read, 0x203 read/write/create, 0x603 also truncating); 0x10000 is
// ignored and any other bit is an error. Files are created 0644.
class OruLocalFile : public OruFile {
public:
    static constexpr uint32_t kFlagRead = 0x1;
    static constexpr uint32_t kFlagWrite = 0x2;
    static constexpr uint32_t kFlagCreate = 0x200;
    static constexpr uint32_t kFlagTruncate = 0x400;

    // Opens `path` and fills *out with the only reference to the new file.
    // 0, kOruErrorInvalidArgument (bad flags or path), kOruErrorNotFound,
    // kOruErrorIo, kOruErrorNoMemory. *out is left empty on failure.
    static int32_t Open(OruSharedRef<OruLocalFile>* out, const char* path, uint32_t flags);

    ~OruLocalFile() override;
    int32_t Read(void* buffer, uint32_t size, uint32_t* done) override;
    int32_t Write(const void* buffer, uint32_t size, uint32_t* done) override;
    int32_t GetSize(uint64_t* size) override;
    int32_t Seek(int64_t offset, int32_t origin, uint64_t* position) override;
    int32_t Close() override;

private:
    explicit OruLocalFile(int fd) : fd_(fd) {}
    int fd_;
};

// ---------------------------------------------------------------------------
// Exit handlers
// ---------------------------------------------------------------------------
// The module registers each global object's destructor at its start;
// Oru_RunExitHandlers (the module's stop) runs them in reverse order of
// registration and forgets them. 0 or kOruErrorNoMemory.
int32_t Oru_RegisterExitHandler(void (*handler)(void* argument), void* argument);
void Oru_RunExitHandlers();

// ---------------------------------------------------------------------------
// UI thread (driven by the host program and by tests, never by the module)
// ---------------------------------------------------------------------------
// Starts the UI thread that runs the main call queue; 0 or kOruErrorBusy when
// it already runs.
int32_t OruUiThread_Start();
// Runs every call already posted, then ends and joins the UI thread. 0, or
// kOruErrorState when it does not run. Calls posted later wait for a new start.
int32_t OruUiThread_Stop();
// Waits until the main queue is empty and the UI thread idle (no call
// running). 0, kOruErrorTimeout (0 = no limit), kOruErrorState when no UI
// thread runs or when called on the UI thread.
int32_t OruUiThread_RunUntilIdle(uint32_t timeoutUs = 0);
// True on the UI thread.
bool OruUiThread_IsCurrent();

// ---------------------------------------------------------------------------
// Further parts of the framework, each in a header of its own
// ---------------------------------------------------------------------------
#include "platform/oru/oru_http_file.h"
#include "platform/oru/oru_memory_file.h"
#include "platform/oru/oru_surface.h"
#include "platform/oru/oru_image_load.h"
#include "platform/oru/oru_widget.h"
#include "platform/oru/oru_widget_kinds.h"
#include "platform/oru/oru_plugin.h"
#include "platform/oru/oru_list.h"
#include "platform/oru/oru_graphics.h"
#include "platform/oru/oru_dist.h"
