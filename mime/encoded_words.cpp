/*
 * Turns encoded header text into 16-bit text, from single encoded words up to the file name of an
 * attachment. The word decoder walks its input once, holds blanks back until it knows what follows
 * them, and writes through a chunked writer. The extended-value decoder splits off a charset
 * prefix, undoes the percent encoding and converts the bytes. The file name lookup picks a header
 * parameter and hands it to one of these two, or joins numbered sections by moving the output
 * region forward after each piece. Values are sized with a counting pass before memory is taken
 * for them.
 */
#include "mime/encoded_words.h"

#include <cstdio>

#include "mime/base64.h"
#include "mime/data_stream.h"
#include "mime/header_reader.h"
#include "mime/mime_status.h"
#include "mime/mime_tables.h"
#include "mime/quoted_printable.h"
#include "mime/reader_support.h"
#include "mime/transfer_codec.h"

namespace mime {

namespace {

using detail::Block;

constexpr uint32_t kMaxWordText = 1024;
constexpr uint32_t kMaxWordBytes = 255;
constexpr uint32_t kMaxCharsetName = 64;
constexpr uint32_t kMaxExtendedCharset = 15;
constexpr uint32_t kMaxExtendedText = 765;
// Highest section number tried for a split file name; numbering starts at 0.
constexpr int32_t kMaxSegment = 998;

bool IsBlank(uint8_t c) {
    return c == ' ' || c == '\t';
}

// 16-bit units into the output through a stream, in chunks.
class UnitWriter {
  public:
    explicit UnitWriter(DataStream* s) : s_(s) {}
    // A full chunk is written only when the next unit arrives, so the last units stay in the chunk
    // until the caller calls Flush.
    void Put(char16_t unit) {
        if (fill_ == kChunk)
            Flush();
        chunk_[fill_++] = unit;
    }
    void Spaces(uint32_t n) {
        for (uint32_t i = 0; i < n; ++i)
            Put(u' ');
    }
    void Flush() {
        if (fill_ == 0)
            return;
        uint32_t bytes = fill_ * 2;
        fill_ = 0;
        // After one short or failed write, later chunks are thrown away. The output therefore
        // never has a gap, and a caller can go on calling Put and look at full() once at the end.
        if (full_)
            return;
        int32_t put = StreamWrite(s_, chunk_, bytes);
        if (put < 0 || static_cast<uint32_t>(put) < bytes)
            full_ = true;
    }
    bool full() const { return full_; }

  private:
    static constexpr uint32_t kChunk = 256;
    DataStream* s_;
    char16_t chunk_[kChunk];
    uint32_t fill_ = 0;
    bool full_ = false;
};

// Decodes and converts the encoded text of one word into `units`; false when
// the word is to be written as it stands.
bool DecodeWord(Block* units, uint32_t* count, uint32_t charset, char letter, const uint8_t* text,
                uint32_t length) {
    *count = 0;
    // The decoders are given only the first 255 bytes as room; the rest is spare and stays zero.
    uint8_t bytes[kMaxWordBytes + 4] = {};
    uint32_t n = 0;
    if (length > 0) {
        DataDescriptor in = detail::MemoryInput(text, length);
        DataDescriptor out = detail::MemoryOutput(bytes, kMaxWordBytes);
        DataStream s;
        if (StreamOpen(&s, &out, &in) != kMimeOk)
            return false;
        uint32_t written = 0;
        // RFC 2047 section 4: B is base64, Q a quoted-printable variant.
        int32_t rc = (letter == 'B' || letter == 'b') ? DecodeBase64(&written, &s, length)
                                                      : DecodeQuotedPrintableHeader(&written, &s);
        StreamClose(&s);
        if (rc != kMimeOk)
            return false;
        n = written;
    }
    // Empty text is a valid word of no units: it counts as decoded and vanishes from the output
    // instead of being written as it stands.
    if (n == 0)
        return true;
    DataDescriptor in = detail::MemoryInput(bytes, n, charset);
    // With no kind set, the first conversion only measures. The second one writes into a block of
    // that many bytes plus 4.
    DataDescriptor counting{};
    counting.charset = kCharsetUtf16;
    if (detail::ConvertTextData(&counting, &in) != kMimeOk)
        return false;
    if (!units->Allocate(static_cast<size_t>(counting.length) + 4))
        return false;
    DataDescriptor out = detail::MemoryOutput(units->data(), counting.length + 4, kCharsetUtf16);
    if (detail::ConvertTextData(&out, &in) != kMimeOk)
        return false;
    *count = out.length / 2;
    return true;
}

// Outcome of looking at "=?" at offset i.
enum class Word { kDecoded, kRaw, kFold };

// RFC 2047 section 2: encoded-word = "=?" charset "?" encoding "?" encoded-text "?=".
Word TryWord(const uint8_t* p, uint32_t n, uint32_t i, uint32_t* end, Block* units,
             uint32_t* count) {
    uint32_t j = i + 2;
    uint32_t nameStart = j;
    // The length test lets a 65th byte through, so the check after the loop can tell a name that
    // is too long from one of exactly 64 bytes.
    while (j < n && p[j] != '?' && p[j] > ' ' && p[j] < 0x7F && j - nameStart <= kMaxCharsetName)
        ++j;
    if (j >= n || p[j] != '?' || j == nameStart || j - nameStart > kMaxCharsetName)
        return Word::kRaw;
    uint32_t charset = 0;
    if (CharsetIdFromName(&charset, reinterpret_cast<const char*>(p + nameStart), j - nameStart) !=
        kMimeOk)
        return Word::kRaw;
    // In "=?utf-8?Q?a?=" with i at 0, j is 7, the letter stands at 8, the second '?' at 9 and the
    // text at 10; k then stops at 11 and `end` becomes 13.
    if (j + 2 >= n || p[j + 2] != '?')
        return Word::kRaw;
    char letter = static_cast<char>(p[j + 1]);
    if (letter != 'B' && letter != 'b' && letter != 'Q' && letter != 'q')
        return Word::kRaw;
    uint32_t textStart = j + 3;
    uint32_t k = textStart;
    // The text ends at "?="; one longer than 1,024 bytes is not a word.
    for (;;) {
        if (k + 1 >= n || k - textStart > kMaxWordText)
            return Word::kRaw;
        if (p[k] == '?' && p[k + 1] == '=')
            break;
        // A fold before the closing "?=" is reported apart from kRaw because it makes the whole
        // decode fail. A CR LF with no blank after it is passed over here as part of the text.
        if (p[k] == '\r' && p[k + 1] == '\n' && k + 2 < n && IsBlank(p[k + 2]))
            return Word::kFold;
        ++k;
    }
    if (k - textStart > kMaxWordText)
        return Word::kRaw;
    if (!DecodeWord(units, count, charset, letter, p + textStart, k - textStart))
        return Word::kRaw;
    *end = k + 2;
    return Word::kDecoded;
}

// Reads a whole header field or parameter value into a NUL-terminated block.
int32_t ReadValue(Block* block, uint32_t* n, const DataDescriptor* header, const char* field) {
    // The first call measures the value and the second fetches it. The extra byte is for the NUL
    // and keeps the capacity above 0 when the value is empty.
    DataDescriptor counting{};
    int32_t rc = GetHeaderField(&counting, header, field, 0);
    if (rc != kMimeOk)
        return rc;
    if (!block->Allocate(static_cast<size_t>(counting.length) + 1))
        return kMimeNoMemory;
    DataDescriptor out = detail::MemoryOutput(block->data(), counting.length + 1);
    rc = GetHeaderField(&out, header, field, 0);
    if (rc != kMimeOk)
        return rc;
    *n = out.length;
    block->data()[*n] = 0;
    return kMimeOk;
}

// True when the parameter is present with a non-empty value.
bool HasParam(const Block& value, uint32_t valueLength, const char* name, Block* param,
              uint32_t* n) {
    return detail::ReadParameter(param, n, value.chars(), valueLength, name) == kMimeOk && *n > 0;
}

// The output with its region moved past the `taken` bytes already appended.
bool Rest(DataDescriptor* rest, const DataDescriptor* output, uint32_t taken) {
    *rest = *output;
    // The start moves up and the capacity shrinks by the same amount: offset 10 and capacity 100
    // with 30 bytes taken give offset 40 and capacity 70.
    rest->offset = output->offset + taken;
    rest->charset = kCharsetUtf16;
    if (output->kind == kDataMemory) {
        // A region with nothing left is reported as full here, before a piece is tried on it with
        // a capacity of 0.
        if (output->capacity <= taken)
            return false;
        rest->capacity = output->capacity - taken;
    }
    return true;
}

// Keeps the two failures a caller can act on, more room and more memory, and folds the rest into
// kMimeFailed. A kMimeBadArgument from a fold inside a word thus leaves GetAttachmentFileName as
// kMimeFailed.
int32_t PieceResult(int32_t rc) {
    if (rc == kMimeOk || rc == kMimeOutputFull || rc == kMimeNoMemory)
        return rc;
    return kMimeFailed;
}

}  // namespace

// Each turn of the loop consumes a fold, an encoded word, a raw "=?" or a plain run. Blanks and
// folds are only noted, and the next text or word decides whether they are written; a run made
// only of blanks at the very end is therefore dropped. A 16-bit zero is written after the text but
// not counted in the length.
int32_t DecodeEncodedWords(DataDescriptor* output, const DataDescriptor* input) {
    Block text;
    uint32_t n = 0;
    int32_t rc = detail::ReadOperand(&text, &n, input, output, UINT32_MAX - 2);
    if (rc != kMimeOk)
        return rc;
    const uint8_t* p = text.data();

    DataStream s;
    if (StreamOpen(&s, output, nullptr) != kMimeOk)
        return kMimeFailed;
    UnitWriter w(&s);
    uint32_t pending = 0;  // blanks held back
    bool fold = false;     // a fold came since the last text
    bool afterWord = false;
    rc = kMimeOk;
    uint32_t i = 0;
    while (i < n) {
        if (p[i] == '\r' && i + 1 < n && p[i + 1] == '\n') {
            if (i + 2 >= n)
                break;  // a CR LF that ends the input ends the text
            if (IsBlank(p[i + 2])) {
                // RFC 5322 section 2.2.3: a fold is the CR LF and the blanks after it.
                i += 2;
                while (i < n && IsBlank(p[i]))
                    ++i;
                // A flag and not a count, so several folds in a row still give one space: "ab", CR
                // LF, two blanks and "cd" come out as "ab cd".
                fold = true;
                continue;
            }
        }
        if (p[i] == '=' && i + 1 < n && p[i + 1] == '?') {
            Block units;
            uint32_t count = 0;
            uint32_t end = 0;
            Word word = TryWord(p, n, i, &end, &units, &count);
            if (word == Word::kFold) {
                // The text in front of the bad word is still flushed below, and the length reports
                // it along with the error.
                rc = kMimeBadArgument;
                break;
            }
            if (word == Word::kDecoded) {
                // RFC 2047 section 6.2: white space between adjacent encoded
                // words is not displayed.
                if (!afterWord)
                    w.Spaces(pending + (fold ? 1 : 0));
                // Cleared whether or not the blanks were written. Two words for "a" and "b" with a
                // space between them give "ab", while blanks between plain text and a word are
                // kept.
                pending = 0;
                fold = false;
                const char16_t* u = reinterpret_cast<const char16_t*>(units.data());
                for (uint32_t k = 0; k < count; ++k)
                    w.Put(u[k]);
                afterWord = true;
                i = end;
                continue;
            }
            // Only the two characters "=?" are written and the scan resumes right behind them.
            // What follows is read as ordinary text, and a valid word further along is still
            // found.
            w.Spaces(pending + (fold ? 1 : 0));
            pending = 0;
            fold = false;
            w.Put(u'=');
            w.Put(u'?');
            afterWord = false;
            i += 2;
            continue;
        }
        // A plain run: up to the next "=?" or CR LF.
        uint32_t start = i;
        bool blanksOnly = true;
        while (i < n) {
            if (p[i] == '=' && i + 1 < n && p[i + 1] == '?')
                break;
            // The `i > start` test lets a run begin with a CR LF that is no fold. Without it the
            // run would be empty and the outer loop would never move on.
            if (p[i] == '\r' && i + 1 < n && p[i + 1] == '\n' && i > start)
                break;
            if (!IsBlank(p[i]))
                blanksOnly = false;
            ++i;
            if (p[i - 1] == '\r' && i < n && p[i] == '\n') {
                ++i;  // a CR LF that belongs to the text: dropped with it
                break;
            }
        }
        if (blanksOnly) {
            // Added up, since a fold or a further run of blanks may follow before anything is
            // written.
            pending += i - start;
            continue;
        }
        w.Spaces(pending + (fold ? 1 : 0));
        pending = 0;
        fold = false;
        afterWord = false;
        // Each remaining byte becomes one unit of the same value, those above 0x7F included.
        // Control characters other than the tab are dropped, so "ab", CR LF, "cd" gives "abcd".
        for (uint32_t k = start; k < i; ++k) {
            uint8_t c = p[k];
            if (c == '\t')
                w.Put(u' ');
            else if (c >= 0x20)
                w.Put(static_cast<char16_t>(c));
        }
    }
    w.Flush();
    // Taken before the terminator is written, so the length leaves it out.
    uint32_t textBytes = s.written;
    bool full = w.full();
    // The terminator has to fit as well: "abc" needs 8 bytes, and a 6-byte memory output gets all
    // three characters but returns kMimeOutputFull with length 6.
    if (rc == kMimeOk && !full) {
        char16_t zero = 0;
        int32_t put = StreamWrite(&s, &zero, 2);
        full = put < 2;
    }
    uint32_t written = s.written;
    StreamClose(&s);
    if (rc != kMimeOk) {
        output->length = written;
        return rc;
    }
    if (full) {
        output->length = written;
        return kMimeOutputFull;
    }
    output->length = textBytes;
    output->charset = kCharsetUtf16;
    return kMimeOk;
}

// The charset comes from the value's own prefix or, when it has no apostrophe, from `*charset`. A
// prefix charset is stored back as soon as it is recognised, even if a later step fails, which
// lets a caller carry it over to the next section.
int32_t DecodeExtendedParamValue(uint32_t* charset, DataDescriptor* output,
                                 const DataDescriptor* input) {
    if (input == nullptr)
        return kMimeNoInput;
    if (output == nullptr)
        return kMimeNoOutput;
    if (detail::SameData(output, input))
        return kMimeFailed;
    int64_t size = GetDataSize(input);
    if (size < 0)
        return kMimeFailed;
    // Charset, language tag and 765 bytes of text fit well within this.
    if (size > 65536)
        return kMimeBadArgument;
    Block value;
    uint32_t n = 0;
    int32_t rc = detail::ReadAll(&value, &n, input, 65536);
    if (rc != kMimeOk)
        return rc;
    const char* p = value.chars();

    // RFC 2231 section 4: charset "'" language "'" value.
    uint32_t id = 0;
    uint32_t textStart = 0;
    const char* first = static_cast<const char*>(std::memchr(p, '\'', n));
    if (first != nullptr) {
        uint32_t at = static_cast<uint32_t>(first - p);
        // An empty name in front of the apostrophe is refused; it does not fall back to the
        // caller's charset.
        if (at > kMaxExtendedCharset || at == 0 || CharsetIdFromName(&id, p, at) != kMimeOk)
            return kMimeFailed;
        if (charset != nullptr)
            *charset = id;
        const char* second = static_cast<const char*>(std::memchr(first + 1, '\'', n - at - 1));
        if (second == nullptr)
            return kMimeFailed;
        // The language tag is stepped over unread. In "utf-8'en'%41" the apostrophes stand at 5
        // and 8, so the text starts at 9 and decodes to "A".
        textStart = static_cast<uint32_t>(second - p) + 1;
    } else {
        if (charset == nullptr)
            return kMimeFailed;
        id = *charset;
    }
    const uint32_t textLength = n - textStart;
    if (textLength > kMaxExtendedText)
        return kMimeBadArgument;

    Block bytes;
    uint32_t decoded = 0;
    if (textLength > 0) {
        DataDescriptor in = detail::MemoryInput(p + textStart, textLength);
        in.tag = kEncodingPercent;
        DataDescriptor counting{};
        if (DecodeTransfer(&counting, &in) != kMimeOk)
            return kMimeFailed;
        if (!bytes.Allocate(static_cast<size_t>(counting.length) + 2))
            return kMimeNoMemory;
        if (counting.length > 0) {
            DataDescriptor out = detail::MemoryOutput(bytes.data(), counting.length);
            if (DecodeTransfer(&out, &in) != kMimeOk)
                return kMimeFailed;
            decoded = out.length;
        }
    } else if (!bytes.Allocate(2)) {
        return kMimeNoMemory;
    }
    // Both zeros lie past `decoded`, so the conversion below doesn't get them as text.
    bytes.data()[decoded] = 0;
    bytes.data()[decoded + 1] = 0;
    output->charset = kCharsetUtf16;
    // Nothing is converted or written for an empty value; only the charset and a length of 0 are
    // set.
    if (decoded == 0) {
        output->length = 0;
        return kMimeOk;
    }
    DataDescriptor in = detail::MemoryInput(bytes.data(), decoded, id);
    rc = detail::ConvertTextData(output, &in);
    if (rc == kMimeOk || rc == kMimeOutputFull || rc == kMimeNoMemory)
        return rc;
    return kMimeFailed;
}

// A plain "filename" wins over the extended forms, and the Content-Type "name" is tried only when
// Content-Disposition gives none of them. Plain values go through DecodeEncodedWords. Extended
// ones are appended piece by piece, with `taken` counting the bytes already in the output.
int32_t GetAttachmentFileName(DataDescriptor* output, const DataDescriptor* part) {
    if (part == nullptr)
        return kMimeNoInput;
    if (output == nullptr)
        return kMimeNoOutput;
    if (detail::SameData(output, part))
        return kMimeFailed;
    DataDescriptor section = *part;
    if (SplitHeaderSection(&section, part) != kMimeOk)
        return kMimeFailed;

    Block disposition;
    uint32_t dispositionLength = 0;
    int32_t rc = ReadValue(&disposition, &dispositionLength, &section, "Content-Disposition");
    if (rc == kMimeNoMemory)
        return rc;
    // A missing or unreadable field is treated as an empty value, so the search moves on to
    // Content-Type.
    if (rc != kMimeOk)
        dispositionLength = 0;

    Block param;
    uint32_t paramLength = 0;
    bool extended = false;
    bool found = HasParam(disposition, dispositionLength, "filename", &param, &paramLength);
    if (!found) {
        // This only finds out that some extended form exists; the code further down reads the
        // sections again in order.
        extended = HasParam(disposition, dispositionLength, "filename*", &param, &paramLength) ||
                   HasParam(disposition, dispositionLength, "filename*0", &param, &paramLength) ||
                   HasParam(disposition, dispositionLength, "filename*0*", &param, &paramLength);
        found = extended;
    }
    if (!found) {
        Block type;
        uint32_t typeLength = 0;
        rc = ReadValue(&type, &typeLength, &section, "Content-Type");
        if (rc == kMimeNoMemory)
            return rc;
        found = rc == kMimeOk && HasParam(type, typeLength, "name", &param, &paramLength);
    }
    if (!found) {
        output->length = 0;
        return kMimeFieldNotFound;
    }
    if (!extended) {
        DataDescriptor in = detail::MemoryInput(param.data(), paramLength);
        rc = DecodeEncodedWords(output, &in);
        return PieceResult(rc);
    }

    // RFC 2231 section 3: the numbered sections, in order, make one value; an
    // extended section without its own charset uses the first one's.
    uint32_t taken = 0;
    // Holds until a section names a charset, and is then replaced for the sections after it.
    uint32_t charset = kCharsetUsAscii;
    rc = kMimeOk;
    DataDescriptor rest;
    // A single "filename*" takes precedence, and numbered sections beside it are ignored.
    if (HasParam(disposition, dispositionLength, "filename*", &param, &paramLength)) {
        if (!Rest(&rest, output, taken)) {
            rc = kMimeOutputFull;
        } else {
            DataDescriptor in = detail::MemoryInput(param.data(), paramLength);
            rc = PieceResult(DecodeExtendedParamValue(&charset, &rest, &in));
            taken += rest.length;
        }
    } else {
        char name[24];
        // Each turn takes the plain section k or a run of extended ones starting at k. With
        // "filename*0*", "filename*1*" and "filename*2", the first turn gathers 0 and 1 and sets k
        // to 1, the next takes 2, and the one for 3 finds nothing and ends the loop.
        for (int32_t k = 0; k <= kMaxSegment && rc == kMimeOk; ++k) {
            std::snprintf(name, sizeof(name), "filename*%d", k);
            Block plain;
            uint32_t plainLength = 0;
            int32_t plainRc = detail::ReadParameter(&plain, &plainLength, disposition.chars(),
                                                    dispositionLength, name);
            // Looked up first, so at number k a non-empty plain section wins over an extended one.
            if (plainRc == kMimeOk && plainLength > 0) {
                if (!Rest(&rest, output, taken)) {
                    rc = kMimeOutputFull;
                    break;
                }
                DataDescriptor in = detail::MemoryInput(plain.data(), plainLength, kCharsetUsAscii);
                rc = PieceResult(detail::ConvertTextData(&rest, &in));
                taken += rest.length;
                continue;
            }
            // Consecutive extended sections are percent-decoded together, so a
            // character split across two of them comes out whole.
            Block gathered;
            uint32_t gatheredLength = 0;
            // One below k means that no extended section was found; the type is signed because
            // this is -1 for k = 0.
            int32_t last = k - 1;
            for (int32_t j = k; j <= kMaxSegment; ++j) {
                std::snprintf(name, sizeof(name), "filename*%d*", j);
                Block piece;
                uint32_t pieceLength = 0;
                if (!HasParam(disposition, dispositionLength, name, &piece, &pieceLength))
                    break;
                Block grown;
                if (!grown.Allocate(static_cast<size_t>(gatheredLength) + pieceLength + 1))
                    return kMimeNoMemory;
                // On the first turn `gathered` has no memory yet, so there is nothing to copy.
                if (gatheredLength > 0)
                    std::memcpy(grown.data(), gathered.data(), gatheredLength);
                std::memcpy(grown.data() + gatheredLength, piece.data(), pieceLength);
                gatheredLength += pieceLength;
                gathered.Swap(grown);
                last = j;
            }
            if (last >= k) {
                if (!Rest(&rest, output, taken)) {
                    rc = kMimeOutputFull;
                    break;
                }
                DataDescriptor in = detail::MemoryInput(gathered.data(), gatheredLength);
                // The run is decoded as one value, so the limit of 765 text bytes applies to all
                // its sections together.
                rc = PieceResult(DecodeExtendedParamValue(&charset, &rest, &in));
                taken += rest.length;
                k = last;
                continue;
            }
            if (plainRc == kMimeOk)
                continue;  // an empty plain section is skipped
            // A number with neither form ends the name; sections after such a gap are not used.
            break;
        }
    }
    output->length = taken;
    output->charset = kCharsetUtf16;
    return rc;
}

}  // namespace mime
