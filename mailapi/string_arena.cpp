/*
 * Stores texts one after another in a session's fixed buffer, converting between string modes
 * where needed. A copy checks the room, writes at the cursor and commits, which adds two zero
 * bytes and moves the cursor on. Single texts are not freed: ArenaReset takes back the whole
 * buffer, and pointers given out before it must not be used afterwards. Shortage of room is -16;
 * an unknown mode or other conversion failure is -1.
 */
#include "mailapi/string_arena.h"

#include "mailapi/string_mode.h"

#include "charconv/mail_front_end.h"
#include "mime/data_descriptor.h"

#include <cstring>

namespace mailapi {

namespace {

bool LiesInside(const StringArena* arena, const void* text) {
    const uint8_t* p = static_cast<const uint8_t*>(text);
    return p >= arena->buffer && p < arena->buffer + kArenaSize;
}

}  // namespace

// Narrow texts can leave the cursor odd: "abc" takes 3 + 2 = 5 bytes. One zero byte is then spent
// so that char16_t data starts at an even address.
bool ArenaAlignForUtf16(StringArena* arena) {
    if ((reinterpret_cast<uintptr_t>(arena->cursor) & 1u) == 0) {
        return true;
    }
    if (arena->freeBytes < 1) {
        return false;
    }
    *arena->cursor = 0;
    ++arena->cursor;
    --arena->freeBytes;
    return true;
}

void ArenaReset(StringArena* arena) {
    arena->freeBytes = kArenaSize;
    arena->cursor = arena->buffer;
}

int32_t ArenaCommit(uint32_t n, StringArena* arena) {
    // Computed in signed 64 bits so that a large n cannot wrap. With 10 bytes free, n = 8 just
    // fits and n = 9 gives -16.
    if (static_cast<int64_t>(arena->freeBytes) - n - 2 < 0) {
        return -16;
    }
    arena->cursor[n] = 0;
    arena->cursor[n + 1] = 0;
    arena->cursor += n + 2;
    arena->freeBytes -= n + 2;
    return 0;
}

int32_t ArenaCopyNarrow(const char** out, const char* text, StringArena* arena) {
    if (text == nullptr) {
        *out = nullptr;
        return 0;
    }
    const size_t n = std::strlen(text);
    // The same bound as the commit: the text and its two terminator bytes.
    if (n + 2 > arena->freeBytes) {
        return -16;
    }
    // Kept because the commit moves the cursor past the text.
    uint8_t* at = arena->cursor;
    std::memcpy(at, text, n);
    (void)ArenaCommit(static_cast<uint32_t>(n), arena);
    *out = reinterpret_cast<const char*>(at);
    return 0;
}

uint32_t Utf16ByteLength(const char16_t* text) {
    if (text == nullptr) {
        return 0;
    }
    uint32_t units = 0;
    while (text[units] != 0) {
        ++units;
    }
    return 2 * units;
}

uint32_t TextByteLength(const void* text, int32_t mode) {
    if (text == nullptr) {
        return 0;
    }
    if (mode == MAILAPI_STRING_MODE_UTF16) {
        return Utf16ByteLength(static_cast<const char16_t*>(text));
    }
    return static_cast<uint32_t>(std::strlen(static_cast<const char*>(text)));
}

int32_t IsEmptyText(const void* text, int32_t mode) {
    if (text == nullptr) {
        return 1;
    }
    const uint8_t* bytes = static_cast<const uint8_t*>(text);
    if (mode == MAILAPI_STRING_MODE_UTF16) {
        return bytes[0] == 0 && bytes[1] == 0 ? 1 : 0;
    }
    return bytes[0] == 0 ? 1 : 0;
}

// Returns the bytes taken with the terminator pair, the bare length for a text reused in place, or
// 0 with a null *out for null or empty text. Callers must therefore test for a negative result,
// not for 0.
int32_t ArenaCopyConverted(const void** out, int32_t targetMode, const void* text,
                           int32_t sourceMode, StringArena* arena) {
    if (text == nullptr || IsEmptyText(text, sourceMode) != 0) {
        *out = nullptr;
        return 0;
    }
    const uint32_t sourceCharset = CharsetOfStringMode(sourceMode);
    const uint32_t targetCharset = CharsetOfStringMode(targetMode);
    if (sourceCharset == 0 || targetCharset == 0) {
        return -1;
    }
    const uint32_t length = TextByteLength(text, sourceMode);

    if (sourceMode == targetMode) {
        // A text already in this arena is terminated and stays until the reset, so it is shared
        // instead of copied.
        if (LiesInside(arena, text)) {
            *out = text;
            return static_cast<int32_t>(length);
        }
        if (targetMode == MAILAPI_STRING_MODE_UTF16 && !ArenaAlignForUtf16(arena)) {
            return -16;
        }
        if (static_cast<uint64_t>(length) + 2 > arena->freeBytes) {
            return -16;
        }
        uint8_t* at = arena->cursor;
        std::memcpy(at, text, length);
        (void)ArenaCommit(length, arena);
        *out = at;
        return static_cast<int32_t>(length + 2);
    }

    if (sourceMode != MAILAPI_STRING_MODE_UTF16 && targetMode != MAILAPI_STRING_MODE_UTF16) {
        // Between the two narrow modes the converter goes through UTF-16.
        const void* wide = nullptr;
        // The UTF-16 step stays in the arena beside the result, so both need room: ASCII "abc"
        // takes 8 + 5 = 13 bytes, plus one if the cursor was odd.
        const int32_t rc =
            ArenaCopyConverted(&wide, MAILAPI_STRING_MODE_UTF16, text, sourceMode, arena);
        if (rc < 0) {
            return rc;
        }
        if (wide == nullptr) {
            *out = nullptr;
            return 0;
        }
        return ArenaCopyConverted(out, targetMode, wide, MAILAPI_STRING_MODE_UTF16, arena);
    }

    if (targetMode == MAILAPI_STRING_MODE_UTF16 && !ArenaAlignForUtf16(arena)) {
        return -16;
    }
    // Without this test the capacity below, freeBytes - 2, would wrap to a huge value.
    if (arena->freeBytes < 2) {
        return -16;
    }
    mime::DataDescriptor input{};
    input.kind = mime::kDataMemory;
    input.charset = sourceCharset;
    input.length = length;
    input.capacity = length + 1;
    input.data = const_cast<void*>(text);
    mime::DataDescriptor output{};
    output.kind = mime::kDataMemory;
    output.charset = targetCharset;
    // Room is kept for the terminator pair that the commit writes.
    output.capacity = arena->freeBytes - 2;
    output.data = arena->cursor;
    const int32_t rc = charconv::ConvertText(&output, &input);
    if (rc == charconv::kFrontOk) {
        uint8_t* at = arena->cursor;
        if (ArenaCommit(output.length, arena) != 0) {
            return -16;
        }
        *out = at;
        return static_cast<int32_t>(output.length + 2);
    }
    // These two converter results are reported like a full arena. The cursor has not moved past
    // any output, so a failed conversion leaves at most the alignment byte behind.
    if (rc == -3 || rc == charconv::kFrontFailed) {
        return -16;
    }
    return -1;
}

}  // namespace mailapi
