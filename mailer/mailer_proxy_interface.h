// TgoMailerProxyInterface: the dialog's only door to the mail service.
//
// Every operation that talks to the mail service queues one mailer job on the
// proxy's one-worker job queue, so jobs run strictly one after another in the
// order asked. When a job ends, the proxy stores its results (lists, counts,
// the current message) and notifies its observers with one of the codes
// 0x4001-0x4007 below, as a notification {code, -1, -1} carrying the job's
// TgoMailerJobResult: payload kind 10 (JobResultNotification) for 0x4001 to
// 0x4004 and 0x4007, kind 11 (JobResultMessageNotification: the result, then
// a MessageParam) for 0x4005 and 0x4006.
//
// Calling order: constructor, Open, Initialize, any operations, Terminate,
// Close, destructor; Close may come without Terminate. The controller calls
// Open, Initialize, Terminate and Close on the host's calling thread; the
// other operations come from the UI thread. Observers run on the mail job
// queue's worker with the proxy's job lock held; an observer that acts on the
// UI thread re-posts the event (common::Observer::PostDeferred).
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/notification.h"
#include "common/observable.h"
#include "common/result.h"
#include "common/value.h"
#include "common/vector.h"
#include "core/message_param.h"
#include "core/message_record.h"
#include "platform/oru/oru.h"

namespace mailer {

// ---------------------------------------------------------------------------
// Job types (TgoMailerJobType) and the operations that queue them
// ---------------------------------------------------------------------------
inline constexpr int32_t kJobTypeInitialize = 0;               // Initialize
inline constexpr int32_t kJobTypeSyncMessage = 1;              // SyncMessage
inline constexpr int32_t kJobTypeGetMessagesInfo = 2;          // GetMessagesInfo (first page)
inline constexpr int32_t kJobTypeGetNextMessagesInfo = 3;      // GetNextMessagesInfo
inline constexpr int32_t kJobTypeGetPreviousMessagesInfo = 4;  // GetPreviousMessagesInfo
inline constexpr int32_t kJobTypeGetMessage = 5;               // GetMessage
inline constexpr int32_t kJobTypeGetMessageDetail = 6;         // GetMessageDetail
inline constexpr int32_t kJobTypeSendMessage = 7;              // SendMessage
inline constexpr int32_t kJobTypeTerminate = 8;                // Terminate
inline constexpr int32_t kJobTypeGetNewInvite = 9;  // the new-mail watch, a finished Initialize
inline constexpr int32_t kJobTypeCount = 10;

// ---------------------------------------------------------------------------
// Codes sent to the observers when a job ends (TgoMailerEvent)
// ---------------------------------------------------------------------------
inline constexpr uint32_t kInitializeFinished = 0x4001;        // job type 0
inline constexpr uint32_t kTerminateFinished = 0x4002;         // job type 8
inline constexpr uint32_t kSyncMessageFinished = 0x4003;       // job type 1
inline constexpr uint32_t kMessagesInfoUpdated = 0x4004;       // types 2-4; 9 when merged
inline constexpr uint32_t kGetMessageFinished = 0x4005;        // job type 5 (kind 11)
inline constexpr uint32_t kGetMessageDetailFinished = 0x4006;  // job type 6 (kind 11)
inline constexpr uint32_t kSendMessageFinished = 0x4007;       // job type 7

// ---------------------------------------------------------------------------
// Job results (the result word of TgoMailerJobResult)
// ---------------------------------------------------------------------------
inline constexpr int32_t kJobResultCacheOnly = 1;  // the session ran on the cache only
inline constexpr int32_t kJobResultOk = 0;
inline constexpr int32_t kJobResultRequestNg = -1;           // a request could not be posted
inline constexpr int32_t kJobResultReplyNg = -2;             // a reply reported failure
inline constexpr int32_t kJobResultCancelled = -3;           // the job was cancelled
inline constexpr int32_t kJobResultFrameworkCancelled = -4;  // cancelled by the framework at 0

// CreateMailerProxy: the one proxy type, and the answer for any other.
inline constexpr int32_t kMailerProxyTypeDefault = 1;
inline constexpr int32_t kMailerProxyErrorUnknownType = common::StatusCode(0x80af0080u);

// ---------------------------------------------------------------------------
// Records
// ---------------------------------------------------------------------------

// {job type, result, error opcode, error code}: the outcome of one job. The
// error pair is the mail API operation of a request that could not be posted
// or of a failed reply, and that reply's result (0 when it could not be
// posted); {0, 0} when the job recorded none.
class TgoMailerJobResult : public common::Value {
  public:
    TgoMailerJobResult() = default;
    TgoMailerJobResult(int32_t jobType, int32_t result, uint32_t errorOpcode,
                       int32_t errorCode) noexcept
        : jobType_(jobType), result_(result), errorOpcode_(errorOpcode), errorCode_(errorCode) {}

    void Clone(common::SharedPtr<common::Value>& out) const override {
        common::CloneAs(*this, out);
    }
    bool IsValid() const override { return true; }

    int32_t GetJobType() const noexcept { return jobType_; }
    int32_t GetResult() const noexcept { return result_; }
    uint32_t GetErrorOpcode() const noexcept { return errorOpcode_; }
    int32_t GetErrorCode() const noexcept { return errorCode_; }

    bool operator==(const TgoMailerJobResult& other) const noexcept {
        return jobType_ == other.jobType_ && result_ == other.result_ &&
               errorOpcode_ == other.errorOpcode_ && errorCode_ == other.errorCode_;
    }

  private:
    int32_t jobType_ = 0;
    int32_t result_ = 0;
    uint32_t errorOpcode_ = 0;
    int32_t errorCode_ = 0;
};

}  // namespace mailer

template <>
struct common::PayloadKindOf<mailer::TgoMailerJobResult> {
    static constexpr int32_t value = common::kPayloadJobResult;
};

namespace mailer {

// Payload kind 10: the proxy's 0x4001-0x4004 and 0x4007, and the jobs'
// JobFinished.
using JobResultNotification = common::PayloadNotification<TgoMailerJobResult>;
// Payload kind 11: the proxy's 0x4005 and 0x4006.
using JobResultMessageNotification =
    common::TwoPartNotification<TgoMailerJobResult, core::MessageParam,
                                common::kPayloadJobResultAndMessageParam>;

// The message lists the proxy hands out: a value over a Vector of
// MessageItem, manipulated through its vector. Valid when every item is (an
// empty list is valid). Copies take the source vector's capacity.
class MessageItemList : public common::Value {
  public:
    MessageItemList() = default;

    void Clone(common::SharedPtr<common::Value>& out) const override {
        common::CloneAs(*this, out);
    }
    bool IsValid() const override;

    common::Vector<core::MessageItem>& GetVector() noexcept { return items_; }
    const common::Vector<core::MessageItem>& GetVector() const noexcept { return items_; }
    int32_t Count() const noexcept { return items_.Count(); }

  private:
    common::Vector<core::MessageItem> items_;
};

// The caller's communication id as the controller builds it: bytes 0-8 the
// identifier text (byte 9 always 0, so the text is terminated there), byte 10
// its number (0-99), byte 11 zero. Its text form is "%s_%02d" of (text,
// number), for example "QELX00001_00".
struct CommunicationIdRecord {
    char text[10];
    uint8_t number;
    uint8_t reserved;
};
static_assert(sizeof(CommunicationIdRecord) == 12, "the communication-id record is 12 bytes");

// The text form of a record; the identifier is read up to byte 9 at most.
OruString FormatCommunicationId(const CommunicationIdRecord& record);
// The record of a text form "<id>_<nn>": bytes 0-8 take the first 9
// characters (fewer when the text is shorter), byte 10 the decimal number of
// the two characters at positions 10 and 11 (Oru_atoi: 0 when they are not
// digits). Null reads as the empty text.
CommunicationIdRecord MakeCommunicationIdRecord(const char* text);

// The host's 140-byte dialog parameter record. The proxy keeps a copy of the
// whole record and reads only the sub-mode word at offset 84 (host byte
// order): 1 lists data messages, 2 invitations (where new invitations are
// merged into the list).
inline constexpr size_t kDialogParamSize = 140;
inline constexpr size_t kDialogParamSubModeOffset = 84;

// ---------------------------------------------------------------------------
// The interface
// ---------------------------------------------------------------------------
class TgoMailerProxyInterface : public common::TgoObservable {
  public:
    // Observer list with room for 16, mutex "TgoMailerProxyInterface".
    TgoMailerProxyInterface() : common::TgoObservable("TgoMailerProxyInterface") {}
    ~TgoMailerProxyInterface() override = default;

    // Builds the list query, creates the job queue "QelHxMsgDlgMailJobQueue"
    // and starts the new-mail watch thread; a second Open rebuilds the query
    // and creates nothing new.
    [[nodiscard]] virtual common::Result Open() = 0;
    // Stops the watch thread, cancels and drains the job queue, destroys it.
    [[nodiscard]] virtual common::Result Close() = 0;
    // Queues job type 0, which starts the mail API; every call queues another.
    // The flag is not used.
    [[nodiscard]] virtual common::Result Initialize(bool flag) = 0;
    // Queues job type 8, which stops the mail API.
    [[nodiscard]] virtual common::Result Terminate() = 0;
    // Zeroes the two counts and queues job type 1. The word (the list page
    // passes 200, the confirm page 50) is handed to the job, which ignores it.
    [[nodiscard]] virtual common::Result SyncMessage(uint32_t word) = 0;
    // Asks the running job to cancel: the cancel request's result; 0x80102C82
    // when the head job has not started (it then cancels when it starts); 0
    // with no job.
    [[nodiscard]] virtual common::Result CancelJob() = 0;
    // First page of pageSize items (job type 2); discards the cached list.
    [[nodiscard]] virtual common::Result GetMessagesInfo(int32_t pageSize) = 0;
    // The page after the last cached item (job type 3).
    [[nodiscard]] virtual common::Result GetNextMessagesInfo() = 0;
    // The page right before the first cached item (job type 4).
    [[nodiscard]] virtual common::Result GetPreviousMessagesInfo() = 0;
    // Copies the cached list's items into out's vector.
    [[nodiscard]] virtual common::Result GetMailList(MessageItemList& out) = 0;
    // The list is not empty and the last item's id is below the message count.
    virtual bool HasMoreMessages() = 0;
    // The list is not empty and the first item's id is not 1.
    virtual bool HasPreviousMessages() = 0;
    // Queues job type 5 for the message with that key; 0x4005 carries it.
    [[nodiscard]] virtual common::Result GetMessage(const OruString& key) = 0;
    // Queues job type 6: the message's preview (UTF-8, no terminator) into
    // previewBuffer and its first data part into dataBuffer, each bounded by
    // its capacity; the counts go through the length pointers. With markUsed
    // non-zero the message's data is marked used. The buffers stay the
    // caller's and must live until 0x4006.
    [[nodiscard]] virtual common::Result GetMessageDetail(
        const OruString& key, char* previewBuffer, uint32_t previewCapacity,
        uint32_t* previewLength, uint8_t* dataBuffer, uint32_t dataCapacity, uint32_t* dataLength,
        uint8_t markUsed) = 0;
    // The key of the cached item after (before) the one whose key is key;
    // false, out unchanged, for the last (first) item or a key not cached.
    virtual bool GetNextMessageKey(const OruString& key, OruString& out) = 0;
    virtual bool GetPreviousMessageKey(const OruString& key, OruString& out) = 0;
    // Queues job type 7 with a copy of the message.
    [[nodiscard]] virtual common::Result SendMessage(const core::MessageParam& message) = 0;
    virtual uint32_t GetUnreadMessageCount() = 0;
    virtual uint32_t GetMessageCount() = 0;
};

// ---------------------------------------------------------------------------
// Factory
// ---------------------------------------------------------------------------

// type 1: stores a new TgoMailerProxy built from the 140-byte dialog
// parameters and the communication-id record in *out, or null when it cannot
// be allocated (result stays 0). Any other type: result 0x80AF0080, *out as
// it was. The mail API, job table and settings are the defaults.
void CreateMailerProxy(common::Result& result, int32_t type, const void* dialogParam,
                       const CommunicationIdRecord* communicationId, TgoMailerProxyInterface** out);
// Destroys a proxy made by CreateMailerProxy; null is ignored. Result 0.
void DestroyMailerProxy(common::Result& result, TgoMailerProxyInterface* proxy);

}  // namespace mailer
