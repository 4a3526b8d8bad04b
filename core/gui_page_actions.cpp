// The GUI owner's page actions: every page is opened, updated and closed the
// same way, only the argument and the factory entry differ.
#include "core/dialog_factories.h"
#include "core/gui_owner.h"

namespace core {

// Scans the open pages for the id. Null means that no page of the kind is open, and UpdatePage
// relies on this to do nothing in that case.
TgoGuiBase* TgoGuiStateMachine::FindPage(uint32_t pageId) const {
    for (const PageEntry& entry : pages_) {
        if (entry.id == pageId) {
            return entry.page;
        }
    }
    return nullptr;
}

// Takes over the page a factory made: once it is in pages_, ClosePage deletes it. The callers pass
// null when the factory entry is missing; then nothing is opened, and a later update or close of
// that id finds no entry and returns.
void TgoGuiStateMachine::OpenPage(uint32_t id, TgoGuiBase* page, const PageArgument& argument) {
    if (page == nullptr) {
        return;
    }
    // The observer is attached before Open, so that a notification raised while the page opens
    // already has a receiver.
    page->AddObserver(pageObserver_);
    common::Result result;
    page->Open(result, argument);
    // Kept in ascending order of the id; the machine never opens a kind that
    // is open, and a second one would only shadow the first.
    int32_t at = 0;
    // Stops at the first id that is not below the new one, compared unsigned. With only the send
    // page 0x4B62DE31 open, the message dialog 0x9DC48037 gets at = 1, while the list page
    // 0x30642470 would get 0.
    while (at < pages_.Count() && pages_[at].id < id) {
        ++at;
    }
    pages_.Insert(pages_.begin() + at, PageEntry{id, page});
}

void TgoGuiStateMachine::UpdatePage(uint32_t id, const PageArgument& argument) {
    TgoGuiBase* page = FindPage(id);
    if (page == nullptr) {
        return;
    }
    common::Result result;
    page->Update(result, argument);
}

void TgoGuiStateMachine::ClosePage(uint32_t id) {
    for (PageEntry* it = pages_.begin(); it != pages_.end(); ++it) {
        if (it->id == id) {
            TgoGuiBase* page = it->page;
            // The entry goes before Close runs, so a lookup by id made during Close no longer
            // finds the page. After Erase the iterator no longer refers to this entry, hence the
            // pointer saved first and the return that ends the loop.
            pages_.Erase(it);
            common::Result result;
            page->Close(result);
            delete page;
            return;
        }
    }
}

void TgoGuiStateMachine::CloseAllPages() {
    // Takes the highest id first: a message dialog 0x9DC48037 closes before the send page
    // 0x4B62DE31. Each ClosePage removes one entry, so the loop ends.
    while (pages_.Count() > 0) {
        ClosePage(pages_[pages_.Count() - 1].id);
    }
}

// The destination is left at its default here; UpdateMsgToGui alone fills it in.
SendPageArgument TgoGuiStateMachine::MakeSendArgument(int32_t command) const {
    SendPageArgument argument;
    argument.command = command;
    argument.message = message_;
    argument.sendOption = GetSendOption();
    argument.colour = GetBgColor();
    return argument;
}

void TgoGuiStateMachine::OpenSendGui(int32_t command) {
    const PageFactory& f = GetPageFactory();
    OpenPage(kSendPageId, f.createSendGui != nullptr ? f.createSendGui(mailer_) : nullptr,
             MakeSendArgument(command));
}

void TgoGuiStateMachine::UpdateSendGui(int32_t command) {
    UpdatePage(kSendPageId, MakeSendArgument(command));
}

void TgoGuiStateMachine::OpenMsgToGui(int32_t command) {
    const PageFactory& f = GetPageFactory();
    MsgToPageArgument argument;
    // Assigns through the base class because MakeSendArgument returns the base type; nothing is
    // missed, as MsgToPageArgument adds no fields.
    static_cast<SendPageArgument&>(argument) = MakeSendArgument(command);
    OpenPage(kMsgToPageId, f.createMsgToGui != nullptr ? f.createMsgToGui() : nullptr, argument);
}

void TgoGuiStateMachine::UpdateMsgToGui(int32_t command) {
    MsgToPageArgument argument;
    static_cast<SendPageArgument&>(argument) = MakeSendArgument(command);
    // Commands 4 and 5 tell the editor about the destination that was checked, so the pending one
    // travels with the update.
    argument.destination = pending_;
    UpdatePage(kMsgToPageId, argument);
}

void TgoGuiStateMachine::OpenListGui(int32_t selection) {
    const PageFactory& f = GetPageFactory();
    ListPageArgument argument;
    argument.selection = selection;
    argument.colour = GetBgColor();
    OpenPage(kListPageId, f.createListGui != nullptr ? f.createListGui(mailer_) : nullptr, argument);
}

void TgoGuiStateMachine::UpdateListGui(int32_t command) {
    ListPageArgument argument;
    argument.command = command;
    argument.colour = GetBgColor();
    UpdatePage(kListPageId, argument);
}

void TgoGuiStateMachine::OpenInvitationConfirmGui(int32_t selection, int32_t selectionKind,
                                                  const MessageParam& message) {
    const PageFactory& f = GetPageFactory();
    InvitationConfirmPageArgument argument;
    argument.message = message;
    argument.selection = selection;
    argument.selectionKind = selectionKind;
    argument.colour = GetBgColor();
    OpenPage(kInvitationConfirmPageId,
             f.createInvitationConfirmGui != nullptr ? f.createInvitationConfirmGui(mailer_) : nullptr,
             argument);
}

void TgoGuiStateMachine::UpdateInvitationConfirmGui(int32_t command, const MessageParam& message) {
    InvitationConfirmPageArgument argument;
    argument.message = message;
    argument.command = command;
    argument.colour = GetBgColor();
    UpdatePage(kInvitationConfirmPageId, argument);
}

void TgoGuiStateMachine::OpenGetDataGui() {
    const PageFactory& f = GetPageFactory();
    GetDataPageArgument argument;
    argument.colour = GetBgColor();
    OpenPage(kGetDataPageId, f.createGetDataGui != nullptr ? f.createGetDataGui(mailer_) : nullptr,
             argument);
}

void TgoGuiStateMachine::UpdateGetDataGui(int32_t command) {
    GetDataPageArgument argument;
    argument.command = command;
    UpdatePage(kGetDataPageId, argument);
}

void TgoGuiStateMachine::OpenMessageDialog(int32_t kind, int32_t code, const OruString& text) {
    const PageFactory& f = GetPageFactory();
    MessageDialogArgument argument;
    argument.kind = kind;
    argument.code = code;
    argument.text = text;
    OpenPage(kMessageDialogPageId, f.createMessageDialog != nullptr ? f.createMessageDialog() : nullptr,
             argument);
}

}  // namespace core
