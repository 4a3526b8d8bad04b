/*
 * Answers the content calls of the mail API from messages a test has stored beforehand. An
 * operation usually goes to FakeMailApi first, which records the call and supplies a scripted
 * result; a posted one ends there with a request id, while some synchronous ones go on to read the
 * stored messages. GetMessage notes the UID it was given and the part calls read the parts of that
 * message, so it has to come before them. One mutex guards the shared state and is released before
 * FakeMailApi is entered, because a call there can block for a scripted delay.
 */
#include "fake_content_api.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>

#include "fake_mail_api.h"

namespace mailer_test {

namespace {

constexpr uint32_t kDefaultSendBoundMs = 2000;
constexpr int32_t kBuilderHandle = 3;
// Request ids of the sends that are never answered, far above the fake's own.
constexpr uint32_t kUnansweredIds = 0x7F000000u;

// Keeps at most N - 1 bytes and adds a zero, so a text that is too long still ends as a valid C
// string. With a buffer of 8, a text of 10 bytes keeps its first 7. The cut counts bytes, so it
// can fall inside a UTF-8 character.
template <size_t N>
void CopyCut(char (&buffer)[N], const std::string& text) {
    const size_t kept = std::min(text.size(), N - 1);
    std::memcpy(buffer, text.data(), kept);
    buffer[kept] = '\0';
}

// The record's text pointers at its own buffers, as the mail API hands it
// out (the address names are not filled from the cache).
void PointAtOwnBuffers(::mailapi::MailMessageInfo& info) {
    // These pointers aim into the record they sit in, so they hold for this object alone. A copy
    // would still point at the old record and needs this call again.
    info.uniqueId = info.uniqueIdBuffer;
    info.dateText = info.dateTextBuffer;
    info.sender = info.senderBuffer;
    for (auto& item : info.to) {
        item.text = item.buffer;
    }
    info.preview = info.previewBuffer;
    info.groupId = info.groupIdBuffer;
    info.titleId = info.titleIdBuffer;
    info.communicationId = info.communicationIdBuffer;
    info.titleName = info.titleNameBuffer;
    info.expiryDate = info.expiryBuffer;
    info.source = info.sourceBuffer;
}

FakeMailApi& F() { return FakeMailApi::Instance(); }

// Null is recorded as "-", which keeps it apart from an empty text: AddRecipient with kind 1,
// address "a" and a null name gives "1|a|-", with an empty name "1|a|".
std::string Text(const void* text) {
    return text != nullptr ? static_cast<const char*>(text) : "-";
}

}  // namespace

struct FakeContentApi::State {
    std::mutex lock;
    // GetMessageInfo hands out pointers into the strings of these entries, so they last only until
    // the entry is replaced or the map is cleared.
    std::map<std::string, FakeMessage> messages;
    std::string loaded;  // the UID of the last GetMessage
    std::string indexIconPath = "wd0:attach/indexIcon.png";
    uint32_t sendBoundMs = kDefaultSendBoundMs;
    bool sendUnanswered = false;
    // Counted up before use, so the first unanswered send gets 0x7F000001. Reset leaves the
    // counter alone, so a later test does not get the same id again.
    uint32_t unansweredId = kUnansweredIds;
    std::vector<FakeListCall> listCalls;
    std::vector<std::vector<::mailapi::MailListCondition>> countCalls;
};

namespace {

// Built on first use, so it does not depend on the order in which globals of other source files
// are set up.
FakeContentApi::State& S() {
    static FakeContentApi::State state;
    return state;
}

}  // namespace

FakeContentApi& FakeContentApi::Instance() {
    static FakeContentApi api;
    return api;
}

void FakeContentApi::Reset() {
    std::lock_guard<std::mutex> hold(S().lock);
    S().messages.clear();
    S().loaded.clear();
    S().indexIconPath = "wd0:attach/indexIcon.png";
    S().sendBoundMs = kDefaultSendBoundMs;
    S().sendUnanswered = false;
    S().listCalls.clear();
    S().countCalls.clear();
}

void FakeContentApi::SetMessage(const std::string& uid, const FakeMessage& message) {
    std::lock_guard<std::mutex> hold(S().lock);
    S().messages[uid] = message;
}

void FakeContentApi::SetIndexIconPath(const std::string& path) {
    std::lock_guard<std::mutex> hold(S().lock);
    S().indexIconPath = path;
}

void FakeContentApi::SetSendUnanswered(bool unanswered) {
    std::lock_guard<std::mutex> hold(S().lock);
    S().sendUnanswered = unanswered;
}

void FakeContentApi::SetSendAnswerBoundMs(uint32_t ms) {
    std::lock_guard<std::mutex> hold(S().lock);
    S().sendBoundMs = ms;
}

std::vector<FakeListCall> FakeContentApi::ListCalls() {
    std::lock_guard<std::mutex> hold(S().lock);
    return S().listCalls;
}

std::vector<std::vector<::mailapi::MailListCondition>> FakeContentApi::CountCalls() {
    std::lock_guard<std::mutex> hold(S().lock);
    return S().countCalls;
}

// Copies the record byte for byte, pointer fields included; the texts they point at are not part
// of the payload.
std::vector<uint8_t> RowPayload(const ::mailapi::MailMessageInfo& info) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(&info);
    return std::vector<uint8_t>(bytes, bytes + sizeof info);
}

::mailapi::MailMessageInfo MakeInfo(const std::string& uid, uint32_t kindCode, uint32_t flags,
                                    const std::string& preview, const std::string& sender,
                                    const std::vector<std::string>& members) {
    ::mailapi::MailMessageInfo info;
    // Clears the fields that are not set below, text pointers among them. They stay null because
    // the record is handed on by value, and pointers to its own buffers would not follow a copy.
    std::memset(&info, 0, sizeof info);
    CopyCut(info.uniqueIdBuffer, uid);
    CopyCut(info.previewBuffer, preview);
    CopyCut(info.senderBuffer, sender);
    info.kindCode = kindCode;
    // Kind 4 gives type 3, kind 7 gives type 4, and any other kind gives 0.
    info.messageTypeId = kindCode == 4 ? 3 : (kindCode == 7 ? 4 : 0);
    info.flags = flags;
    // Members beyond the table are dropped, and both counts below tell how many were stored, not
    // how many were passed in.
    const size_t count = std::min<size_t>(members.size(), ::mailapi::kMailAddressTableSize);
    for (size_t i = 0; i < count; ++i) {
        CopyCut(info.to[i].buffer, members[i]);
    }
    info.memberCount = static_cast<uint32_t>(count);
    info.toCount = static_cast<uint32_t>(count);
    return info;
}

namespace fake_content {

uint32_t CheckSession(::mailapi::MailApiSessionHandle session) {
    return F().Post("CheckSession", 16, session);
}

uint32_t GetNewMessagesByUid(::mailapi::MailApiSessionHandle session, uint8_t flag) {
    (void)flag;
    return F().Post("GetNewMessagesByUid", 18, session);
}

uint32_t GetMessagesInfo(::mailapi::MailApiSessionHandle session, int32_t limit, int32_t offset,
                         const ::mailapi::MailSortKey* sortKeys, int32_t sortKeyCount,
                         const ::mailapi::MailListCondition* conditions,
                         int32_t conditionCount) {
    FakeListCall call;
    call.limit = limit;
    call.offset = offset;
    // The arrays are copied because a test reads them after the caller's own may be gone. A null
    // pointer or a count of zero or less leaves the list empty.
    if (sortKeys != nullptr && sortKeyCount > 0) {
        call.sortKeys.assign(sortKeys, sortKeys + sortKeyCount);
    }
    if (conditions != nullptr && conditionCount > 0) {
        call.conditions.assign(conditions, conditions + conditionCount);
    }
    {
        // Recorded before the post, so the arguments are already there when the answer reaches the
        // callback. A refused call is recorded too.
        std::lock_guard<std::mutex> hold(S().lock);
        S().listCalls.push_back(call);
    }
    // Limit 50 with offset 100 is recorded as "50 100".
    const std::string page = std::to_string(limit) + " " + std::to_string(offset);
    return F().Post("GetMessagesInfo", 19, session, page.c_str());
}

int32_t GetMessagesInfoCount(::mailapi::MailApiSessionHandle session,
                             const ::mailapi::MailListCondition* conditions,
                             int32_t conditionCount) {
    {
        std::lock_guard<std::mutex> hold(S().lock);
        // Added even for a call without conditions, so that the entries stay in step with the
        // calls.
        S().countCalls.emplace_back();
        if (conditions != nullptr && conditionCount > 0) {
            S().countCalls.back().assign(conditions, conditions + conditionCount);
        }
    }
    // The scripted result is itself the count; nothing is counted in the stored messages.
    return F().Synchronous("GetMessagesInfoCount", 21, session, "");
}

int32_t GetMessageInfo(::mailapi::MailApiSessionHandle session, const char* messageId,
                       ::mailapi::MailMessageInfo* info) {
    const std::string uid = messageId != nullptr ? messageId : "";
    // A non-zero scripted result returns at once and leaves info untouched. A null id is treated
    // as an empty one, which the check below turns down even if a message was stored under the
    // empty UID.
    const int32_t result = F().Synchronous("GetMessageInfo", 23, session, uid.c_str());
    if (result != 0) {
        return result;
    }
    std::lock_guard<std::mutex> hold(S().lock);
    auto found = S().messages.find(uid);
    if (uid.empty() || found == S().messages.end()) {
        return ::mailapi::MAILAPI_ERROR_INVALID_ID;
    }
    *info = found->second.info;
    // Has to follow the struct copy, which brought over the pointers of the stored record.
    PointAtOwnBuffers(*info);
    const FakeMessage& message = found->second;
    // An empty text becomes null. The others point into the stored message, not into info, so they
    // stay good after this call but not after a Reset or a SetMessage for the same UID.
    auto pointer = [](const std::string& text) { return text.empty() ? nullptr : text.c_str(); };
    info->subject = pointer(message.subject);
    info->senderAddress = pointer(message.senderAddress);
    // Stops at the shorter of the name list and the table; entries past it keep the name pointer
    // of the stored record.
    for (size_t i = 0; i < message.memberNames.size() && i < ::mailapi::kMailAddressTableSize;
         ++i) {
        info->to[i].name = pointer(message.memberNames[i]);
    }
    return 0;
}

uint32_t GetMessage(::mailapi::MailApiSessionHandle session, const char* uniqueId, uint8_t flag) {
    (void)flag;
    {
        std::lock_guard<std::mutex> hold(S().lock);
        // Set before the post, because the worker may run the callback before Post returns, and
        // the callback can then already ask for the parts.
        S().loaded = uniqueId != nullptr ? uniqueId : "";
    }
    return F().Post("GetMessage", 30, session, uniqueId);
}

namespace {

// The parts of the loaded message.
std::vector<FakePart> LoadedParts() {
    // Returns a copy, so the lock is free while the caller works on the parts. An unknown UID
    // gives an empty list. The message handle plays no part in the choice.
    std::lock_guard<std::mutex> hold(S().lock);
    auto found = S().messages.find(S().loaded);
    return found != S().messages.end() ? found->second.parts : std::vector<FakePart>();
}

}  // namespace

int32_t GetPartCount(::mailapi::MailApiMessageHandle message) {
    const int32_t result = F().Synchronous("GetPartCount", 40, message, "");
    // Any non-zero scripted result is passed on as it is, so a script can supply an error or a
    // count of its own.
    return result != 0 ? result : static_cast<int32_t>(LoadedParts().size());
}

int32_t GetPartType(::mailapi::MailApiMessageHandle message, int32_t index, int32_t* typeIndex) {
    const int32_t result =
        F().Synchronous("GetPartType", 41, message, std::to_string(index).c_str());
    if (result != 0) {
        return result;
    }
    const std::vector<FakePart> parts = LoadedParts();
    // The sign is checked first, since -1 cast to size_t would become the largest value and hide
    // the real cause.
    if (index < 0 || static_cast<size_t>(index) >= parts.size()) {
        return ::mailapi::MAILAPI_ERROR_INVALID_INDEX;
    }
    *typeIndex = parts[index].type;
    return 0;
}

int32_t GetPartTextToBuffer(::mailapi::MailApiMessageHandle message, int32_t index, void* buffer,
                            uint32_t size, uint32_t* length) {
    const int32_t result =
        F().Synchronous("GetPartTextToBuffer", 47, message, std::to_string(index).c_str());
    if (result != 0) {
        return result;
    }
    // These checks come before the index is looked at, so a 2-byte buffer with a bad index reports
    // the argument error, not the index error.
    if (buffer == nullptr || length == nullptr || size < 3) {
        return ::mailapi::MAILAPI_ERROR_INVALID_ARGUMENT;
    }
    const std::vector<FakePart> parts = LoadedParts();
    if (index < 0 || static_cast<size_t>(index) >= parts.size()) {
        return ::mailapi::MAILAPI_ERROR_INVALID_INDEX;
    }
    const std::vector<uint8_t>& bytes = parts[index].bytes;
    // No terminator is added, so the caller must go by length. With size 4, a part of 10 bytes
    // copies 4, sets length to 4 and returns the truncated code; a part of exactly 4 bytes returns
    // 0.
    const size_t kept = std::min<size_t>(bytes.size(), size);
    if (kept > 0) {
        std::memcpy(buffer, bytes.data(), kept);
    }
    *length = static_cast<uint32_t>(kept);
    return bytes.size() > size ? ::mailapi::MAILAPI_RESULT_TRUNCATED : 0;
}

int32_t SavePartToFile(::mailapi::MailApiMessageHandle message, int32_t index, const char* path) {
    const std::string text = std::to_string(index) + "|" + Text(path);
    const int32_t result = F().Synchronous("SavePartToFile", 51, message, text.c_str());
    if (result != 0) {
        return result;
    }
    // No file is written: any non-empty path counts as saved. The index is recorded but not
    // checked against the parts.
    return path == nullptr || *path == '\0' ? ::mailapi::MAILAPI_ERROR_INVALID_FOLDER : 0;
}

int32_t CreateMessage(::mailapi::MailApiBuilderHandle* builder,
                      ::mailapi::MailApiMessageBuilder* storage) {
    (void)storage;
    const int32_t result = F().Synchronous("CreateMessage", 56, 0, "");
    // The handle is written only on success, so after a scripted failure the caller's variable
    // keeps its old value.
    if (result == 0 && builder != nullptr) {
        *builder = kBuilderHandle;
    }
    return result;
}

int32_t SetFrom(::mailapi::MailApiBuilderHandle builder, const char* address,
                const void* displayName) {
    const std::string text = Text(address) + "|" + Text(displayName);
    return F().Synchronous("SetFrom", 57, builder, text.c_str());
}

int32_t AddRecipient(::mailapi::MailApiBuilderHandle builder, int32_t kind, const char* address,
                     const void* displayName) {
    const std::string text =
        std::to_string(kind) + "|" + Text(address) + "|" + Text(displayName);
    return F().Synchronous("AddRecipient", 58, builder, text.c_str());
}

int32_t SetSubject(::mailapi::MailApiBuilderHandle builder, const void* subject) {
    return F().Synchronous("SetSubject", 60, builder, Text(subject).c_str());
}

int32_t AddHeader(::mailapi::MailApiBuilderHandle builder, const char* name, const void* value) {
    const std::string text = Text(name) + ": " + Text(value);
    return F().Synchronous("AddHeader", 61, builder, text.c_str());
}

int32_t AddBody(::mailapi::MailApiBuilderHandle builder, const void* text) {
    return F().Synchronous("AddBody", 63, builder, Text(text).c_str());
}

int32_t AddAttachmentFile(::mailapi::MailApiBuilderHandle builder, const char* path,
                          const void* name) {
    const std::string text = Text(path) + "|" + Text(name);
    return F().Synchronous("AddAttachmentFile", 65, builder, text.c_str());
}

int32_t AddAttachmentData(::mailapi::MailApiBuilderHandle builder, int32_t kind, const void* data,
                          uint32_t size, const void* name) {
    (void)data;
    // The data is neither read nor recorded, only its size: kind 2 with 16 bytes and a null name
    // gives "2|16|-".
    const std::string text =
        std::to_string(kind) + "|" + std::to_string(size) + "|" + Text(name);
    return F().Synchronous("AddAttachmentData", 66, builder, text.c_str());
}

uint32_t SendMessage(::mailapi::MailApiBuilderHandle builder, int32_t sendMode, const void* text1,
                     const void* text2, const char* text3, uint8_t flag) {
    (void)sendMode;
    (void)text1;
    (void)text2;
    (void)text3;
    (void)flag;
    bool unanswered = false;
    {
        std::lock_guard<std::mutex> hold(S().lock);
        unanswered = S().sendUnanswered;
    }
    // Synchronous records the send but queues nothing for a worker, so no callback follows and a
    // later CancelSend has no request to end. The scripted result is dropped, yet a scripted delay
    // still holds up this call. The recorded call carries id 0, while the caller gets an id from
    // the separate range.
    if (unanswered) {
        (void)F().Synchronous("SendMessage", 67, builder, "");
        std::lock_guard<std::mutex> hold(S().lock);
        return ++S().unansweredId;
    }
    return F().Post("SendMessage", 67, builder);
}

uint32_t MailSetFlag(::mailapi::MailApiSessionHandle session, const char* uniqueId,
                     uint32_t flagBits, int32_t set) {
    (void)session;
    (void)set;
    // The flag bits take the place of the session in the recorded argument; whether the flag is
    // being set or cleared is not recorded.
    return F().Post("MailSetFlag", 68, static_cast<int32_t>(flagBits), uniqueId);
}

int32_t SearchInvite(int32_t unused) {
    return F().Synchronous("SearchInvite", 78, unused, "");
}

uint32_t SendInvite(const char* messageId, const char* recipient) {
    const std::string text = Text(messageId) + "|" + Text(recipient);
    return F().Post("SendInvite", 79, 0, text.c_str());
}

const char* IndexIconPath() {
    // The text lives as long as the fake's state; tests set it before jobs
    // run.
    return S().indexIconPath.c_str();
}

uint32_t SendAnswerBoundMs() {
    std::lock_guard<std::mutex> hold(S().lock);
    return S().sendBoundMs;
}

}  // namespace fake_content

}  // namespace mailer_test
