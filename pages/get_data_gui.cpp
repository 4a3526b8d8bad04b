/*
 * Runs a page without controls that tints its background and posts the events that start a data
 * request. Open stores the colour and registers the page; OnPageCreated later applies the colour
 * and posts the first event. The second event goes through OnMailerReady, reached either from
 * SetUp or from the shown broadcast.
 */
#include "pages/get_data_gui.h"

#include "core/message_param.h"
#include "pages/page_ids.h"
#include "pages/page_posting.h"
#include "pages/widget_helpers.h"

namespace pages {

namespace {

// The page registers no widget handler.
constexpr TgoGetDataGui::Record kHandlerTable[] = {{0, 0, nullptr, 0}};

}  // namespace

TgoGetDataGui::TgoGetDataGui(mailer::TgoMailerProxyInterface* mailer)
    : core::TgoGuiBase("TgoGetDataGui"), mailer_(mailer) {
    (void)mailer_;
}

void TgoGetDataGui::Open(common::Result& result, const core::PageArgument& argument) {
    // The downcast is unchecked, so the caller must pass a GetDataPageArgument.
    const auto& given = static_cast<const core::GetDataPageArgument&>(argument);
    argument_.command = given.command;
    argument_.colour = given.colour;
    // Registration comes after the copy, so that SetUp finds the colour in argument_ whenever the
    // page is built.
    core::RegisterPage(result, this);
    result.SetCode(0);
}

void TgoGetDataGui::Close(common::Result& result) {
    core::UnregisterPage(result, this);
    result.SetCode(0);
}

void TgoGetDataGui::Update(common::Result& result, const core::PageArgument& argument) {
    (void)argument;
    result.SetCode(0);
}

void TgoGetDataGui::GetPageName(OruIdParam& out) const {
    GetStaticPageId(PageClass::kGetData, out);
}

const TgoGetDataGui::Record* TgoGetDataGui::GetHandlerTable() const {
    return kHandlerTable;
}

void TgoGetDataGui::OnPageCreated(uintptr_t, OruPage* page, uintptr_t, uintptr_t) {
    SetUp(page);
}

void TgoGetDataGui::SetUp(OruPage* page) {
    // Without a page neither the tint nor any event happens.
    if (page == nullptr) {
        return;
    }
    OruWidget* plane = FindTypedChild<OruWidgetTypeA>(page, kBackgroundPlane);
    // A missing plane costs only the tint; the events below still go out.
    if (plane != nullptr) {
        const core::BgColor& c = argument_.colour;
        (void)plane->SetColor(OruVector4(c.r, c.g, c.b, c.a));
    }
    // This is posted ahead of the readiness test, so when both events leave from here the request
    // start goes first.
    PostEventWithEmpty<core::MessageParam>(*this, core::kEventRequestStart);
    // Ready before the page was built: the broadcast has gone, so ask now.
    if (IsMailerReady()) {
        OnMailerReady();
    }
}

void TgoGetDataGui::OnMailerReady() {
    PostEventWithEmpty<core::MessageParam>(*this, core::kEventGetDataStart);
}

// The page shows no images, so this and the next two notifications are ignored.
void TgoGetDataGui::OnAvatarImage(const OruString&,
                                  const OruSharedRef<core::QelTgoJobAvatarImageLoad>&) {}

void TgoGetDataGui::OnFileImage(const OruString&,
                                const OruSharedRef<core::QelTgoJobFileImageLoad>&) {}

void TgoGetDataGui::OnIconImage(const OruString&,
                                const OruSharedRef<core::QelTgoJobIconImageLoad>&) {}

core::TgoGuiBase* CreateGetDataGui(mailer::TgoMailerProxyInterface* mailer) {
    // The new page is returned as a raw pointer; nothing here keeps or deletes it.
    return new TgoGetDataGui(mailer);
}

}  // namespace pages
