/*
 * Replaces the core's dialog pages with ones that a script drives by words and inspects as text.
 * Each page stores what Take receives, prints it in Describe and turns a word from RaiseWord into
 * the notification a user's action would cause. Raise offers a line to the open pages, and
 * AnswerDialogOnOpen arms an automatic word for a message dialog that opens later. The pages reach
 * the core through the factory that InstallScriptPages sets, so it has to run before the core
 * creates them.
 */
#include "tools/host/script_pages/script_pages.h"

#include <cstdio>
#include <cstdlib>

#include "core/dialog_factories.h"
#include "core/hx_identity.h"
#include "tools/host/script_pages/script_check_job.h"
#include "tools/host/script_pages/script_page_base.h"

namespace script_pages {

namespace {

using core::MessageParam;

// Send page and destination editor share their argument and its dump.
template <class Argument>
std::string DescribeSend(const char* kind, const Argument& a, const common::DestinationList& to) {
    return std::string("page ") + kind + " command=" + std::to_string(a.command) +
           " option=" + std::to_string(a.sendOption) + " to=" + JoinIds(to);
}

class SendPage : public ScriptPage {
  public:
    explicit SendPage(mailer::TgoMailerProxyInterface* mailer)
        : ScriptPage("send", "QelTgoSendGui", core::kSendPageId, true, mailer) {}

    std::string Describe() const override {
        return DescribeSend("send", argument_, argument_.message.GetDestinations());
    }
    bool RaiseWord(const std::string& word, const std::string&) override {
        if (word == "submit") {
            NotifyWith(core::kEventSubmit, argument_.message);
        } else if (word == "msgto") {
            NotifyWith(core::kEventMsgTo, argument_.message);
        } else if (word == "send-canceled") {
            NotifyCode(core::kEventSendCanceled);
        } else {
            return false;
        }
        return true;
    }

  protected:
    int32_t Take(const core::PageArgument& argument, bool) override {
        // The cast is unchecked: the caller must pass the argument type that belongs to this page.
        // The same holds for Take in the other pages.
        argument_ = static_cast<const core::SendPageArgument&>(argument);
        return argument_.command;
    }

  private:
    core::SendPageArgument argument_;
};

// Edits a destination list of its own, list_, beside the message it was opened with. Words change
// or report that list, and Message puts it back into a copy of the message when an event has to
// carry the result.
class MsgToPage : public ScriptPage {
  public:
    MsgToPage() : ScriptPage("msgto", "QelTgoMsgToGui", core::kMsgToPageId, true, nullptr) {}

    std::string Describe() const override { return DescribeSend("msgto", argument_, list_); }
    bool RaiseWord(const std::string& word, const std::string& argument) override {
        if (word == "msgto-ok") {
            NotifyWith(core::kEventMsgToOk, Message());
        } else if (word == "msgto-cancel") {
            NotifyCode(core::kEventMsgToCancel);
        } else if (word == "add") {
            if (argument.empty()) {
                // Refusing the word here lets Raise offer it to an older page, and in the end
                // report false if none takes it.
                return false;
            }
            if (!core::IsValidOnlineId(argument.c_str())) {
                NotifyCode(core::kEventInvalidOnlineId);
            } else if (list_.Count() >= 16) {
                // With 15 destinations an add still goes through; with 16 it raises the error
                // event instead.
                NotifyCode(core::kEventMaxDestinationError);
            } else {
                // The list is not changed here. The destination joins it only when a later Update
                // brings it back with command 4.
                NotifyWith(core::kEventAddDestination,
                           common::Destination(OruString(argument.c_str()), OruString()));
            }
        } else if (word == "delete-destination") {
            // Removes the last destination. On an empty list nothing is removed, but the event is
            // still sent.
            if (list_.Count() > 0) {
                list_.GetVector().PopBack();
            }
            NotifyCode(core::kEventDeleteDestination);
        } else if (word == "cancel") {
            NotifyCode(core::kEventCancel);
        } else if (word == "friend-list") {
            NotifyWith(core::kEventInputFromFriendList, Message());
        } else if (word == "log-list") {
            NotifyWith(core::kEventInputFromLogList, Message());
        } else {
            return false;
        }
        return true;
    }

  protected:
    int32_t Take(const core::PageArgument& argument, bool opening) override {
        argument_ = static_cast<const core::MsgToPageArgument&>(argument);
        // Only opening seeds the list from the message. Later updates replace argument_ but leave
        // list_ as edited, apart from the append below, so additions and deletions survive them.
        if (opening) {
            list_ = argument_.message.GetDestinations();
        } else if (argument_.command == 4 && argument_.destination.IsValid()) {
            // The typed destination passed its check.
            list_.GetVector().PushBack(argument_.destination);
        }
        return argument_.command;
    }

  private:
    // Returns a copy of the stored message carrying the edited list, since argument_.message still
    // holds the destinations it arrived with.
    MessageParam Message() const {
        MessageParam m = argument_.message;
        m.SetDestinations(list_);
        return m;
    }

    core::MsgToPageArgument argument_;
    common::DestinationList list_;
};

// Shows the mailer's items. It asks the mailer for messages once the page is shown, and an update
// with command 2 then fetches the list that confirm picks from.
class ListPage : public ScriptPage {
  public:
    explicit ListPage(mailer::TgoMailerProxyInterface* mailer)
        : ScriptPage("list", "QelTgoListGui", core::kListPageId, true, mailer) {}

    std::string Describe() const override {
        return "page list command=" + std::to_string(argument_.command) +
               " items=" + std::to_string(items_.Count());
    }
    bool RaiseWord(const std::string& word, const std::string& argument) override {
        if (word == "list-cancel") {
            NotifyCode(core::kEventListCancel);
            return true;
        }
        if (word == "confirm") {
            const long n = std::strtol(argument.c_str(), nullptr, 10);
            // Items are numbered from 1 in the script: with three items, "confirm 1" sends index 0
            // and "confirm 4" is refused. Text that is not a number parses as 0 and is refused
            // too.
            if (n < 1 || n > items_.Count()) {
                return false;
            }
            NotifyWith(core::kEventConfirm, items_.GetVector()[static_cast<int32_t>(n - 1)]);
            return true;
        }
        return false;
    }
    void OnShown() override { AskFirstPage(); }

  protected:
    int32_t Take(const core::PageArgument& argument, bool) override {
        argument_ = static_cast<const core::ListPageArgument&>(argument);
        // Other commands leave items_ as it was, so the last fetched list stays selectable.
        if (argument_.command == 2 && mailer_ != nullptr) {
            (void)mailer_->GetMailList(items_);
        }
        return argument_.command;
    }
    void Opened() override {
        // If pages are already shown, the request goes out now; otherwise it waits for OnShown.
        if (core::IsPageShown()) {
            AskFirstPage();
        }
    }

  private:
    void AskFirstPage() {
        if (mailer_ != nullptr) {
            (void)mailer_->GetMessagesInfo(200);
        }
    }

    core::ListPageArgument argument_;
    mailer::MessageItemList items_;
};

class ConfirmPage : public ScriptPage {
  public:
    explicit ConfirmPage(mailer::TgoMailerProxyInterface* mailer)
        : ScriptPage("confirm", "TgoInvitatoinConfirmGui", core::kInvitationConfirmPageId, true, mailer) {}

    std::string Describe() const override {
        return "page confirm command=" + std::to_string(command_) + " key=" +
               message_.GetKey().Get().GetText();
    }
    bool RaiseWord(const std::string& word, const std::string&) override {
        if (word == "accept") {
            NotifyWith(core::kEventAccept, message_);
        } else if (word == "back") {
            // The event carries a fresh item with only the id set, taken from the selection the
            // page was opened with.
            core::MessageItem item;
            item.SetId(selection_);
            NotifyWith(core::kEventBack, item);
        } else if (word == "confirm-close") {
            NotifyCode(core::kEventConfirmClose);
        } else if (word == "invalid-file") {
            NotifyCode(core::kEventInvalidFileTapped);
        } else {
            return false;
        }
        return true;
    }
    void OnShown() override { AskMessage(); }

  protected:
    int32_t Take(const core::PageArgument& argument, bool opening) override {
        const auto& a = static_cast<const core::InvitationConfirmPageArgument&>(argument);
        command_ = a.command;
        // Opening takes both message and selection. A later command 2 replaces the message only if
        // it is valid, and any other update changes just command_, so an incomplete argument
        // cannot wipe the message.
        if (opening) {
            message_ = a.message;
            selection_ = a.selection;
        } else if (a.command == 2 && a.message.IsValid()) {
            // The mailer's full message; the page keeps its own selection.
            message_ = a.message;
        }
        return command_;
    }
    void Opened() override {
        if (core::IsPageShown()) {
            AskMessage();
        }
    }

  private:
    void AskMessage() {
        // Without a valid key there is no message to name, so the mailer is not asked.
        if (mailer_ != nullptr && message_.GetKey().IsValid()) {
            (void)mailer_->GetMessage(message_.GetKey().Get());
        }
    }

    MessageParam message_;
    int32_t command_ = 0;
    int32_t selection_ = 0;
};

// Takes no script words; its events come from opening and being shown. Opening sends the request
// start at once, while the data start waits until the page is shown.
class GetDataPage : public ScriptPage {
  public:
    explicit GetDataPage(mailer::TgoMailerProxyInterface* mailer)
        : ScriptPage("getdata", "TgoGetDataGui", core::kGetDataPageId, true, mailer) {}

    std::string Describe() const override { return "page getdata command=" + std::to_string(command_); }
    bool RaiseWord(const std::string&, const std::string&) override { return false; }
    void OnShown() override { NotifyStart(); }

  protected:
    int32_t Take(const core::PageArgument& argument, bool) override {
        command_ = static_cast<const core::GetDataPageArgument&>(argument).command;
        return command_;
    }
    void Opened() override {
        NotifyWith(core::kEventRequestStart, MessageParam());
        if (core::IsPageShown()) {
            NotifyStart();
        }
    }

  private:
    void NotifyStart() {
        // Both Opened and OnShown can lead here, and OnShown may come more than once; the flag
        // lets the data start go out a single time per page.
        if (!started_) {
            started_ = true;
            NotifyWith(core::kEventGetDataStart, MessageParam());
        }
    }

    int32_t command_ = 0;
    bool started_ = false;
};

// Keeps a dialog's text on one line and inside its quotes in the dump. A line feed becomes the two
// characters \n, a quote gets a backslash, and another control byte such as 0x1B becomes \x1b.
// Bytes from 0x80 up pass unchanged, so UTF-8 text stays readable.
std::string Escaped(const OruString& text) {
    std::string out;
    for (int32_t i = 0; i < text.GetLength(); ++i) {
        // Unsigned, because with a signed char the bytes from 0x80 up would be negative and fall
        // under the control test below.
        const unsigned char c = static_cast<unsigned char>(text.GetText()[i]);
        switch (c) {
            case '\n':
                out += "\\n";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\r':
                out += "\\r";
                break;
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            default:
                if (c < 0x20 || c == 0x7F) {
                    char hex[8];
                    std::snprintf(hex, sizeof hex, "\\x%02x", c);
                    out += hex;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    return out;
}

// One pending automatic answer: the dialog kind to wait for, how many dialogs of that kind are
// still to open, and the word to raise on the last of them. Kind 0 means that no order is pending.
struct DialogOrder {
    int32_t kind = 0;
    int32_t left = 0;
    std::string word;
};

// UI thread only.
DialogOrder& Order() {
    static DialogOrder* order = new DialogOrder;
    return *order;
}

class MessageDialogPage : public ScriptPage {
  public:
    // Does not register, so it appears in the open list but not in the page registry, and it has
    // no mailer.
    MessageDialogPage() : ScriptPage("dialog", "TgoMessageDialog", core::kMessageDialogPageId, false, nullptr) {}

    std::string Describe() const override {
        char code[16];
        // The cast prints the code's 32-bit pattern, so a negative code such as -1 appears as
        // 0xFFFFFFFF.
        std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(argument_.code));
        return "page dialog kind=" + std::to_string(argument_.kind) + " code=" + code + " text=\"" +
               Escaped(argument_.text) + "\"";
    }
    bool RaiseWord(const std::string& word, const std::string&) override {
        if (word == "entered") {
            NotifyCode(core::kEventEntered);
        } else if (word == "canceled") {
            NotifyCode(core::kEventCanceled);
        } else {
            return false;
        }
        return true;
    }

  protected:
    int32_t Take(const core::PageArgument& argument, bool) override {
        argument_ = static_cast<const core::MessageDialogArgument&>(argument);
        return argument_.kind;
    }
    void Opened() override {
        DialogOrder& order = Order();
        // The kind is compared before the count goes down, so other dialogs do not use up the
        // order. With kind 2 and left 2, the first dialog of kind 2 lowers left to 1, one of kind
        // 3 changes nothing, and the second of kind 2 reaches 0 and is answered.
        if (order.kind != 0 && order.kind == argument_.kind && --order.left == 0) {
            // Disarmed before the word is raised, so a dialog that opens in response does not find
            // the spent order.
            order.kind = 0;
            (void)RaiseWord(order.word, "");
        }
    }

  private:
    core::MessageDialogArgument argument_;
};

}  // namespace

void InstallScriptPages() {
    // Starts from the current factory, so entries not replaced below keep their present functions.
    core::PageFactory factory = core::GetPageFactory();
    factory.createSendGui = [](mailer::TgoMailerProxyInterface* m) -> core::TgoGuiBase* { return new SendPage(m); };
    factory.createListGui = [](mailer::TgoMailerProxyInterface* m) -> core::TgoGuiBase* { return new ListPage(m); };
    factory.createInvitationConfirmGui = [](mailer::TgoMailerProxyInterface* m) -> core::TgoGuiBase* {
        return new ConfirmPage(m);
    };
    factory.createMsgToGui = []() -> core::TgoGuiBase* { return new MsgToPage; };
    factory.createMessageDialog = []() -> core::TgoGuiBase* { return new MessageDialogPage; };
    factory.createGetDataGui = [](mailer::TgoMailerProxyInterface* m) -> core::TgoGuiBase* {
        return new GetDataPage(m);
    };
    factory.createHxCheckJob = [](const common::DestinationList& list) -> core::TgoHxCheckJobInterface* {
        return new ScriptHxCheckJob(list);
    };
    core::SetPageFactory(factory);
}

std::vector<std::string> TakeLog() {
    return ScriptPage::TakeLog();
}

std::vector<std::string> DescribeOpenPages() {
    std::vector<std::string> out;
    for (const ScriptPage* page : ScriptPage::OpenPages()) {
        out.push_back(page->Describe());
    }
    return out;
}

// Splits the line at its first space, so "add some name" gives the word "add" and the argument
// "some name"; without a space the argument is empty. The newest page is asked first, which lets a
// dialog on top answer before the page beneath it. The first page that takes the word ends the
// walk.
bool Raise(const std::string& line) {
    const size_t space = line.find(' ');
    const std::string word = line.substr(0, space);
    const std::string argument = space == std::string::npos ? "" : line.substr(space + 1);
    // A copy, because a raised word can open or close pages and so change the shared list.
    const std::vector<ScriptPage*> pages = ScriptPage::OpenPages();
    for (auto it = pages.rbegin(); it != pages.rend(); ++it) {
        if ((*it)->RaiseWord(word, argument)) {
            return true;
        }
    }
    return false;
}

void AnswerDialogOnOpen(int32_t kind, int32_t nth, const std::string& word) {
    // Replaces any order still pending, since only one is held. An nth of 1 answers the next
    // dialog of that kind, and kind 0 cancels the pending order.
    Order() = DialogOrder{kind, nth, word};
}

int32_t OpenPageCount() {
    return static_cast<int32_t>(ScriptPage::OpenPages().size());
}

}  // namespace script_pages
