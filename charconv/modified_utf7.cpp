/*
 * Turns mailbox names into modified UTF-7 and back, one pass per call, either storing the result
 * or only counting it. Encoding first converts the whole name to big-endian UTF-16 on the stack,
 * then walks it, copying printable units and passing each run of other units to the base64 codec
 * through one stream over both buffers. Decoding walks the bytes directly and sends each base64
 * run through a heap buffer, from which it is converted to UCS-2. Both stop at the first failure
 * and report it in a MailboxPass.
 */
#include "charconv/modified_utf7.h"

#include <cstring>

#include "charconv/conversion_context.h"
#include "charconv/mail_front_end.h"
#include "charconv/unicode_streams.h"
#include "mime/base64.h"
#include "mime/data_stream.h"
#include "mime/mime_status.h"
#include "platform/oru/oru.h"

namespace charconv {
namespace {

using mime::DataDescriptor;
using mime::DataStream;

// The limit is in bytes and a UTF-16 unit takes two.
constexpr uint32_t kNameUnits = kMailboxNameLimit / 2;
// Room of a decoded run: the run plus two zero units.
constexpr uint32_t kRunBufferSize = kMailboxNameLimit + 4;

MailboxPass Fail(int32_t code) {
    MailboxPass r;
    r.code = code;
    return r;
}

MailboxPass FailStatus(ConversionError status) {
    MailboxPass r;
    r.status = status;
    return r;
}

// "&" passes this test too, so it ends a run and the caller has to escape it.
inline bool IsPrintable(uint32_t unit) {
    return unit >= 0x20 && unit <= 0x7E;
}

DataDescriptor MemoryInput(const void* data, uint32_t length) {
    DataDescriptor d{};
    d.kind = mime::kDataMemory;
    d.length = length;
    d.data = const_cast<void*>(data);
    return d;
}

DataDescriptor MemoryOutput(void* data, uint32_t capacity) {
    DataDescriptor d{};
    d.kind = mime::kDataMemory;
    d.capacity = capacity;
    d.data = data;
    return d;
}

// Writes `n` bytes; false when the output took fewer.
bool Put(DataStream* stream, const char* bytes, uint32_t n) {
    return mime::StreamWrite(stream, bytes, n) == static_cast<int32_t>(n);
}

// "&", the modified base64 of the big-endian units [start, end) of the stream's input, "-".
// OutputTooSmall when the output filled up, a code when the codec failed otherwise.
MailboxPass FlushRun(DataStream* stream, uint32_t start, uint32_t end) {
    if (!Put(stream, "&", 1))
        return FailStatus(ConversionError::OutputTooSmall);
    // The offset is in bytes, two per unit: a run from unit 3 starts at byte 6. The seek is needed
    // because printable units are never read through the stream, so its position lags behind the
    // walk.
    if (mime::StreamSeek(stream, static_cast<int32_t>(2 * start), mime::kSeekSet) < 0) {
        return Fail(kFrontUnreadable);
    }
    uint32_t count = 0;
    // The single unit U+00E9 is the bytes 00 E9, which encode to "AOk", so the whole run comes out
    // as "&AOk-".
    const int32_t rc = mime::EncodeModifiedBase64(&count, stream, 2 * (end - start));
    if (rc == mime::kMimeOutputShort)
        return FailStatus(ConversionError::OutputTooSmall);
    if (rc != mime::kMimeOk)
        return Fail(kFrontUnreadable);
    if (!Put(stream, "-", 1))
        return FailStatus(ConversionError::OutputTooSmall);
    return MailboxPass{};
}

}  // namespace

MailboxPass EncodeMailboxName(const char16_t* source, uint32_t units, uint8_t* destination,
                              uint32_t room) {
    // This bound keeps the conversion below within its fixed stack buffer.
    if (units > kNameUnits)
        return Fail(kFrontUnreadable);

    // The name as big-endian UTF-16, checked unit by unit.
    ConversionContext context;
    (void)InitConversionContext(&context);
    (void)SetUtf16ByteOrder(&context, 0, 0);
    uint32_t consumed = 0;
    uint32_t needed = 0;
    // Measuring first rejects a name with a bad unit before any of it is converted or written.
    ConversionError status = MeasureUcs2ToUtf16(&context, source, units, &consumed, &needed);
    if (status != ConversionError::Ok)
        return FailStatus(status);
    uint8_t bigEndian[2 * (kNameUnits + 1)];
    uint32_t beUnits = 0;
    status = ConvertUcs2ToUtf16String(&context, source, units, &consumed, bigEndian, kNameUnits + 1,
                                      &beUnits);
    if (status != ConversionError::Ok)
        return FailStatus(status);

    MailboxPass result;
    // Set before any output, so it still covers all the converted units when the destination fills
    // up early.
    result.consumed = consumed;
    if (beUnits == 0)
        return result;

    // A memory output must have room; with none the pass counts and reports what didn't fit.
    const bool full = destination != nullptr && room == 0;
    const DataDescriptor input = MemoryInput(bigEndian, 2 * beUnits);
    const DataDescriptor output = MemoryOutput(destination, room);
    DataStream stream;
    if (mime::StreamOpen(&stream, destination != nullptr && !full ? &output : nullptr, &input) !=
        mime::kMimeOk) {
        return Fail(kFrontUnreadable);
    }
    bool inRun = false;
    uint32_t runStart = 0;
    MailboxPass step;
    // Bytes of the items written whole: a short output reports only those, never the
    // first bytes of an "&-" or of a run that did not fit.
    uint32_t whole = 0;
    // Called just before each item, so that when the item fails the count ends at the item before
    // it. For "a&" with room 2, "a" fits, the mark is 1, "&-" does not fit and 1 is reported.
    auto markWhole = [&] { mime::StreamGetWrittenCount(&whole, &stream); };
    for (uint32_t i = 0; i < beUnits && step.status == ConversionError::Ok && step.code == 0; ++i) {
        const uint32_t unit = static_cast<uint32_t>(bigEndian[2 * i]) << 8 | bigEndian[2 * i + 1];
        // Nothing is written while a run grows: its base64 covers all its units together, so its
        // end must be known first.
        if (!IsPrintable(unit)) {
            if (!inRun)
                runStart = i;
            inRun = true;
            continue;
        }
        // The run goes out before the printable unit that ended it, which keeps the output in
        // order.
        if (inRun) {
            inRun = false;
            markWhole();
            step = FlushRun(&stream, runStart, i);
            if (step.status != ConversionError::Ok || step.code != 0)
                break;
        }
        markWhole();
        const char c = static_cast<char>(unit);
        const bool ok = c == '&' ? Put(&stream, "&-", 2) : Put(&stream, &c, 1);
        if (!ok)
            step = FailStatus(ConversionError::OutputTooSmall);
    }
    // The loop flushes a run only on meeting a printable unit, so a name that ends inside a run is
    // finished here.
    if (inRun && step.status == ConversionError::Ok && step.code == 0) {
        markWhole();
        step = FlushRun(&stream, runStart, beUnits);
    }
    mime::StreamGetWrittenCount(&result.written, &stream);
    if (step.status == ConversionError::OutputTooSmall)
        result.written = whole;
    mime::StreamClose(&stream);
    result.status = step.status;
    result.code = step.code;
    // With room 0 the stream only counted, so a nonzero count is what would not fit and nothing
    // was stored.
    if (full && result.written != 0) {
        result.written = 0;
        result.status = ConversionError::OutputTooSmall;
    }
    return result;
}

MailboxPass DecodeMailboxName(const uint8_t* source, uint32_t length, char16_t* destination,
                              uint32_t room) {
    // The zero byte itself is neither decoded nor counted as consumed.
    const void* nul = std::memchr(source, 0, length);
    const uint32_t end =
        nul != nullptr ? static_cast<uint32_t>(static_cast<const uint8_t*>(nul) - source) : length;
    // One buffer serves all runs. Every failure in the loop leaves by break, not return, so that
    // the buffer is freed.
    auto* run = static_cast<uint8_t*>(Oru_memalign(64, kRunBufferSize));
    if (run == nullptr)
        return Fail(kFrontNoMemory);

    MailboxPass result;
    uint32_t out = 0;
    uint32_t i = 0;
    // Counts without a destination. A refused unit leaves the count unchanged.
    auto emit = [&](char16_t unit) {
        if (destination != nullptr) {
            if (out >= room)
                return false;
            destination[out] = unit;
        }
        ++out;
        return true;
    };
    while (i < end) {
        const uint8_t b = source[i];
        // "&-" must be recognised before a run is opened. An "&" as the last byte falls through,
        // finds no hyphen and makes the name unreadable.
        if (b != '&' || (i + 1 < end && source[i + 1] == '-')) {
            if (!emit(b)) {
                result.status = ConversionError::OutputTooSmall;
                break;
            }
            i += b == '&' ? 2 : 1;
            continue;
        }
        // A base64 run from i + 1 to the next "-".
        const uint8_t* text = source + i + 1;
        const void* hyphen = std::memchr(text, '-', end - (i + 1));
        if (hyphen == nullptr) {
            result.code = kFrontUnreadable;
            break;
        }
        const auto chars = static_cast<uint32_t>(static_cast<const uint8_t*>(hyphen) - text);
        const DataDescriptor runInput = MemoryInput(text, chars);
        uint32_t size = 0;
        // This call gets no output descriptor. It yields the decoded size, which is checked
        // against the buffer's limit before the second decode fills the buffer.
        int32_t rc = mime::DecodeModifiedBase64Data(&size, &runInput, chars);
        if (rc == mime::kMimeBadArgument) {
            result.status = ConversionError::InvalidInput;
            break;
        }
        // Each unit takes two bytes: a run of an odd size would leave half a unit.
        if (rc != mime::kMimeOk || size > kMailboxNameLimit || size % 2 != 0) {
            result.code = kFrontUnreadable;
            break;
        }
        DataStream stream;
        const DataDescriptor runOutput = MemoryOutput(run, kRunBufferSize);
        uint32_t decoded = 0;
        rc = mime::StreamOpen(&stream, &runOutput, &runInput);
        if (rc == mime::kMimeOk) {
            rc = mime::DecodeModifiedBase64(&decoded, &stream, chars);
            mime::StreamClose(&stream);
        }
        if (rc != mime::kMimeOk || decoded != size) {
            result.code = kFrontUnreadable;
            break;
        }
        // The size is at most kMailboxNameLimit and the buffer is four bytes larger, so both zero
        // bytes fit.
        run[size] = 0;
        run[size + 1] = 0;

        // Set up anew for each run, so no conversion state passes from one run to the next.
        ConversionContext context;
        (void)InitConversionContext(&context);
        (void)SetUtf16ByteOrder(&context, 0, 3);
        (void)SetBomDetection(&context, 0);
        const uint32_t units = size / 2;
        uint32_t took = 0;
        uint32_t produced = 0;
        ConversionError status;
        if (destination == nullptr) {
            status = MeasureUtf16ToUcs2(&context, run, units, &took, &produced);
        } else {
            status = ConvertUtf16ToUcs2Counted(&context, run, units, &took, destination + out,
                                               room - out, &produced);
        }
        // Added before the status is checked, so units stored ahead of a failure are counted.
        out += produced;
        if (status != ConversionError::Ok) {
            result.status = status;
            break;
        }
        // Consumed then reaches the end of the text, although nothing after this run is decoded.
        if (took < units) {
            i = end;  // U+0000 in the run: the text ends there
            break;
        }
        // Skips the "&", the base64 and the "-": "&AOk-" has 3 characters and advances 5.
        i += chars + 2;
    }
    Oru_free(run);
    result.written = out;
    // The index moves only after an item succeeds, so on failure it points at the start of the
    // failing item.
    result.consumed = i;
    return result;
}

}  // namespace charconv
