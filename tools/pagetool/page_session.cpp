#include "tools/pagetool/page_session.h"

#include <cstdio>
#include <cstdlib>

#include "common/notification.h"
#include "common/observable.h"
#include "core/dialog_plugin.h"
#include "core/gui_page.h"
#include "core/image_queue_gate.h"
#include "core/page_registry.h"
#include "pages/get_data_gui.h"
#include "pages/message_dialog.h"
#include "pages/page_library.h"
#include "platform/commongui/commongui.h"
#include "platform/oru/oru_host.h"
#include "tools/pagetool/dialog_call_recorder.h"
#include "tools/pagetool/stand_in.h"

namespace pagetool {
namespace {

// Stands where the dialog controller observes the page.
class RecordingObserver : public common::ObserverInterface {
  public:
    // The cast is unchecked, so whatever this observer is added to must notify with
    // common::Notification values.
    void OnNotify(const common::Value& value) override {
        const auto& event = static_cast<const common::Notification&>(value);
        std::printf("event 0x%04x %d %d payload %d\n", event.GetCode(), event.GetArg1(),
                    event.GetArg2(), event.GetPayloadKind());
    }
};

// Closes are taken along with the creates but not printed. A result of 0 counts as a failure just
// like a negative one, and the cast makes -1 print as 0xffffffff.
void PrintDialogCalls() {
    for (const DialogCreate& c : TakeDialogCreates()) {
        std::printf("%s\n", DescribeDialogCreate(c).c_str());
        if (c.result <= 0) {
            std::printf("create failed 0x%08x\n", static_cast<uint32_t>(c.result));
        }
    }
    (void)TakeDialogCloses();
}

// Splits at spaces only, so a tab stays inside its word, and a run of spaces gives no empty word:
// "update  4 50" gives "update", "4" and "50".
std::vector<std::string> Words(const std::string& line) {
    std::vector<std::string> words;
    size_t at = 0;
    while (at < line.size()) {
        const size_t start = line.find_first_not_of(' ', at);
        if (start == std::string::npos) {
            break;
        }
        const size_t end = line.find(' ', start);
        words.push_back(
            line.substr(start, end == std::string::npos ? std::string::npos : end - start));
        at = end == std::string::npos ? line.size() : end;
    }
    return words;
}

// Base 0 accepts decimal, 0x hex and leading-0 octal: "0x10" is 16 and "010" is 8. The whole text
// must be a number, so "12x" fails and leaves *out untouched. The value is 64 bits wide, so
// 0xffffffff fits here and becomes -1 in the callers' casts to int32_t.
bool ParseInt(const std::string& text, int64_t* out) {
    if (text.empty()) {
        return false;
    }
    char* end = nullptr;
    const long long value = std::strtoll(text.c_str(), &end, 0);
    if (end == nullptr || *end != '\0') {
        return false;
    }
    *out = value;
    return true;
}

// Keeps a reference to the PageRun, which must outlive it, and serves a single Run, since that
// deletes page_ without clearing it.
class Session {
  public:
    explicit Session(const PageRun& run) : run_(run) {}

    int Run() {
        if (!Open()) {
            return 2;
        }
        int status = 0;
        std::vector<std::string> script = run_.script;
        // The get-data page defaults to one "frame" line, which Execute passes to the host; a
        // message dialog without a script is just opened and closed.
        if (script.empty() && run_.page == PageRun::Page::kGetData) {
            script.push_back("frame");
        }
        for (const std::string& line : script) {
            std::printf("> %s\n", line.c_str());
            // A bad line fixes the final status at 2 but the rest of the script still runs.
            if (!Execute(line)) {
                status = 2;
            }
            PrintDialogCalls();
        }
        // The script's own "close" sets closed_, which keeps the page from being closed a second
        // time here.
        if (!closed_) {
            Close();
        }
        // The page is deleted while observer_ is still alive, and the print that follows picks up
        // dialog calls made by Close or the destructor.
        delete page_;
        PrintDialogCalls();
        return status;
    }

  private:
    bool Open() {
        if (run_.page == PageRun::Page::kGetData) {
            page_ = pages::CreateGetDataGui(nullptr);
        } else {
            dialog_ = static_cast<pages::TgoMessageDialog*>(pages::CreateMessageDialog());
            page_ = dialog_;
        }
        if (page_ == nullptr) {
            std::printf("error the page cannot be made\n");
            return false;
        }
        // Added before Open so that events posted during opening are printed too.
        page_->AddObserver(&observer_);
        common::Result result;
        if (run_.page == PageRun::Page::kGetData) {
            core::GetDataPageArgument argument;
            argument.colour = run_.colour;
            page_->Open(result, argument);
        } else {
            core::MessageDialogArgument argument;
            argument.kind = run_.kind;
            argument.code = run_.code;
            argument.text = OruString(run_.text.c_str());
            page_->Open(result, argument);
        }
        PrintDialogCalls();
        return true;
    }

    void Close() {
        common::Result result;
        page_->Close(result);
        closed_ = true;
    }

    // One script line; false when it is bad (its error is printed).
    bool Execute(const std::string& line) {
        const std::vector<std::string> w = Words(line);
        if (w.empty()) {
            return true;
        }
        common::Result result;
        // The one-word commands match only when they stand alone: "close now" goes to the host as
        // a whole line. Update and answer keep their lines whatever the word count and print a
        // usage error.
        if (w[0] == "mailer-ready" && w.size() == 1) {
            core::NotifyPagesShown();
        } else if (w[0] == "input-enabled" && w.size() == 1) {
            core::NotifyPagesActivated();
        } else if (w[0] == "wake-up" && w.size() == 1) {
            core::NotifyPagesWakeUp(result);
        } else if (w[0] == "close" && w.size() == 1) {
            Close();
        } else if (w[0] == "update") {
            return Update(w);
        } else if (w[0] == "answer") {
            return Answer(w);
        } else {
            std::string answer;
            const int32_t status = OruHost_Execute(line, &answer);
            std::printf("%s\n", answer.c_str());
            return status == 0;
        }
        return true;
    }

    bool Update(const std::vector<std::string>& w) {
        int64_t kind = 0;
        int64_t value = 0;
        if (w.size() != 3 || !ParseInt(w[1], &kind) || !ParseInt(w[2], &value)) {
            std::printf("error usage: update KIND VALUE\n");
            return false;
        }
        common::Result result;
        if (dialog_ != nullptr) {
            core::MessageDialogArgument argument;
            argument.kind = static_cast<int32_t>(kind);
            argument.value = static_cast<int32_t>(value);
            dialog_->Update(result, argument);
        } else {
            // This page gets KIND as its command; VALUE is not passed on, though it must still
            // parse.
            core::GetDataPageArgument argument;
            argument.command = static_cast<int32_t>(kind);
            page_->Update(result, argument);
        }
        OruWidget* progress = dialog_ != nullptr && dialog_->GetHandle() != 0
                                  ? CommonGuiDialog_GetWidget(dialog_->GetHandle(), 18)
                                  : nullptr;
        if (progress != nullptr) {
            std::printf("progress %d\n", progress->GetProgressValue());
        } else {
            std::printf("progress none\n");
        }
        return true;
    }

    bool Answer(const std::vector<std::string>& w) {
        int64_t code = 0;
        int64_t word = 0;
        if (w.size() < 2 || w.size() > 3 || !ParseInt(w[1], &code) ||
            (w.size() == 3 && !ParseInt(w[2], &word))) {
            std::printf("error usage: answer CODE [WORD]\n");
            return false;
        }
        const uint32_t given = static_cast<uint32_t>(word);
        // Leaving WORD out passes null, which is distinct from giving 0. "answer none" does not
        // make the line bad.
        if (!AnswerNewestDialog(static_cast<int32_t>(code), w.size() == 3 ? &given : nullptr)) {
            std::printf("answer none\n");
        }
        return true;
    }

    const PageRun& run_;
    RecordingObserver observer_;
    core::TgoGuiBase* page_ = nullptr;
    // The same object as page_ in a message dialog run, otherwise null; Update tells the two pages
    // apart by it. Only page_ is deleted.
    pages::TgoMessageDialog* dialog_ = nullptr;
    bool closed_ = false;
};

}  // namespace

int RunPageSession(const PageRun& run) {
    if (!StartStandIn(run.resources, true)) {
        return 2;
    }
    pages::InstallPages();
    (void)core::OpenDialogImageQueue();
    int status = 0;
    {
        Session session(run);
        status = session.Run();
    }
    core::CloseDialogImageQueue();
    StopStandIn();
    return status;
}

}  // namespace pagetool
