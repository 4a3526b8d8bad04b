// Settings of one mailer proxy and of the jobs it makes. CreateMailerProxy
// uses the defaults; the second TgoMailerProxy constructor takes a record of
// its own (tests, tools/mailerdrive --set).
#pragma once

#include <cstdint>

namespace mailer {

struct MailerSettings {
    // How long a session job waits after a busy account (result -13 on its
    // start-session request) before it takes the next event; any cancel ends
    // the wait at once.
    uint32_t busyDelayMs = 5000;
    // The busy answer in a row at which the job gives up: Reply_Ng with the
    // start opcode and -13.
    uint32_t busyLimit = 5;
    // How long the GetNewInvite job waits for the invitation search to
    // complete before it reads what is there.
    uint32_t inviteWaitMs = 10000;
    // Whether Open starts the new-mail watch thread.
    bool watch = true;
};

}  // namespace mailer
