// The script interpreter behind uidriver and the host's --script mode: one
// command a line, one answer each (render and events: several lines ended by
// "end"). A bad command answers "error ..." and makes the script's exit code 2.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <vector>

#include "platform/commongui/commongui.h"
#include "platform/commongui/commongui_internal.h"
#include "platform/oru/frame_internal.h"
#include "platform/oru/host_internal.h"
#include "platform/oru/oru.h"
#include "platform/oru/oru_host.h"
#include "platform/oru/plugin_internal.h"
#include "platform/oru/script_list.h"
#include "platform/oru/ui_internal.h"
#include "platform/rtc/clock.h"

namespace qelplatform {
namespace {

constexpr const char* kPluginName = "hx_message_dialog_impl_plugin";
constexpr size_t kMaxLine = 4096;

struct Command {
    std::vector<std::string> words;
    std::string line;
    // The text after the first `n` words (a TEXT argument runs to the end).
    std::string RestAfter(size_t n) const {
        size_t at = 0;
        for (size_t i = 0; i < n; ++i) {
            at = line.find_first_not_of(' ', at);
            at = line.find(' ', at);
            if (at == std::string::npos) {
                return std::string();
            }
        }
        return at + 1 <= line.size() ? line.substr(at + 1) : std::string();
    }
};

// The listener of the dialogs the script opens: it only records.
class ScriptListener : public DialogResultListener {
public:
    void OnResult(uint32_t, int32_t) override {}
};

struct Interpreter {
    OruListView* list = nullptr;  // the list `list` made, while alive
};

Interpreter& Script() {
    static Interpreter* interpreter = new Interpreter();
    return *interpreter;
}

std::string Number(double value) {
    char text[32];
    std::snprintf(text, sizeof(text), "%g", value);
    return text;
}

std::string Hex(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof(text), "0x%08x", value);
    return text;
}

// One command's run: the helpers note the first fault, and a command acts
// only once its arguments are all good.
class Session {
public:
    explicit Session(const Command& command) : command_(command) {}

    const Command& Words() const { return command_; }
    bool Ok() const { return error_.empty(); }
    const std::string& Error() const { return error_; }
    void Fail(const std::string& text) {
        if (error_.empty()) {
            error_ = "error " + text;
        }
    }

    OruPlugin* Plugin() {
        OruPlugin* plugin = OruPlugin::Find(kPluginName);
        if (plugin == nullptr) {
            Fail("no plug-in loaded");
        }
        return plugin;
    }
    OruWidget* Widget(const std::string& idText, OruWidget* from = nullptr) {
        OruWidget* widget = Ok() ? FindByIdText(idText, from) : nullptr;
        if (widget == nullptr) {
            Fail("no widget " + idText);
        }
        return widget;
    }
    double Float(const std::string& text) {
        char* end = nullptr;
        double value = std::strtod(text.c_str(), &end);
        if (text.empty() || end == nullptr || *end != '\0' || !std::isfinite(value)) {
            Fail("bad number " + text);
            return 0.0;
        }
        return value;
    }
    int64_t Integer(const std::string& text, int64_t low, int64_t high) {
        char* end = nullptr;
        long long value = std::strtoll(text.c_str(), &end, 0);
        if (text.empty() || end == nullptr || *end != '\0' || value < low || value > high) {
            Fail("bad number " + text);
            return low;
        }
        return value;
    }
    // The command has low to high arguments.
    bool Arity(size_t low, size_t high) {
        size_t n = command_.words.size() - 1;
        if (n < low || n > high) {
            Fail("bad arguments for " + command_.words[0]);
        }
        return Ok();
    }

private:
    const Command& command_;
    std::string error_;
};

OruIdParam PageName(Session& s, const std::string& idText) {
    if (idText.size() > 2 && idText[0] == '0' && idText[1] == 'x') {
        return OruIdParam(static_cast<uint32_t>(s.Integer(idText, 0, 0xFFFFFFFFll)));
    }
    OruPlugin* plugin = s.Plugin();
    if (plugin == nullptr) {
        return OruIdParam();
    }
    for (const auto& page : plugin->GetState()->resources.pages) {
        if (page.name == idText) {
            return page.named ? OruIdParam(page.name.c_str(), page.id) : OruIdParam(page.id);
        }
    }
    return OruIdParam(idText.c_str());
}

uint32_t PropertyOption(const std::string& name) {
    if (name == "position") return kOruPropertyPosition;
    if (name == "colour" || name == "color") return kOruPropertyColor;
    if (name == "opacity") return kOruPropertyOpacity;
    if (name == "size") return kOruPropertySize;
    if (name == "rotation") return kOruPropertyRotation;
    return 0;
}

std::string Path(const OruWidget* from, const OruWidget* widget) {
    std::vector<int32_t> indices;
    for (const OruWidget* w = widget; w != from; w = w->GetParent()) {
        if (w == nullptr || w->GetParent() == nullptr) {
            return "none";
        }
        const OruWidget* parent = w->GetParent();
        for (int32_t i = 0; i < parent->GetChildCount(); ++i) {
            if (parent->GetChild(i) == w) {
                indices.push_back(i);
                break;
            }
        }
    }
    std::string path;
    for (auto it = indices.rbegin(); it != indices.rend(); ++it) {
        path += (path.empty() ? "" : "/") + std::to_string(*it);
    }
    return path;
}

OruPage* TopCovering() {
    OruPage* top = HostTopPage();
    OruPage* covering = nullptr;
    for (OruPage* page : Ui().pages) {
        if (top != nullptr && page != top && PageIsLive(page) && page->GetLayer() > top->GetLayer()) {
            covering = page;
        }
    }
    return covering;
}

OruListView* FirstListIn(OruWidget* widget) {
    if (widget == nullptr) {
        return nullptr;
    }
    if (widget->GetKind() == OruWidgetKind::kList) {
        return static_cast<OruListView*>(widget);
    }
    for (int32_t i = 0; i < widget->GetChildCount(); ++i) {
        if (OruListView* list = FirstListIn(widget->GetChild(i))) {
            return list;
        }
    }
    return nullptr;
}

// The list `list` made while it stands, else the top page's first list.
OruListView* ListInView(Session& s) {
    Interpreter& interpreter = Script();
    if (interpreter.list != nullptr) {
        for (OruPage* page : Ui().pages) {
            if (FirstListIn(page) == interpreter.list) {
                return interpreter.list;
            }
        }
        interpreter.list = nullptr;
    }
    OruListView* list = FirstListIn(HostTopPage());
    if (list == nullptr) {
        s.Fail("no list in view");
    }
    return list;
}

OruWidget* FirstOfKind(OruWidget* widget, OruWidgetKind kind) {
    if (widget->GetKind() == kind) {
        return widget;
    }
    for (int32_t i = 0; i < widget->GetChildCount(); ++i) {
        if (OruWidget* found = FirstOfKind(widget->GetChild(i), kind)) {
            return found;
        }
    }
    return nullptr;
}

std::string PressRow(Session& s, int64_t row) {
    OruPage* popup = TopCovering();
    OruListView* list = popup != nullptr ? FirstListIn(popup) : ListInView(s);
    if (list == nullptr) {
        s.Fail("no list in view");
        return std::string();
    }
    OruWidget* item = nullptr;
    int32_t first = 0;
    for (int32_t segment = 0; segment < list->GetSegmentCount(); ++segment) {
        int32_t count = list->GetItemCount(segment);
        if (row < first + count) {
            item = list->GetItemWidget(segment, static_cast<int32_t>(row - first));
            break;
        }
        first += count;
    }
    if (item == nullptr) {
        return "refused hidden";
    }
    OruWidget* button = FirstOfKind(item, OruWidgetKind::kC);
    return PressWidget(button != nullptr ? button : item);
}

std::string Events() {
    std::string out;
    for (const auto& e : Ui().events) {
        out += Hex(e.first) + " " + e.second + "\n";
    }
    Ui().events.clear();
    return out + "end";
}

std::string Rows(OruListView* list) {
    int32_t first = -1;
    int32_t last = -1;
    int32_t base = 0;
    for (int32_t segment = 0; segment < list->GetSegmentCount(); ++segment) {
        for (int32_t i = 0; i < list->GetItemCount(segment); ++i) {
            if (list->GetItemWidget(segment, i) != nullptr) {
                first = first < 0 ? base + i : first;
                last = base + i;
            }
        }
        base += list->GetItemCount(segment);
    }
    return "held " + std::to_string(list->GetHeldRowCount()) + " first " + std::to_string(first) +
           " last " + std::to_string(last) + " released " +
           std::to_string(list->GetReleasedRowCount());
}

OruVector4 Vector(Session& s, size_t first) {
    const auto& w = s.Words().words;
    return OruVector4(static_cast<float>(s.Float(w[first])), static_cast<float>(s.Float(w[first + 1])),
                      static_cast<float>(s.Float(w[first + 2])),
                      static_cast<float>(s.Float(w[first + 3])));
}

std::string PageCommand(Session& s, bool open) {
    if (!s.Arity(1, 1)) {
        return std::string();
    }
    OruIdParam name = PageName(s, s.Words().words[1]);
    OruPlugin* plugin = s.Plugin();
    if (!s.Ok()) {
        return std::string();
    }
    OruPageOption option;
    option.mode = 2;
    if (open) {
        return plugin->CreatePage(name, option) != nullptr ? "ok" : "failed";
    }
    int32_t status = plugin->ClosePage(name, option);
    return status == kOruOk ? "ok" : Hex(static_cast<uint32_t>(status));
}

std::string Apply(Session& s) {
    const auto& w = s.Words().words;
    if (!s.Arity(2, 2)) {
        return std::string();
    }
    OruWidget* parent = s.Widget(w[1]);
    uint32_t id = w[2].rfind("0x", 0) == 0
                      ? static_cast<uint32_t>(s.Integer(w[2], 0, 0xFFFFFFFFll))
                      : OruIdParam::HashName(w[2].c_str());
    OruPlugin* plugin = s.Plugin();
    if (!s.Ok()) {
        return std::string();
    }
    int32_t status = plugin->ApplyTemplate(parent, OruIdParam(id));
    return status == kOruOk ? "0" : Hex(static_cast<uint32_t>(status));
}

std::string Set(Session& s) {
    const auto& w = s.Words().words;
    if (!s.Arity(6, 7)) {
        return std::string();
    }
    OruWidget* widget = s.Widget(w[1]);
    uint32_t option = PropertyOption(w[2]);
    if (option == 0) {
        s.Fail("unknown property " + w[2]);
    }
    OruVector4 value = Vector(s, 3);
    float length = w.size() == 8 ? static_cast<float>(s.Float(w[7])) : 0.0f;
    if (!s.Ok()) {
        return std::string();
    }
    if (w.size() == 8) {
        OruTransition record(0, 0.0f, 1, length);
        (void)widget->SetProperty(option | kOruPropertyTransition, value, 2, &record);
    } else {
        (void)widget->SetProperty(option, value);
    }
    return "ok";
}

std::string Get(Session& s) {
    const auto& w = s.Words().words;
    if (!s.Arity(2, 2)) {
        return std::string();
    }
    OruWidget* widget = s.Widget(w[1]);
    if (!s.Ok()) {
        return std::string();
    }
    const std::string& what = w[2];
    if (what == "visible") {
        return widget->IsVisible() ? "1" : "0";
    }
    if (what == "enabled") {
        return widget->IsEnabled() ? "1" : "0";
    }
    if (what == "text") {
        OruString utf8 = Oru_WStringToUtf8(widget->GetText());
        return std::string(utf8.GetText(), static_cast<size_t>(utf8.GetLength()));
    }
    uint32_t option = PropertyOption(what);
    if (option == 0) {
        s.Fail("unknown property " + what);
        return std::string();
    }
    OruVector4 v = widget->GetProperty(option);
    return Number(v.x) + " " + Number(v.y) + " " + Number(v.z) + " " + Number(v.w);
}

std::string Dialog(Session& s) {
    const auto& w = s.Words().words;
    if (w.size() == 2 && w[1] == "close") {
        return CloseTopDialog() ? "ok" : "none";
    }
    if (w.size() < 2) {
        s.Fail("bad arguments for dialog");
        return std::string();
    }
    const CommonGuiDialogKind* kind = w[1] == "A"   ? &CommonGuiDialog_DialogKindA
                                      : w[1] == "B" ? &CommonGuiDialog_DialogKindB
                                      : w[1] == "C" ? &CommonGuiDialog_DialogKindC
                                                    : nullptr;
    if (kind == nullptr) {
        s.Fail("unknown dialog kind " + w[1]);
    }
    OruPlugin* plugin = s.Plugin();
    if (!s.Ok()) {
        return std::string();
    }
    std::string text = s.Words().RestAfter(2);
    OruWString wide = Oru_Utf8ToWString(text.c_str(), static_cast<int32_t>(text.size()));
    auto* listener = new ScriptListener();
    int32_t handle = CommonGuiDialog_CreateWithKind(plugin, nullptr, wide.GetText(), kind, listener);
    if (handle <= 0) {
        delete listener;
        return Hex(static_cast<uint32_t>(handle));
    }
    return "ok";
}

// Runs one command; a fault is left in the session.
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
    if (verb == "find" && s.Arity(2, 2)) {
        OruWidget* parent = s.Widget(w[1]);
        if (!s.Ok()) {
            return std::string();
        }
        OruWidget* found = FindByIdText(w[2], parent);
        return found == nullptr || found == parent ? "none" : Path(parent, found);
    }
    if (verb == "rename" && s.Arity(2, 2)) {
        OruWidget* widget = s.Widget(w[1]);
        if (s.Ok()) {
            widget->SetName(w[2].c_str());
        }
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
        OruPage* popup = TopCovering();
        OruWidget* frame = popup == nullptr ? nullptr : FirstOfKind(popup, OruWidgetKind::kJ);
        if (frame == nullptr) {
            return "refused hidden";
        }
        (void)frame->RaiseEvent(kOruEventOutsidePress);
        return "ok";
    }
    if (verb == "events" && s.Arity(0, 0)) {
        return Events();
    }
    if (verb == "list" && s.Arity(2, 2)) {
        OruWidget* parent = s.Widget(w[1]);
        int64_t rows = s.Integer(w[2], 0, 100000);
        OruPlugin* plugin = s.Plugin();
        if (!s.Ok()) {
            return std::string();
        }
        OruListView* list = MakeDriverList(plugin, parent, static_cast<int32_t>(rows));
        if (list == nullptr) {
            return "failed";
        }
        Script().list = list;
        return "ok";
    }
    if (verb == "scroll" && s.Arity(1, 1)) {
        int64_t row = s.Integer(w[1], 0, 1 << 30);
        OruListView* list = ListInView(s);
        if (s.Ok()) {
            (void)list->ScrollToRow(static_cast<int32_t>(row));
        }
        return "ok";
    }
    if (verb == "rows" && s.Arity(0, 0)) {
        OruListView* list = ListInView(s);
        return s.Ok() ? Rows(list) : std::string();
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
    if (line.size() > kMaxLine || line.find('\0') != std::string::npos) {
        *answer = "error line too long";
        return 2;
    }
    if (!Split(line, &command)) {
        *answer = "error empty command";
        return 2;
    }
    int32_t status = 0;
    struct Work {
        const Command* command;
        std::string* answer;
        int32_t* status;
    } work{&command, answer, &status};
    int32_t ran = OruHost_RunOnUi(
        [](void* raw) {
            auto* w = static_cast<Work*>(raw);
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

int32_t OruHost_RunScript(FILE* in, FILE* out) {
    if (in == nullptr || out == nullptr) {
        return 2;
    }
    int32_t exitCode = 0;
    std::string line;
    int c = 0;
    bool overlong = false;
    while ((c = std::fgetc(in)) != EOF || !line.empty()) {
        if (c != '\n' && c != EOF) {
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
