// MailApiMessageBuilder: an outgoing message as its caller fills it, before
// QelWubMailApi_SendMessage (opcode 67) composes and sends it. The builder
// operations (opcodes 56-66) run on the caller's thread; every text they
// keep is copied into the builder's own 32 KB string arena, which only grows
// until QelWubMailApi_CreateMessage clears the record again. Attachment data
// and AddBodyAsIs texts are referenced, not copied: they must live until the
// send is over.
//
// Each public operation answers -1 before the library has started, then -5
// for a handle whose record lacks the builder magic (all but
// QelWubMailApi_CreateMessage), then its own checks:
// - CreateMessage: -8 without an out pointer; -99 when the handle table is
//   full.
// - SetFrom, AddRecipient, SetReplyTo: -8 for a kind other than 0 To, 1 Cc,
//   2 Bcc, and for an address that is null, empty, longer than 255 bytes or
//   holds a control character, a comma or an angle bracket (the address
//   lines and "rcpt.dat" would name other recipients); -17 when 17
//   recipients of the kind are there.
// - SetSubject: -8 for null; the line replaces an earlier one.
// - AddHeader: -8 for a null name or one that cannot stand before a colon
//   (empty, CR, LF, ":"); -17 when 15 lines are there.
// - SetCharset: -8 for null (the name is tested when sending).
// - AddBody, AddBodyAsIs: -8 for null; -17 when 2 bodies are there.
// - AddAttachmentFile: -4 for a null or empty path, and for one that is not
//   "<device>:<rest>" on a device of the attachment-device list (see
//   attachment_devices.h); -17 when 10 attachments are there.
// - AddAttachmentData: -8 for null data or size 0; -17 when 10 are there.
// A copy that does not fit the arena answers -16, a text that cannot be
// converted from the string mode -1; in every failing case the builder
// keeps what it had (an arena only loses the room the failed copy took).
#pragma once

#include "mailapi/attachment_directory.h"
#include "mailapi/mail_api.h"
#include "mailapi/string_arena.h"

#include "mime/data_descriptor.h"

#include <cstdint>

namespace mailapi {

inline constexpr uint32_t kRecipientKinds = 3;  // 0 To, 1 Cc, 2 Bcc
inline constexpr uint32_t kMaxRecipientsOfKind = 17;
inline constexpr uint32_t kMaxBodies = 2;
inline constexpr uint32_t kMaxExtraHeaders = 15;
inline constexpr uint32_t kMaxAttachments = 10;
// Longest address: the envelope records hold 255 bytes and a NUL.
inline constexpr uint32_t kMaxAddressLength = 255;

struct MailBuilderAddress {
    uint32_t set;
    const char* address;   // in the arena
    const char16_t* name;  // UTF-16 in the arena, or null
};

struct MailBuilderRecipients {
    uint32_t count;
    const char* addresses[kMaxRecipientsOfKind];
    const char16_t* names[kMaxRecipientsOfKind];
};

struct MailBuilderAttachment {
    const char* path;      // a file's device path, or null for data
    uint32_t kind;         // PartSourceKind
    const void* data;      // referenced data, or null for a file
    uint32_t size;         // bytes of data
    const char16_t* name;  // display name, or null
};

struct MailApiMessageBuilder {
    uint32_t magic;  // MAILAPI_MAGIC_BUILDER (read with ReadMagic)
    uint8_t cancel;  // set by QelWubMailApi_CancelSend from any thread (atomic access)
    MailBuilderAddress from;
    MailBuilderRecipients recipients[kRecipientKinds];
    MailBuilderAddress replyTo;
    const char* subjectLine;  // the encoded "Subject" line, or null
    uint32_t bodyCount;
    const char16_t* bodies[kMaxBodies];
    const char* charset;  // narrow, or null
    uint32_t headerCount;
    const char* headers[kMaxExtraHeaders];  // encoded lines, in the order added
    uint32_t attachmentCount;
    MailBuilderAttachment attachments[kMaxAttachments];
    mime::DataDescriptor output;  // of the last send
    char outputPath[kPathSize];
    StringArena arena;
};

// The builder record of a handle with its magic, else null.
[[nodiscard]] MailApiMessageBuilder* FindBuilder(MailApiBuilderHandle handle);

// The builder's cancel byte, read and written atomically.
void SetBuilderCancel(MailApiMessageBuilder* builder);
[[nodiscard]] bool BuilderCancelled(const MailApiMessageBuilder* builder);

// QelWubMailApi_CancelSend's builder test: when the builder of the last send
// still has its magic, its cancel byte is set and true is returned.
[[nodiscard]] bool CancelSendingBuilder();

// PartSourceKind of an attachment file: its extension (the text after the
// last '.', at most 4 characters, any case) "txt" 0x8001, "jpg" and "jpeg"
// 0x8002, "gif" 0x8003, "png" 0x8004; none, a longer or another one 0x8006.
[[nodiscard]] uint32_t AttachmentFileKind(const char* path);
// PartSourceKind of attachment data of the caller's kind: 2 JPEG, 3 GIF,
// 4 PNG, any other 0x8006.
[[nodiscard]] uint32_t AttachmentDataKind(int32_t kind);

// The operations on a record the caller holds, without the started and magic
// tests of the public operations; texts are in `mode` (a string mode). The
// results are those above.
void BuilderClear(MailApiMessageBuilder* builder);
[[nodiscard]] int32_t BuilderSetAddress(MailApiMessageBuilder* builder, MailBuilderAddress* field,
                                        const char* address, const void* name, int32_t mode);
[[nodiscard]] int32_t BuilderAddRecipient(MailApiMessageBuilder* builder, int32_t kind,
                                          const char* address, const void* name, int32_t mode);
[[nodiscard]] int32_t BuilderSetSubject(MailApiMessageBuilder* builder, const void* subject,
                                        int32_t mode);
[[nodiscard]] int32_t BuilderAddHeader(MailApiMessageBuilder* builder, const char* name,
                                       const void* value, int32_t mode);
[[nodiscard]] int32_t BuilderSetCharset(MailApiMessageBuilder* builder, const char* charset);
[[nodiscard]] int32_t BuilderAddBody(MailApiMessageBuilder* builder, const void* text,
                                     int32_t mode);
[[nodiscard]] int32_t BuilderAddBodyAsIs(MailApiMessageBuilder* builder, const char16_t* text);
[[nodiscard]] int32_t BuilderAddAttachmentFile(MailApiMessageBuilder* builder, const char* path,
                                               const void* name, int32_t mode);
[[nodiscard]] int32_t BuilderAddAttachmentData(MailApiMessageBuilder* builder, int32_t kind,
                                               const void* data, uint32_t size,
                                               const void* name, int32_t mode);

// True when one of the builder's extra lines is named `name` (the text before
// its first ':', compared exactly).
[[nodiscard]] bool BuilderHasHeader(const MailApiMessageBuilder* builder, const char* name);

}  // namespace mailapi
