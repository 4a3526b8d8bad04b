#include "mime/stream_search.h"

#include <cstring>

#include "mime/mime_status.h"
#include "mime/stream_file.h"

namespace mime {
namespace {

uint8_t Fold(uint8_t c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<uint8_t>(c + 32) : c;
}

bool Equal(const uint8_t* data, const uint8_t* text, size_t n, bool noCase) {
    if (!noCase)
        return std::memcmp(data, text, n) == 0;
    for (size_t i = 0; i < n; ++i) {
        if (Fold(data[i]) != Fold(text[i]))
            return false;
    }
    return true;
}

// The window of one search, freed on every return.
class Window {
  public:
    explicit Window(uint32_t size) : data_(static_cast<uint8_t*>(detail::BufferAlloc(size))) {}
    ~Window() { detail::BufferFree(data_); }
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;
    uint8_t* data() const { return data_; }

  private:
    uint8_t* data_;
};

uint32_t WindowSize(const DataStream* s) {
    return s->inLength < kStreamChunkSize ? s->inLength : kStreamChunkSize;
}

// Current input position, or -1.
int64_t Tell(DataStream* s) {
    return StreamSeek(s, 0, kSeekCurrent);
}

void Restore(DataStream* s, int64_t position) {
    (void)StreamSeek(s, static_cast<int32_t>(position), kSeekSet);
}

int32_t Find(uint32_t* offset, DataStream* s, const char* text, bool noCase) {
    if (offset == nullptr)
        return kMimeNoResultPointer;
    if (s == nullptr || text == nullptr)
        return kMimeFailed;
    const auto* needle = reinterpret_cast<const uint8_t*>(text);
    size_t len = std::strlen(text);
    uint32_t size = WindowSize(s);
    if (len == 0 || len > size)
        return kMimeFailed;
    int64_t start = Tell(s);
    if (start < 0)
        return kMimeFailed;
    Window window(size);
    if (window.data() == nullptr)
        return kMimeNoMemory;
    uint8_t first = noCase ? Fold(needle[0]) : needle[0];
    int64_t windowStart = start;
    for (;;) {
        int32_t got = StreamRead(s, window.data(), size);
        if (got < 0)
            break;
        const uint8_t* w = window.data();
        for (size_t i = 0; i + len <= static_cast<size_t>(got); ++i) {
            uint8_t c = noCase ? Fold(w[i]) : w[i];
            if (c == first && Equal(w + i, needle, len, noCase)) {
                *offset = static_cast<uint32_t>(windowStart + static_cast<int64_t>(i));
                Restore(s, start);
                return kMimeOk;
            }
        }
        if (static_cast<uint32_t>(got) < size)
            break;
        // The next window starts at the first index that could not be tested whole.
        windowStart += got - static_cast<int64_t>(len) + 1;
        if (StreamSeek(s, static_cast<int32_t>(windowStart), kSeekSet) < 0)
            break;
    }
    Restore(s, start);
    return kMimeFailed;
}

int32_t FindLine(uint32_t* offset, DataStream* s, const char* text, bool noCase) {
    if (offset == nullptr)
        return kMimeNoResultPointer;
    if (s == nullptr || text == nullptr)
        return kMimeFailed;
    const auto* needle = reinterpret_cast<const uint8_t*>(text);
    size_t len = std::strlen(text);
    uint32_t size = WindowSize(s);
    if (len == 0 || len > size)
        return kMimeFailed;
    int64_t start = Tell(s);
    if (start < 0)
        return kMimeFailed;
    Window window(size);
    if (window.data() == nullptr)
        return kMimeNoMemory;
    const uint8_t* w = window.data();
    int32_t got = StreamRead(s, window.data(), static_cast<uint32_t>(len));
    if (got == static_cast<int32_t>(len) && Equal(w, needle, len, noCase)) {
        *offset = static_cast<uint32_t>(start);
        Restore(s, start);
        return kMimeOk;
    }
    int64_t windowStart = start;
    Restore(s, start);
    for (;;) {
        got = StreamRead(s, window.data(), size);
        if (got < static_cast<int32_t>(len))
            break;
        size_t n = static_cast<size_t>(got);
        size_t resume = n;  // index the next window starts at
        for (size_t i = 0; i < n; ++i) {
            if (w[i] != '\r')
                continue;
            if (i + 2 + len > n) {
                resume = i;
                break;
            }
            if (w[i + 1] == '\n' && Equal(w + i + 2, needle, len, noCase)) {
                *offset = static_cast<uint32_t>(windowStart + static_cast<int64_t>(i) + 2);
                Restore(s, start);
                return kMimeOk;
            }
        }
        if (n < size)
            break;
        if (resume == 0)
            resume = 1;  // a window of one CR at its start: move on
        windowStart += static_cast<int64_t>(resume);
        if (StreamSeek(s, static_cast<int32_t>(windowStart), kSeekSet) < 0)
            break;
    }
    Restore(s, start);
    return kMimeFailed;
}

enum class SpanMode { kUntil, kWhile };

int32_t Span(DataStream* s, const char* set, SpanMode mode) {
    if (s == nullptr || set == nullptr || *set == '\0')
        return kMimeFailed;
    bool member[256] = {};
    for (const char* p = set; *p != '\0'; ++p)
        member[static_cast<uint8_t>(*p)] = true;
    uint8_t chunk[256];
    int64_t count = 0;
    for (;;) {
        int32_t got = StreamRead(s, chunk, sizeof(chunk));
        if (got <= 0)
            return kMimeFailed;
        for (int32_t i = 0; i < got; ++i) {
            bool in = member[chunk[i]];
            if ((mode == SpanMode::kUntil) == in) {
                (void)StreamSeek(s, i - got, kSeekCurrent);
                count += i;
                return count > INT32_MAX ? kMimeFailed : static_cast<int32_t>(count);
            }
        }
        count += got;
    }
}

}  // namespace

int32_t StreamFind(uint32_t* offset, DataStream* stream, const char* text) {
    return Find(offset, stream, text, false);
}

int32_t StreamFindNoCase(uint32_t* offset, DataStream* stream, const char* text) {
    return Find(offset, stream, text, true);
}

int32_t StreamFindCrLf(uint32_t* offset, DataStream* stream) {
    return Find(offset, stream, "\r\n", false);
}

int32_t StreamFindLine(uint32_t* offset, DataStream* stream, const char* text) {
    return FindLine(offset, stream, text, false);
}

int32_t StreamFindLineNoCase(uint32_t* offset, DataStream* stream, const char* text) {
    return FindLine(offset, stream, text, true);
}

int32_t StreamSkipLine(DataStream* stream) {
    uint32_t at = 0;
    int32_t rc = StreamFindCrLf(&at, stream);
    if (rc != kMimeOk)
        return rc;
    if (StreamSeek(stream, static_cast<int32_t>(at + 2), kSeekSet) < 0)
        return kMimeFailed;
    return kMimeOk;
}

int32_t StreamSkipBlanks(DataStream* stream) {
    return Span(stream, " \t", SpanMode::kWhile);
}

int32_t StreamSpanUntil(DataStream* stream, const char* set) {
    return Span(stream, set, SpanMode::kUntil);
}

int32_t StreamSpanWhile(DataStream* stream, const char* set) {
    return Span(stream, set, SpanMode::kWhile);
}

int32_t StreamSpanToDelimiter(DataStream* stream, const char* set, char quote) {
    if (stream == nullptr || set == nullptr || *set == '\0')
        return kMimeFailed;
    bool member[256] = {};
    for (const char* p = set; *p != '\0'; ++p)
        member[static_cast<uint8_t>(*p)] = true;
    const auto q = static_cast<uint8_t>(quote);
    bool quoted = false;
    bool escaped = false;
    uint8_t chunk[256];
    int64_t count = 0;
    for (;;) {
        int32_t got = StreamRead(stream, chunk, sizeof(chunk));
        if (got <= 0)
            return kMimeFailed;
        for (int32_t i = 0; i < got; ++i) {
            uint8_t c = chunk[i];
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == q) {
                quoted = !quoted;
            } else if (!quoted && member[c]) {
                (void)StreamSeek(stream, i - got, kSeekCurrent);
                count += i;
                return count > INT32_MAX ? kMimeFailed : static_cast<int32_t>(count);
            }
        }
        count += got;
    }
}

}  // namespace mime
