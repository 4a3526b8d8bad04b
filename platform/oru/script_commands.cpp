// The script interpreter's commands that take more than a few lines, and the
// helpers they share.
#include "platform/oru/script_session.h"

#include <cstdio>
#include <vector>

#include "platform/commongui/commongui.h"
#include "platform/commongui/commongui_internal.h"
#include "platform/oru/host_internal.h"
#include "platform/oru/oru.h"
#include "platform/oru/plugin_internal.h"
#include "platform/oru/script_list.h"
#include "platform/oru/ui_internal.h"

namespace qelplatform {
namespace {

// Carries out the longer script commands on the live widgets, pages and dialogs. A command checks
// its word count, resolves its words through the Session, which collects faults, and acts only if
// the session is still Ok. Outcomes such as "failed", "none" or a hex status are plain answers,
// not faults. The list made by MakeList is remembered between commands, and ListInView finds it
// again for scrolling, counting and pressing rows. PressRow and Background look first for a page
// lying above the top page. ScriptListener ignores dialog results.
class ScriptListener : public DialogResultListener {
public:
    void OnResult(uint32_t, int32_t) override {}
};

struct Interpreter {
    // Not owned, and it may outlive the widget, so use it only through ListInView, which checks it
    // first.
    OruListView* list = nullptr;  // the list `list` made, while alive
};

Interpreter& Script() {
    // Made on first use and not deleted, so no destructor runs for it at exit.
    static Interpreter* interpreter = new Interpreter();
    return *interpreter;
}

// Takes "0x" with digits as an id, otherwise a page name from the plugin's resources. A bare "0x"
// is too short for an id and counts as a name. A name not found there is no fault here: it is
// passed on as text, and the page call decides.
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
            // A page not marked as named goes by its id alone, even though its name matched.
            return page.named ? OruIdParam(page.name.c_str(), page.id) : OruIdParam(page.id);
        }
    }
    return OruIdParam(idText.c_str());
}

// 0 stands for an unknown name; callers turn it into a fault.
uint32_t PropertyOption(const std::string& name) {
    if (name == "position") return kOruPropertyPosition;
    if (name == "colour" || name == "color") return kOruPropertyColor;
    if (name == "opacity") return kOruPropertyOpacity;
    if (name == "size") return kOruPropertySize;
    if (name == "rotation") return kOruPropertyRotation;
    return 0;
}

// Climbs from the widget to the start, noting the child index at each level, then writes the
// indices in reverse. The third child of the second child is collected as 2, 1 and gives "1/2".
std::string Path(const OruWidget* from, const OruWidget* widget) {
    std::vector<int32_t> indices;
    for (const OruWidget* w = widget; w != from; w = w->GetParent()) {
        // The climb reached the root without meeting the start, so the widget is not below it.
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

// A live page whose layer is above the top page's. If several qualify, the last in the order of
// Ui().pages is returned, whatever its layer. Null without a top page.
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

// Depth first, parent before children, and null is accepted. The cast relies on kList being the
// kind of OruListView objects alone.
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
            // Compares addresses only, so the saved pointer is not followed before a page is found
            // to hold it.
            if (FirstListIn(page) == interpreter.list) {
                return interpreter.list;
            }
        }
        // No page has it as its first list any more; forget it and fall back to the top page.
        interpreter.list = nullptr;
    }
    OruListView* list = FirstListIn(HostTopPage());
    if (list == nullptr) {
        s.Fail("no list in view");
    }
    return list;
}

// Same search order as FirstListIn, but the widget must not be null.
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

// Numbers rows across segments: base is the count of rows in the segments before. With segments of
// 3 and 5 rows, item 1 of the second is row 4. Only rows that have a widget count for first and
// last; both stay -1 if there are none.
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

// Reads four words from index first on without a bounds check, so the caller has to check the word
// count before.
OruVector4 Vector(Session& s, size_t first) {
    const auto& w = s.Words().words;
    return OruVector4(static_cast<float>(s.Float(w[first])), static_cast<float>(s.Float(w[first + 1])),
                      static_cast<float>(s.Float(w[first + 2])),
                      static_cast<float>(s.Float(w[first + 3])));
}

}  // namespace

std::string Number(double value) {
    char text[32];
    // Six significant digits without trailing zeros: 1.0 gives "1", 0.25 gives "0.25", 1234567
    // gives "1.23457e+06".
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

std::string PressRow(Session& s, int64_t row) {
    OruPage* popup = TopCovering();
    // A covering page hides the lists below it: if it has none of its own, the command fails and
    // does not fall back to ListInView.
    OruListView* list = popup != nullptr ? FirstListIn(popup) : ListInView(s);
    if (list == nullptr) {
        s.Fail("no list in view");
        return std::string();
    }
    OruWidget* item = nullptr;
    int32_t first = 0;
    for (int32_t segment = 0; segment < list->GetSegmentCount(); ++segment) {
        int32_t count = list->GetItemCount(segment);
        // Finds the segment the row falls in. With segments of 3 and 5 rows, row 4 is not below 3,
        // so first becomes 3; 4 is below 8, which gives item 1 of the second segment.
        if (row < first + count) {
            item = list->GetItemWidget(segment, static_cast<int32_t>(row - first));
            break;
        }
        first += count;
    }
    // Either the row lies past the end or the list holds no widget for it now. This is an answer,
    // not a fault.
    if (item == nullptr) {
        return "refused hidden";
    }
    // The press goes to the first kC widget in the row, or to the row itself if it has none.
    OruWidget* button = FirstOfKind(item, OruWidgetKind::kC);
    return PressWidget(button != nullptr ? button : item);
}

std::string Events() {
    std::string out;
    for (const auto& e : Ui().events) {
        out += Hex(e.first) + " " + e.second + "\n";
    }
    // Emptied once copied, so an event is reported by one "events" command only.
    Ui().events.clear();
    return out + "end";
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
    // A failing status is shown as its 32-bit pattern: -1 would read 0xffffffff.
    return status == kOruOk ? "ok" : Hex(static_cast<uint32_t>(status));
}

std::string Apply(Session& s) {
    const auto& w = s.Words().words;
    if (!s.Arity(2, 2)) {
        return std::string();
    }
    OruWidget* parent = s.Widget(w[1]);
    // A word starting with "0x" is the id itself; any other is hashed as a name, without a look at
    // the resources as PageName does.
    uint32_t id = w[2].rfind("0x", 0) == 0
                      ? static_cast<uint32_t>(s.Integer(w[2], 0, 0xFFFFFFFFll))
                      : OruIdParam::HashName(w[2].c_str());
    OruPlugin* plugin = s.Plugin();
    if (!s.Ok()) {
        return std::string();
    }
    int32_t status = plugin->ApplyTemplate(parent, OruIdParam(id));
    // Success answers "0" here, not "ok".
    return status == kOruOk ? "0" : Hex(static_cast<uint32_t>(status));
}

std::string Set(Session& s) {
    const auto& w = s.Words().words;
    // The verb is not counted: six arguments make seven words, the last at w[6]. The optional
    // seventh is the transition length at w[7], which makes eight words.
    if (!s.Arity(6, 7)) {
        return std::string();
    }
    OruWidget* widget = s.Widget(w[1]);
    uint32_t option = PropertyOption(w[2]);
    if (option == 0) {
        // Parsing goes on after the fault, but nothing is set: the Ok check comes before the
        // widget is touched.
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
    // All four components are printed for every property, even for a single value such as the
    // opacity.
    OruVector4 v = widget->GetProperty(option);
    return Number(v.x) + " " + Number(v.y) + " " + Number(v.z) + " " + Number(v.w);
}

std::string Dialog(Session& s) {
    const auto& w = s.Words().words;
    // Taken only with exactly two words. With more, "close" is read as a dialog kind and refused
    // as unknown.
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
    // No dialog was made, so the listener is deleted here; after a success this function leaves it
    // alone.
    if (handle <= 0) {
        delete listener;
        return Hex(static_cast<uint32_t>(handle));
    }
    return "ok";
}

// Runs one command; a fault is left in the session.

std::string Find(Session& s) {
    const auto& w = s.Words().words;
    if (!s.Arity(2, 2)) {
        return std::string();
    }
    OruWidget* parent = s.Widget(w[1]);
    if (!s.Ok()) {
        return std::string();
    }
    OruWidget* found = FindByIdText(w[2], parent);
    // The search may return the parent itself, which does not count as found; Path would give an
    // empty text for it.
    return found == nullptr || found == parent ? "none" : Path(parent, found);
}

std::string Background() {
    OruPage* popup = TopCovering();
    // The outside press is raised on the first kJ widget of the covering page; without such a page
    // or widget the answer is a refusal.
    OruWidget* frame = popup == nullptr ? nullptr : FirstOfKind(popup, OruWidgetKind::kJ);
    if (frame == nullptr) {
        return "refused hidden";
    }
    (void)frame->RaiseEvent(kOruEventOutsidePress);
    return "ok";
}

std::string MakeList(Session& s) {
    const auto& w = s.Words().words;
    if (!s.Arity(2, 2)) {
        return std::string();
    }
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
    // Stored only on success, so a failed "list" leaves the earlier list remembered.
    Script().list = list;
    return "ok";
}

std::string Scroll(Session& s) {
    if (!s.Arity(1, 1)) {
        return std::string();
    }
    // The upper bound, 1073741824, fits in 32 bits, so the cast below loses nothing.
    int64_t row = s.Integer(s.Words().words[1], 0, 1 << 30);
    OruListView* list = ListInView(s);
    if (s.Ok()) {
        (void)list->ScrollToRow(static_cast<int32_t>(row));
    }
    // Tells only that the row number and the list were good; the result of ScrollToRow is not
    // looked at.
    return "ok";
}

std::string RowsOfListInView(Session& s) {
    if (!s.Arity(0, 0)) {
        return std::string();
    }
    OruListView* list = ListInView(s);
    return s.Ok() ? Rows(list) : std::string();
}

}  // namespace qelplatform
