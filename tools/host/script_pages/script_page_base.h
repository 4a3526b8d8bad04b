// The shared part of the script pages: a page of the core's page face and
// the registry's handler face, with a kind name for the log and the dump,
// its last argument, and the open-page list the dump and the words walk.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/notification.h"
#include "core/gui_page.h"
#include "core/page_registry.h"
#include "mailer/mailer_proxy_interface.h"
#include "platform/oru/oru.h"

namespace script_pages {

class ScriptPage : public core::TgoGuiBase, public core::TgoPageHandler {
  public:
    // `kind` names the page in the log and the dump; `mutexName` is the
    // class name the real page's observable mutex bears. A page that
    // `registers` takes part in the page registry while it is open.
    ScriptPage(const char* kind, const char* mutexName, uint32_t pageId, bool registers,
               mailer::TgoMailerProxyInterface* mailer);
    ~ScriptPage() override;

    void Open(common::Result& result, const core::PageArgument& argument) override;
    void Close(common::Result& result) override;
    void Update(common::Result& result, const core::PageArgument& argument) override;
    void GetPageName(OruIdParam& out) const override;

    const char* GetKind() const { return kind_; }
    // The line of the open-page dump.
    virtual std::string Describe() const = 0;
    // Raises the event of `word` (with `argument`, "" when none); false when
    // this page does not take it.
    virtual bool RaiseWord(const std::string& word, const std::string& argument) = 0;

    // The open pages, oldest first.
    static const std::vector<ScriptPage*>& OpenPages();
    static void Log(const std::string& line);
    static std::vector<std::string> TakeLog();

  protected:
    // Copies the argument (a page keeps what it needs) and returns its
    // command for the log.
    virtual int32_t Take(const core::PageArgument& argument, bool opening) = 0;
    // After Open has taken the argument and registered.
    virtual void Opened() {}

    void NotifyCode(uint32_t code);
    template <class T>
    void NotifyWith(uint32_t code, const T& payload) {
        common::PayloadNotification<T> n(code, -1, -1);
        n.SetPayloadKind(common::PayloadKindOf<T>::value);
        n.SetPayload(payload);
        Notify(n);
    }

    mailer::TgoMailerProxyInterface* mailer_;

  private:
    const char* kind_;
    uint32_t pageId_;
    bool registers_;
    bool open_ = false;
};

// "ID,ID,..." of a list's online ids.
std::string JoinIds(const common::DestinationList& list);

}  // namespace script_pages
