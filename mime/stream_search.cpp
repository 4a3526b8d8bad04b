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
    Window() = default;
    ~Window() { detail::BufferFree(data_); }
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;
    bool Allocate(uint32_t size) {
        data_ = static_cast<uint8_t*>(detail::BufferAlloc(size));
        return data_ != nullptr;
    }
    uint8_t* data() const { return data_; }

  private:
    uint8_t* data_ = nullptr;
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

// One search of a text from the input position it began at (and restores).
struct Search {
    const uint8_t* needle;
    size_t len;
    bool noCase;
    uint32_t size;  // of the window
    int64_t start;
    Window window;
};

// The checks and the window both searches begin with: kMimeOk, or the
// search's answer.
int32_t BeginSearch(Search* q, uint32_t* offset, DataStream* s, const char* text, bool noCase) {
    q->noCase = noCase;
    if (offset == nullptr)
        return kMimeNoResultPointer;
    if (s == nullptr || text == nullptr)
        return kMimeFailed;
    q->needle = reinterpret_cast<const uint8_t*>(text);
    q->len = std::strlen(text);
    q->size = WindowSize(s);
    if (q->len == 0 || q->len > q->size)
        return kMimeFailed;
    q->start = Tell(s);
    if (q->start < 0)
        return kMimeFailed;
    if (!q->window.Allocate(q->size))
        return kMimeNoMemory;
    return kMimeOk;
}

// Walks the input in windows from the search's start. scan(window, n, &index)
// answers true with the match's index in a window of n bytes, or false with
// the index the next window starts at (used when the window was full). The
// match's offset is stored; the position goes back to the start either way.
template <typename Scan>
int32_t WalkWindows(uint32_t* offset, DataStream* s, const Search& q, Scan scan) {
    int64_t windowStart = q.start;
    for (;;) {
        int32_t got = StreamRead(s, q.window.data(), q.size);
        if (got < static_cast<int32_t>(q.len))
            break;
        size_t index = 0;
        if (scan(q.window.data(), static_cast<size_t>(got), &index)) {
            *offset = static_cast<uint32_t>(windowStart + static_cast<int64_t>(index));
            Restore(s, q.start);
            return kMimeOk;
        }
        if (static_cast<uint32_t>(got) < q.size)
            break;
        windowStart += static_cast<int64_t>(index);
        if (StreamSeek(s, static_cast<int32_t>(windowStart), kSeekSet) < 0)
            break;
    }
    Restore(s, q.start);
    return kMimeFailed;
}

int32_t Find(uint32_t* offset, DataStream* s, const char* text, bool noCase) {
    Search q{};
    int32_t rc = BeginSearch(&q, offset, s, text, noCase);
    if (rc != kMimeOk)
        return rc;
    const uint8_t first = noCase ? Fold(q.needle[0]) : q.needle[0];
    return WalkWindows(offset, s, q, [&q, first](const uint8_t* w, size_t n, size_t* index) {
        for (size_t i = 0; i + q.len <= n; ++i) {
            uint8_t c = q.noCase ? Fold(w[i]) : w[i];
            if (c == first && Equal(w + i, q.needle, q.len, q.noCase)) {
                *index = i;
                return true;
            }
        }
        // The next window starts at the first index that could not be tested whole.
        *index = n - q.len + 1;
        return false;
    });
}

int32_t FindLine(uint32_t* offset, DataStream* s, const char* text, bool noCase) {
    Search q{};
    int32_t rc = BeginSearch(&q, offset, s, text, noCase);
    if (rc != kMimeOk)
        return rc;
    // The text at the start position itself.
    int32_t got = StreamRead(s, q.window.data(), static_cast<uint32_t>(q.len));
    if (got == static_cast<int32_t>(q.len) && Equal(q.window.data(), q.needle, q.len, noCase)) {
        *offset = static_cast<uint32_t>(q.start);
        Restore(s, q.start);
        return kMimeOk;
    }
    Restore(s, q.start);
    return WalkWindows(offset, s, q, [&q](const uint8_t* w, size_t n, size_t* index) {
        size_t resume = n;
        for (size_t i = 0; i < n; ++i) {
            if (w[i] != '\r')
                continue;
            if (i + 2 + q.len > n) {
                resume = i;
                break;
            }
            if (w[i + 1] == '\n' && Equal(w + i + 2, q.needle, q.len, q.noCase)) {
                *index = i + 2;
                return true;
            }
        }
        *index = resume == 0 ? 1 : resume;  // a window of one CR at its start: move on
        return false;
    });
}

// Scans the input from the current position until stop(byte) holds for a
// byte, leaving the position before it: the bytes passed, or -1 when the data
// ends first.
template <typename Stop>
int32_t ScanUntil(DataStream* s, Stop stop) {
    uint8_t chunk[256];
    int64_t count = 0;
    for (;;) {
        int32_t got = StreamRead(s, chunk, sizeof(chunk));
        if (got <= 0)
            return kMimeFailed;
        for (int32_t i = 0; i < got; ++i) {
            if (stop(chunk[i])) {
                (void)StreamSeek(s, i - got, kSeekCurrent);
                count += i;
                return count > INT32_MAX ? kMimeFailed : static_cast<int32_t>(count);
            }
        }
        count += got;
    }
}

// The membership table of a NUL-terminated set; false for a null or empty set.
bool MakeSet(const char* set, bool (&member)[256]) {
    if (set == nullptr || *set == '\0')
        return false;
    for (const char* p = set; *p != '\0'; ++p)
        member[static_cast<uint8_t>(*p)] = true;
    return true;
}

enum class SpanMode { kUntil, kWhile };

int32_t Span(DataStream* s, const char* set, SpanMode mode) {
    bool member[256] = {};
    if (s == nullptr || !MakeSet(set, member))
        return kMimeFailed;
    const bool stopOnMember = mode == SpanMode::kUntil;
    return ScanUntil(s, [&](uint8_t c) { return member[c] == stopOnMember; });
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
    bool member[256] = {};
    if (stream == nullptr || !MakeSet(set, member))
        return kMimeFailed;
    const auto q = static_cast<uint8_t>(quote);
    bool quoted = false;
    bool escaped = false;
    return ScanUntil(stream, [&](uint8_t c) {
        if (escaped) {
            escaped = false;
        } else if (c == '\\') {
            escaped = true;
        } else if (c == q) {
            quoted = !quoted;
        } else if (!quoted && member[c]) {
            return true;
        }
        return false;
    });
}

}  // namespace mime
