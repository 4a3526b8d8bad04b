/*
 * Finds delimiter lines in one forward pass: look for a CR LF, compare the bytes after it with the
 * delimiter, then read to the line's end to classify it. The bytes come through a window that
 * seeks and reloads the stream owned by the scan. Open must succeed before Next is called, and
 * Next is then repeated until it returns false.
 */
#include "mime/delimiter_scan.h"

#include <cstring>

#include "mime/mime_status.h"
#include "mime/stream_file.h"

namespace mime::detail {

ScanWindow::~ScanWindow() {
    BufferFree(data_);
}

bool ScanWindow::Open(DataStream* stream, uint32_t size) {
    stream_ = stream;
    size_ = size;
    data_ = static_cast<uint8_t*>(BufferAlloc(kStreamChunkSize));
    return data_ != nullptr;
}

// The ends are compared in 64 bits, so an offset near the top of the 32-bit range can't wrap and
// look held.
bool ScanWindow::Holds(uint32_t at, uint32_t n) const {
    return at >= base_ && static_cast<uint64_t>(at) + n <= static_cast<uint64_t>(base_) + fill_;
}

bool ScanWindow::Load(uint32_t at) {
    if (at >= size_ || StreamSeek(stream_, static_cast<int32_t>(at), kSeekSet) < 0)
        return false;
    // The last block is short: with 40,000 bytes of data, a load at 32,768 asks for 7,232.
    const uint32_t want = size_ - at < kStreamChunkSize ? size_ - at : kStreamChunkSize;
    const int32_t got = StreamRead(stream_, data_, want);
    if (got <= 0)
        return false;
    base_ = at;
    fill_ = static_cast<uint32_t>(got);
    return true;
}

int32_t ScanWindow::At(uint32_t at) {
    if (!Holds(at, 1) && !Load(at))
        return -1;
    return data_[at - base_];
}

bool ScanWindow::Equals(uint32_t at, const char* text, uint32_t n) {
    // A load puts `at` at the front of the window, so text that straddled the old window's end is
    // then seen whole. If it still isn't held, too few bytes were left.
    if (!Holds(at, n) && (!Load(at) || !Holds(at, n)))
        return false;
    return std::memcmp(data_ + (at - base_), text, n) == 0;
}

bool ScanWindow::FindCrLf(uint32_t from, uint32_t* at) {
    // Each turn moves `from` on by at least one byte or ends: no input can
    // keep the search going longer than its length.
    for (;;) {
        if (!Holds(from, 1) && !Load(from))
            return false;
        const uint8_t* begin = data_ + (from - base_);
        const auto* cr = static_cast<const uint8_t*>(std::memchr(begin, '\r', base_ + fill_ - from));
        if (cr == nullptr) {
            from = base_ + fill_;
            continue;
        }
        const uint32_t found = base_ + static_cast<uint32_t>(cr - data_);
        // This look may reload the window and leave `cr` stale, which is why `found` was turned
        // into an offset first. A CR at 32,767, the last byte of a first full window, has its LF
        // checked in a window starting at 32,768.
        if (At(found + 1) == '\n') {
            *at = found;
            return true;
        }
        from = found + 1;
    }
}

DelimiterScan::~DelimiterScan() {
    if (open_)
        StreamClose(&stream_);
}

int32_t DelimiterScan::Open(const DataDescriptor* body) {
    uint32_t headerSize = 0;
    int32_t rc = GetBoundary(delimiter_, &headerSize, body);
    if (rc != kMimeOk)
        return rc;
    delimiterLength_ = static_cast<uint32_t>(std::strlen(delimiter_));
    if (StreamOpen(&stream_, nullptr, body) != kMimeOk)
        return kMimeFailed;
    // Set before the remaining checks, so the destructor also closes the stream when one of them
    // fails.
    open_ = true;
    size_ = stream_.inLength;
    // A header section below 2 bytes would make the subtraction below wrap.
    if (headerSize < 2 || headerSize > size_)
        return kMimeFailed;
    next_ = headerSize - 2;
    return window_.Open(&stream_, size_) ? kMimeOk : kMimeNoMemory;
}

bool DelimiterScan::Next(Line* line) {
    uint32_t crlf = 0;
    while (!done_ && window_.FindCrLf(next_, &crlf)) {
        const uint32_t start = crlf + 2;
        next_ = start;
        if (!window_.Equals(start, delimiter_, delimiterLength_))
            continue;
        bool lineEnd = false;
        // ReadTail leaves this alone when the data ends on the line, so the data's end is the
        // default.
        uint32_t after = size_;
        const Tail tail = ReadTail(start + delimiterLength_, &lineEnd, &after);
        if (tail == Tail::kNone)
            continue;
        line->start = start;
        line->closing = tail == Tail::kClosing;
        line->cut = !lineEnd && !line->closing;
        line->after = after;
        // The next delimiter may stand on the very next line.
        if (lineEnd)
            next_ = after - 2;
        // Only a line cut short by the end of the data stops the scan; a closing delimiter with
        // its CR LF doesn't.
        done_ = !lineEnd;
        return true;
    }
    return false;
}

// RFC 2046 section 5.1.1: delimiter := CRLF dash-boundary, followed by
// transport-padding CRLF; close-delimiter := delimiter "--".
DelimiterScan::Tail DelimiterScan::ReadTail(uint32_t at, bool* lineEnd, uint32_t* after) {
    bool closing = false;
    if (window_.At(at) == '-') {
        if (window_.At(at + 1) != '-')
            return Tail::kNone;
        closing = true;
        at += 2;
    }
    const Tail found = closing ? Tail::kClosing : Tail::kDelimiter;
    for (;; ++at) {
        const int32_t c = window_.At(at);
        if (c == ' ' || c == '\t')
            continue;
        if (c < 0) {
            *lineEnd = false;
            // -1 stands for both the end and a failed read; the offset tells them apart, and a
            // failed read yields no delimiter.
            return at >= size_ ? found : Tail::kNone;
        }
        if (c != '\r' || window_.At(at + 1) != '\n')
            return Tail::kNone;
        *lineEnd = true;
        *after = at + 2;
        return found;
    }
}

}  // namespace mime::detail
