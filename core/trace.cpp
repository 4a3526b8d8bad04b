/*
 * Formats printed messages and passes them through filters to a replaceable set of sinks.
 * TracePrint formats on the caller's stack while holding the reload lock shared, and the
 * dispatcher then stamps the record and calls the sinks in turn under the trace lock. Set-up,
 * teardown and reload swap the dispatcher, trace lock and sinks under the reload lock held
 * exclusively, so no print can be using them. StartTraceGlobals has to succeed first, because the
 * reload lock and the sink list do not exist before it.
 */
#include "core/trace.h"

#include <cstdarg>
#include <cstring>

#include "common/format_string.h"
#include "common/module_global.h"
#include "platform/kernel/kernel.h"

namespace core {

namespace {

constinit common::ModuleGlobal<OruRWLock> gReloadLock;
constinit common::ModuleGlobal<common::Vector<TgoTraceSink*>> gSinks;
// Written only under the reload lock held exclusively.
constinit TgoTraceLock* gTraceLock = nullptr;
// Null while no facility is installed, which TracePrint takes as the sign to drop the message.
// Read under the reload lock held shared, written under it held exclusively, except at module
// stop.
constinit TgoTraceDispatcher* gDispatcher = nullptr;

const char* OrEmpty(const char* text) {
    return text != nullptr ? text : "";
}

// Deletes the dispatcher, the trace lock and every sink. Reload lock held
// exclusively.
void TeardownLocked() {
    // The dispatcher goes first because it points to the trace lock and the sinks. Pointers are
    // nulled and the list emptied, so a second teardown finds nothing to delete.
    delete gDispatcher;
    gDispatcher = nullptr;
    delete gTraceLock;
    gTraceLock = nullptr;
    common::Vector<TgoTraceSink*>& sinks = gSinks.Get();
    for (TgoTraceSink* sink : sinks) {
        delete sink;
    }
    sinks.Clear();
}

// Installs sinks (those that exist), a new trace lock and the dispatcher.
// Reload lock held exclusively.
void SetupLocked(TgoTraceSink* const* sinks, int32_t count) {
    // Deletes the sinks installed so far, so the array passed in must not contain one of them.
    TeardownLocked();
    for (int32_t i = 0; i < count; ++i) {
        if (sinks[i] != nullptr) {
            gSinks->PushBack(sinks[i]);
        }
    }
    gTraceLock = new TgoTraceLock;
    // Built last: the dispatcher initialises its own list from gSinks, so a sink added afterwards
    // would not be part of that set-up.
    gDispatcher = new TgoTraceDispatcher(gTraceLock, gSinks.Get());
}

void SetupBuiltInLocked() {
    const common::Vector<OruString> noCategories;
    TgoTraceSink* sinks[2] = {
        new TgoConsoleTraceSink("CON", noCategories, "0", "0", OruString()),
        new TgoFileTraceSink("FILE", noCategories, "0", "0", OruString(), OruString(), "w"),
    };
    SetupLocked(sinks, 2);
}

// Runs work with the reload lock held exclusively. False, and work does not
// run, before the module's globals are built or when the lock cannot be taken.
template <class Work>
bool UnderReloadLockExclusive(Work&& work) {
    // IsBuilt is tested first so that the lock is not used before it exists. The work must not
    // call TracePrint, which asks for this same lock.
    if (!gReloadLock.IsBuilt() || gReloadLock->LockExclusive() != kOruOk) {
        return false;
    }
    work();
    (void)gReloadLock->UnlockExclusive();
    return true;
}

// Module stop: a facility still set up gives its sinks back before the sink
// list and the reload lock go.
void TeardownAtStop(void*) {
    if (gReloadLock.IsBuilt() && gSinks.IsBuilt()) {
        TeardownLocked();
    }
}

}  // namespace

TgoLevelNumberFilter::TgoLevelNumberFilter(int32_t kind, const char* maximumLevel)
    : kind_(kind), maximum_(Oru_atoi(maximumLevel)) {}

bool TgoLevelNumberFilter::Check(int32_t kind, const char*, int32_t level, const char*) const {
    // With a maximum of 2, levels 1 and 2 pass and 3 is dropped; with 0 the level is not looked
    // at.
    return kind != kind_ || maximum_ == 0 || level <= maximum_;
}

TgoPatternListFilter::TgoPatternListFilter(int32_t kind,
                                           const common::Vector<OruString>& categories)
    : kind_(kind), categories_(categories) {}

bool TgoPatternListFilter::Check(int32_t kind, const char* category, int32_t, const char*) const {
    // A record without a category passes even when the list has entries.
    if (kind != kind_ || categories_.IsEmpty() || category == nullptr || *category == 0) {
        return true;
    }
    for (const OruString& entry : categories_) {
        // The whole category must match, case included: an entry "net" does not let "network"
        // through.
        if (std::strcmp(entry.GetText(), category) == 0) {
            return true;
        }
    }
    return false;
}

TgoLevelPatternFilter::TgoLevelPatternFilter(int32_t kind, const OruString& pattern)
    : kind_(kind), pattern_(pattern) {}

bool TgoLevelPatternFilter::Check(int32_t kind, const char*, int32_t, const char* message) const {
    if (kind != kind_ || pattern_.IsEmpty()) {
        return true;
    }
    // A null message counts as empty text, so a non-empty pattern drops it.
    return std::strstr(OrEmpty(message), pattern_.GetText()) != nullptr;
}

// The sink owns the filters that BuildFilters put in its list.
TgoTraceSink::~TgoTraceSink() {
    for (TgoTraceFilter* filter : filters_) {
        delete filter;
    }
}

const char* TgoTraceSink::FileNameOf(const char* path) {
    path = OrEmpty(path);
    const char* cut = std::strrchr(path, '\\');
    if (cut == nullptr) {
        cut = std::strrchr(path, '/');
    }
    return cut != nullptr ? cut + 1 : path;
}

const char* TgoTraceSink::FunctionNameOf(const char* function) {
    function = OrEmpty(function);
    // "core::Page::Open" gives "Open"; a name without a colon is returned whole.
    const char* cut = std::strrchr(function, ':');
    return cut != nullptr ? cut + 1 : function;
}

void TgoTraceSink::BuildFilters(const common::Vector<OruString>& categories,
                                const char* maximumLevelKind1, const char* maximumLevelKind0,
                                const OruString& pattern) {
    // Filters for both kinds can share one list because each passes records of the other kind.
    // Only call records are tested against the message pattern.
    TgoTraceFilter* filters[] = {
        new TgoLevelNumberFilter(kTraceKindCall, maximumLevelKind1),
        new TgoPatternListFilter(kTraceKindCall, categories),
        new TgoLevelPatternFilter(kTraceKindCall, pattern),
        new TgoLevelNumberFilter(kTraceKindLine, maximumLevelKind0),
        new TgoPatternListFilter(kTraceKindLine, categories),
    };
    for (TgoTraceFilter* filter : filters) {
        if (filter != nullptr) {
            filters_.PushBack(filter);
        }
    }
}

bool TgoTraceSink::Passes(const TgoTraceRecord& record) const {
    // The first refusal decides. An empty list passes everything, which is why the file sink tests
    // its path separately.
    for (const TgoTraceFilter* filter : filters_) {
        if (!filter->Check(record.kind, record.category, record.level, record.message)) {
            return false;
        }
    }
    return true;
}

TgoConsoleTraceSink::TgoConsoleTraceSink(const char*, const common::Vector<OruString>& categories,
                                         const char* maximumLevelKind1,
                                         const char* maximumLevelKind0, const OruString& pattern) {
    BuildFilters(categories, maximumLevelKind1, maximumLevelKind0, pattern);
}

void TgoConsoleTraceSink::Write(const TgoTraceRecord& record) {
    if (!Passes(record)) {
        return;
    }
    if (record.kind == kTraceKindLine || record.kind == kTraceKindCall) {
        Oru_UnknownD41FD265();
    }
}

TgoFileTraceSink::TgoFileTraceSink(const char*, const common::Vector<OruString>& categories,
                                   const char* maximumLevelKind1, const char* maximumLevelKind0,
                                   const OruString& pattern, const OruString& path,
                                   const char* mode)
    : path_(path) {
    if (path_.IsEmpty()) {
        return;
    }
    BuildFilters(categories, maximumLevelKind1, maximumLevelKind0, pattern);
    // Any mode but "a", null included, empties the file once, here. Write opens it without the
    // truncate flag, so records then accumulate.
    if (std::strcmp(OrEmpty(mode), "a") != 0) {
        OruSharedRef<OruLocalFile> file;
        if (OruLocalFile::Open(&file, path_.GetText(),
                               OruLocalFile::kFlagWrite | OruLocalFile::kFlagRead |
                                   OruLocalFile::kFlagCreate | OruLocalFile::kFlagTruncate) ==
            kOruOk) {
            (void)file->Close();
        }
    }
}

OruString TgoFileTraceSink::Compose(const TgoTraceRecord& r) {
    const char* file = FileNameOf(r.file);
    const char* function = FunctionNameOf(r.function);
    if (r.kind == kTraceKindCall) {
        return common::FormatString("%02d:%02d:%02d 0x%x %s(%d): %s() %s", int{r.time.hour},
                                    int{r.time.minute}, int{r.time.second}, r.threadId, file,
                                    r.line, function, OrEmpty(r.message));
    }
    if (r.kind == kTraceKindLine) {
        // The same values give "ready 09:05:07 0x1f Open page.cpp" and a line end. The braces
        // widen the time fields to int, as %d expects.
        return common::FormatString("%s %02d:%02d:%02d 0x%x %s %s\n", OrEmpty(r.message),
                                    int{r.time.hour}, int{r.time.minute}, int{r.time.second},
                                    r.threadId, function, file);
    }
    return OruString();
}

void TgoFileTraceSink::Write(const TgoTraceRecord& record) {
    if (path_.IsEmpty() || !Passes(record)) {
        return;
    }
    const OruString line = Compose(record);
    OruSharedRef<OruLocalFile> file;
    // The file is opened and closed for each record, so no handle is held between prints.
    if (OruLocalFile::Open(&file, path_.GetText(),
                           OruLocalFile::kFlagRead | OruLocalFile::kFlagWrite |
                               OruLocalFile::kFlagCreate) != kOruOk) {
        return;
    }
    // The write position is moved to the current size so that the record lands after the earlier
    // ones. The trace lock keeps another record of this facility from taking the same position.
    uint64_t size = 0;
    if (file->GetSize(&size) == kOruOk) {
        (void)file->Seek(static_cast<int64_t>(size), 0, nullptr);
    }
    uint32_t done = 0;
    (void)file->Write(line.GetText(), static_cast<uint32_t>(line.GetLength()), &done);
    (void)file->Close();
}

TgoTraceDispatcher::TgoTraceDispatcher(LockInterface* lock,
                                       const common::Vector<TgoTraceSink*>& sinks)
    : lock_(lock), sinks_(sinks) {}

void TgoTraceDispatcher::Dispatch(int32_t kind, const char* category, int32_t level,
                                  const char* function, const char* file, int32_t line,
                                  const char* message) {
    if (lock_ != nullptr) {
        lock_->Lock();
    }
    // The record only borrows its texts; the message sits in TracePrint's stack buffer. A sink
    // that needs them after Write returns must copy them.
    TgoTraceRecord record{kind, OruDateTime(), 0u, category, level, function, file, line, message};
    // The time is read once, under the trace lock, so the sinks see the same stamp. If the clock
    // fails, the default time is restored and the record is still written.
    if (OruDateTime::GetCurrentLocal(&record.time) != kOruOk) {
        record.time = OruDateTime();
    }
    record.threadId = static_cast<uint32_t>(LibKernel_GetThreadId());
    for (TgoTraceSink* sink : sinks_) {
        sink->Write(record);
    }
    if (lock_ != nullptr) {
        lock_->Unlock();
    }
}

void TracePrint(int32_t kind, const char* category, int32_t level, const char* function,
                const char* file, int32_t line, const char* format, ...) {
    if (!gReloadLock.IsBuilt()) {
        return;
    }
    if (gReloadLock->LockShared() != kOruOk) {
        return;
    }
    // The shared lock is held until Dispatch returns; releasing it earlier would let a teardown
    // delete the dispatcher in use.
    if (gDispatcher != nullptr) {
        char message[kTraceMessageSize] = {};
        if (format != nullptr) {
            va_list args;
            va_start(args, format);
            // A negative result means formatting failed, and the record goes out with an empty
            // message. A text that is too long is cut, not dropped: 600 characters leave 511.
            if (Oru_vsnprintf(message, sizeof message, format, args) < 0) {
                message[0] = 0;
            }
            va_end(args);
        }
        gDispatcher->Dispatch(kind, category, level, function, file, line, message);
    }
    (void)gReloadLock->UnlockShared();
}

void TraceSetup() {
    (void)UnderReloadLockExclusive(&SetupBuiltInLocked);
}

void TraceSetupWith(TgoTraceSink* const* sinks, int32_t count) {
    // False means SetupLocked did not run, so deleting the sinks here cannot delete them twice.
    if (!UnderReloadLockExclusive([&] { SetupLocked(sinks, count); })) {
        // The facility owns the sinks from the call on, installed or not.
        for (int32_t i = 0; i < count; ++i) {
            delete sinks[i];
        }
    }
}

void TraceTeardown() {
    (void)UnderReloadLockExclusive(&TeardownLocked);
}

void TraceReload() {
    (void)UnderReloadLockExclusive([] {
        // Both steps share one hold of the lock. Calling TraceTeardown and TraceSetup instead
        // would release it between them, and prints in that gap would be lost. Sinks given to
        // TraceSetupWith are replaced by the built-in ones.
        TeardownLocked();
        SetupBuiltInLocked();
    });
}

int32_t StartTraceGlobals() {
    int32_t rc = gReloadLock.Build("_TGO_TRACE_RELOAD_");
    if (rc == kOruOk) {
        rc = gSinks.Build();
    }
    if (rc == kOruOk) {
        // Registered only after both builds have succeeded, because the handler works on the sink
        // list and needs it still alive.
        rc = Oru_RegisterExitHandler(&TeardownAtStop, nullptr);
    }
    return rc;
}

}  // namespace core
