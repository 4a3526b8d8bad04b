// The delimiter lines of a multipart body (RFC 2046 section 5.1.1), found in
// one pass. Internal to the MIME reader: the part walk and every search for a
// part find their delimiters here, by one rule.
#pragma once

#include <cstdint>

#include "mime/data_descriptor.h"
#include "mime/data_stream.h"
#include "mime/header_reader.h"

namespace mime::detail {

// The input of one scan read through a block of 32,768 bytes, reloaded where
// a look falls outside it; offsets are relative to the input region.
class ScanWindow {
  public:
    ScanWindow() = default;
    ~ScanWindow();
    ScanWindow(const ScanWindow&) = delete;
    ScanWindow& operator=(const ScanWindow&) = delete;

    // False without memory.
    bool Open(DataStream* stream, uint32_t size);
    // The byte at `at`, or -1 past the end of the data or when a read fails.
    int32_t At(uint32_t at);
    // True when the n bytes at `at` are `text` (n at most 32,768).
    bool Equals(uint32_t at, const char* text, uint32_t n);
    // The offset of the next CR LF at or after `from`; false when there is none.
    bool FindCrLf(uint32_t from, uint32_t* at);

  private:
    bool Holds(uint32_t at, uint32_t n) const;
    bool Load(uint32_t at);

    DataStream* stream_ = nullptr;
    uint8_t* data_ = nullptr;
    uint32_t size_ = 0;
    uint32_t base_ = 0;
    uint32_t fill_ = 0;
};

// A delimiter line is "--" and the boundary at the start of a line (after a CR
// LF), followed only by transport padding (spaces and tabs) and its CR LF; a
// closing delimiter has "--" right after the boundary. The end of the data
// stands for a missing CR LF. A line that begins with "--" and the boundary and
// goes on otherwise is body text. The scan starts two bytes before the end of
// the header section, so a delimiter on the body's first line is found too.
class DelimiterScan {
  public:
    DelimiterScan() = default;
    ~DelimiterScan();
    DelimiterScan(const DelimiterScan&) = delete;
    DelimiterScan& operator=(const DelimiterScan&) = delete;

    // 1, GetBoundary's failure, -1 when the stream can't be opened or the
    // header section doesn't fit the data, or -100 without memory.
    int32_t Open(const DataDescriptor* body);

    struct Line {
        uint32_t start;  // offset of "--boundary"
        uint32_t after;  // just past the CR LF that ends the line, or the data's end
        bool closing;    // "--" follows the boundary
        bool cut;        // the data ends on the line, which isn't a closing one
    };

    // True when a further delimiter line was found.
    bool Next(Line* line);

    uint32_t size() const { return size_; }

  private:
    enum class Tail { kNone, kDelimiter, kClosing };
    Tail ReadTail(uint32_t at, bool* lineEnd, uint32_t* after);

    DataStream stream_{};
    bool open_ = false;
    char delimiter_[kBoundaryBufferSize] = {};
    uint32_t delimiterLength_ = 0;
    uint32_t size_ = 0;
    uint32_t next_ = 0;  // where the search for the next line's CR LF goes on
    bool done_ = false;
    ScanWindow window_;
};

}  // namespace mime::detail
