// The diagnostic trace facility. A print formats one message (at most 511
// characters) and hands it, stamped with the local time and the calling
// thread's id, to every sink; each sink runs its filters and writes the
// record in one of two line formats. Any thread may print. Prints hold the
// reload lock shared; installing and removing the sinks hold it exclusively,
// and the trace lock keeps two records from being written at once.
//
// The reload lock and the sink list are module globals: StartTraceGlobals
// builds them (from the module's start list) and module stop destroys them.
// Before that, and between TraceTeardown and the next TraceSetup, prints are
// dropped.
#pragma once

#include <cstdint>

#include "common/framework_object.h"
#include "common/vector.h"
#include "platform/oru/oru.h"

namespace core {

// Record kinds with a line format; other kinds pass the filters of both and
// write an empty text.
inline constexpr int32_t kTraceKindLine = 0;
inline constexpr int32_t kTraceKindCall = 1;
// Bytes of the message buffer (511 characters and the terminator).
inline constexpr int32_t kTraceMessageSize = 512;

struct TgoTraceRecord {
    int32_t kind;
    OruDateTime time;
    uint32_t threadId;
    const char* category;
    int32_t level;
    const char* function;
    const char* file;
    int32_t line;
    const char* message;
};

class LockInterface : public common::FrameworkObject {
  public:
    virtual ~LockInterface() = default;
    virtual void Lock() = 0;
    virtual void Unlock() = 0;
};

// Serialises the writing of records: the mutex "_TGO_TRACE_MUTEX_".
class TgoTraceLock : public LockInterface {
  public:
    TgoTraceLock() : mutex_("_TGO_TRACE_MUTEX_", 0) {}
    void Lock() override { (void)mutex_.Lock(); }
    void Unlock() override { (void)mutex_.Unlock(); }

  private:
    OruMutex mutex_;
};

class TgoTraceFilter : public common::FrameworkObject {
  public:
    virtual ~TgoTraceFilter() = default;
    // True to pass the record, false to drop it.
    virtual bool Check(int32_t kind, const char* category, int32_t level,
                       const char* message) const = 0;
};

// Passes records of other kinds; for its kind, every level when the maximum
// is 0, otherwise levels up to the maximum (parsed from text).
class TgoLevelNumberFilter : public TgoTraceFilter {
  public:
    TgoLevelNumberFilter(int32_t kind, const char* maximumLevel);
    bool Check(int32_t kind, const char* category, int32_t level,
               const char* message) const override;

  private:
    int32_t kind_;
    int32_t maximum_;
};

// Passes records of other kinds, and every record when the list or the
// record's category is empty; otherwise only a category equal to an entry.
class TgoPatternListFilter : public TgoTraceFilter {
  public:
    TgoPatternListFilter(int32_t kind, const common::Vector<OruString>& categories);
    bool Check(int32_t kind, const char* category, int32_t level,
               const char* message) const override;

  private:
    int32_t kind_;
    common::Vector<OruString> categories_;
};

// Passes records of other kinds, and every record when the pattern is empty;
// otherwise only a message that contains the pattern.
class TgoLevelPatternFilter : public TgoTraceFilter {
  public:
    TgoLevelPatternFilter(int32_t kind, const OruString& pattern);
    bool Check(int32_t kind, const char* category, int32_t level,
               const char* message) const override;

  private:
    int32_t kind_;
    OruString pattern_;
};

class TgoTraceSink : public common::FrameworkObject {
  public:
    virtual ~TgoTraceSink();
    virtual void Write(const TgoTraceRecord& record) = 0;

    // The part of a source path after its last backslash or, without one,
    // after its last slash; the whole path when it holds neither.
    static const char* FileNameOf(const char* path);
    // The part of a function name after its last colon.
    static const char* FunctionNameOf(const char* function);

  protected:
    // Builds the five filters: level number, category list and message
    // pattern for kind 1, then level number and category list for kind 0.
    void BuildFilters(const common::Vector<OruString>& categories, const char* maximumLevelKind1,
                      const char* maximumLevelKind0, const OruString& pattern);
    // True when every filter passes the record.
    bool Passes(const TgoTraceRecord& record) const;

    common::Vector<TgoTraceFilter*> filters_;
};

// Hands records that pass its filters to the framework's console hook, which
// shows nothing here.
class TgoConsoleTraceSink : public TgoTraceSink {
  public:
    TgoConsoleTraceSink(const char* name, const common::Vector<OruString>& categories,
                        const char* maximumLevelKind1, const char* maximumLevelKind0,
                        const OruString& pattern);
    void Write(const TgoTraceRecord& record) override;
};

// Appends the line of each record that passes its filters to a file (a
// device path such as "ur0:trace/dialog.log"). Without a path it has no
// filters and writes nothing. Unless the mode is "a", the file starts empty.
// A file that cannot be opened loses the record.
class TgoFileTraceSink : public TgoTraceSink {
  public:
    TgoFileTraceSink(const char* name, const common::Vector<OruString>& categories,
                     const char* maximumLevelKind1, const char* maximumLevelKind0,
                     const OruString& pattern, const OruString& path, const char* mode);
    void Write(const TgoTraceRecord& record) override;

    // The line of a record: kind 1 "%02d:%02d:%02d 0x%x %s(%d): %s() %s"
    // (time, thread, file, line, function, message; no line end), kind 0
    // "%s %02d:%02d:%02d 0x%x %s %s\n" (message, time, thread, function,
    // file), any other kind empty.
    static OruString Compose(const TgoTraceRecord& record);

  private:
    OruString path_;
};

// Writes each record to the sinks in order under the trace lock.
class TgoTraceDispatcher : public common::FrameworkObject {
  public:
    // Neither the lock nor the sinks are owned.
    TgoTraceDispatcher(LockInterface* lock, const common::Vector<TgoTraceSink*>& sinks);
    void Dispatch(int32_t kind, const char* category, int32_t level, const char* function,
                  const char* file, int32_t line, const char* message);

  private:
    LockInterface* lock_;
    common::Vector<TgoTraceSink*> sinks_;
};

// Prints one record (kind, caller's category, level, function, source file
// and line, printf-style message; a null format gives an empty message).
void TracePrint(int32_t kind, const char* category, int32_t level, const char* function,
                const char* file, int32_t line, const char* format, ...)
    __attribute__((format(printf, 7, 8)));

// Creates the console sink "CON" and the file sink "FILE" (no path, so it
// writes nothing), every filter open, the trace lock and the dispatcher.
void TraceSetup();
// As TraceSetup, with the given sinks instead of the two built-in ones (the
// facility owns them from here on), for tests and diagnostics.
void TraceSetupWith(TgoTraceSink* const* sinks, int32_t count);
// Removes the dispatcher, deletes the trace lock and every sink, empties the
// sink list.
void TraceTeardown();
// TraceTeardown then TraceSetup, with no print in between.
void TraceReload();

// Lives from the dialog's open to its shut-down: set-up and tear-down.
class TgoTraceHolder : public common::FrameworkObject {
  public:
    TgoTraceHolder() { TraceSetup(); }
    ~TgoTraceHolder() { TraceTeardown(); }
    TgoTraceHolder(const TgoTraceHolder&) = delete;
    TgoTraceHolder& operator=(const TgoTraceHolder&) = delete;
};

// Builds the reload lock "_TGO_TRACE_RELOAD_" and the empty sink list, each
// with its destruction registered for module stop. 0 or the first failure.
[[nodiscard]] int32_t StartTraceGlobals();

}  // namespace core
