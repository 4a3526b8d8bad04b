// What the send tests against mailresidentd share: the accounts alice
// (mail0, the sender), bob (mail1) and carol (mail2), the started library, a
// builder filled as the mailer fills it, a send waited for to its final
// event (the payload kept), and the files and calls it left.
#pragma once

#include "tests/mailapi/mail_api_fixture.h"

#include "mailapi/mail_api.h"

#include <cstdint>
#include <string>
#include <vector>

namespace mailapi {

struct SendOutcome {
    uint32_t requestId = 0;
    std::vector<MailApiEvent> events;  // every event of the request, in order
    MailApiEvent final{};              // the last one (result other than 3 and 4)
    std::string messageId;             // its payload
    bool ended = false;                // the final event came
    double milliseconds = 0;           // from the post to the final event
};

class SendFixture : public ServiceFixture {
  public:
    void SetUp() override;
    void TearDown() override;

    // CreateMessage on the built-in builder (mode 1 texts): From alice with
    // her online id as name, To bob and carol, a subject and a body.
    MailApiBuilderHandle NewMessage();
    // Posts opcode 67 and waits (timeoutMs) for its final event.
    SendOutcome Send(MailApiBuilderHandle builder, int32_t sendMode = -1,
                     int timeoutMs = 30000, const void* text1 = nullptr,
                     const void* text2 = nullptr, const char* text3 = nullptr,
                     uint8_t flag = 0);
    SendOutcome Wait(uint32_t requestId, int timeoutMs);

    // The host folder of the send's files, and one file's bytes ("" when
    // missing), its mode (0xFFFF when missing).
    static std::string HostFolder();
    static std::string ReadFile(const std::string& name);
    static bool FileExists(const std::string& name);
    static uint32_t FileMode(const std::string& name);
    // The logged calls' input bytes of a method ("0x200"), oldest first.
    std::vector<std::vector<uint8_t>> InputsOf(const std::string& method);
    // Rows in an account's Mail table (waits up to waitMs for `atLeast`).
    static int MailRows(const std::string& device, int atLeast = 0, int waitMs = 0);
    // The UID of the account's newest message ("" when none).
    static std::string NewestUid(const std::string& device);
    // The .eml file of the account's message with this Message-ID: "" when none.
    static std::string StoredMessage(const std::string& device, const std::string& messageId);

    static uint32_t Word(const std::vector<uint8_t>& bytes, size_t offset);
    static std::string Text(const std::vector<uint8_t>& bytes, size_t offset, size_t size);
};

}  // namespace mailapi
