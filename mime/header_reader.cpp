/*
 * Finds header fields and their parameters in a message, a body part or a bare header section, and
 * turns some of them into ids or a boundary string. The lookups work in layers: the input is
 * narrowed to its header section, GetHeaderField locates a field in it, and GetHeaderParameter,
 * where needed, takes one value out of that field without quotes and comments. Values of unknown
 * size are mostly read in two calls, first with an empty descriptor that only counts, then into a
 * block of fitting size. SplitHeaderSection and GetHeaderField can also point an output that
 * shares the input's data at the result instead of copying it.
 */
#include "mime/header_reader.h"

#include "mime/data_stream.h"
#include "mime/mime_status.h"
#include "mime/mime_tables.h"
#include "mime/reader_support.h"
#include "mime/stream_search.h"

namespace mime {

namespace detail {

// Adds two 0 bytes after the data, enough to end 8-bit as well as 16-bit text. *n stays 0 unless
// everything wanted was read.
int32_t ReadAll(Block* block, uint32_t* n, const DataDescriptor* input, uint32_t limit) {
    *n = 0;
    int64_t size = GetDataSize(input);
    if (size < 0)
        return kMimeFailed;
    // Data of another kind counts as empty and succeeds with *n at 0.
    if (input->kind != kDataMemory && input->kind != kDataFile)
        size = 0;
    uint32_t want = size > limit ? limit : static_cast<uint32_t>(size);
    if (!block->Allocate(static_cast<size_t>(want) + 2))
        return kMimeNoMemory;
    if (want > 0) {
        DataStream s;
        if (StreamOpen(&s, nullptr, input) != kMimeOk)
            return kMimeFailed;
        uint32_t got = 0;
        // One read may return less than was asked for, so reading goes on. A stream that ends
        // early is an error, not a shorter text.
        while (got < want) {
            int32_t r = StreamRead(&s, block->data() + got, want - got);
            if (r <= 0)
                break;
            got += static_cast<uint32_t>(r);
        }
        StreamClose(&s);
        if (got != want)
            return kMimeFailed;
    }
    block->data()[want] = 0;
    block->data()[want + 1] = 0;
    *n = want;
    return kMimeOk;
}

// The first call measures the value and the second writes it; the extra byte in the block takes
// the closing 0. A parameter that is present but empty, such as name="", succeeds with *n at 0,
// while a missing one gives kMimeFieldNotFound.
int32_t ReadParameter(Block* block, uint32_t* n, const char* value, uint32_t valueLength,
                      const char* name) {
    *n = 0;
    if (valueLength == 0)
        return kMimeFieldNotFound;
    DataDescriptor in = MemoryInput(value, valueLength);
    DataDescriptor counting{};
    int32_t rc = GetHeaderParameter(&counting, &in, name);
    if (rc != kMimeOk)
        return rc;
    if (!block->Allocate(static_cast<size_t>(counting.length) + 1))
        return kMimeNoMemory;
    DataDescriptor out = MemoryOutput(block->data(), counting.length + 1);
    rc = GetHeaderParameter(&out, &in, name);
    if (rc != kMimeOk)
        return rc;
    *n = out.length;
    block->data()[*n] = 0;
    return kMimeOk;
}

}  // namespace detail

namespace {

using detail::Block;
using detail::SameData;

// Bounds how many fields of one name a joined lookup takes; later ones are left out without an
// error.
constexpr uint32_t kMaxOccurrences = 256;
constexpr uint32_t kMaxFirstToken = 78;
// GetBoundary puts "--" before the boundary and a 0 after it, so its caller's buffer needs 75
// bytes.
constexpr uint32_t kMaxBoundary = 72;
// Just enough for "quoted-printable", which has 16 characters.
constexpr uint32_t kMaxEncodingValue = 16;

bool IsSection(const DataDescriptor* d) {
    return d->tag == kTagHeaderSection || d->tag == kTagPartHeader;
}

// The section of `input` as a descriptor that shares its data.
int32_t CutSection(DataDescriptor* section, const DataDescriptor* input) {
    *section = *input;
    // The copy above makes both descriptors share their data, so the split adjusts the descriptor
    // and copies no bytes. The section is usable only as long as the input's data is.
    return SplitHeaderSection(section, input);
}

// The start of a lookup that stores an id from the header of `input`: -5
// without a place for the id, -9 without an input, -1 when its header section
// can't be cut; otherwise 1 with the section in `section`.
int32_t BeginIdLookup(DataDescriptor* section, const uint32_t* id, const DataDescriptor* input) {
    if (id == nullptr)
        return kMimeNoResultPointer;
    if (input == nullptr)
        return kMimeNoInput;
    if (CutSection(section, input) != kMimeOk)
        return kMimeFailed;
    return kMimeOk;
}

// The first row of `table` whose name begins with the `length` bytes of
// `token`, ASCII case ignored, so a leading piece names a row ("text" is
// text/plain); null when none does.
template <typename Row, size_t N>
const Row* FindByPrefix(const Row (&table)[N], const char* token, size_t length) {
    // The first match wins, so the order of the table decides between rows with a common
    // beginning. The length test keeps the comparison inside the row's name. A length of 0 would
    // match the first row, so the callers rule it out beforehand.
    for (const Row& row : table)
        if (std::strlen(row.name) >= length && detail::EqualNoCase(row.name, token, length))
            return &row;
    return nullptr;
}

// Reads the first (or every) occurrence of a field into a fresh block, at most
// `limit` bytes; a longer value is cut there (truncated set).
int32_t ReadField(Block* block, uint32_t* n, bool* truncated, const DataDescriptor* section,
                  const char* name, uint32_t mode, uint32_t limit) {
    *n = 0;
    *truncated = false;
    DataDescriptor counting{};
    int32_t rc = GetHeaderField(&counting, section, name, mode);
    if (rc != kMimeOk)
        return rc;
    uint32_t size = counting.length;
    if (size > limit) {
        size = limit;
        *truncated = true;
    }
    if (!block->Allocate(size + 1))
        return kMimeNoMemory;
    DataDescriptor out = detail::MemoryOutput(block->data(), size + 1);
    rc = GetHeaderField(&out, section, name, mode);
    // A cut value reports a full output, which is expected here. With a limit of 512 and a value
    // of 600 bytes the block has 513 bytes and out.length may reach 513; *n is held at 512 so that
    // the last byte can take the 0.
    if (rc != kMimeOk && rc != kMimeOutputFull)
        return rc;
    *n = out.length > size ? size : out.length;
    block->data()[*n] = 0;
    return kMimeOk;
}

// Ends of a token that runs to the first `stop` byte outside a quoted stretch
// (RFC 2045 section 5.1: quoted-string; a backslash escapes the next byte).
size_t SpanToDelimiter(const uint8_t* p, size_t i, size_t n, uint8_t stop) {
    // In "a;b";x the quotes hide the first semicolon, so a scan from 0 stops at 5. A quote that
    // isn't closed hides everything up to the end.
    bool quoted = false;
    while (i < n) {
        uint8_t c = p[i];
        if (c == '\\') {
            i += 2;
            continue;
        }
        if (c == '"')
            quoted = !quoted;
        else if (!quoted && c == stop)
            break;
        ++i;
    }
    // A backslash as the last byte takes i to n + 1, past the text.
    return i > n ? n : i;
}

bool InSet(uint8_t c, const char* set) {
    for (; *set != '\0'; ++set)
        if (c == static_cast<uint8_t>(*set))
            return true;
    return false;
}

}  // namespace

// An output that shares the input's data gets a new offset, length and tag; any other output
// receives a copy of the bytes. An input already tagged as a section is taken whole, without a
// search for its end.
int32_t SplitHeaderSection(DataDescriptor* output, const DataDescriptor* input) {
    if (input == nullptr)
        return kMimeNoInput;
    if (output == nullptr)
        return kMimeNoOutput;
    if (IsSection(input)) {
        if (SameData(output, input)) {
            *output = *input;
            return kMimeOk;
        }
        int32_t rc = CopyDescriptorData(output, input);
        return rc == kMimeOk ? kMimeOk : (rc == kMimeOutputShort ? kMimeOutputShort : kMimeFailed);
    }
    uint32_t size = 0;
    int32_t rc = GetHeaderSize(&size, input);
    if (rc != kMimeOk)
        return rc;
    // Either tag makes IsSection true, so later calls with this descriptor don't look for the end
    // of the header again.
    uint32_t tag = input->tag == kTagBodyPart ? kTagPartHeader : kTagHeaderSection;
    if (SameData(output, input)) {
        output->offset = input->offset;
        output->length = size;
        output->tag = tag;
        return kMimeOk;
    }
    DataStream s;
    if (StreamOpen(&s, output, input) != kMimeOk)
        return kMimeFailed;
    int32_t copied = StreamCopy(&s, size);
    // Stored before the result is judged, so a short or failed copy still reports what was
    // written.
    output->length = s.written;
    StreamClose(&s);
    output->tag = tag;
    if (copied < 0)
        return kMimeFailed;
    return static_cast<uint32_t>(copied) < size ? kMimeOutputShort : kMimeOk;
}

// The size includes the empty line that ends the header: with "A: b", CR LF and another CR LF, the
// empty line starts at 6 and the size is 8. An empty input or one without an empty line gives
// kMimeBadArgument, and *size is left alone.
int32_t GetHeaderSize(uint32_t* size, const DataDescriptor* input) {
    if (input == nullptr)
        return kMimeNoInput;
    if (size == nullptr)
        return kMimeNoResultPointer;
    DataStream s;
    int32_t rc = StreamOpen(&s, nullptr, input);
    if (rc == kMimeEmptyInput)
        return kMimeBadArgument;
    if (rc != kMimeOk)
        return kMimeFailed;
    uint32_t at = 0;
    rc = StreamFindLine(&at, &s, "\r\n");
    StreamClose(&s);
    if (rc == kMimeNoMemory)
        return rc;
    if (rc != kMimeOk)
        return kMimeBadArgument;
    *size = at + 2;
    return kMimeOk;
}

// Mode 0 takes the first field of that name; mode 1 joins the values of repeated fields with
// commas. Folds inside a value are kept as they stand. An output that shares the header's data is
// pointed at the value, which rules out mode 1, since separate values can't be joined without
// writing.
int32_t GetHeaderField(DataDescriptor* output, const DataDescriptor* header, const char* name,
                       uint32_t mode) {
    if (header == nullptr)
        return kMimeNoInput;
    if (output == nullptr)
        return kMimeNoOutput;
    int32_t nameLength = BoundedLength(name);
    if (nameLength < 1 || nameLength > static_cast<int32_t>(kMaxFieldName) || mode > 1)
        return kMimeBadArgument;
    const bool pointAt = SameData(output, header);
    if (pointAt && mode == 1)
        return kMimeBadArgument;

    // The colon is part of the search text, so "To" doesn't match a line that begins with
    // "Topic:". The two extra bytes hold the colon and the 0.
    char search[kMaxFieldName + 2];
    std::memcpy(search, name, static_cast<size_t>(nameLength));
    search[nameLength] = ':';
    search[nameLength + 1] = '\0';

    // A message or part is searched only up to the end of its header
    // section, so that a field of a body part is never taken for its own.
    DataDescriptor section = *header;
    uint32_t headerSize = 0;
    // When no end of the header can be found, the whole input is searched.
    if (!IsSection(header) && GetHeaderSize(&headerSize, header) == kMimeOk)
        section.length = headerSize;
    // From here on only the copy is read. The output may be the same descriptor as the header, and
    // clearing its length below would then empty the input too.
    header = &section;

    const uint32_t outOffset = output->offset;
    output->length = 0;
    DataStream s;
    int32_t rc = pointAt ? StreamOpen(&s, nullptr, header) : StreamOpen(&s, output, header);
    if (rc == kMimeEmptyInput)
        return kMimeFieldNotFound;
    if (rc != kMimeOk)
        return kMimeFailed;

    uint32_t taken = 0;
    int32_t result = kMimeFieldNotFound;
    while (taken < kMaxOccurrences) {
        uint32_t at = 0;
        rc = StreamFindLineNoCase(&at, &s, search);
        if (rc == kMimeNoMemory) {
            result = rc;
            break;
        }
        // After a first hit result is already kMimeOk, so finding no further field is the normal
        // end of a joined lookup.
        if (rc != kMimeOk)
            break;
        // RFC 5322 section 2.2: the value follows the colon; the blanks after
        // it are not part of it.
        if (StreamSeek(&s, static_cast<int32_t>(at) + nameLength + 1, kSeekSet) < 0 ||
            StreamSkipBlanks(&s) < 0) {
            result = kMimeFailed;
            break;
        }
        int32_t start = StreamSeek(&s, 0, kSeekCurrent);
        // RFC 5322 section 2.2.3: lines that begin with a blank continue the
        // field; the value ends before the CR LF of its last line.
        int32_t end = -1;
        for (;;) {
            if (StreamSkipLine(&s) != kMimeOk) {
                // The last line has no CR LF, so the value runs to the end of the input.
                end = static_cast<int32_t>(s.inLength);
                (void)StreamSeek(&s, 0, kSeekEnd);
                break;
            }
            uint8_t next = 0;
            int32_t got = StreamRead(&s, &next, 1);
            if (got != 1) {
                // The input ended right after a CR LF, so the value ends 2 bytes back.
                end = StreamSeek(&s, 0, kSeekCurrent) - 2;
                break;
            }
            if (next != ' ' && next != '\t') {
                // One byte of the next line has been read as well, hence 3. With "A: b", CR LF and
                // "C: d" the position after reading the C is 7, so the value runs from 3 to 4.
                end = StreamSeek(&s, 0, kSeekCurrent) - 3;
                break;
            }
        }
        if (start < 0 || end < start) {
            result = kMimeFailed;
            break;
        }
        const uint32_t length = static_cast<uint32_t>(end - start);
        if (pointAt) {
            // start counts from the beginning of the section, so the section's own offset is
            // added.
            output->offset = header->offset + static_cast<uint32_t>(start);
            output->length = length;
            result = kMimeOk;
            break;
        }
        if (taken > 0) {
            if (StreamWrite(&s, ",", 1) != 1) {
                result = kMimeOutputFull;
                break;
            }
            output->length += 1;
        }
        // Finding the end moved the stream past the value, so it has to go back before the copy.
        if (StreamSeek(&s, start, kSeekSet) < 0) {
            result = kMimeFailed;
            break;
        }
        int32_t copied = StreamCopy(&s, length);
        if (copied < 0) {
            result = kMimeFailed;
            break;
        }
        output->length += static_cast<uint32_t>(copied);
        // What fit stays in the output and is counted in its length.
        if (static_cast<uint32_t>(copied) < length) {
            result = kMimeOutputFull;
            break;
        }
        result = kMimeOk;
        ++taken;
        if (mode == 0)
            break;
        if (StreamSeek(&s, end, kSeekSet) < 0)
            break;
    }
    StreamClose(&s);
    // The offset goes back to its value at entry, whether or not the copy worked.
    if (!pointAt)
        output->offset = outOffset;
    return result;
}

// A null name asks for the token before the first semicolon, such as the media type. Otherwise the
// parameters after it are walked and the first with exactly this name is taken, ASCII case
// ignored. "filename" therefore doesn't match "filename*"; such names must be asked for in full.
int32_t GetHeaderParameter(DataDescriptor* output, const DataDescriptor* value, const char* name) {
    if (value == nullptr)
        return kMimeNoInput;
    if (output == nullptr)
        return kMimeNoOutput;
    size_t nameLength = 0;
    if (name != nullptr) {
        int32_t len = BoundedLength(name);
        if (len < 1 || len > static_cast<int32_t>(kMaxFieldName))
            return kMimeBadArgument;
        nameLength = static_cast<size_t>(len);
    }
    if (SameData(output, value))
        return kMimeFailed;
    output->length = 0;

    Block text;
    uint32_t n = 0;
    int32_t rc = detail::ReadAll(&text, &n, value, UINT32_MAX - 2);
    if (rc != kMimeOk)
        return rc;
    const uint8_t* p = text.data();

    size_t i = 0;
    while (i < n && detail::IsWhite(p[i]))
        ++i;
    size_t tokenEnd = SpanToDelimiter(p, i, n, ';');
    size_t found = 0;
    size_t foundEnd = 0;
    bool have = false;
    if (name == nullptr) {
        if (tokenEnd == i)
            return kMimeFieldNotFound;
        if (tokenEnd - i > kMaxFirstToken)
            return kMimeFailed;
        found = i;
        foundEnd = tokenEnd;
        have = true;
    } else {
        // Each value is stepped over as a whole, so text inside quotes isn't taken for a
        // parameter: in a/b; x="1; y=2"; y=3 the value of y is 3.
        i = tokenEnd;
        while (i < n && !have) {
            while (i < n && InSet(p[i], " \t\r\n;"))
                ++i;
            size_t nameStart = i;
            while (i < n && !InSet(p[i], " \t;\r\n="))
                ++i;
            size_t len = i - nameStart;
            // Either the text is used up or a "=" stands where a name should begin. The loop
            // couldn't advance past that "=", so the walk ends.
            if (len == 0)
                break;
            bool match =
                len == nameLength && len < kMaxFieldName &&
                detail::EqualNoCase(reinterpret_cast<const char*>(p + nameStart), name, len);
            while (i < n && detail::IsWhite(p[i]))
                ++i;
            if (i >= n || p[i] != '=')
                continue;  // a parameter without a value matches nothing
            ++i;
            while (i < n && detail::IsWhite(p[i]))
                ++i;
            size_t valueEnd = SpanToDelimiter(p, i, n, ';');
            if (match) {
                found = i;
                foundEnd = valueEnd;
                have = true;
            }
            i = valueEnd;
        }
        if (!have)
            return kMimeFieldNotFound;
        // RFC 2045 section 5.1: blanks after a value (before ";" or a fold)
        // are not part of it.
        while (foundEnd > found && detail::IsWhite(p[foundEnd - 1]))
            --foundEnd;
    }

    size_t len = foundEnd - found;
    Block result;
    if (!result.Allocate(len + 1))
        return kMimeNoMemory;
    // Quotes and comments are removed in place, so this works on a copy. A 0 byte inside the value
    // ends it, because the length is then taken with strlen.
    std::memcpy(result.data(), p + found, len);
    result.data()[len] = 0;
    StripQuotesAndComments(result.chars());
    len = std::strlen(result.chars());
    // A comment after a value leaves the blanks before it behind.
    while (name != nullptr && len > 0 && detail::IsWhite(result.data()[len - 1]))
        --len;
    // An empty value is a success with length 0, which callers must tell apart from a missing
    // parameter.
    if (len == 0)
        return kMimeOk;

    int32_t put = detail::WriteToOutput(output, result.data(), static_cast<uint32_t>(len));
    if (put < 0)
        return kMimeFailed;
    output->length = static_cast<uint32_t>(put);
    return static_cast<size_t>(put) < len ? kMimeOutputFull : kMimeOk;
}

// The result is the boundary as a delimiter line begins, with "--" in front. A header without a
// Content-Type gives kMimeFailed; one whose boundary is missing or empty gives kMimeFieldNotFound.
int32_t GetBoundary(char* buffer, uint32_t* headerSize, const DataDescriptor* input) {
    if (buffer == nullptr)
        return kMimeNoResultPointer;
    if (input == nullptr)
        return kMimeBadArgument;
    DataDescriptor section;
    if (CutSection(&section, input) != kMimeOk)
        return kMimeFailed;
    // Stored before the boundary is looked up, so the caller has the size even when that lookup
    // fails.
    if (headerSize != nullptr) {
        int64_t size = GetDataSize(&section);
        if (size < 0)
            return kMimeFailed;
        *headerSize = static_cast<uint32_t>(size);
    }
    // Every Content-Type the header holds; a long one (RFC 2231 names) is read
    // whole so that its boundary isn't lost.
    Block value;
    uint32_t n = 0;
    bool truncated = false;
    // Repeated fields come back joined, so a boundary in a later one is found too:
    // text/plain,multipart/mixed; boundary=x gives x. A value cut at the limit is refused below.
    int32_t rc = ReadField(&value, &n, &truncated, &section, "Content-Type", 1, 32768);
    if (rc == kMimeNoMemory)
        return rc;
    if (rc != kMimeOk || truncated)
        return kMimeFailed;
    Block boundary;
    uint32_t length = 0;
    rc = detail::ReadParameter(&boundary, &length, value.chars(), n, "boundary");
    if (rc == kMimeFieldNotFound || rc == kMimeNoMemory)
        return rc;
    if (rc != kMimeOk || length == 0)
        return rc == kMimeOk ? kMimeFieldNotFound : kMimeFailed;
    if (length > kMaxBoundary)
        return kMimeBadArgument;
    // RFC 2046 section 5.1.1 allows inner spaces; delimiter lines here are
    // matched only for boundaries of printable bytes without spaces.
    for (uint32_t k = 0; k < length; ++k) {
        uint8_t c = boundary.data()[k];
        if (c < 33 || c > 126)
            return kMimeFailed;
    }
    buffer[0] = '-';
    buffer[1] = '-';
    std::memcpy(buffer + 2, boundary.data(), length);
    buffer[length + 2] = '\0';
    return kMimeOk;
}

int32_t GetMediaType(uint32_t* id, const DataDescriptor* input) {
    DataDescriptor section;
    int32_t rc = BeginIdLookup(&section, id, input);
    if (rc != kMimeOk)
        return rc;
    // The type comes first, so the first 512 bytes of a long value hold it.
    Block value;
    uint32_t n = 0;
    bool truncated = false;
    rc = ReadField(&value, &n, &truncated, &section, "Content-Type", 0, 512);
    // A missing field still stores an id, but under its own result code, so the caller can tell
    // the default from a type the header states.
    if (rc == kMimeFieldNotFound) {
        *id = kMediaTextPlain;
        return kMimeDefaultContentType;
    }
    if (rc == kMimeNoMemory)
        return rc;
    if (rc != kMimeOk)
        return kMimeFailed;
    Block token;
    uint32_t length = 0;
    rc = detail::ReadParameter(&token, &length, value.chars(), n, nullptr);
    if (rc == kMimeNoMemory)
        return rc;
    if (rc != kMimeOk)
        return kMimeFailed;
    // GetHeaderParameter trims only named values. A comment after the type leaves the blank before
    // it: "text/plain (x)" arrives as "text/plain" and one blank, which would match no row by
    // prefix.
    while (length > 0 && detail::IsWhite(token.data()[length - 1]))
        --length;
    if (length == 0)
        return kMimeFailed;
    const MediaTypeRow* row = FindByPrefix(kMediaTypeTable, token.chars(), length);
    if (row == nullptr)
        return kMimeUnknownMediaType;
    *id = row->id;
    return kMimeOk;
}

int32_t GetTransferEncoding(uint32_t* id, const DataDescriptor* input) {
    DataDescriptor section;
    int32_t rc = BeginIdLookup(&section, id, input);
    if (rc != kMimeOk)
        return rc;
    DataDescriptor counting{};
    rc = GetHeaderField(&counting, &section, "Content-Transfer-Encoding", 0);
    // The limit applies to the whole field value, including anything after a semicolon.
    if (rc == kMimeOk && counting.length > kMaxEncodingValue)
        return kMimeFailed;
    char value[kMaxEncodingValue + 1] = {};
    DataDescriptor out = detail::MemoryOutput(value, kMaxEncodingValue);
    // A field that is missing or can't be read counts as 7bit, the default of RFC 2045 for a
    // missing field.
    if (rc != kMimeOk ||
        GetHeaderField(&out, &section, "Content-Transfer-Encoding", 0) != kMimeOk) {
        *id = kEncoding7bit;
        return kMimeOk;
    }
    size_t length = 0;
    while (length < out.length && value[length] != ';')
        ++length;
    if (length == 0) {
        *id = kEncoding7bit;
        return kMimeOk;
    }
    const TransferEncodingRow* row = FindByPrefix(kTransferEncodingTable, value, length);
    if (row == nullptr)
        return kMimeUnknownEncoding;
    *id = row->id;
    return kMimeOk;
}

// Looks at no more than 65,535 characters, so the longest text accepted has 65,534. Null and
// longer texts give -1, which callers catch with their test for less than 1.
int32_t BoundedLength(const char* text) {
    if (text == nullptr)
        return -1;
    for (int32_t n = 0; n < 65535; ++n)
        if (text[n] == '\0')
            return n;
    return -1;
}

// Null gives -1 here as well, but a text without a 0 in its first 65,535 units gives 0.
int32_t BoundedLength16(const char16_t* text) {
    if (text == nullptr)
        return -1;
    for (int32_t n = 0; n < 65535; ++n)
        if (text[n] == 0)
            return n;
    return 0;
}

// Works in place, which is possible because the write position can't get ahead of the read
// position. "a\"b" (x)c becomes a"b c: the outer quotes and the comment go, the escaped quote and
// the blank stay.
int32_t StripQuotesAndComments(char* text) {
    if (text == nullptr)
        return kMimeFailed;
    char* out = text;
    bool quoted = false;
    bool comment = false;
    for (char* p = text; *p != '\0'; ++p) {
        char c = *p;
        if (comment) {
            if (c == ')')
                comment = false;
            continue;
        }
        if (c == '"') {
            quoted = !quoted;
            continue;
        }
        if (quoted) {
            // Taking the escaped byte here keeps an escaped quote from ending the quoted stretch.
            // A backslash right before the closing 0 is kept as it is, so the loop doesn't step
            // over the end.
            if (c == '\\' && p[1] != '\0')
                c = *++p;
            *out++ = c;
            continue;
        }
        if (c == '(') {
            comment = true;
            continue;
        }
        *out++ = c;
    }
    *out = '\0';
    return kMimeOk;
}

// Reduces each run of spaces to one and drops those at the start, while one at the end stays: "  a
// b " becomes "a b ". Tabs are left alone.
int32_t CollapseSpaces16(char16_t* text) {
    if (text == nullptr)
        return kMimeFailed;
    char16_t* out = text;
    bool lastSpace = true;  // drops leading spaces too
    for (char16_t* p = text; *p != 0; ++p) {
        if (*p == u' ') {
            if (lastSpace)
                continue;
            lastSpace = true;
        } else {
            lastSpace = false;
        }
        *out++ = *p;
    }
    *out = 0;
    return kMimeOk;
}

}  // namespace mime
