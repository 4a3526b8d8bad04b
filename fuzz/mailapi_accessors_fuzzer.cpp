// Fuzzes the received-message accessors: any bytes, as a message in memory or
// in a file, read through every accessor at every index of the whole message
// and of each level below it. No answer may fail the sanitizers, write past a
// caller's buffer or hand out a text that leaves the message's arena.
#include "mailapi/message_answers.h"
#include "mailapi/message_parts.h"
#include "mailapi/received_message.h"
#include "mailapi/string_mode.h"

#include "platform/kernel/kernel.h"
#include "platform/iofilemgr/iofilemgr.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace mailapi;

// One message, rebuilt for each input and shared by all the helpers. The entry point fills it from
// memory or through a file, then ReadHeaders queries the top and ReadLevel walks the parts, going
// down into nested ones. Texts returned by most accessors are checked by CheckInArena, and copies
// into caller buffers by ReadBuffers.
MailApiMessage g_message;

// Null is accepted as an answer; any other pointer must start inside the arena, whose end is
// exclusive.
void CheckInArena(const void* text) {
    const auto* p = static_cast<const uint8_t*>(text);
    if (p != nullptr && (p < g_message.arena.buffer || p >= g_message.arena.buffer + kArenaSize)) {
        std::abort();
    }
}

void ReadBuffers(int32_t index) {
    // Covers an empty buffer, very small even and odd ones, and a roomy one.
    for (uint32_t size : {0u, 2u, 3u, 4u, 17u, 256u}) {
        // Eight guard bytes follow the size the accessor is told. For size 3 the vector has 11
        // bytes, and bytes 3 to 10 must still be 0xA5 afterwards.
        std::vector<uint8_t> buffer(size + 8, 0xA5);
        uint32_t length = 0;
        // Any negative index selects the body reader, so the part reader only gets indexes from 0
        // up.
        const int32_t rc =
            index < 0
                ? ReadBodyTextToBuffer(&g_message, buffer.data(), size, &length)
                : ReadPartTextToBuffer(&g_message, index, nullptr, buffer.data(), size, &length);
        for (uint32_t k = size; k < buffer.size(); ++k) {
            if (buffer[k] != 0xA5) {
                std::abort();
            }
        }
        if ((rc == 0 || rc == 2) && length > size) {
            std::abort();
        }
    }
}

void ReadLevel(int depth) {
    const int32_t counted = CountLevel(&g_message);
    // If counting fails, 2 is assumed so that the accessors are still tried on a level that could
    // not be counted.
    const int32_t parts = counted == 0 ? g_message.partCount : 2;
    // Starts below zero and includes the count itself, to reach invalid indexes on both sides: 3
    // parts give -2 through 3. The limit of 12 bounds the work for messages with many parts.
    for (int32_t index = -2; index <= parts && index < 12; ++index) {
        int32_t type = 0;
        (void)ReadPartType(&g_message, index, nullptr, &type);
        const char* charset = nullptr;
        if (ReadPartCharset(&g_message, index, nullptr, &charset) == 0) {
            CheckInArena(charset);
        }
        const void* text = nullptr;
        uint32_t length = 0;
        if (ReadPartText(&g_message, index, nullptr, &text, &length) == 0) {
            CheckInArena(text);
        }
        const void* name = nullptr;
        if (ReadPartFileName(&g_message, index, nullptr, &name) == 0) {
            CheckInArena(name);
        }
        if (ReadAttachmentInfo(&g_message, index, &name, &type) == 0) {
            CheckInArena(name);
        }
        ReadBuffers(index);
    }
    const void* body = nullptr;
    if (ReadBodyText(&g_message, &body) == 0) {
        CheckInArena(body);
    }
    ReadBuffers(-1);
    // Depths 0, 1 and 2 are read, with at most 4 descents from each of the first two, so one input
    // causes at most 1 + 4 + 16 = 21 level reads.
    for (int32_t index = 0; depth < 2 && index < parts && index < 4; ++index) {
        if (DescendLevel(&g_message, index) == 0) {
            ReadLevel(depth + 1);
            ReturnToTop(&g_message);
        }
    }
}

void ReadHeaders() {
    const char* value = nullptr;
    for (const char* name : {"From", "Subject", "To", "Content-Type", "X-GrpMsg-MemberList"}) {
        if (ReadHeaderValue(&g_message, name, &value) == 0) {
            CheckInArena(value);
        }
    }
    const void* name = nullptr;
    const char* address = nullptr;
    (void)ReadFirstAddress(&g_message, "From", &name, &address);
    for (int32_t kind = 0; kind < 3; ++kind) {
        // A negative count, like zero, skips the loop.
        const int32_t count = ReadRecipientCount(&g_message, kind);
        for (int32_t k = 0; k < count && k < 20; ++k) {
            (void)ReadRecipient(&g_message, kind, k, &name, &address);
        }
    }
    const void* subject = nullptr;
    (void)ReadSubject(&g_message, &subject);
}

}  // namespace

// The message file goes under a root of the run's own unless one is given.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (std::getenv("QEL_ROOT") == nullptr) {
        // Static and writable because mkdtemp fills in the name in place; the variable is set only
        // if the directory was made.
        static char root[] = "/tmp/mailapi_accessors_fuzzer.XXXXXX";
        if (mkdtemp(root) != nullptr) {
            setenv("QEL_ROOT", root, 1);
        }
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 64 * 1024) {
        return 0;
    }
    // The first byte carries two choices: 0x05 has bit 0 set, so a file is used, and (5 >> 1) % 3
    // gives string mode 2.
    const bool inFile = (data[0] & 1) != 0;
    (void)SetStringModes((data[0] >> 1) % 3);
    // Wipes what the previous input left behind. The fields below must be set after it.
    std::memset(&g_message, 0, sizeof g_message);
    g_message.magic = MAILAPI_MAGIC_MESSAGE;
    g_message.cacheOnly = 1;  // a missing part is never fetched here
    g_message.attachmentCount = -1;
    ArenaReset(&g_message.arena);
    std::vector<uint8_t> bytes(data + 1, data + size);
    g_message.whole.tag = mime::kTagMessage;
    if (inFile) {
        static const char kPath[] = "ux0:fuzz_message.eml";
        const int32_t file = LibKernel_OpenFile(kPath, 0x2 | 0x200 | 0x400, 0);
        // Without an open file there is nothing to read, so the input is skipped.
        if (file <= 0) {
            return 0;
        }
        if (!bytes.empty()) {
            (void)Iofilemgr_Write(file, bytes.data(), static_cast<uint32_t>(bytes.size()));
        }
        (void)Iofilemgr_Close(file);
        std::strcpy(g_message.source, kPath);
        g_message.whole.kind = mime::kDataFile;
        // For a file the descriptor's data is the path, not the content; in the memory case it is
        // the message bytes.
        g_message.whole.data = g_message.source;
    } else {
        // Longer input is cut to the text block, and the length below uses the same limit so that
        // it never covers more than was copied.
        std::memcpy(g_message.text, bytes.data(),
                    bytes.size() < kMessageTextSize ? bytes.size() : kMessageTextSize);
        g_message.whole.kind = mime::kDataMemory;
        g_message.whole.length = static_cast<uint32_t>(
            bytes.size() < kMessageTextSize ? bytes.size() : kMessageTextSize);
        g_message.whole.capacity = g_message.whole.length;
        g_message.whole.data = g_message.text;
    }
    // Copied only once the whole message is described, since this is the level the walk starts
    // from.
    g_message.level = g_message.whole;
    ReadHeaders();
    ReadLevel(0);
    return 0;
}
