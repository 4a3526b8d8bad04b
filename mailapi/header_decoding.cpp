/*
 * Decodes header texts into a string arena by running MIME readers over memory descriptors.
 * ReadIntoArena is the common path: it offers the arena's free space as output, runs one reader
 * and commits only what a successful reader wrote. Subjects and display names are read as UTF-16
 * and then go through ConvertOut into the current string mode, while bare addresses stay 8-bit.
 * DecodeNthAddress first cuts one address out of a list and passes it to DecodeAddress.
 * Intermediate texts are not taken back out, so the arena must have room for them as well.
 */
#include "mailapi/header_decoding.h"

#include "mailapi/mail_api.h"
#include "mailapi/string_mode.h"

#include "mime/address_reader.h"
#include "mime/data_descriptor.h"
#include "mime/encoded_words.h"
#include "mime/mime_status.h"

#include <cstring>

namespace mailapi {

namespace {

mime::DataDescriptor TextInput(const char* text) {
    // The descriptor borrows `text`, which must be non-null, NUL-terminated and outlive it; the
    // length leaves out the terminator.
    mime::DataDescriptor input{};
    input.kind = mime::kDataMemory;
    input.length = static_cast<uint32_t>(std::strlen(text));
    input.capacity = input.length;
    input.data = const_cast<char*>(text);
    return input;
}

// An output over the arena's free space, keeping room for the terminator
// pair of the commit. False when not even that fits.
bool ArenaOutput(StringArena* arena, bool utf16, mime::DataDescriptor* output) {
    // Aligning comes before the space check, so that the check and the capacity use what is free
    // after it.
    if (utf16 && !ArenaAlignForUtf16(arena)) {
        return false;
    }
    // With 0 or 1 free bytes the capacity computed below would go under zero.
    if (arena->freeBytes < 2) {
        return false;
    }
    *output = mime::DataDescriptor{};
    output->kind = mime::kDataMemory;
    output->charset = utf16 ? 1 : 0;
    output->capacity = arena->freeBytes - 2;
    output->data = arena->cursor;
    return true;
}

int32_t MapReaderFailure(int32_t rc) {
    return rc == mime::kMimeOutputShort || rc == mime::kMimeOutputFull ? MAILAPI_ERROR_ARENA_FULL
                                                                       : MAILAPI_ERROR_MIME;
}

// Runs one reader call into the arena and keeps what it wrote: 0 with *text
// at it, or the mapped failure. `absent` is the reader result that means
// "nothing there" (answered as 1 with *text null), or 0 for none.
template <typename Read>
int32_t ReadIntoArena(StringArena* arena, bool utf16, int32_t absent, const uint8_t** text,
                      Read&& read) {
    mime::DataDescriptor output;
    if (!ArenaOutput(arena, utf16, &output)) {
        return MAILAPI_ERROR_ARENA_FULL;
    }
    const int32_t rc = read(&output);
    // Tested before the error mapping, which would otherwise turn the absent result into a
    // failure.
    if (absent != 0 && rc == absent) {
        *text = nullptr;
        return 1;
    }
    if (rc != mime::kMimeOk) {
        return MapReaderFailure(rc);
    }
    // Saved before the commit, since the text begins at the cursor the reader was given.
    uint8_t* at = arena->cursor;
    if (ArenaCommit(output.length, arena) != 0) {
        return MAILAPI_ERROR_ARENA_FULL;
    }
    *text = at;
    return 0;
}

// Hands out the UTF-16 text converted into the string mode; on a failed
// conversion *out keeps the UTF-16 text.
int32_t ConvertOut(const void** out, const uint8_t* wide, StringArena* arena) {
    *out = wide;
    const int32_t rc =
        ArenaCopyConverted(out, GetConversionMode(), wide, MAILAPI_STRING_MODE_UTF16, arena);
    return rc < 0 ? rc : MAILAPI_OK;
}

}  // namespace

int32_t DecodeSubject(const void** subject, const char* value, StringArena* arena) {
    const mime::DataDescriptor input = TextInput(value);
    const uint8_t* wide = nullptr;
    const int32_t rc = ReadIntoArena(arena, true, 0, &wide, [&](mime::DataDescriptor* output) {
        return mime::DecodeEncodedWords(output, &input);
    });
    if (rc != 0) {
        return rc;
    }
    return ConvertOut(subject, wide, arena);
}

int32_t DecodeAddress(const char* text, const char** address, const void** name,
                      StringArena* arena) {
    const mime::DataDescriptor input = TextInput(text);
    const uint8_t* addrSpec = nullptr;
    int32_t rc = ReadIntoArena(arena, false, 0, &addrSpec, [&](mime::DataDescriptor* output) {
        return mime::GetAddrSpec(output, &input);
    });
    if (rc != 0) {
        return rc;
    }
    *address = reinterpret_cast<const char*>(addrSpec);
    // *address is already set here, so a failure while reading the name leaves it pointing at the
    // decoded address.
    const uint8_t* wide = nullptr;
    rc = ReadIntoArena(arena, true, mime::kMimeNoDisplayName, &wide,
                       [&](mime::DataDescriptor* output) {
                           return mime::GetDisplayName(output, &input);
                       });
    if (rc == 1) {
        *name = nullptr;
        return MAILAPI_OK;
    }
    if (rc != 0) {
        return rc;
    }
    return ConvertOut(name, wide, arena);
}

int32_t DecodeNthAddress(const char* list, uint32_t index, const char** address,
                         const void** name, StringArena* arena) {
    const mime::DataDescriptor input = TextInput(list);
    const uint8_t* one = nullptr;
    const int32_t rc = ReadIntoArena(arena, false, 0, &one, [&](mime::DataDescriptor* output) {
        return mime::GetAddressAt(output, &input, index);
    });
    if (rc != 0) {
        return rc;
    }
    // DecodeAddress measures its input with strlen, so it gets the committed copy of the one
    // address and not a place inside the list.
    return DecodeAddress(reinterpret_cast<const char*>(one), address, name, arena);
}

int32_t CountListAddresses(const char* list) {
    const mime::DataDescriptor input = TextInput(list);
    uint32_t count = 0;
    if (mime::CountAddresses(&count, &input) != mime::kMimeOk) {
        return MAILAPI_ERROR_MIME;
    }
    return static_cast<int32_t>(count);
}

}  // namespace mailapi
