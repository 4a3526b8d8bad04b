// Every request record reader of mailresidentd on arbitrary bytes.
#include "platform/resident/request_records.h"

// Each reader gets the same bytes and a record of its own, so no result depends on an earlier
// reader. The return values are mostly ignored: the run looks for crashes, not for particular
// answers.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    resident::Bytes in(data, data + size);
    resident::SessionRecord session;
    (void)resident::ParseSessionRecord(in, 8, &session);
    resident::ConnectRecord connect;
    (void)resident::ParseConnectRecord(in.data(), in.size(), &connect);
    resident::FlagRecord flag;
    (void)resident::ParseFlagRecord(in, &flag);
    resident::FetchRecord fetch;
    (void)resident::ParseFetchRecord(in, &fetch);
    resident::FolderRecord folder;
    (void)resident::ParseFolderRecord(in, &folder);
    resident::SendRequest send;
    // The name is looked at only after a successful parse has filled it.
    if (resident::ParseSendRequest(in, &send)) {
        (void)resident::IsPlainFileName(send.emlName);
    }
    resident::NoticeRecord notice;
    (void)resident::ParseNoticeRecord(in, &notice);
    std::string group;
    (void)resident::ParseGroupCommand(in, &group);
    return 0;
}
