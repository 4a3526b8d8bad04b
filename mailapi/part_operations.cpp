// The posted part operations of a received message (42, 44, 46, 48, 50, 52),
// its synchronous SaveAttachment (55) and the posted load (30): they run the
// accessors' answers on the Receive worker; a fetch they need reports its
// progress through the request's event.
#include "mailapi/cancel_flags.h"
#include "mailapi/event_delivery.h"
#include "mailapi/library_access.h"
#include "mailapi/mail_api.h"
#include "mailapi/message_answers.h"
#include "mailapi/receive_handlers.h"
#include "mailapi/received_message.h"
#include "mailapi/string_arena.h"
#include "mailapi/string_mode.h"

#include <cstring>

namespace mailapi {

namespace {

// Words: 0 message, 1 index, 2 buffer or path, 3 size.
uint32_t PostPartOperation(uint32_t opcode, MailApiMessageHandle message, int32_t index,
                           const void* word2 = nullptr, uint32_t size = 0, bool pathCopy = false) {
    // The lambda only fills the argument words, and HandlePartOperation reads them back by the
    // same numbers, so the two must change together. It gives false only when the path copy finds
    // no memory.
    return PostOperation(opcode, kWorkerReceive, [&](MailApiRequest& request) {
        SetArgInt(request, 0, message);
        SetArgInt(request, 1, index);
        SetArgInt(request, 3, static_cast<int32_t>(size));
        // The call can return before the worker runs, so a path is copied and the request owns the
        // copy. A buffer pointer passes unchanged: its memory must stay valid until the
        // operation's event has come.
        if (pathCopy) {
            return CopyTextArgument(&request, 2, word2, true);
        }
        SetArgPointer(request, 2, word2);
        return true;
    });
}

}  // namespace

// Serves the six posted operations with one pattern: look up the message, run the matching
// accessor, put its answer into an event and deliver that. Every way out delivers exactly one
// final event, since the poster holds only a request id and learns the outcome from it.
int32_t HandlePartOperation(MailApiRequest& request) {
    const MailApiMessageHandle handle = ArgInt(request, 0);
    const int32_t index = ArgInt(request, 1);
    // The final answer is built in this local copy, while request.event goes to the accessors for
    // progress. A fetch can therefore change its record without touching the answer. Both need the
    // message handle in data1.
    MailApiEvent event = EventOf(request);
    event.data1 = handle;
    request.event.data1 = handle;
    // Taken before the lookup and held until return, so the lock covers the message pointer, a
    // fetch and the delivery of a payload that points into the message.
    LibraryLock lock;
    MailApiMessage* message = FindMessage(handle);
    if (message == nullptr) {
        event.result = MAILAPI_ERROR_INVALID_HANDLE;
        DeliverEvent(&event);
        return event.result;
    }
    MailApiEvent* progress = &request.event;
    switch (request.opcode) {
        case MAILAPI_OP_GET_PART_TYPE_ASYNC: {
            int32_t type = 0;
            event.result = ReadPartType(message, index, progress, &type);
            // Here the payload is the value itself and not an address: type 3 gives payload 3 with
            // length 4.
            if (event.result == MAILAPI_OK) {
                event.payload = static_cast<uintptr_t>(type);
                event.payloadLength = 4;
            }
            break;
        }
        case MAILAPI_OP_GET_PART_CHARSET_ASYNC: {
            const char* charset = nullptr;
            event.result = ReadPartCharset(message, index, progress, &charset);
            // The accessor can succeed without a charset; the event then reports success and no
            // payload is set here. The length leaves out the NUL, so "utf-8" gives 5.
            if (event.result == MAILAPI_OK && charset != nullptr) {
                event.payload = reinterpret_cast<uintptr_t>(charset);
                event.payloadLength = static_cast<uint32_t>(std::strlen(charset));
            }
            break;
        }
        case MAILAPI_OP_GET_PART_TEXT_ASYNC: {
            const void* text = nullptr;
            uint32_t length = 0;
            event.result = ReadPartText(message, index, progress, &text, &length);
            // The length comes from the accessor and is not measured here, so the text need not
            // end in a terminator.
            if (event.result == MAILAPI_OK) {
                event.payload = reinterpret_cast<uintptr_t>(text);
                event.payloadLength = length;
            }
            break;
        }
        case MAILAPI_OP_GET_PART_TEXT_TO_BUFFER_ASYNC: {
            // This is the caller's own memory, so the payload of this operation does not depend on
            // the message's arena.
            void* buffer = ArgPointer<void>(request, 2);
            uint32_t length = 0;
            event.result = ReadPartTextToBuffer(message, index, progress, buffer,
                                                static_cast<uint32_t>(ArgInt(request, 3)), &length);
            // A truncated answer also hands over the buffer and its length; the result code is
            // what tells the receiver that the text is incomplete.
            if (event.result == MAILAPI_OK || event.result == MAILAPI_RESULT_TRUNCATED) {
                event.payload = reinterpret_cast<uintptr_t>(buffer);
                event.payloadLength = length;
            }
            break;
        }
        case MAILAPI_OP_GET_PART_FILE_NAME_ASYNC: {
            const void* name = nullptr;
            event.result = ReadPartFileName(message, index, progress, &name);
            if (event.result == MAILAPI_OK && name != nullptr) {
                event.payload = reinterpret_cast<uintptr_t>(name);
                // The length is in bytes without the terminator and depends on the conversion
                // mode: "a.txt" counts 5 as 8-bit text and 10 as UTF-16.
                event.payloadLength = TextByteLength(name, GetConversionMode());
            }
            break;
        }
        // The path is the request's own copy, which lives until the handler has returned. The
        // event carries the result alone.
        case MAILAPI_OP_SAVE_PART_TO_FILE_ASYNC:
            event.result =
                SavePartToPath(message, index, progress, ArgPointer<const char>(request, 2));
            break;
        default:
            event.result = MAILAPI_ERROR_INVALID_ARGUMENT;
            break;
    }
    // The payload lives in the message's arena: delivered before another
    // thread's accessor may reset it.
    DeliverEvent(&event);
    return event.result;
}

// Unlike the posted save, this delivers no event of its own and passes null for progress; the
// return value is the whole answer.
int32_t HandleSaveAttachment(MailApiRequest& request) {
    LibraryLock lock;
    MailApiMessage* message = FindMessage(ArgInt(request, 0));
    if (message == nullptr) {
        return MAILAPI_ERROR_INVALID_HANDLE;
    }
    return SaveAttachmentToPath(message, ArgInt(request, 1), nullptr,
                                ArgPointer<const char>(request, 2));
}

uint32_t QelWubMailApi_GetMessage(MailApiSessionHandle session, const char* uniqueId,
                                  uint8_t flag) {
    // The id is copied as 8-bit text whatever the argument-copy mode is. A null id is still posted
    // as 0, and the handler answers it with an error event.
    return PostOperation(MAILAPI_OP_GET_MESSAGE, kWorkerReceive, [&](MailApiRequest& request) {
        SetArgInt(request, 0, session);
        request.args[2] = flag;
        return CopyTextArgument(&request, 1, uniqueId, true);
    });
}

uint32_t QelWubMailApi_GetPartTypeAsync(MailApiMessageHandle message, int32_t index) {
    return PostPartOperation(MAILAPI_OP_GET_PART_TYPE_ASYNC, message, index);
}

uint32_t QelWubMailApi_GetPartCharsetAsync(MailApiMessageHandle message, int32_t index) {
    return PostPartOperation(MAILAPI_OP_GET_PART_CHARSET_ASYNC, message, index);
}

uint32_t QelWubMailApi_GetPartTextAsync(MailApiMessageHandle message, int32_t index) {
    return PostPartOperation(MAILAPI_OP_GET_PART_TEXT_ASYNC, message, index);
}

uint32_t QelWubMailApi_GetPartTextToBufferAsync(MailApiMessageHandle message, int32_t index,
                                                void* buffer, uint32_t size) {
    return PostPartOperation(MAILAPI_OP_GET_PART_TEXT_TO_BUFFER_ASYNC, message, index, buffer,
                             size);
}

uint32_t QelWubMailApi_GetPartFileNameAsync(MailApiMessageHandle message, int32_t index) {
    return PostPartOperation(MAILAPI_OP_GET_PART_FILE_NAME_ASYNC, message, index);
}

uint32_t QelWubMailApi_SavePartToFileAsync(MailApiMessageHandle message, int32_t index,
                                           const char* path) {
    return PostPartOperation(MAILAPI_OP_SAVE_PART_TO_FILE_ASYNC, message, index, path, 0, true);
}

int32_t QelWubMailApi_SaveAttachment(MailApiMessageHandle message, int32_t index,
                                     const char* path) {
    return CallOperation(MAILAPI_OP_SAVE_ATTACHMENT, kWorkerReceive, [&](MailApiRequest& request) {
        SetArgInt(request, 0, message);
        SetArgInt(request, 1, index);
        // No copy is needed here, unlike in SavePartToFileAsync: the caller waits for the result,
        // so its path outlives the handler's use of it.
        SetArgPointer(request, 2, path);
        return true;
    });
}

}  // namespace mailapi
