/*
 * Carries a message dialog through its host-driven life, with the work area as the channel in both
 * directions. Opening gathers destinations, body, request fields and the caller's identity into
 * one MessageParam and hands it to the dialog controller; finishing and shutting down read the
 * controller's outcome and write it back. Between calls the state lives in the controller and in
 * the trace holder kept here. The write-back steps run only while the controller is open, so the
 * result written by a failed opening stays in place.
 */
#include "core/plugin_exports.h"

#include <cstring>

#include "common/format_string.h"
#include "core/dialog_controller.h"
#include "core/host_address.h"
#include "core/trace.h"
#include "core/work_area.h"
#include "platform/appmgr/appmgr.h"
#include "platform/hx/hx.h"
#include "platform/kernel/kernel.h"

namespace core {

namespace {

// From open to shut down; null when none exists.
TgoTraceHolder* g_traceHolder = nullptr;

constexpr uint32_t kMaxRecords = 16;
constexpr size_t kCommunicationIdBuffer = 13;
constexpr size_t kContentIdBuffer = 48;
constexpr size_t kTitleNameBuffer = 52;

// The online id of a record: its bytes 0-15 up to the first zero.
OruString OnlineIdOf(const uint8_t* record) {
    const char* text = reinterpret_cast<const char*>(record);
    // An id may fill its field with no terminator, so the scan is bounded by kOnlineIdBytes and
    // the length is passed explicitly.
    return OruString(text, static_cast<int32_t>(strnlen(text, kOnlineIdBytes)));
}

// The work area's table up to the first record whose byte 0 is 0; "x" in
// byte 20 marks a destination of kind 1.
common::DestinationList DestinationsOfTable(const HxIdTable& table) {
    common::DestinationList list;
    for (const HxId& id : table.records) {
        const uint8_t* bytes = BytesOf(id);
        if (bytes[0] == 0) {
            break;
        }
        common::Destination d(OnlineIdOf(bytes), OruString());
        d.SetKind(bytes[kHxIdMarkOffset] == 'x' ? common::kDestinationMarked
                                                : common::kDestinationOrdinary);
        list.GetVector().PushBack(d);
    }
    return list;
}

// The send request's records (at most 16), each of kind 0.
common::DestinationList DestinationsOfRequest(const SendRequestView& request) {
    common::DestinationList list;
    const uint8_t* array = static_cast<const uint8_t*>(WidenHostAddress(request.GetHxIdArray()));
    // A larger count is cut, not refused: a request naming 20 records yields the first 16. Unlike
    // the work area's table, a record whose byte 0 is zero does not end the list here.
    const uint32_t count = request.GetCount() < kMaxRecords ? request.GetCount() : kMaxRecords;
    for (uint32_t i = 0; array != nullptr && i < count; ++i) {
        list.GetVector().PushBack(common::Destination(OnlineIdOf(array + i * kHxIdSize), OruString()));
    }
    return list;
}

// Mode 1: the kind, the caller's destinations, subject, icon, data and
// expiry. False when the body must be refused.
bool ReadSendRequest(const DialogParam& parameters, uint32_t bodyLength, MessageParam& message) {
    // Any other sub-mode leaves the kind that the message already has.
    if (parameters.GetSubMode() == 1) {
        message.SetKind(kMessageKindData);
    } else if (parameters.GetSubMode() == 2) {
        message.SetKind(kMessageKindInvitation);
    }
    const uint8_t* bytes = static_cast<const uint8_t*>(WidenHostAddress(parameters.GetSendRequest()));
    // Without a request block the message keeps the destinations and body that PluginOpen gave it,
    // and that is not an error.
    if (bytes == nullptr) {
        return true;
    }
    const SendRequestView request{bytes};
    // A non-zero count replaces the destinations taken from the work area's table; a zero count
    // keeps them.
    if (request.GetCount() != 0) {
        message.SetDestinations(DestinationsOfRequest(request));
    }
    const char* subject = static_cast<const char*>(WidenHostAddress(request.GetSubject()));
    if (subject != nullptr) {
        message.SetSubject(Oru_Utf8ToWString(subject));
        // bodyLength is the uncut length, so a body of 600 units is still seen as too long here
        // although the message holds only its first 512. Without a subject this test is not
        // reached and the cut body goes on.
        if (bodyLength > kBodyTextUnits) {
            return false;
        }
    }
    const char* icon = static_cast<const char*>(WidenHostAddress(request.GetIconPath()));
    if (icon != nullptr) {
        message.SetIconPath(OruString(icon));
    }
    const void* data = WidenHostAddress(request.GetData());
    if (data != nullptr) {
        message.SetAttachmentType(5);
        message.SetAttachmentSize(request.GetDataSize());
        message.SetAttachmentMode(kAttachmentInMemory);
        message.SetAttachmentData(data);
    }
    // Turns a lifetime in minutes into an absolute UTC date, in whole seconds. Zero means no
    // expiry, and if the clock or the addition fails the message is still accepted, just without
    // an expiry date.
    if (request.GetExpiryMinutes() != 0) {
        OruDateTime now;
        if (OruDateTime::GetCurrentUtc(&now) == kOruOk &&
            now.AddMinutes(request.GetExpiryMinutes()) == kOruOk) {
            now.microsecond = 0;
            message.SetExpiryDate(common::DateTimeValue(now));
        }
    }
    return true;
}

// An application parameter into a zeroed buffer of `size` bytes; false when
// it cannot be read.
bool ReadAppParam(int32_t param, char* buffer, size_t size) {
    std::memset(buffer, 0, size);
    if (AppMgr_GetAppParamString(Threadmgr_GetProcessId(), param, buffer, static_cast<uint32_t>(size)) !=
        0) {
        return false;
    }
    // Forces a terminator, so that callers can treat the buffer as a C string whatever the call
    // stored in its last byte.
    buffer[size - 1] = '\0';
    return true;
}

// Title id, communication id, the network platform's notice, content id and
// title name.
void ReadCallerIdentity(MessageParam& message) {
    // Stays all zero if the call fails; titleId is then empty, which also affects the title name's
    // fallback below.
    uint8_t info[APPMGR_APP_INFO_SIZE] = {};
    OruString titleId;
    if (AppMgr_GetAppInfo(0, info) == 0) {
        const char* text = reinterpret_cast<const char*>(info + APPMGR_APP_INFO_TITLE_ID_OFFSET);
        titleId = OruString(text, static_cast<int32_t>(strnlen(
                                      text, APPMGR_APP_INFO_SIZE - APPMGR_APP_INFO_TITLE_ID_OFFSET)));
        message.SetTitleId(titleId);
    }

    char commId[kCommunicationIdBuffer];
    if (ReadAppParam(APPMGR_PARAM_COMMUNICATION_ID, commId, sizeof commId)) {
        // A parameter that reads well but is empty falls back to the registered id, built from
        // text and a two-digit number: "ABCD12345" and 0 give "ABCD12345_00", twelve characters,
        // which is what the 13-byte buffer holds with its terminator. A parameter that cannot be
        // read gets no fallback.
        if (commId[0] != '\0') {
            message.SetCommunicationId(OruString(commId));
        } else {
            HxCommunicationId registered{};
            if (HxManager_GetCommunicationId(&registered) == 0) {
                const OruString text(registered.data,
                                     static_cast<int32_t>(strnlen(registered.data, sizeof registered.data)));
                message.SetCommunicationId(
                    common::FormatString("%s_%02d", text.GetText(), registered.number));
            }
        }
    }

    // The notice carries the message's communication id, so it has to come after the block that
    // sets it.
    char name[32] = {};
    std::strncpy(name, "HxMessageDialog", sizeof name);
    (void)HxManager_NotifyDialogOpen("HxMessageDialog", message.GetCommunicationId().GetText(), name);

    char contentId[kContentIdBuffer];
    if (ReadAppParam(APPMGR_PARAM_CONTENT_ID, contentId, sizeof contentId)) {
        message.SetContentId(OruString(contentId));
    }
    char titleName[kTitleNameBuffer];
    if (ReadAppParam(APPMGR_PARAM_TITLE_NAME, titleName, sizeof titleName)) {
        // An empty title name is replaced by the title id; a failed read leaves the message's
        // title name untouched.
        message.SetTitleName(Oru_Utf8ToWString(titleName[0] != '\0' ? titleName : titleId.GetText()));
    }
}

// Resetting the pointer makes repeated calls harmless: both opening and shutting down come through
// here, and deleting null does nothing.
void DestroyTraceHolder() {
    delete g_traceHolder;
    g_traceHolder = nullptr;
}

}  // namespace

// Builds the message in layers: work-area destinations and body first, then the send request,
// which may override the destinations, then the caller's identity. On success no result is written
// here; PluginFinish does that.
void PluginOpen() {
    // Drops a holder left by an opening that was not followed by a shut down.
    DestroyTraceHolder();
    g_traceHolder = new TgoTraceHolder;

    MessageParam message;
    HxIdTable table;
    GetHxId(&table);
    message.SetDestinations(DestinationsOfTable(table));
    MailBodyBuffer body;
    // The returned length may exceed the buffer, so the copy below is limited to kBodyTextUnits
    // while the full length is kept for ReadSendRequest.
    const uint32_t bodyLength = GetMailBody(&body);
    message.SetBody(OruWString(body.units, static_cast<int32_t>(
                                               bodyLength < kBodyTextUnits ? bodyLength : kBodyTextUnits)));

    const DialogParam parameters = GetDialogParam();
    DialogResult result{};
    // Mode and sub-mode are echoed first, so that both failure results below carry them too.
    result.SetWord(DialogResult::kModeOffset, static_cast<uint32_t>(parameters.GetMode()));
    result.SetWord(DialogResult::kSubModeOffset, static_cast<uint32_t>(parameters.GetSubMode()));

    if (parameters.GetMode() == kModeSend && !ReadSendRequest(parameters, bodyLength, message)) {
        result.SetFinishCode(kFinishBodyRefused);
        SetResult(result);
        // Leaves before the identity is read, so a refused request neither notifies the network
        // platform nor reaches the controller.
        return;
    }
    if (parameters.GetMode() == kModeConfirm) {
        const char* key = static_cast<const char*>(WidenHostAddress(parameters.GetListKey()));
        if (key != nullptr) {
            message.SetKey(common::StringKey(OruString(key)));
        }
    }
    ReadCallerIdentity(message);

    const uint32_t colour = GetDialogBgColor();
    const int32_t status = GetDialogStatus();
    TgoDialogController& controller = GetDialogController();
    common::Result opened;
    controller.Open(opened, parameters, message, colour, status);
    // The controller's own state decides whether opening worked; the Result filled by Open is not
    // consulted.
    if (!controller.IsOpen()) {
        result.SetResultCode(-1);
        result.SetFinishCode(kFinishNotOpened);
        SetResult(result);
    }
}

void PluginWakeUp() {
    common::Result ignored;
    GetDialogController().WakeUp(ignored);
}

void PluginFinish() {
    TgoDialogController& controller = GetDialogController();
    if (controller.IsOpen()) {
        // The outcome is read before Finish runs, so what is published is the state from before
        // the clean-up.
        const TgoDialogController::Outcome outcome = controller.ReadOutcome();
        SetResult(outcome.result);
        SetDialogStatus(outcome.status);
    }
    common::Result ignored;
    controller.Finish(ignored);
}

void PluginShutdown() {
    TgoDialogController& controller = GetDialogController();
    if (controller.IsOpen()) {
        const TgoDialogController::Outcome outcome = controller.ReadOutcome();
        // Zeroed, so shorter ids end in zero bytes and unused records have byte 0 clear, which is
        // the end mark DestinationsOfTable looks for.
        HxIdTable table{};
        const common::Vector<common::Destination>& list = outcome.message.GetDestinations().GetVector();
        for (int32_t i = 0; i < list.Count() && i < static_cast<int32_t>(kHxIdCount); ++i) {
            uint8_t* record = BytesOf(table.records[i]);
            const OruString& id = list[i].GetOnlineId();
            std::memcpy(record, id.GetText(),
                        static_cast<size_t>(id.GetLength()) < kOnlineIdBytes ? static_cast<size_t>(id.GetLength())
                                                                             : kOnlineIdBytes);
            // Mirrors DestinationsOfTable, so a marked destination keeps its kind across a write
            // and a later read.
            if (list[i].GetKind() == common::kDestinationMarked) {
                record[kHxIdMarkOffset] = 'x';
            }
        }
        // When the dialog succeeded, its own identities replace the whole table built above; the
        // rebuilt list is what goes back after any other result code.
        if (outcome.result.GetResultCode() == 0) {
            table = outcome.identities;
        }
        SetHxId(table);
        const OruWString& bodyText = outcome.message.GetBody();
        // An empty body is not written, so the work area's earlier body text is left as it was.
        if (!bodyText.IsEmpty()) {
            SetMailBody(bodyText.GetText(), static_cast<uint32_t>(bodyText.GetLength()));
        }
    }
    common::Result ignored;
    // Comes after the write-back because the outcome is taken from the controller being torn down.
    controller.Teardown(ignored);
    DestroyTraceHolder();
}

void PluginNop() {}

const PluginExport* GetPluginExports() {
    // Static storage keeps the returned pointer valid after the call; the caller must not free it.
    static constexpr PluginExport kExports[kPluginExportCount] = {
        {0x30A03EE4u, &PluginOpen},   {0x47DA49ABu, &PluginShutdown}, {0x618894C6u, &PluginFinish},
        {0x62ED2200u, &PluginNop},    {0xC80065AAu, &PluginWakeUp},
    };
    return kExports;
}

}  // namespace core
