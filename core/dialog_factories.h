// The two tables through which the dialog core makes what lives in the
// libraries above it: the page factory (the six pages and the destination
// check job, filled by the linked page library: the real pages, or the
// script pages of the script build) and the mailer proxy's factory (the
// mailer's CreateMailerProxy and DestroyMailerProxy; the core library does
// not link the mailer and uses the proxy only through its interface). The
// module fills both at start; tests fill them with their doubles. Each is
// written only while no dialog is open.
#pragma once

#include <cstdint>

#include "common/destination.h"
#include "common/result.h"
#include "core/gui_page.h"
#include "core/hx_check_job.h"
#include "mailer/mailer_proxy_interface.h"

namespace core {

// Each page entry returns a new object from the framework's allocator, or
// null (the owner then goes on as if the page were not there); a check job
// that cannot be made makes the check fail.
struct PageFactory {
    // QelTgoSendGui, QelTgoListGui, TgoInvitatoinConfirmGui and TgoGetDataGui
    // take the mailer proxy's interface (never released by the page).
    TgoGuiBase* (*createSendGui)(mailer::TgoMailerProxyInterface* mailer) = nullptr;
    TgoGuiBase* (*createListGui)(mailer::TgoMailerProxyInterface* mailer) = nullptr;
    TgoGuiBase* (*createInvitationConfirmGui)(mailer::TgoMailerProxyInterface* mailer) = nullptr;
    // QelTgoMsgToGui and TgoMessageDialog take nothing.
    TgoGuiBase* (*createMsgToGui)() = nullptr;
    TgoGuiBase* (*createMessageDialog)() = nullptr;
    TgoGuiBase* (*createGetDataGui)(mailer::TgoMailerProxyInterface* mailer) = nullptr;
    // QelTgoJobHxCheck over its own copy of the list.
    TgoHxCheckJobInterface* (*createHxCheckJob)(const common::DestinationList& list) = nullptr;
    // The activity-panel effects the pages share: set up at each wake-up
    // (use-counted) and released when the page registry is reset.
    void (*createActivityPanelShaders)() = nullptr;
    void (*releaseActivityPanelShaders)() = nullptr;
};

// Both entries null: the controller makes no proxy.
struct MailerProxyFactory {
    void (*create)(common::Result& result, int32_t type, const void* dialogParam,
                   const mailer::CommunicationIdRecord* communicationId,
                   mailer::TgoMailerProxyInterface** out) = nullptr;
    void (*destroy)(common::Result& result, mailer::TgoMailerProxyInterface* proxy) = nullptr;
};

// Replace a table (a copy is kept); every entry is null until one is set.
void SetPageFactory(const PageFactory& factory);
const PageFactory& GetPageFactory();
void SetMailerProxyFactory(const MailerProxyFactory& factory);
const MailerProxyFactory& GetMailerProxyFactory();

}  // namespace core
