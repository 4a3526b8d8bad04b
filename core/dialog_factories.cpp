#include "core/dialog_factories.h"

namespace core {

namespace {

// Plain data, constant-initialised (no static initialiser runs).
PageFactory g_pages;
MailerProxyFactory g_mailer;

}  // namespace

void SetPageFactory(const PageFactory& factory) {
    g_pages = factory;
}

const PageFactory& GetPageFactory() {
    return g_pages;
}

void SetMailerProxyFactory(const MailerProxyFactory& factory) {
    g_mailer = factory;
}

const MailerProxyFactory& GetMailerProxyFactory() {
    return g_mailer;
}

}  // namespace core
