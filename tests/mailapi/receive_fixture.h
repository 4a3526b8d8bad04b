// What the tests of the receiving side share: the library started against
// mailresidentd in string mode 1, messages stored in account "mail0" as the
// resident service stores them, sessions, loads, and the posted lists with
// their rows copied out of the callback.
#pragma once

#include "tests/mailapi/mail_api_fixture.h"

#include "mailapi/mail_api.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace mailapi {

// What a posted list delivered: its rows (copied) and final event.
struct ListAnswer {
    std::vector<MailMessageInfo> rows;
    std::vector<int32_t> data0;
    MailApiEvent final{};
    bool done = false;
};

class ReceiveFixture : public ServiceFixture {
  public:
    void SetUp() override;

    // The account's store folder (host path).
    std::string StoreFolder() const;
    // A fixture of tests/mailapi/data.
    static std::string Fixture(const char* name);
    // Stores the message's bytes with the row its headers give (the next
    // UID when uid is empty); the UID.
    std::string AddEml(const std::string& eml, const std::string& uid = std::string());
    // Runs SQL on the store; false on failure.
    bool Sql(const std::string& sql);
    // A text answer of one SQL value ("" when none).
    std::string SqlValue(const std::string& sql);

    // A session (7) with INBOX selected (14); 0 on failure.
    MailApiSessionHandle OpenSession();
    void CloseSession(MailApiSessionHandle session);
    // Loads the message (30): its handle, or 0 with *result the failure.
    MailApiMessageHandle Load(MailApiSessionHandle session, const std::string& uid,
                              uint8_t flag = 0, int32_t* result = nullptr);
    // Posts a list and collects its row events until the final one (data 0 = 0).
    ListAnswer List(const std::function<uint32_t()>& post, int timeoutMs = 30000);
    // The events of a posted request until one that `last` accepts.
    std::vector<MailApiEvent> Until(uint32_t requestId,
                                    const std::function<bool(const MailApiEvent&)>& last,
                                    int timeoutMs = 30000);
};

// A list condition {join, field, op, value}.
MailListCondition Condition(uint32_t join, uint32_t field, uint32_t op, const char* value);

}  // namespace mailapi
