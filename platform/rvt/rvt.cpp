// The graphics library's calls: checked, then appended to the bounded log.
#include "platform/rvt/rvt.h"

#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>

#include "platform/rvt/rvt_log.h"

namespace {

// Highest index for texture units and vertex streams alike, so both accept 0 to 15.
constexpr uint32_t kMaxUnit = 15;
constexpr size_t kEntryMax = 255;

// `lock` guards both other fields; `total` is not lowered when entries are dropped or cleared.
struct Log {
    std::mutex lock;
    std::deque<std::string> entries;
    uint64_t total = 0;
};

// Created on first use and never destroyed, so code that runs in static destructors at exit can
// still append.
Log& TheLog() {
    static Log* log = new Log();
    return *log;
}

int32_t BindTexture(const char* kind, RvtContext* context, uint32_t unit,
                    const RvtTexture* texture) {
    if (context == nullptr || unit > kMaxUnit) {
        return kRvtErrorInvalidArgument;
    }
    char entry[96];
    if (texture == nullptr) {
        std::snprintf(entry, sizeof(entry), "%s %u none", kind, unit);
    } else {
        std::snprintf(entry, sizeof(entry), "%s %u %dx%d", kind, unit, texture->width,
                      texture->height);
    }
    RvtLog_Append(entry);
    return 0;
}

}  // namespace

int32_t Rvt_SetUniformData(RvtUniformBuffer* buffer, const RvtUniformHandle* handle,
                           uint32_t first, uint32_t count, const float* data) {
    // `first` is compared with the component count before the subtraction, which is unsigned and
    // would otherwise wrap. With 4 components, first 3 and count 2 fail because 2 > 1, while first
    // 5 fails before 4 - 5 is computed.
    if (buffer == nullptr || handle == nullptr || data == nullptr || count == 0 ||
        first > handle->components || count > handle->components - first) {
        return kRvtErrorInvalidArgument;
    }
    std::string entry = "uniform ";
    // The length is bounded by the array, so a name that fills all 64 bytes without a NUL is still
    // read correctly.
    entry.append(handle->name, strnlen(handle->name, sizeof(handle->name)));
    char number[32];
    std::snprintf(number, sizeof(number), " %u %u", first, count);
    entry += number;
    for (uint32_t i = 0; i < count; ++i) {
        std::snprintf(number, sizeof(number), " %g", static_cast<double>(data[i]));
        entry += number;
    }
    // A long list of values loses its tail here, since the append keeps only the first 255 bytes.
    RvtLog_Append(entry.c_str());
    return 0;
}

int32_t Rvt_SetVertexStream(RvtContext* context, uint32_t stream, const void* data,
                            uint32_t stride) {
    if (context == nullptr || data == nullptr || stream > kMaxUnit) {
        return kRvtErrorInvalidArgument;
    }
    char entry[64];
    std::snprintf(entry, sizeof(entry), "stream %u %u", stream, stride);
    RvtLog_Append(entry);
    return 0;
}

int32_t Rvt_SetFragmentTexture(RvtContext* context, uint32_t unit, const RvtTexture* texture) {
    return BindTexture("fragment-texture", context, unit, texture);
}

int32_t Rvt_SetVertexTexture(RvtContext* context, uint32_t unit, const RvtTexture* texture) {
    return BindTexture("vertex-texture", context, unit, texture);
}

std::vector<std::string> RvtLog_Get() {
    Log& log = TheLog();
    std::lock_guard<std::mutex> hold(log.lock);
    return std::vector<std::string>(log.entries.begin(), log.entries.end());
}

uint64_t RvtLog_GetTotal() {
    Log& log = TheLog();
    std::lock_guard<std::mutex> hold(log.lock);
    return log.total;
}

void RvtLog_Clear() {
    Log& log = TheLog();
    std::lock_guard<std::mutex> hold(log.lock);
    log.entries.clear();
}

void RvtLog_Append(const char* entry) {
    if (entry == nullptr) {
        return;
    }
    Log& log = TheLog();
    // Copied before the lock is taken, which keeps this allocation out of the locked section.
    std::string text(entry, strnlen(entry, kEntryMax));
    std::lock_guard<std::mutex> hold(log.lock);
    // Dropping the oldest entry first keeps the size within the capacity: after 65,537 appends to
    // a new log, 65,536 entries remain while `total` reads 65,537.
    if (log.entries.size() >= kRvtLogCapacity) {
        log.entries.pop_front();
    }
    log.entries.push_back(std::move(text));
    ++log.total;
}
