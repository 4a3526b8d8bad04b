/*
 * Converts text between 16-bit units and a charset in two passes, the first measuring and the
 * second writing. ConvertCharset resolves the pair of ids to a Plan, loads the source into one
 * contiguous block, initialises the context once and measures; the measured count then bounds the
 * buffers of the second pass, or is itself the answer when there is nowhere to write. The plan's
 * route steers InitContext, Measure and Write, so a new route needs a case in Measure and Write,
 * and in InitContext if it uses a descriptor. Each step reports through a Pass, which FinalCode
 * turns into the result code at the end.
 */
#include "charconv/mail_front_end.h"

#include <cstring>

#include "charconv/big5.h"
#include "charconv/charset_streams.h"
#include "charconv/euc_kr.h"
#include "charconv/gb18030.h"
#include "charconv/iso2022.h"
#include "charconv/jis.h"
#include "charconv/modified_utf7.h"
#include "charconv/shift_jis.h"
#include "charconv/single_byte.h"
#include "charconv/unicode_streams.h"
#include "mime/data_stream.h"
#include "mime/mime_status.h"
#include "platform/oru/oru.h"

namespace charconv {
namespace {

using mime::DataDescriptor;
using mime::DataStream;
using E = ConversionError;

// How one pair of ids is converted.
enum class Route {
    // The value a Plan starts with; if it is still there after ResolvePair, the pair is
    // unsupported.
    kNone,
    kUtf8Decode,     // UTF-8 to UCS-2
    kUtf8Encode,     // UCS-2 to UTF-8
    kCharsetDecode,  // charset bytes to UCS-2 through a descriptor
    kCharsetEncode,  // UCS-2 to charset bytes through a descriptor
    kIso2022Decode,  // ISO-2022-JP to UCS-2, with the escape-sequence state in the context
    kIso2022Encode,  // UCS-2 to ISO-2022-JP
    kUtf7Decode,     // mailbox name to UCS-2
    kUtf7Encode,     // UCS-2 to mailbox name
};

// The outcome of ResolvePair, read by every later step. The descriptor stays null for the UTF-8
// and mailbox-name routes, which take no charset table.
struct Plan {
    Route route = Route::kNone;
    const CharsetDescriptor* descriptor = nullptr;
    bool altContext = false;  // the context is made with InitCharsetContextAlt
};

// Descriptors of the multibyte charsets are built here, on the caller's stack.
struct DescriptorStorage {
    // One member serves both ISO-2022-JP and Shift_JIS, since a call resolves a single pair and so
    // builds at most one descriptor.
    JapaneseCharsetDescriptor japanese{};
    EucKrCharsetDescriptor korean{};
    GbCharsetDescriptor chinese{};
    Big5CharsetDescriptor big5{};
};

// Maps an id to its single-byte table, or to null for an id that has none; ResolvePair relies on
// the null to leave the pair unsupported. The ISO-8859-2 to ISO-8859-9 ids run consecutively from
// 13, so ISO-8859-9 is 13 + 7 = 20.
const SingleByteCharsetDescriptor* SingleByteSource(uint32_t id) {
    switch (id) {
        case kIdUsAscii:
            return GetCharsetUsAscii();
        case kIdIso8859_1:
            return GetCharsetIso8859_1();
        case kIdIso8859_2:
            return GetCharsetIso8859_2();
        case kIdIso8859_2 + 1:
            return GetCharsetIso8859_3();
        case kIdIso8859_2 + 2:
            return GetCharsetIso8859_4();
        case kIdIso8859_2 + 3:
            return GetCharsetIso8859_5();
        case kIdIso8859_2 + 4:
            return GetCharsetIso8859_6();
        case kIdIso8859_2 + 5:
            return GetCharsetIso8859_7();
        case kIdIso8859_2 + 6:
            return GetCharsetIso8859_8();
        case kIdIso8859_2 + 7:
            return GetCharsetIso8859_9();
        case kIdIso8859_10:
            return GetCharsetIso8859_10();
        case kIdWindows1251:
            return GetCharsetWindows1251();
        case kIdWindows1252:
            return GetCharsetWindows1252();
        default:
            return nullptr;
    }
}

// Exactly one side must be UCS-2; when both or neither are, no branch is taken and the route stays
// kNone. The plan's descriptor may belong to `storage`, so the storage has to live as long as the
// plan is used.
Plan ResolvePair(uint32_t from, uint32_t to, DescriptorStorage* storage) {
    Plan plan;
    if (from == kIdUcs2 && to != kIdUcs2) {
        switch (to) {
            case kIdUtf8:
                plan.route = Route::kUtf8Encode;
                break;
            case kIdModifiedUtf7:
                plan.route = Route::kUtf7Encode;
                break;
            case kIdIso2022Jp:
                plan.route = Route::kIso2022Encode;
                plan.descriptor = BuildIso2022JpDescriptor(&storage->japanese);
                break;
            case kIdShiftJis:
                plan.route = Route::kCharsetEncode;
                plan.descriptor = BuildShiftJisDescriptor(&storage->japanese);
                break;
            // Of the single-byte charsets, only these two are written. SingleByteSource knows more
            // tables, but those ids fall to the default here: 13 to 1 decodes, while 1 to 13 is
            // unsupported.
            case kIdUsAscii:
            case kIdIso8859_1:
                plan.route = Route::kCharsetEncode;
                plan.descriptor = SingleByteSource(to);
                break;
            default:
                break;
        }
    } else if (to == kIdUcs2 && from != kIdUcs2) {
        switch (from) {
            case kIdUtf8:
                plan.route = Route::kUtf8Decode;
                break;
            case kIdModifiedUtf7:
                plan.route = Route::kUtf7Decode;
                break;
            case kIdIso2022Jp:
                plan.route = Route::kIso2022Decode;
                plan.descriptor = BuildIso2022JpDescriptor(&storage->japanese);
                break;
            case kIdShiftJis:
            case kIdShiftJisAlt:
                plan.route = Route::kCharsetDecode;
                plan.descriptor = BuildShiftJisDescriptor(&storage->japanese);
                break;
            case kIdEucKr:
            case kIdEucKrAlt:
                plan.route = Route::kCharsetDecode;
                plan.descriptor = BuildEucKrDescriptor(&storage->korean);
                // EUC-KR is the one charset whose context is set up by the alternative
                // initialiser; InitContext reads this flag.
                plan.altContext = true;
                break;
            case kIdGb:
                plan.route = Route::kCharsetDecode;
                plan.descriptor = BuildGbDescriptor(&storage->chinese);
                break;
            case kIdBig5:
                plan.route = Route::kCharsetDecode;
                plan.descriptor = BuildBig5Descriptor(&storage->big5);
                break;
            default:
                // The single-byte charsets share one route. An id unknown here too leaves the plan
                // at kNone.
                if (const SingleByteCharsetDescriptor* d = SingleByteSource(from)) {
                    plan.route = Route::kCharsetDecode;
                    plan.descriptor = d;
                }
                break;
        }
    }
    return plan;
}

// Decides the size of a destination unit: two bytes for these routes, one for the others. A
// decoding route left out of this list would have its 16-bit output counted and terminated as
// bytes.
bool DecodesToUcs2(Route route) {
    return route == Route::kUtf8Decode || route == Route::kCharsetDecode ||
           route == Route::kIso2022Decode || route == Route::kUtf7Decode;
}

// One pass's outcome, as the mailbox-name passes report it.
using Pass = MailboxPass;

// Puts a converter's separate results into the form the mailbox-name functions return directly.
// The `code` member keeps its default, so such an outcome is judged by its status alone.
Pass FromStatus(E status, uint32_t written, uint32_t consumed) {
    Pass p;
    p.status = status;
    p.written = written;
    p.consumed = consumed;
    return p;
}

E InitContext(const Plan& plan, ConversionContext* context) {
    switch (plan.route) {
        case Route::kCharsetDecode:
        case Route::kCharsetEncode:
            return plan.altContext ? InitCharsetContextAlt(context, plan.descriptor)
                                   : InitCharsetContext(context, plan.descriptor);
        case Route::kIso2022Decode:
        case Route::kIso2022Encode:
            // The downcast holds because ResolvePair fills the descriptor of both ISO-2022 routes
            // from a JapaneseCharsetDescriptor. A route with another descriptor type must not
            // share this case.
            return InitIso2022Context(
                context, static_cast<const JapaneseCharsetDescriptor*>(plan.descriptor));
        default:
            return InitConversionContext(context);
    }
}

// Pass 1: the destination units the whole text needs. `units` is the source length in source
// units (bytes, or 16-bit units for an id-1 source).
Pass Measure(const Plan& plan, ConversionContext* context, const void* source, uint32_t units) {
    uint32_t consumed = 0;
    uint32_t needed = 0;
    E status = E::Ok;
    // Both views name the same memory and the route picks one. The 16-bit view needs an aligned
    // pointer, which LoadSource arranges for UCS-2 input.
    const auto* bytes = static_cast<const uint8_t*>(source);
    const auto* text = static_cast<const char16_t*>(source);
    switch (plan.route) {
        case Route::kUtf8Decode:
            status = MeasureUtf8ToUcs2(context, bytes, units, &consumed, &needed);
            break;
        case Route::kUtf8Encode:
            status = MeasureUcs2ToUtf8(context, text, units, &consumed, &needed);
            break;
        case Route::kCharsetDecode:
            status = MeasureCharsetToUcs2(context, bytes, units, &consumed, &needed);
            break;
        case Route::kCharsetEncode:
            status = MeasureUcs2ToCharset(context, text, units, &consumed, &needed);
            break;
        case Route::kIso2022Decode:
            status = MeasureIso2022ToUcs2(context, bytes, units, &consumed, &needed);
            break;
        case Route::kIso2022Encode:
            status = MeasureUcs2ToIso2022(context, text, units, &consumed, &needed);
            break;
        case Route::kUtf7Decode:
            // A null destination with no room makes the mailbox-name functions measure only. They
            // return a whole Pass, which may carry a front-end code of its own, so FromStatus is
            // bypassed.
            return DecodeMailboxName(bytes, units, nullptr, 0);
        case Route::kUtf7Encode:
            return EncodeMailboxName(text, units, nullptr, 0);
        case Route::kNone:
            break;
    }
    return FromStatus(status, needed, consumed);
}

// Pass 2: the text into `destination`, at most `room` destination units, no terminator.
Pass Write(const Plan& plan, ConversionContext* context, const void* source, uint32_t units,
           void* destination, uint32_t room) {
    uint32_t consumed = 0;
    uint32_t written = 0;
    E status = E::Ok;
    const auto* bytes = static_cast<const uint8_t*>(source);
    const auto* text = static_cast<const char16_t*>(source);
    // As with the source, the route picks the view. For 16-bit output the caller passes an aligned
    // destination: the block itself, a staging copy or the file buffer.
    auto* outBytes = static_cast<uint8_t*>(destination);
    auto* outText = static_cast<char16_t*>(destination);
    switch (plan.route) {
        case Route::kUtf8Decode:
            status =
                ConvertUtf8ToUcs2Counted(context, bytes, units, &consumed, outText, room, &written);
            break;
        case Route::kUtf8Encode:
            status =
                ConvertUcs2ToUtf8Counted(context, text, units, &consumed, outBytes, room, &written);
            break;
        case Route::kCharsetDecode:
            status = ConvertCharsetToUcs2Counted(context, bytes, units, &consumed, outText, room,
                                                 &written);
            break;
        case Route::kCharsetEncode:
            status = ConvertUcs2ToCharsetCounted(context, text, units, &consumed, outBytes, room,
                                                 &written);
            break;
        case Route::kIso2022Decode:
            status = ConvertIso2022ToUcs2Counted(context, bytes, units, &consumed, outText, room,
                                                 &written);
            break;
        case Route::kIso2022Encode:
            status = ConvertUcs2ToIso2022Counted(context, text, units, &consumed, outBytes, room,
                                                 &written);
            break;
        case Route::kUtf7Decode:
            return DecodeMailboxName(bytes, units, outText, room);
        case Route::kUtf7Encode:
            return EncodeMailboxName(text, units, outBytes, room);
        case Route::kNone:
            break;
    }
    return FromStatus(status, written, consumed);
}

// The failures that come from the text and not from the output or the environment. ConvertCharset
// still writes the text before such an error, and FinalCode reports it as -21.
bool IsCharacterError(E status) {
    return status == E::Unmappable || status == E::OutOfRange || status == E::IllegalSequence ||
           status == E::InvalidInput || status == E::Truncated;
}

// An explicit front-end code wins over the status. A remaining failure that is no character error
// becomes -22 when an output was being written, but a counting run returns the raw ConversionError
// value.
int32_t FinalCode(const Pass& pass, bool outputBuffer) {
    if (pass.code != 0)
        return pass.code;
    if (pass.status == E::Ok)
        return kFrontOk;
    if (IsCharacterError(pass.status))
        return kFrontUnconvertible;
    return outputBuffer ? kFrontFailed : static_cast<int32_t>(pass.status);
}

// The input's text in memory: the caller's block, or a copy owned here.
struct SourceText {
    const uint8_t* bytes = nullptr;
    uint32_t length = 0;  // bytes
    void* owned = nullptr;
};

// Reads the region into a fresh block and hands it to `text` only once everything has succeeded,
// so each failure path frees the block itself and leaves `text` unowned.
int32_t LoadFile(const DataDescriptor* input, SourceText* text) {
    uint32_t size = input->length;
    // A length of 0 asks for the rest of the file. With a file of 100 bytes and offset 40, size
    // becomes 60; an offset at or past the end is refused first, which keeps the subtraction from
    // wrapping and the size above 0.
    if (size == 0) {
        uint32_t fileSize = 0;
        if (mime::GetFileSize(&fileSize, static_cast<const char*>(input->data)) != mime::kMimeOk ||
            fileSize <= input->offset) {
            return kFrontUnreadable;
        }
        size = fileSize - input->offset;
    }
    // A longer file would be cut: refuse it rather than lose text.
    if (size > kFrontFileLimit)
        return kFrontUnreadable;
    // The four extra bytes are zeroed after the copy, so the text is followed by a NUL for byte
    // and 16-bit readers alike.
    auto* buffer = static_cast<uint8_t*>(Oru_memalign(64, size + 4));
    if (buffer == nullptr)
        return kFrontNoMemory;
    // Works on a copy because the resolved size has to replace a length of 0, and the caller's
    // descriptor is const.
    DataDescriptor region = *input;
    region.length = size;
    DataDescriptor copy{};
    copy.kind = mime::kDataMemory;
    copy.capacity = size;
    copy.data = buffer;
    DataStream stream;
    int32_t rc = mime::StreamOpen(&stream, &copy, &region);
    // The stream's own code is passed up unchanged and becomes the result of ConvertCharset.
    if (rc != mime::kMimeOk) {
        Oru_free(buffer);
        return rc;
    }
    const int32_t n = mime::StreamCopy(&stream, size);
    mime::StreamClose(&stream);
    // A short count and a negative one both differ from the size, so a partly read file is never
    // converted.
    if (n != static_cast<int32_t>(size)) {
        Oru_free(buffer);
        return kFrontUnreadable;
    }
    std::memset(buffer + size, 0, 4);
    text->bytes = buffer;
    text->length = size;
    text->owned = buffer;
    return kFrontOk;
}

// Memory input is borrowed, not copied, so the caller's block must stay unchanged during both
// passes. ConvertCharset returns at once on a failure without freeing anything, so whatever was
// allocated has to be released here.
int32_t LoadSource(const DataDescriptor* input, bool ucs2, SourceText* text) {
    int32_t rc = kFrontOk;
    if (input->kind == mime::kDataMemory) {
        if (input->data == nullptr)
            return kFrontUnreadable;
        text->bytes = static_cast<const uint8_t*>(input->data) + input->offset;
        text->length = input->length;
    } else if (input->kind == mime::kDataFile) {
        if (input->data == nullptr)
            return kFrontUnreadable;
        rc = LoadFile(input, text);
        if (rc != kFrontOk)
            return rc;
    } else {
        return kFrontUnreadable;
    }
    if (!ucs2)
        return kFrontOk;
    // Half a 16-bit unit can't be converted, so an input of 7 bytes is refused whole instead of
    // being read as 3 units.
    if (text->length % 2 != 0) {
        Oru_free(text->owned);
        text->owned = nullptr;
        return kFrontUnconvertible;
    }
    // Reached only by a caller's memory block: LoadFile's buffer is 64-byte aligned. `owned` is
    // therefore still null, and setting it below loses no earlier buffer.
    if (reinterpret_cast<uintptr_t>(text->bytes) % alignof(char16_t) != 0) {
        // 16-bit text at an odd address is read from an aligned copy.
        auto* copy = static_cast<uint8_t*>(Oru_memalign(64, size_t{text->length} + 2));
        if (copy == nullptr)
            return kFrontNoMemory;
        std::memcpy(copy, text->bytes, text->length);
        // Two zero bytes make one zero unit after the text.
        copy[text->length] = copy[text->length + 1] = 0;
        text->bytes = copy;
        text->owned = copy;
    }
    return kFrontOk;
}

// Writes `n` bytes of `data` into the file the output names.
int32_t WriteFileOutput(const DataDescriptor* output, const uint8_t* data, uint32_t n) {
    // Describes the converted text as a memory source, so the same stream calls that load a file
    // also store one, with the descriptors in the opposite roles.
    DataDescriptor source{};
    source.kind = mime::kDataMemory;
    source.length = n;
    source.data = const_cast<uint8_t*>(data);
    DataStream stream;
    int32_t rc = mime::StreamOpen(&stream, output, &source);
    if (rc != mime::kMimeOk)
        return rc;
    const int32_t copied = mime::StreamCopy(&stream, n);
    // The stream is closed even after a short copy, and the close result counts too: the text is
    // taken as stored only if both succeeded.
    rc = mime::StreamClose(&stream);
    if (copied != static_cast<int32_t>(n) || rc != mime::kMimeOk)
        return kFrontUnreadable;
    return kFrontOk;
}

// Pass 2 into a memory output: straight into the block, or through an aligned copy when
// 16-bit text would land at an odd address. The terminator follows when there is room for it.
// `measured` is pass 1's count: the aligned copy needs room for no more than that and the
// terminator, whatever the block's capacity.
Pass WriteMemoryOutput(const Plan& plan, ConversionContext* context, const SourceText& text,
                       uint32_t sourceUnits, uint32_t measured, DataDescriptor* output,
                       uint32_t unit, bool* noMemory) {
    uint8_t* block = static_cast<uint8_t*>(output->data) + output->offset;
    // Counted in whole units, so the last byte of an odd capacity is not used for 16-bit text: 5
    // bytes give room for 2 units.
    uint32_t room = output->capacity / unit;
    uint8_t* target = block;
    void* staging = nullptr;
    if (unit == 2 && reinterpret_cast<uintptr_t>(block) % alignof(char16_t) != 0) {
        // With 5 units measured and a capacity of 100 bytes, room drops from 50 to 6, enough for
        // the text and its terminator. If the block is smaller than the text, room stays as it is
        // and the block's real limit still applies.
        if (measured < room)
            room = measured + 1;
        staging = Oru_memalign(64, 2 * static_cast<size_t>(room) + 2);
        if (staging == nullptr) {
            *noMemory = true;
            return Pass{};
        }
        target = static_cast<uint8_t*>(staging);
    }
    Pass pass = Write(plan, context, text.bytes, sourceUnits, target, room);
    uint32_t bytes = pass.written * unit;
    // A text that fills the room exactly gets no terminator. The terminator is added to the local
    // byte count only, not to pass.written, so the reported length leaves it out.
    if (pass.written < room) {
        std::memset(target + bytes, 0, unit);
        bytes += unit;
    }
    if (staging != nullptr) {
        // Copies just the text and its terminator, leaving the rest of the caller's block
        // untouched.
        std::memcpy(block, staging, bytes);
        Oru_free(staging);
    }
    return pass;
}

}  // namespace

// The order matters: the pair is resolved before the source is loaded, so an unsupported pair
// reads no file, and empty text is settled before the context is initialised. From the measuring
// pass on there is a single exit, where the loaded text is freed.
int32_t ConvertCharset(uint32_t* consumed, DataDescriptor* output, const DataDescriptor* input,
                       ConversionContext* context) {
    if (input == nullptr)
        return kFrontNoInput;
    if (output == nullptr)
        return kFrontNoOutput;
    // Cleared ahead of the early returns, so a call that converts nothing reports 0.
    if (consumed != nullptr)
        *consumed = 0;
    ConversionContext local;
    if (context == nullptr)
        context = &local;

    DescriptorStorage storage;
    const Plan plan = ResolvePair(input->charset, output->charset, &storage);
    if (plan.route == Route::kNone) {
        output->length = 0;
        return kFrontUnsupported;
    }
    const bool sourceUcs2 = input->charset == kIdUcs2;
    const uint32_t unit = DecodesToUcs2(plan.route) ? 2 : 1;

    SourceText text;
    int32_t rc = LoadSource(input, sourceUcs2, &text);
    if (rc != kFrontOk) {
        output->length = 0;
        return rc;
    }
    // A memory or file output with null data is treated as no output, which makes the call a
    // counting run.
    const bool memoryOutput = output->kind == mime::kDataMemory && output->data != nullptr;
    const bool fileOutput = output->kind == mime::kDataFile && output->data != nullptr;
    if (text.length == 0) {
        // Nothing to convert; a length of 0 would mean "up to the NUL" to the converters.
        output->length = 0;
        // The terminator is written only if a whole unit fits; a smaller block still gives success
        // with length 0.
        if (memoryOutput && output->capacity >= unit) {
            std::memset(static_cast<uint8_t*>(output->data) + output->offset, 0, unit);
        }
        Oru_free(text.owned);
        return kFrontOk;
    }
    const uint32_t sourceUnits = sourceUcs2 ? text.length / 2 : text.length;

    // Pass 1: the size.
    Pass pass;
    const E init = InitContext(plan, context);
    if (init != E::Ok) {
        // A failed initialisation travels on as the status of pass 1, so the tests below treat it
        // like a failed measurement.
        pass.status = init;
    } else {
        pass = Measure(plan, context, text.bytes, sourceUnits);
    }
    // Multiplied in 64 bits because doubling a large unit count would wrap: 0x80000000 units of 2
    // bytes would become 0. The count is capped at the largest 32-bit value instead.
    const uint64_t wide = static_cast<uint64_t>(pass.written) * unit;
    const uint32_t count = wide > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(wide);
    const bool passed = pass.status == E::Ok && pass.code == 0;
    // A character that can't be converted ends the text, and the text before it is still
    // written: the second pass stops at the same character.
    const bool readablePrefix = pass.code == 0 && IsCharacterError(pass.status);
    // Kept because `pass` is overwritten by the second pass, and the final check compares the two
    // counts.
    const Pass measured = pass;
    // The count is stored even when measuring stopped early; it is then the size of the text
    // before the stop, and the result code tells the two cases apart.
    if (!memoryOutput && !fileOutput) {
        output->length = count;
    } else if (!passed && !readablePrefix) {
        output->length = 0;  // nothing was written
    } else if (memoryOutput) {
        // Pass 2 on the same context, straight into the caller's block.
        bool noMemory = false;
        pass = WriteMemoryOutput(plan, context, text, sourceUnits, pass.written, output, unit,
                                 &noMemory);
        if (noMemory)
            pass.code = kFrontNoMemory;
        output->length = pass.written * unit;
    } else {
        // Pass 2 into a buffer of the size (at most the file limit), then into the file, also
        // after a failed conversion: what was converted is written.
        const uint32_t size = count < kFrontFileLimit ? count : kFrontFileLimit;
        auto* buffer = static_cast<uint8_t*>(Oru_memalign(64, size + 4));
        if (buffer == nullptr) {
            pass = Pass{};
            pass.code = kFrontNoMemory;
            output->length = 0;
        } else {
            // The four spare bytes give the converter more room than was measured: a count of 10
            // bytes of 16-bit text gives (10 + 4) / 2 = 7 units for the 5 needed.
            pass = Write(plan, context, text.bytes, sourceUnits, buffer, (size + 4) / unit);
            const uint32_t bytes = pass.written * unit;
            output->length = bytes;
            // When the readable prefix is empty, the output file is not opened at all.
            if (bytes != 0) {
                rc = WriteFileOutput(output, buffer, bytes);
                if (rc != kFrontOk) {
                    output->length = 0;
                    // A conversion failure already recorded outranks the file's; the file's code
                    // is reported only after a complete conversion.
                    if (pass.status == E::Ok && pass.code == 0)
                        pass.code = rc;
                }
            }
            Oru_free(buffer);
        }
    }
    // Freed only now because both passes read from this block.
    Oru_free(text.owned);
    if (consumed != nullptr)
        *consumed = pass.consumed;
    // Compares against pass 1 because a block that holds exactly the prefix may stop pass 2 for
    // lack of room before it meets the bad character. With 3 units measured, writing 3 gives -21
    // whatever the second status was; writing 2 goes on to FinalCode, where a full output becomes
    // -22.
    if (readablePrefix && (memoryOutput || fileOutput) && pass.code == 0 &&
        pass.written >= measured.written) {
        return kFrontUnconvertible;  // the whole readable prefix was written
    }
    return FinalCode(pass, memoryOutput || fileOutput);
}

const char* FrontStatusName(int32_t code) {
    switch (code) {
        case kFrontOk:
            return "converted";
        case kFrontUnreadable:
            return "input unreadable or too long";
        case kFrontUnsupported:
            return "charset pair not supported";
        case kFrontWriteShort:
            return "output too short";
        case kFrontNoInput:
            return "no input";
        case kFrontNoOutput:
            return "no output";
        case kFrontUnconvertible:
            return "character not convertible";
        case kFrontFailed:
            return "output full";
        case kFrontNoMemory:
            return "out of memory";
        // Counting runs can return a ConversionError value unchanged, so whatever is not a
        // front-end code is looked up there.
        default:
            return ConversionErrorName(static_cast<ConversionError>(code));
    }
}

int32_t ConvertCharsetAlt(uint32_t* consumed, DataDescriptor* output, const DataDescriptor* input,
                          ConversionContext* context) {
    return ConvertCharset(consumed, output, input, context);
}

int32_t ConvertText(DataDescriptor* output, const DataDescriptor* input) {
    // Has the same effect as passing null, for which ConvertCharset uses a local context of its
    // own.
    ConversionContext context;
    return ConvertCharset(nullptr, output, input, &context);
}

// Bits above the low byte are dropped before the sign is taken: 0x17F gives 127, 0x80 gives -128
// and 0x1FF gives -1.
int32_t SignExtendByte(uint32_t value) {
    return static_cast<int8_t>(value & 0xFF);
}

// The unsigned counterpart: 0x1FF gives 255.
uint32_t ZeroExtendByte(uint32_t value) {
    return value & 0xFF;
}

int32_t ReturnOne(uint32_t, uint32_t) {
    return 1;
}

}  // namespace charconv
