/*
 * Writes header fields, quoted parameters and raw header lines as bytes, through a DataStream that
 * the caller supplies or that is opened here on an output descriptor. Names and raw lines are
 * checked for stray line breaks before their bytes go out; 16-bit values go through
 * EncodeHeaderValue, which is told the column where the name and separator ended.
 * WriteMimeHeaderStart begins a section and AppendHeaderLine adds lines behind the descriptor's
 * current length. Neither writes the empty line that ends a section.
 */
#include "mime/header_writer.h"

#include <cstring>

#include "mime/header_encoder.h"
#include "mime/mime_status.h"

namespace mime {
namespace {

constexpr char kMimeVersionLine[] = "MIME-Version: 1.0\r\n";
// Longest raw line looked at; longer ones are refused.
constexpr size_t kMaxRawLine = 65534;

bool HasLineBreak(const char* text) {
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p == '\r' || *p == '\n')
            return true;
    }
    return false;
}

// Opens a stream that only writes into the output.
int32_t OpenOutput(DataStream* stream, DataDescriptor* output) {
    return StreamOpen(stream, output, nullptr);
}

uint32_t Written(const DataStream& stream) {
    return stream.written;
}

// Writes a name of at most a raw line's length and the two bytes of
// `separator` after it; stores the column that follows. False when the name
// is too long or the output took less.
bool WriteName(DataStream* stream, const char* name, const char* separator, uint32_t* column) {
    const size_t n = std::strlen(name);
    // Checked on the size_t, before the length is narrowed to 32 bits.
    if (n > kMaxRawLine)
        return false;
    if (WriteAllBytes(stream, name, static_cast<uint32_t>(n)) != kMimeOk ||
        WriteAllBytes(stream, separator, 2) != kMimeOk) {
        return false;
    }
    *column = static_cast<uint32_t>(n) + 2;
    return true;
}

// Runs `write` on a stream opened on `output` alone and stores what it wrote
// as the output's length; a close that fails fails the call.
template <typename Write>
int32_t WriteThroughStream(DataDescriptor* output, Write write) {
    DataStream stream;
    if (OpenOutput(&stream, output) != kMimeOk)
        return kMimeFailed;
    int32_t rc = write(&stream);
    // Taken before the close and whatever rc says, so after a failed write the length still tells
    // how many bytes went out.
    output->length = Written(stream);
    if (StreamClose(&stream) != kMimeOk)
        rc = kMimeFailed;
    return rc;
}

}  // namespace

// A colon is refused because it would end the name early and turn the rest into value. An empty
// name passes.
bool IsSafeHeaderName(const char* name) {
    if (name == nullptr)
        return false;
    for (const char* p = name; *p != '\0'; ++p) {
        if (*p == '\r' || *p == '\n' || *p == ':')
            return false;
    }
    return true;
}

bool IsSafeHeaderLine(const char* line) {
    // A line that starts with its break would end the header section.
    if (line == nullptr || line[0] == '\0' || line[0] == '\r')
        return false;
    size_t i = 0;
    for (; line[i] != '\0'; ++i) {
        // The longest line that passes has 65,534 bytes, which keeps the 32-bit length sums of the
        // callers from wrapping.
        if (i >= kMaxRawLine)
            return false;
        // The LF of a valid fold is skipped below, so one met here stands alone.
        if (line[i] == '\n')
            return false;
        if (line[i] == '\r') {
            // RFC 5322 section 2.2.3: a fold is CR LF before white space that
            // continues the field.
            if (line[i + 1] != '\n')
                return false;
            // Read only once the byte before it is known to be LF, so the look-ahead can't pass
            // the terminating NUL.
            if (line[i + 2] != ' ' && line[i + 2] != '\t')
                return false;
            // Moves to the blank that opens the continuation. In "A: b\r\n c" the CR is at 4, i
            // becomes 6 and the loop goes on at 7.
            i += 2;
            bool more = false;
            // A continuation needs a byte other than a blank before the next CR or the end;
            // otherwise the fold would leave a line of nothing but white space.
            for (size_t j = i; line[j] != '\0' && line[j] != '\r'; ++j) {
                if (line[j] != ' ' && line[j] != '\t') {
                    more = true;
                    break;
                }
            }
            if (!more)
                return false;
        }
    }
    return true;
}

// Without a name only a space is written and the value starts at column 1. With one, the column is
// the name's length plus 2: 9 for "Subject". A null value leaves just that prefix and counts as
// success.
int32_t WriteHeaderField(DataStream* stream, const char* name, const char16_t* value) {
    if (stream == nullptr)
        return kMimeFailed;
    uint32_t column = 1;
    if (name == nullptr) {
        if (WriteAllBytes(stream, " ", 1) != kMimeOk)
            return kMimeFailed;
    } else {
        if (!IsSafeHeaderName(name) || !WriteName(stream, name, ": ", &column))
            return kMimeFailed;
    }
    if (value == nullptr)
        return kMimeOk;
    return EncodeHeaderValue(stream, nullptr, value, column, false) == kMimeOk ? kMimeOk
                                                                               : kMimeFailed;
}

int32_t WriteHeaderLine(DataDescriptor* output, const char* name, const char16_t* value) {
    if (output == nullptr)
        return kMimeNoOutput;
    if (name == nullptr || !IsSafeHeaderName(name))
        return kMimeBadArgument;
    return WriteThroughStream(
        output, [&](DataStream* stream) { return WriteHeaderField(stream, name, value); });
}

int32_t WriteParamValue(DataStream* stream, const char* name, const char16_t* value) {
    if (stream == nullptr)
        return kMimeFailed;
    uint32_t column = 2;
    if (name == nullptr) {
        if (WriteAllBytes(stream, " \"", 2) != kMimeOk)
            return kMimeFailed;
    } else {
        // Unlike a field name, a parameter name may hold a colon here; only line breaks are
        // refused.
        if (HasLineBreak(name) || !WriteName(stream, name, "=\"", &column))
            return kMimeFailed;
    }
    if (EncodeHeaderValue(stream, nullptr, value, column, true) != kMimeOk)
        return kMimeFailed;
    return WriteAllBytes(stream, "\"", 1);
}

int32_t WriteParamValueTo(DataDescriptor* output, const char* name, const char16_t* value) {
    if (output == nullptr)
        return kMimeNoOutput;
    if (name == nullptr || value == nullptr)
        return kMimeBadArgument;
    return WriteThroughStream(
        output, [&](DataStream* stream) { return WriteParamValue(stream, name, value); });
}

int32_t WriteMimeHeaderStart(DataDescriptor* output, const char* const* lines, uint32_t count) {
    if (output == nullptr)
        return kMimeNoOutput;
    if (lines == nullptr)
        return kMimeBadArgument;
    // All lines are checked before the stream is opened, so a refused line leaves the output
    // untouched.
    for (uint32_t i = 0; i < count; ++i) {
        if (lines[i] == nullptr || !IsSafeHeaderLine(lines[i]))
            return kMimeBadArgument;
    }
    DataStream stream;
    if (OpenOutput(&stream, output) != kMimeOk)
        return kMimeFailed;
    int32_t rc = kMimeOk;
    // The first failure sticks in rc and turns later calls into no-ops, so nothing is written
    // after a gap. A negative answer is a stream failure, a smaller count a full output.
    auto put = [&](const void* bytes, uint32_t n) {
        if (rc != kMimeOk || n == 0)
            return;
        const int32_t took = StreamWrite(&stream, bytes, n);
        if (took < 0) {
            rc = kMimeFailed;
        } else if (static_cast<uint32_t>(took) < n) {
            rc = kMimeOutputShort;
        }
    };
    put(kMimeVersionLine, sizeof kMimeVersionLine - 1);
    for (uint32_t i = 0; i < count && rc == kMimeOk; ++i) {
        put(lines[i], static_cast<uint32_t>(std::strlen(lines[i])));
        put("\r\n", 2);
    }
    output->length = Written(stream);
    output->tag = kTagHeaderSection;
    // A failed close doesn't replace an earlier error, so a short output is still reported as
    // such.
    if (StreamClose(&stream) != kMimeOk && rc == kMimeOk)
        rc = kMimeFailed;
    return rc;
}

int32_t AppendHeaderLine(DataDescriptor* descriptor, const char* line) {
    if (descriptor == nullptr)
        return kMimeNoOutput;
    if (line == nullptr || !IsSafeHeaderLine(line))
        return kMimeBadArgument;
    const uint32_t n = static_cast<uint32_t>(std::strlen(line));
    if (descriptor->kind == kDataMemory) {
        // The length is compared with the capacity first because the unsigned subtraction would
        // wrap. Line and CR LF must fit together: with capacity 100 and length 90, an 8-byte line
        // fits and a 9-byte one is refused before anything is written.
        if (descriptor->data == nullptr || descriptor->length > descriptor->capacity ||
            descriptor->capacity - descriptor->length < n + 2) {
            return kMimeOutputShort;
        }
    }
    // The stream works on a copy that begins right behind the existing bytes, so the caller's
    // offset, length and capacity stay as they are while writing.
    DataDescriptor tail = *descriptor;
    tail.offset = descriptor->offset + descriptor->length;
    tail.capacity = descriptor->kind == kDataMemory ? descriptor->capacity - descriptor->length : 0;
    tail.length = 0;
    DataStream stream;
    if (OpenOutput(&stream, &tail) != kMimeOk)
        return kMimeFailed;
    int32_t rc = kMimeOk;
    if (WriteAllBytes(&stream, line, n) != kMimeOk ||
        WriteAllBytes(&stream, "\r\n", 2) != kMimeOk) {
        rc = kMimeFailed;
    }
    if (StreamClose(&stream) != kMimeOk)
        rc = kMimeFailed;
    // The length grows only after both writes and the close succeeded; after a failure the
    // descriptor still describes the old section, without a partial line.
    if (rc == kMimeOk)
        descriptor->length += n + 2;
    return rc;
}

}  // namespace mime
