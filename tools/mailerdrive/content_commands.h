// mailerdrive's content commands: the proxy's list, message, detail and send
// operations, and the lines their results print. Values on the command line
// and in the output are percent-encoded (every byte but A-Z a-z 0-9 and
// "-._~@:/" as %XX); "-" stands for an empty or untouched value.
//
//   sync [WORD]            SyncMessage (word 200 when left out)
//   list N                 GetMessagesInfo of N
//   next | prev            the next or previous page
//   get KEY                GetMessage; after 0x4005:
//                          message KEY KIND FLAGS SENDER ICON SUBJECT
//   detail KEY PREVIEW_CAP DATA_CAP MARK
//                          GetMessageDetail into buffers of those sizes, each
//                          followed by guard bytes, both lengths starting at
//                          4294967295; after 0x4006:
//                          detail PREVIEW_LEN DATA_LEN DATA_SHA256 PREVIEW_HEX
//                          and "overflow" when a guard byte changed
//   send KIND from=ID:ADDR to=ID:ADDR[,ID:-...] [subject=] [body=] [data=FILE]
//        [file=PATH] [icon=PATH] [expiry-min=N] [title-id=] [title-name=]
//        [content-id=] [comm-id=]
//                          SendMessage of a message of that kind: ID:- is a
//                          destination of kind 1; data= attaches a host file's
//                          bytes (mode 1), file= a path (mode 2); the
//                          communication id is the drive's unless given.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/observable.h"
#include "mailer/mailer_proxy.h"

namespace mailerdrive {

// Percent-encoding of the values (see above), and its reverse: false for a
// broken escape.
std::string PercentEncode(const std::string& bytes);
bool PercentDecode(const std::string& text, std::string* out);

class ContentCommands : public common::ObserverInterface {
  public:
    using Printer = void (*)(const std::string& line);

    // Observes nothing by itself: the one that prints the proxy's events
    // hands each on to it after the event's line.
    ContentCommands(mailer::TgoMailerProxy& proxy, std::string communicationId, Printer print);
    ~ContentCommands() override;

    // Runs one command. False when it is none of these or its words are bad.
    bool Run(const std::string& command, const std::vector<std::string>& words);
    // Prints what 0x4005 and 0x4006 bring.
    void OnNotify(const common::Value& event) override;
    // Whether a detail wrote past one of its buffers.
    bool Overflowed() const;

  private:
    struct Detail;
    struct Outgoing;

    bool Send(const std::vector<std::string>& words);
    bool StartDetail(const std::vector<std::string>& words);
    void PrintMessage(const common::Value& event);
    void PrintDetail();

    mailer::TgoMailerProxy& proxy_;
    std::string communicationId_;
    Printer print_;
    mutable std::mutex lock_;
    // The buffers of the details asked for, oldest first; kept until the
    // drive ends, since a job writes them until it has finished.
    std::deque<std::unique_ptr<Detail>> details_;
    size_t detailsAnswered_ = 0;
    // The messages sent, whose data the jobs read until they finish.
    std::deque<std::unique_ptr<Outgoing>> sent_;
    bool overflowed_ = false;
};

}  // namespace mailerdrive
