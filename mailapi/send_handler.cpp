/*
 * Carries one outgoing mail from the caller's thread to the proxy service.
 * QelWubMailApi_SendMessage packs its arguments into a request, posts it to the Send worker and
 * returns the request id. On the worker, HandleSendMessage prepares the message, writes the four
 * files and then runs the service method. The steps share one result code, so the first failure
 * skips the rest. The request's single event record reports the start, the progress and the end.
 */
#include "mailapi/send_handler.h"

#include "mailapi/attachment_directory.h"
#include "mailapi/caller_info.h"
#include "mailapi/derived_paths.h"
#include "mailapi/envelope_files.h"
#include "mailapi/event_delivery.h"
#include "mailapi/library_state.h"
#include "mailapi/mail_api.h"
#include "mailapi/mail_api_globals.h"
#include "mailapi/message_builder.h"
#include "mailapi/message_composer.h"
#include "mailapi/send_request.h"
#include "mailapi/service_records.h"
#include "mailapi/service_request.h"
#include "mailapi/string_mode.h"
#include "mailapi/worker.h"

#include "platform/kernel/kernel.h"
#include "platform/rtc/rtc.h"

#include <cstring>

namespace mailapi {

namespace {

// "sendMsg.eml" written afresh: the old one removed, the new one created
// empty with mode 0600 (the composer's file output opens without
// truncating, so it keeps that mode), then composed into.
int32_t WriteMessageFile(MailApiMessageBuilder* builder, const PreparedMessage& message,
                         const char* path) {
    const int32_t removed = LibKernel_RemoveFile(path);
    // A file that was not there is as good as a removed one; any other removal failure stops the
    // send.
    if (removed != 0 && removed != kLibKernelErrorNoSuchFile) {
        return MAILAPI_ERROR_MIME;
    }
    if (CreatePrivateFile(path) != 0) {
        return MAILAPI_ERROR_MIME;
    }
    // The descriptor points at the builder's own copy of the path, so it does not depend on the
    // caller's string.
    std::memcpy(builder->outputPath, path, std::strlen(path) + 1);
    builder->output = mime::DataDescriptor{};
    builder->output.kind = mime::kDataFile;
    builder->output.tag = mime::kTagMessage;
    builder->output.data = builder->outputPath;
    return WriteOutgoingMessage(message, &builder->output);
}

int32_t WriteSendFiles(MailApiMessageBuilder* builder, int32_t sendMode,
                       const PreparedMessage& message) {
    const DerivedPaths& paths = StartPaths();
    int32_t rc = WriteMessageFile(builder, message, paths.message);
    // Each file is written only if the one before it succeeded, and the first failing code is
    // returned. Files already written stay in place; the next send writes them again.
    if (rc == 0) {
        rc = WriteConnectFile(paths.connect, sendMode, ServiceAttachmentDirectory(),
                              CallerProcessId());
    }
    if (rc == 0) {
        rc = WriteFromFile(paths.from, builder->from.address);
    }
    if (rc == 0) {
        rc = WriteRcptFile(paths.rcpt, builder);
    }
    return rc;
}

// A caller text of the request as UTF-8 in the arena (null stays null).
int32_t Utf8Text(MailApiMessageBuilder* builder, uintptr_t word, int32_t mode,
                 const char** out) {
    const void* text = nullptr;
    const int32_t rc = ArenaCopyConverted(&text, MAILAPI_STRING_MODE_UTF8,
                                          reinterpret_cast<const void*>(word), mode,
                                          &builder->arena);
    *out = static_cast<const char*>(text);
    // Any result from 0 up counts as success, so callers can compare with MAILAPI_OK.
    return rc < 0 ? rc : MAILAPI_OK;
}

// Method 0x200 with this request's event for progress; the mapped result.
int32_t RunSend(MailApiRequest& request, MailApiMessageBuilder* builder) {
    // The mode was stored when the request was made, so the texts are read in the mode they were
    // copied in.
    const auto mode = static_cast<int32_t>(request.args[6]);
    const char* text1 = nullptr;
    const char* text2 = nullptr;
    int32_t rc = Utf8Text(builder, request.args[2], mode, &text1);
    if (rc == MAILAPI_OK) {
        rc = Utf8Text(builder, request.args[3], mode, &text2);
    }
    if (rc != MAILAPI_OK) {
        return rc;
    }
    char titleId[kTitleIdTextSize];
    rc = ReadCallerTitleId(CallerProcessId(), titleId);
    if (rc != 0) {
        return rc;
    }
    // The fields only borrow their pointers; WriteSendRequest copies the bytes into the record,
    // which is what goes to the service.
    const SendRequestFields fields{request.requestId,
                                   titleId,
                                   ServiceAttachmentDirectory(),
                                   text1,
                                   text2,
                                   reinterpret_cast<const char*>(request.args[4]),
                                   static_cast<uint8_t>(request.args[5])};
    uint8_t record[kSendRequestSize];
    WriteSendRequest(record, fields);
    uint8_t answer[kSendAnswerSize] = {};
    return ServiceRequest(kMethodSend, record, sizeof record, answer, sizeof answer, kWorkerSend,
                          &request.event);
}

// Sets every result field again, because the progress events reused this same record. A result of
// 0 gives data 0 = 100, while -60 gives 0. If preparation failed before a Message-ID was made, the
// pointer is null and the payload length is 0.
void DeliverFinal(MailApiRequest& request, int32_t result, const PreparedMessage& message) {
    MailApiEvent& event = request.event;
    event.result = result;
    event.data0 = result == MAILAPI_OK ? 100 : 0;
    event.data1 = 0;
    event.payload = reinterpret_cast<uintptr_t>(message.messageId);
    event.payloadLength = message.messageId != nullptr ? message.messageIdLength : 0;
    DeliverEvent(&event);
}

}  // namespace

// Returns MAILAPI_OK on every path: a failure reaches the caller only through the event. A bad
// handle or an already cancelled builder gets a single event; past that point there is a start
// event first and exactly one final event from DeliverFinal.
int32_t HandleSendMessage(MailApiRequest& request) {
    MailApiEvent& event = request.event;
    MailApiMessageBuilder* builder = FindBuilder(static_cast<MailApiBuilderHandle>(request.args[0]));
    if (builder == nullptr) {
        event.result = MAILAPI_ERROR_INVALID_HANDLE;
        DeliverEvent(&event);
        return MAILAPI_OK;
    }
    if (BuilderCancelled(builder)) {
        event.result = MAILAPI_RESULT_CANCELLED;
        DeliverEvent(&event);
        return MAILAPI_OK;
    }
    event.result = MAILAPI_RESULT_SEND_STARTED;
    DeliverEvent(&event);

    const auto sendMode = static_cast<int32_t>(request.args[1]);
    uint64_t tick = 0;
    (void)Rtc_GetCurrentTick(&tick);
    // Zeroed so that DeliverFinal finds a null Message-ID when preparation fails early.
    PreparedMessage message{};
    int32_t rc = PrepareOutgoingMessage(builder, sendMode, tick, &message);
    if (rc == MAILAPI_OK) {
        rc = WriteSendFiles(builder, sendMode, message);
    }
    // A cancel that came while the files were made ends the send before
    // anything reaches the service.
    if (rc == MAILAPI_OK && BuilderCancelled(builder)) {
        rc = MAILAPI_RESULT_CANCELLED;
    }
    if (rc == MAILAPI_OK) {
        rc = RunSend(request, builder);
    }
    // Only a failure is turned into a cancel. With the cancel byte set, a result of -60 becomes 5,
    // but a send that completed with 0 stays a success, since the mail has gone out.
    if (rc < 0 && BuilderCancelled(builder)) {
        rc = MAILAPI_RESULT_CANCELLED;
    }
    DeliverFinal(request, rc, message);
    return MAILAPI_OK;
}

namespace {

// The order matters: IsStarted is asked only once the globals are known to be built.
bool Usable() {
    return MailApiGlobalsBuilt() && IsStarted();
}

}  // namespace

// Returns the id of the queued request, or 0 when the library is not usable or the request could
// not be made or queued. A nonzero id means only that the send was queued; its outcome comes with
// the events.
uint32_t QelWubMailApi_SendMessage(MailApiBuilderHandle builder, int32_t sendMode,
                                   const void* text1, const void* text2, const char* text3,
                                   uint8_t flag) {
    if (!Usable()) {
        return 0;
    }
    auto* request = new MailApiRequest(MAILAPI_OP_SEND_MESSAGE);
    if (request == nullptr) {
        return 0;
    }
    request->args[0] = static_cast<uintptr_t>(static_cast<uint32_t>(builder));
    // Going through uint32_t avoids sign extension: -1 is stored as 0xFFFFFFFF, and the handler's
    // cast to int32_t gives -1 again.
    request->args[1] = static_cast<uintptr_t>(static_cast<uint32_t>(sendMode));
    request->args[5] = flag;
    request->args[6] = static_cast<uintptr_t>(GetArgumentCopyMode());
    // The texts are copied because the worker reads them after this call may have returned. A
    // failed copy leaves the request unposted, so it is deleted here.
    if (!CopyTextArgument(request, 2, text1, false) || !CopyTextArgument(request, 3, text2, false) ||
        !CopyTextArgument(request, 4, text3, true)) {
        delete request;
        return 0;
    }
    const uint32_t id = PostRequest(kWorkerSend, request);
    // Only a queued request has an id under which the builder can be recorded.
    if (id != 0) {
        RecordSend(id, builder);
    }
    return id;
}

}  // namespace mailapi
