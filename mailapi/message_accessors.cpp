// The direct accessors of a received message (opcodes 31-41, 43, 45, 47, 49,
// 51, 53, 54): each tests the started flag, holds the library mutex while the
// MIME reader parses, tests the message handle's magic (-5) and answers.
#include "mailapi/library_access.h"
#include "mailapi/mail_api.h"
#include "mailapi/message_answers.h"
#include "mailapi/message_parts.h"
#include "mailapi/received_message.h"

namespace mailapi {

namespace {

// Shared frame of the accessors below. The callback's result is passed on unchanged, whether it is
// an error, a count or a positive result. Null out pointers are tested inside the callbacks, so a
// bad handle (-5) is reported before a bad argument (-8).
template <typename Read>
int32_t WithMessage(MailApiMessageHandle handle, Read&& read) {
    if (!LibraryUsable()) {
        return MAILAPI_ERROR_GENERAL;
    }
    // Held until the function returns, so both the handle lookup and the whole callback run under
    // it.
    LibraryLock lock;
    MailApiMessage* message = FindMessage(handle);
    if (message == nullptr) {
        return MAILAPI_ERROR_INVALID_HANDLE;
    }
    return read(message);
}

}  // namespace

// Both out pointers are required, even from a caller that wants just one of them. The texts live
// in the message's arena, so the next text answer on the same message ends their life; copy them
// to keep them.
int32_t QelWubMailApi_GetFrom(MailApiMessageHandle message, const void** name,
                              const char** address) {
    return WithMessage(message, [&](MailApiMessage* m) {
        if (name == nullptr || address == nullptr) {
            return MAILAPI_ERROR_INVALID_ARGUMENT;
        }
        return ReadFirstAddress(m, "From", name, address);
    });
}

// A message without this field answers -1; there is no fallback to "From" here.
int32_t QelWubMailApi_GetReplyTo(MailApiMessageHandle message, const void** name,
                                 const char** address) {
    return WithMessage(message, [&](MailApiMessage* m) {
        if (name == nullptr || address == nullptr) {
            return MAILAPI_ERROR_INVALID_ARGUMENT;
        }
        return ReadFirstAddress(m, "Reply-To", name, address);
    });
}

// One return value carries both meanings: zero or more is the count, a negative value is an error.
int32_t QelWubMailApi_GetRecipientCount(MailApiMessageHandle message, int32_t kind) {
    return WithMessage(message, [&](MailApiMessage* m) { return ReadRecipientCount(m, kind); });
}

// The index starts at 0, and both kind and index are checked in ReadRecipient, the kind first.
int32_t QelWubMailApi_GetRecipient(MailApiMessageHandle message, int32_t kind, int32_t index,
                                   const void** name, const char** address) {
    return WithMessage(message, [&](MailApiMessage* m) {
        if (name == nullptr || address == nullptr) {
            return MAILAPI_ERROR_INVALID_ARGUMENT;
        }
        return ReadRecipient(m, kind, index, name, address);
    });
}

int32_t QelWubMailApi_GetSubject(MailApiMessageHandle message, const void** subject) {
    return WithMessage(message, [&](MailApiMessage* m) {
        return subject == nullptr ? MAILAPI_ERROR_INVALID_ARGUMENT : ReadSubject(m, subject);
    });
}

// A null value pointer is refused here, before the arena is touched. A null name is refused
// further down with the same -8, but only after the arena was reset, so earlier texts are gone by
// then.
int32_t QelWubMailApi_GetHeader(MailApiMessageHandle message, const char* name,
                                const char** value) {
    return WithMessage(message, [&](MailApiMessage* m) {
        return value == nullptr ? MAILAPI_ERROR_INVALID_ARGUMENT : ReadHeaderValue(m, name, value);
    });
}

// Hands out no length: the caller has to rely on the text's terminator.
int32_t QelWubMailApi_GetBodyText(MailApiMessageHandle message, const void** text) {
    return WithMessage(message, [&](MailApiMessage* m) {
        return text == nullptr ? MAILAPI_ERROR_INVALID_ARGUMENT : ReadBodyText(m, text);
    });
}

// The buffer, size and length are checked in ReadBodyTextToBuffer. Result 2, a cut body, is
// positive, so callers must not treat every nonzero result as a failure.
int32_t QelWubMailApi_GetBodyTextToBuffer(MailApiMessageHandle message, void* buffer, uint32_t size,
                                          uint32_t* length) {
    return WithMessage(
        message, [&](MailApiMessage* m) { return ReadBodyTextToBuffer(m, buffer, size, length); });
}

int32_t QelWubMailApi_SelectPart(MailApiMessageHandle message, int32_t index) {
    return WithMessage(message, [&](MailApiMessage* m) {
        // -2 is the way back to the top level and succeeds without a lookup. Other negative values
        // are refused, among them -1, which GetPartType accepts as the level itself. The upper
        // bound is left to DescendLevel.
        if (index == -2) {
            ReturnToTop(m);
            return MAILAPI_OK;
        }
        if (index < 0) {
            return MAILAPI_ERROR_INVALID_INDEX;
        }
        return DescendLevel(m, index);
    });
}

int32_t QelWubMailApi_GetPartCount(MailApiMessageHandle message) {
    return WithMessage(message, [&](MailApiMessage* m) {
        // CountLevel has to succeed before partCount is read, as it is what brings the level's
        // counts up to date. The count then shares the return value with the negative errors.
        const int32_t rc = CountLevel(m);
        return rc != MAILAPI_OK ? rc : m->partCount;
    });
}

// The null handed to ReadPartType is its progress event: the accessors of this group pass none.
int32_t QelWubMailApi_GetPartType(MailApiMessageHandle message, int32_t index, int32_t* typeIndex) {
    return WithMessage(message, [&](MailApiMessage* m) {
        return typeIndex == nullptr ? MAILAPI_ERROR_INVALID_ARGUMENT
                                    : ReadPartType(m, index, nullptr, typeIndex);
    });
}

// Success does not promise a text: a part that names no charset gives 0 with a null pointer.
int32_t QelWubMailApi_GetPartCharset(MailApiMessageHandle message, int32_t index,
                                     const char** charset) {
    return WithMessage(message, [&](MailApiMessage* m) {
        return charset == nullptr ? MAILAPI_ERROR_INVALID_ARGUMENT
                                  : ReadPartCharset(m, index, nullptr, charset);
    });
}

// The length is needed for parts that are not text, since their bytes may contain zeros and a
// terminator would not mark the end.
int32_t QelWubMailApi_GetPartText(MailApiMessageHandle message, int32_t index, const void** text,
                                  uint32_t* length) {
    return WithMessage(message, [&](MailApiMessage* m) {
        if (text == nullptr || length == nullptr) {
            return MAILAPI_ERROR_INVALID_ARGUMENT;
        }
        return ReadPartText(m, index, nullptr, text, length);
    });
}

int32_t QelWubMailApi_GetPartTextToBuffer(MailApiMessageHandle message, int32_t index, void* buffer,
                                          uint32_t size, uint32_t* length) {
    return WithMessage(message, [&](MailApiMessage* m) {
        return ReadPartTextToBuffer(m, index, nullptr, buffer, size, length);
    });
}

int32_t QelWubMailApi_GetPartFileName(MailApiMessageHandle message, int32_t index,
                                      const void** name) {
    return WithMessage(message, [&](MailApiMessage* m) {
        return name == nullptr ? MAILAPI_ERROR_INVALID_ARGUMENT
                               : ReadPartFileName(m, index, nullptr, name);
    });
}

// A null or empty path gives -4 from SavePartToPath, not the -8 used for other bad arguments.
int32_t QelWubMailApi_SavePartToFile(MailApiMessageHandle message, int32_t index,
                                     const char* path) {
    return WithMessage(message,
                       [&](MailApiMessage* m) { return SavePartToPath(m, index, nullptr, path); });
}

int32_t QelWubMailApi_GetAttachmentCount(MailApiMessageHandle message) {
    return WithMessage(message, [&](MailApiMessage* m) {
        const int32_t rc = CountLevel(m);
        return rc != MAILAPI_OK ? rc : m->attachmentCount;
    });
}

// This index counts attachments only, so it is not interchangeable with the part index taken by
// the functions above.
int32_t QelWubMailApi_GetAttachmentInfo(MailApiMessageHandle message, int32_t index,
                                        const void** name, int32_t* typeIndex) {
    return WithMessage(message, [&](MailApiMessage* m) {
        if (name == nullptr || typeIndex == nullptr) {
            return MAILAPI_ERROR_INVALID_ARGUMENT;
        }
        return ReadAttachmentInfo(m, index, name, typeIndex);
    });
}

}  // namespace mailapi
