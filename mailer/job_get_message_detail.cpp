/*
 * The state machine calls the entry actions, which forward to the job. Session, folder and message
 * steps go through the inherited Enter methods, while the detail step does all its copying in one
 * synchronous pass. That pass fills info_, copies the preview out of it, then searches the
 * message's parts for the data. It ends by posting a single event to the job itself, either the
 * flag choice or a failure. The order matters, because the session and message handles come from
 * the earlier steps and CopyPreview reads what the information call has just written.
 */
#include "mailer/job_get_message_detail.h"

#include <cstring>

#include "charconv/conversion_context.h"
#include "charconv/unicode_streams.h"
#include "core/message_kind.h"

namespace mailer {

TgoMailerJobGetMessageDetail& TgoMailerJobGetMessageDetailActions::Job() const {
    return *static_cast<TgoMailerJobGetMessageDetail*>(GetOwner());
}

void TgoMailerJobGetMessageDetailActions::StartSession() { Job().EnterStartSession(); }
void TgoMailerJobGetMessageDetailActions::SelectFolder() { Job().EnterSelectFolder(); }
void TgoMailerJobGetMessageDetailActions::GetMessage() { Job().EnterGetMessage(Job().key_); }
void TgoMailerJobGetMessageDetailActions::GetMessageDetail() { Job().GetMessageDetail(); }
void TgoMailerJobGetMessageDetailActions::MailSetFlag() {
    Job().EnterMailSetFlag(Job().key_, core::kMailFlagAttachmentUsed);
}
void TgoMailerJobGetMessageDetailActions::StopSession() { Job().EnterStopSession(); }
void TgoMailerJobGetMessageDetailActions::CancelRequest() { Job().EnterCancelRequest(); }
void TgoMailerJobGetMessageDetailActions::End() { Job().EnterContentEnd(); }

// A null buffer forces its capacity to 0 whatever the arguments say. CopyPreview relies on this:
// capacity 0 gives a copy length of 0, so it never passes a null destination to memcpy.
TgoMailerJobGetMessageDetail::TgoMailerJobGetMessageDetail(
    const MailerJobEnvironment& environment, const MailerJobArguments& arguments)
    : TgoMachineJob(kJobTypeGetMessageDetail, "TgoMailerJob_GetMessageDetail", environment,
                    kReceiveSession),
      key_(arguments.key),
      previewBuffer_(arguments.previewBuffer),
      previewCapacity_(arguments.previewBuffer != nullptr ? arguments.previewCapacity : 0),
      previewLength_(arguments.previewLength),
      dataBuffer_(arguments.dataBuffer),
      dataCapacity_(arguments.dataBuffer != nullptr ? arguments.dataCapacity : 0),
      dataLength_(arguments.dataLength),
      markUsed_(arguments.markUsed) {
    std::memset(&info_, 0, sizeof info_);
}

TgoMailerJobGetMessageDetail::~TgoMailerJobGetMessageDetail() = default;

// Text that fits is taken whole without being decoded. Otherwise the converter runs without an
// output buffer, just to count the bytes of complete characters. For "abcd" followed by a two-byte
// character, length is 6; with capacity 5 the count stops at 4, so 4 is returned and the fifth
// byte, half a character, is left out.
uint32_t PreviewCopyLength(const char* text, uint32_t length, uint32_t capacity) {
    if (capacity >= length) {
        return length;
    }
    if (capacity == 0) {
        return 0;  // the counter reads a length of 0 as "up to the NUL"
    }
    charconv::ConversionContext context;
    if (charconv::InitConversionContext(&context) != charconv::ConversionError::Ok) {
        return capacity;
    }
    uint32_t whole = 0;
    const charconv::ConversionError counted = charconv::ConvertUtf8(
        &context, reinterpret_cast<const uint8_t*>(text), capacity, nullptr, &whole);
    // Truncated is the expected outcome when the limit falls inside a character, and the count is
    // still usable then. Other errors fall back to the plain byte limit.
    if (counted != charconv::ConversionError::Ok &&
        counted != charconv::ConversionError::Truncated) {
        return capacity;
    }
    return whole < capacity ? whole : capacity;
}

void TgoMailerJobGetMessageDetail::CopyPreview() {
    const char* preview = info_.previewBuffer;
    // The search is bounded by the array, so a preview that fills it without a terminator counts
    // with its full size.
    const void* nul = std::memchr(preview, '\0', sizeof info_.previewBuffer);
    const uint32_t length = static_cast<uint32_t>(
        nul != nullptr ? static_cast<const char*>(nul) - preview : sizeof info_.previewBuffer);
    const uint32_t copied = PreviewCopyLength(preview, length, previewCapacity_);
    if (copied > 0) {
        std::memcpy(previewBuffer_, preview, copied);
    }
    // The length is written even when nothing was copied, so the caller sees 0 and not an old
    // value.
    if (previewLength_ != nullptr) {
        *previewLength_ = copied;
    }
}

bool TgoMailerJobGetMessageDetail::CopyData() {
    const int32_t message = GetMessageHandle();
    const int32_t parts = CallSynchronous([&] { return Content().GetPartCount(message); });
    if (parts < 0 || IsCutByCancel(parts)) {
        FailSynchronous(kOpcodeGetPartCount, parts);
        return false;
    }
    for (int32_t index = 0; index < parts; ++index) {
        int32_t type = -1;
        const int32_t typed =
            CallSynchronous([&] { return Content().GetPartType(message, index, &type); });
        if (typed != 0) {
            FailSynchronous(kOpcodeGetPartType, typed);
            return false;
        }
        // Parts of other types are passed over; the first match ends the loop, so a later
        // octet-stream part cannot overwrite the buffer.
        if (type != kMailApiPartTypeOctetStream) {
            continue;
        }
        // A cut part (2) fails like an error: the caller would take half its
        // data for the whole.
        const int32_t copied = CallSynchronous([&] {
            return Content().GetPartTextToBuffer(message, index, dataBuffer_, dataCapacity_,
                                                 dataLength_);
        });
        if (copied != 0) {
            FailSynchronous(kOpcodeGetPartTextToBuffer, copied);
            return false;
        }
        return true;
    }
    // Reached with no parts or no matching one, which counts as success.
    return true;
}

void TgoMailerJobGetMessageDetail::GetMessageDetail() {
    // Cleared before the call so that the preview is read from zeroed memory wherever the call
    // writes nothing.
    std::memset(&info_, 0, sizeof info_);
    const int32_t session = GetSessionHandle();
    const int32_t read = CallSynchronous(
        [&] { return Content().GetMessageInfo(session, key_.GetText(), &info_); });
    if (read != 0) {
        FailSynchronous(kOpcodeGetMessageInfo, read);
        return;
    }
    CopyPreview();
    // CopyData has already recorded its failure and posted the event for it; posting a flag event
    // as well would give the machine two outcomes for one step.
    if (!CopyData()) {
        return;
    }
    // The base class's HandleEvent turns these two events into SetFlag(1) and SetFlag(0), so the
    // machine decides whether MailSetFlag is entered.
    PostSelf(markUsed_ != 0 ? kJobSetFlagOn : kJobSetFlagOff);
}

}  // namespace mailer
