// Fuzzes the row conversion: MailMessageInfo records with arbitrary texts in
// every buffer (terminated or not), 0-40 members in each address table,
// empty fields, any kind code and a subject and member names the record
// points at. Checks what the conversion keeps within the record's bounds.
#include "mailer/message_info_conversion.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Builds one record from fuzzer data, converts it and checks the lengths and counts of the result.
// The fixed buffers are filled with texts that may lack a terminator, and the member counts may
// exceed the address tables, so the conversion has to bound its reads by the size of each buffer
// and table. The strings behind the record's pointers are held locally until the checks are done.
template <size_t N>
void Fill(FuzzedDataProvider& data, char (&buffer)[N]) {
    std::memset(buffer, 0, N);
    // Up to four characters more than fit, so that full and overlong texts both occur.
    const std::string text = data.ConsumeRandomLengthString(N + 4);
    if (data.ConsumeBool()) {
        // Copies at most N bytes. With N = 8 a text of 12 fills all 8 and leaves no zero, while
        // one of 5 ends at the zeros set above.
        std::memcpy(buffer, text.data(), text.size() < N ? text.size() : N);  // maybe unterminated
    } else {
        // Always terminated: at most N - 1 characters, and none after a zero byte in the text.
        std::snprintf(buffer, N, "%s", text.c_str());
    }
}

void Check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    FuzzedDataProvider data(bytes, size);
    mailapi::MailMessageInfo info;
    // Gives the fields that are not filled below a defined value of zero.
    std::memset(&info, 0, sizeof info);
    Fill(data, info.uniqueIdBuffer);
    Fill(data, info.dateTextBuffer);
    Fill(data, info.senderBuffer);
    Fill(data, info.previewBuffer);
    Fill(data, info.groupIdBuffer);
    Fill(data, info.titleIdBuffer);
    Fill(data, info.communicationIdBuffer);
    Fill(data, info.titleNameBuffer);
    Fill(data, info.contentIdBuffer);
    Fill(data, info.expiryBuffer);
    Fill(data, info.sourceBuffer);
    // These strings own the bytes the record points at, so they have to outlive the conversion;
    // c_str() pointers end with their string.
    const std::string subject = data.ConsumeRandomLengthString(300);
    const std::string address = data.ConsumeRandomLengthString(40);
    const std::string names[2] = {data.ConsumeRandomLengthString(40),
                                  data.ConsumeRandomLengthString(40)};
    info.subject = data.ConsumeBool() ? subject.c_str() : nullptr;
    info.senderAddress = data.ConsumeBool() ? address.c_str() : nullptr;
    // May claim more members than the tables have slots; the loop below fills only the real slots.
    info.toCount = data.ConsumeIntegralInRange<uint32_t>(0, 40);
    info.otherCount = data.ConsumeIntegralInRange<uint32_t>(0, 40);
    info.memberCount = info.toCount;
    for (int i = 0; i < mailapi::kMailAddressTableSize; ++i) {
        Fill(data, info.to[i].buffer);
        Fill(data, info.other[i].buffer);
        info.to[i].name = data.ConsumeBool() ? names[i % 2].c_str() : nullptr;
        // Takes the other name than the `to` entry of the same slot, so that a mix-up of the
        // tables can change the result.
        info.other[i].name = data.ConsumeBool() ? names[(i + 1) % 2].c_str() : nullptr;
    }
    info.kindCode = data.PickValueInArray({0u, 1u, 4u, 7u, 9u, 0xFFFFFFFFu});
    info.flags = data.ConsumeIntegral<uint32_t>();
    info.size = data.ConsumeIntegral<uint32_t>();
    // Any byte value from 0 to 255 can occur here, not just 0 and 1.
    info.isAvatarUrl = data.ConsumeIntegral<uint8_t>();
    info.existsMyselfInTo = data.ConsumeIntegral<uint8_t>();

    core::MessageRecord record;
    mailer::ConvertMessageInfo(info, record);

    // Equality is allowed, because a buffer without a terminator may give a text of its full size.
    Check(record.GetKey().Get().GetLength() <= static_cast<int32_t>(sizeof info.uniqueIdBuffer));
    Check(record.GetSource().GetLength() <= static_cast<int32_t>(sizeof info.sourceBuffer));
    Check(record.GetBody().GetLength() <= static_cast<int32_t>(sizeof info.previewBuffer));
    Check(record.GetDestinations().Count() <= mailapi::kMailAddressTableSize);
    Check(record.GetOtherDestinations().Count() <= mailapi::kMailAddressTableSize);
    // Members in range are all kept and the rest cut: a count of 5 gives 5 destinations, a count
    // of 40 gives 17.
    Check(record.GetDestinations().Count() ==
          static_cast<int32_t>(info.toCount < 17 ? info.toCount : 17));
    for (const common::Destination& destination : record.GetDestinations().GetVector()) {
        Check(destination.GetOnlineId().GetLength() <= 40);
    }
    return 0;
}
