// TgoGetDataGui: the page shown while the dialog fetches a message's data.
// It has no controls: it tints its background plane with the dialog's
// colour and drives the GUI state machine with two events, each a
// notification carrying an empty MessageParam:
//
//   RequestStart 0x2030  at the end of the set-up, once per page creation;
//                        then GetDataStart too when the mailer is ready
//                        already (no broadcast would come for it)
//   GetDataStart 0x2031  at each mailer-ready broadcast while the page is
//                        registered
//
// The state machine handles GetDataStart only after RequestStart, so
// whatever the order of set-up and mailer-ready, one data request goes out.
// Update changes nothing. The mailer interface it is made with is kept and
// not used. UI thread only.
#pragma once

#include <cstdint>

#include "core/gui_page.h"
#include "mailer/mailer_proxy_interface.h"
#include "pages/page_event_dispatcher.h"

namespace pages {

class TgoGetDataGui : public core::TgoGuiBase, public TgoPageEventDispatcher<TgoGetDataGui> {
  public:
    // The background plane the colour goes to.
    static constexpr uint32_t kBackgroundPlane = 0xfb3903ceu;

    explicit TgoGetDataGui(mailer::TgoMailerProxyInterface* mailer);
    ~TgoGetDataGui() override = default;

    // Copies mode and colour, then registers the page. Result 0.
    void Open(common::Result& result, const core::PageArgument& argument) override;
    // Unregisters the page. Result 0.
    void Close(common::Result& result) override;
    // Nothing. Result 0.
    void Update(common::Result& result, const core::PageArgument& argument) override;

    void GetPageName(OruIdParam& out) const override;
    const Record* GetHandlerTable() const override;
    TgoGetDataGui* GetHandlerOwner() override { return this; }

    // The set-up, once the framework has built the page.
    void OnPageCreated(uintptr_t word, OruPage* page, uintptr_t first, uintptr_t second) override;
    // The registry's shown broadcast: the mailer is ready.
    void OnShown() override { OnMailerReady(); }
    void OnAvatarImage(const OruString& key,
                       const OruSharedRef<core::QelTgoJobAvatarImageLoad>& job) override;
    void OnFileImage(const OruString& key,
                     const OruSharedRef<core::QelTgoJobFileImageLoad>& job) override;
    void OnIconImage(const OruString& key,
                     const OruSharedRef<core::QelTgoJobIconImageLoad>& job) override;

    const core::GetDataPageArgument& GetArgument() const { return argument_; }

  private:
    void SetUp(OruPage* page);
    void OnMailerReady();

    core::GetDataPageArgument argument_;
    mailer::TgoMailerProxyInterface* mailer_;
};

// The page factory's entry.
core::TgoGuiBase* CreateGetDataGui(mailer::TgoMailerProxyInterface* mailer);

}  // namespace pages
