// The script interpreter behind uidriver and the host's --script mode: one
// command a line, one answer each (render and events: several lines ended by
// "end"). A bad command answers "error ..." and makes the script's exit code 2.
#include <cstdio>
#include <sstream>

#include "platform/commongui/commongui_internal.h"
#include "platform/oru/frame_internal.h"
#include "platform/oru/host_internal.h"
#include "platform/oru/oru.h"
#include "platform/oru/oru_host.h"
#include "platform/oru/script_session.h"
#include "platform/oru/ui_internal.h"
#include "platform/rtc/clock.h"

namespace qelplatform {
namespace {

// Carries text commands to the UI thread and brings back one answer for each. OruHost_RunScript
// cuts a stream into lines and hands them to OruHost_Execute, which checks the length, splits the
// line into words and passes the command to Run through OruHost_RunOnUi. Run picks a branch by the
// first word. A fault is not returned but left in the Session, so once Run is back the session's
// error replaces whatever text the branch gave, and the status becomes 2.
constexpr size_t kMaxLine = 4096;

// Needs at least one word, since w[0] is read unchecked; Split refuses a line without any. Where
// the verb and Arity are tested together, a wrong argument count drops through the later tests to
// the Fail at the end.
std::string Run(Session& s) {
    const auto& w = s.Words().words;
    const std::string& verb = w[0];
    if (verb == "open" || verb == "close") {
        return PageCommand(s, verb == "open");
    }
    if (verb == "apply") {
        return Apply(s);
    }
    if (verb == "set") {
        return Set(s);
    }
    if (verb == "get") {
        return Get(s);
    }
    if (verb == "dialog") {
        return Dialog(s);
    }
    if (verb == "find") {
        return Find(s);
    }
    if (verb == "rename" && s.Arity(2, 2)) {
        OruWidget* widget = s.Widget(w[1]);
        if (s.Ok()) {
            widget->SetName(w[2].c_str());
        }
        // Reached after a failed widget lookup too; OruHost_Execute then puts the session's error
        // in place of this "ok".
        return "ok";
    }
    if ((verb == "enable" || verb == "disable") && s.Arity(1, 1)) {
        OruWidget* widget = s.Widget(w[1]);
        if (s.Ok()) {
            widget->SetEnabledFlag(verb == "enable");
            widget->UpdateEnable(widget->GetSecondStateFlag());
        }
        return "ok";
    }
    if ((verb == "show" || verb == "hide") && s.Arity(2, 2)) {
        OruWidget* widget = s.Widget(w[1]);
        float delay = static_cast<float>(s.Float(w[2]));
        if (s.Ok()) {
            bool show = verb == "show";
            widget->SetShownFlag(show);
            widget->SetAnimationId(0xff);
            widget->SetVisibleState(show, delay);
            (void)widget->StartVisibilityTransition(show, 2, nullptr, nullptr, delay);
        }
        return "ok";
    }
    if ((verb == "press" || verb == "focus" || verb == "tap" || verb == "next" ||
         verb == "commit") &&
        s.Arity(1, 1)) {
        OruWidget* widget = s.Widget(w[1]);
        // The helpers below work on the widget itself, so a failed lookup has to stop here.
        if (!s.Ok()) {
            return std::string();
        }
        if (verb == "press") return PressWidget(widget);
        if (verb == "focus") return FocusWidget(widget);
        if (verb == "tap") return TapWidget(widget);
        if (verb == "next") return NextWidget(widget);
        return CommitBox(widget);
    }
    if (verb == "type") {
        // Only the widget is required: "type" with a widget and no text has two words and passes,
        // and types an empty text.
        if (w.size() < 2) {
            s.Fail("bad arguments for type");
            return std::string();
        }
        OruWidget* widget = s.Widget(w[1]);
        std::string text = s.Words().RestAfter(2);
        return s.Ok() ? TypeInto(widget, Oru_Utf8ToWString(text.c_str(),
                                                           static_cast<int32_t>(text.size())))
                      : std::string();
    }
    if (verb == "row" && s.Arity(1, 1)) {
        int64_t row = s.Integer(w[1], 0, 1 << 30);
        return s.Ok() ? PressRow(s, row) : std::string();
    }
    if (verb == "background" && s.Arity(0, 0)) {
        return Background();
    }
    if (verb == "events" && s.Arity(0, 0)) {
        return Events();
    }
    if (verb == "list") {
        return MakeList(s);
    }
    if (verb == "scroll") {
        return Scroll(s);
    }
    if (verb == "rows") {
        return RowsOfListInView(s);
    }
    if (verb == "answer" && s.Arity(1, 1)) {
        int32_t code = static_cast<int32_t>(s.Integer(w[1], -1000, 1000));
        if (!s.Ok()) {
            return std::string();
        }
        return AnswerTopDialog(code) ? "result " + std::to_string(code) : std::string("none");
    }
    if (verb == "measure") {
        std::string text = s.Words().RestAfter(1);
        OruWString wide = Oru_Utf8ToWString(text.c_str(), static_cast<int32_t>(text.size()));
        OruVector4 size = OruWidget::MeasureTextSize(wide.GetText(), wide.GetLength(), 1.0f, 0.0f);
        return Number(size.x) + " " + Number(size.y);
    }
    if (verb == "frame" && s.Arity(0, 0)) {
        RunFrame();
        return "ok";
    }
    if (verb == "tick" && s.Arity(1, 1)) {
        // At most one day, 86400000 ms. The clock takes a thousandth of that unit, so "tick 16"
        // advances it by 16000. It moves before the frame runs; "frame" runs one without moving
        // it.
        int64_t ms = s.Integer(w[1], 0, 86400000);
        if (s.Ok()) {
            ClockAdvance(ms * 1000);
            RunFrame();
        }
        return "ok";
    }
    if (verb == "render" && s.Arity(0, 0)) {
        return RenderTop() + "end";
    }
    s.Fail("unknown command " + verb);
    return std::string();
}

// Runs of white space count as one separator, so no word is empty. False means the line held
// nothing else.
bool Split(const std::string& line, Command* c) {
    c->line = line;
    std::istringstream in(line);
    std::string word;
    while (in >> word) {
        c->words.push_back(word);
    }
    return !c->words.empty();
}

}  // namespace
}  // namespace qelplatform

using namespace qelplatform;

int32_t OruHost_Execute(const std::string& line, std::string* answer) {
    std::string ignored;
    if (answer == nullptr) {
        answer = &ignored;
    }
    Command command;
    // 4096 bytes still pass, 4097 do not. A zero byte anywhere in the line gets the same answer.
    if (line.size() > kMaxLine || line.find('\0') != std::string::npos) {
        *answer = "error line too long";
        return 2;
    }
    if (!Split(line, &command)) {
        *answer = "error empty command";
        return 2;
    }
    int32_t status = 0;
    // The lambda captures nothing, so the command, the answer and the status all reach it through
    // this one pointer.
    struct Work {
        const Command* command;
        std::string* answer;
        int32_t* status;
    } work{&command, answer, &status};
    int32_t ran = OruHost_RunOnUi(
        [](void* raw) {
            auto* w = static_cast<Work*>(raw);
            // A new session for each command, so a fault does not carry over to the next line.
            Session session(*w->command);
            *w->answer = Run(session);
            if (!session.Ok()) {
                *w->answer = session.Error();
                *w->status = 2;
            }
        },
        &work);
    if (ran != kOruOk) {
        *answer = "error the UI thread did not answer";
        return 2;
    }
    return status;
}

// Goes on after a faulty command; a single fault is enough to make the exit code 2.
int32_t OruHost_RunScript(FILE* in, FILE* out) {
    if (in == nullptr || out == nullptr) {
        return 2;
    }
    int32_t exitCode = 0;
    std::string line;
    int c = 0;
    bool overlong = false;
    // The second condition lets a last line without a newline through: fgetc gives EOF, but the
    // line still holds text to run.
    while ((c = std::fgetc(in)) != EOF || !line.empty()) {
        if (c != '\n' && c != EOF) {
            // Keeps up to 4097 bytes, one over the limit, to leave room for the '\r' of a CRLF
            // file: 4096 bytes and '\r' are stored whole, and the '\r' is dropped below. Further
            // bytes are read but not stored, so memory stays bounded.
            if (line.size() <= kMaxLine) {
                line.push_back(static_cast<char>(c));
            } else {
                overlong = true;
            }
            continue;
        }
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        bool blank = line.find_first_not_of(" \t") == std::string::npos;
        if (overlong) {
            std::fputs("error line too long\n", out);
            exitCode = 2;
        } else if (!blank && line[line.find_first_not_of(" \t")] != '#') {
            std::string answer;
            if (OruHost_Execute(line, &answer) != 0) {
                exitCode = 2;
            }
            std::fputs(answer.c_str(), out);
            std::fputc('\n', out);
            // Flushed after each answer, so a program driving this through a pipe can read it
            // before sending the next command.
            std::fflush(out);
        }
        line.clear();
        overlong = false;
        if (c == EOF) {
            break;
        }
    }
    return exitCode;
}
