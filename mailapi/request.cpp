/*
 * Manages the memory behind a request's argument words and hands out request ids. Both copy
 * functions go through StoreCopy, which marks the word in ownedCopies; FreeCopies frees marked
 * words only, so integers and caller pointers are left alone. It also clears the marks, so the
 * destructor can call it again after the dispatcher has.
 */
#include "mailapi/request.h"

#include "mailapi/mail_api_globals.h"
#include "mailapi/string_arena.h"
#include "mailapi/string_mode.h"

#include <cstring>

namespace mailapi {

namespace {

// Under the globals' "QelWubMailApiRequestId"; constant-initialised.
uint32_t g_lastRequestId = 0;

// The word and its bit change only after the allocation succeeded. Fill a word once per request: a
// second copy would overwrite the only pointer to the first.
bool StoreCopy(MailApiRequest* request, int word, const void* source, size_t bytes) {
    void* copy = Oru_memalign(64, bytes);
    if (copy == nullptr) {
        return false;
    }
    std::memcpy(copy, source, bytes);
    request->args[word] = reinterpret_cast<uintptr_t>(copy);
    request->ownedCopies |= 1u << word;
    return true;
}

}  // namespace

MailApiRequest::MailApiRequest(uint32_t op) : opcode(op) {
    event.opcode = op;
}

MailApiRequest::~MailApiRequest() {
    FreeCopies();
}

void MailApiRequest::FreeCopies() {
    for (int k = 0; k < kRequestArgumentWords; ++k) {
        if ((ownedCopies & (1u << k)) != 0) {
            Oru_free(reinterpret_cast<void*>(args[k]));
            args[k] = 0;
        }
    }
    ownedCopies = 0;
}

bool CopyTextArgument(MailApiRequest* request, int word, const void* text, bool narrow) {
    if (text == nullptr) {
        request->args[word] = 0;
        return true;
    }
    const int32_t mode =
        narrow ? MAILAPI_STRING_MODE_UTF8 : GetArgumentCopyMode();
    // TextByteLength leaves the terminator out, so it is added here: "ab" takes 2 + 1 = 3 bytes as
    // 8-bit text and 4 + 2 = 6 as UTF-16.
    const size_t terminator = mode == MAILAPI_STRING_MODE_UTF16 ? 2 : 1;
    return StoreCopy(request, word, text, TextByteLength(text, mode) + terminator);
}

bool CopyBlockArgument(MailApiRequest* request, int word, const void* block, int32_t count,
                       uint32_t elementSize) {
    // A negative count must stop here, because the cast to size_t below would turn it into a huge
    // size.
    if (block == nullptr || count < 1) {
        request->args[word] = 0;
        return true;
    }
    return StoreCopy(request, word, block, static_cast<size_t>(count) * elementSize);
}

uint32_t NextRequestId() {
    OruMutex& lock = MailApiGlobals().requestIdMutex;
    (void)lock.Lock();
    g_lastRequestId = g_lastRequestId == 0xFFFFFFFFu ? 1 : g_lastRequestId + 1;
    // Read while still locked, so that two threads cannot return the same id.
    const uint32_t id = g_lastRequestId;
    (void)lock.Unlock();
    return id;
}

int32_t NotRunResult(uint32_t opcode) {
    switch (opcode) {
        case MAILAPI_OP_TEST_FOLDER:
        case MAILAPI_OP_GET_MESSAGES_INFO_COUNT:
        case MAILAPI_OP_GET_MESSAGES_INFO_COUNT_EX:
            return 0;
        case MAILAPI_OP_GET_MESSAGE_INFO:
        case MAILAPI_OP_FIND_GROUP_BY_ID:
        case MAILAPI_OP_FIND_GROUP_BY_MEMBERS:
        case MAILAPI_OP_SAVE_ATTACHMENT:
        case MAILAPI_OP_SEARCH_INVITE:
            return MAILAPI_ERROR_GENERAL;
        default:
            return 0;
    }
}

void SetLastRequestIdForTesting(uint32_t last) {
    OruMutex& lock = MailApiGlobals().requestIdMutex;
    (void)lock.Lock();
    g_lastRequestId = last;
    (void)lock.Unlock();
}

}  // namespace mailapi
