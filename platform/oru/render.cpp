// The deterministic text render of the top page, the pages covering it and
// the open dialogs, and the widget look-up by the host's id forms.
#include <cstdio>
#include <cstring>

#include "platform/commongui/commongui_internal.h"
#include "platform/oru/host_internal.h"
#include "platform/oru/oru.h"
#include "platform/oru/plugin_internal.h"
#include "platform/oru/surface_bridge.h"
#include "platform/oru/ui_internal.h"

namespace qelplatform {
namespace {

// Prints live widget trees as indented lines and turns a textual id back into a widget. RenderTop
// writes a heading for the top page, lets RenderWidget recurse through its children, then adds one
// line for each page on a higher layer and each open dialog. The small helpers return pieces of a
// line, and only RenderWidget appends to a shared string. FindByIdText goes the other way and
// falls back on ResourceId, which looks a name up in the plug-in's parsed resources.
std::string Hex(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof(text), "0x%08x", value);
    return text;
}

// Escapes quotes, backslashes and line feeds, so a text of several lines still takes one line of
// output: a"b becomes "a\"b".
std::string Quoted(const OruWString& text) {
    OruString utf8 = Oru_WStringToUtf8(text);
    std::string out = "\"";
    for (int32_t i = 0; i < utf8.GetLength(); ++i) {
        char c = utf8.GetText()[i];
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// Takes the first that exists: the name in the id, the resource name, the hash in hex.
std::string NameOf(const OruWidget* widget) {
    if (widget->GetId().HasName()) {
        return widget->GetId().GetName().GetText();
    }
    const char* resource = widget->GetResourceName();
    if (resource[0] != '\0') {
        return resource;
    }
    return Hex(widget->GetHash());
}

// Gives an empty string without an image, otherwise a piece with its own leading blank, so the
// caller can append it as it is.
std::string ImageOf(const OruWidget* widget) {
    OruSurface* image = widget->GetImage(0);
    if (image == nullptr) {
        return std::string();
    }
    // The name stays null when the widget has no root page, the page has no plug-in or the plug-in
    // does not know the surface; "surface" is printed then.
    const char* name = nullptr;
    if (OruPage* root = widget->GetRoot()) {
        if (OruPlugin* plugin = root->GetPlugin()) {
            name = plugin->GetImageName(image);
        }
    }
    return " image=" + std::string(name == nullptr ? "surface" : name) + " " +
           std::to_string(SurfaceWidth(image)) + "x" + std::to_string(SurfaceHeight(image));
}

// An invisible widget hides its whole subtree, even children that are visible themselves.
void RenderWidget(const OruWidget* widget, int32_t level, std::string* out) {
    const OruWidgetState* s = widget->GetState();
    if (!s->visible) {
        return;
    }
    // A bare widget prints no line and its children keep its level, so it leaves no trace in the
    // indentation. Under any other widget at level 1, which is indented by two blanks, children
    // are indented by four.
    int32_t childLevel = level;
    if (widget->GetKind() != OruWidgetKind::kBare) {
        std::string line(static_cast<size_t>(level) * 2, ' ');
        line += WidgetClassName(widget->GetKind());
        line += ' ';
        line += NameOf(widget);
        if (!s->enabledFlag) {
            line += " disabled";
        }
        if (!s->text.IsEmpty()) {
            line += ' ';
            line += Quoted(s->text);
        }
        line += ImageOf(widget);
        if (widget->GetKind() == OruWidgetKind::kList) {
            auto* list = static_cast<const OruListView*>(widget);
            line += " rows=" + std::to_string(list->GetRowCount());
            // A negative first row means that no row is shown, so no range is printed.
            if (list->GetFirstShownRow() < 0) {
                line += " shown=-";
            } else {
                line += " shown=" + std::to_string(list->GetFirstShownRow()) + "-" +
                        std::to_string(list->GetLastShownRow());
            }
        }
        *out += line + "\n";
        childLevel = level + 1;
    }
    for (const OruWidget* child : s->children) {
        RenderWidget(child, childLevel, out);
    }
}

// The first text of a subtree in tree order.
const OruWString* FirstText(const OruWidget* widget) {
    const OruWidgetState* s = widget->GetState();
    if (!s->text.IsEmpty()) {
        // Points into the widget's own state, so it must be used before that widget changes or
        // goes away.
        return &s->text;
    }
    // Invisible children are searched too, unlike in RenderWidget.
    for (const OruWidget* child : s->children) {
        if (const OruWString* text = FirstText(child)) {
            return text;
        }
    }
    return nullptr;
}

// Searches depth first, the widget itself before its children, and does not look inside a list it
// finds.
const OruListView* FirstList(const OruWidget* widget) {
    if (widget->GetKind() == OruWidgetKind::kList) {
        return static_cast<const OruListView*>(widget);
    }
    for (const OruWidget* child : widget->GetState()->children) {
        if (const OruListView* list = FirstList(child)) {
            return list;
        }
    }
    return nullptr;
}

// Shows a covering page as the first texts of the rows its first list holds. A page without a list
// gives just "popup 0:".
std::string RenderPopup(int32_t depth, const OruPage* page) {
    std::string line = "popup " + std::to_string(depth) + ":";
    const OruListView* list = FirstList(page);
    if (list != nullptr) {
        for (int32_t i = 0; i < list->GetHeldRowCount(); ++i) {
            // Rows are held by index but looked up by key; a row without a widget or without text
            // prints as [].
            OruWidget* item = list->GetItemWidgetByKey(list->GetHeldRowKey(i));
            const OruWString* text = item == nullptr ? nullptr : FirstText(item);
            OruString utf8 = Oru_WStringToUtf8(text == nullptr ? OruWString() : *text);
            line += " [" + std::string(utf8.GetText()) + "]";
        }
    }
    return line + "\n";
}

std::string RenderDialog(const DialogView& d) {
    std::string line = "dialog ";
    // Kind 'R' is spelled out, while another kind prints as its own letter.
    line += d.kind == 'R' ? std::string("record") : std::string(1, d.kind);
    line += " string=" + Hex(d.stringId) + " code=" + Hex(d.code) + " ";
    line += Quoted(Oru_Utf8ToWString(d.text.c_str()));
    for (const std::string& button : d.buttons) {
        line += " [" + button + "]";
    }
    return line + "\n";
}

// The id a resource name stands for, with whether it carries the name.
bool ResourceId(const OruPlugin* plugin, const std::string& name, OruIdParam* id) {
    const ResourceSet& r = plugin->GetState()->resources;
    // Pages are searched before templates and the first match wins, so a name used in several
    // blocks gives the id from the earliest.
    for (const auto* blocks : {&r.pages, &r.templates}) {
        for (const auto& block : *blocks) {
            for (const auto& w : block.widgets) {
                if (w.name == name) {
                    *id = w.named ? OruIdParam(w.name.c_str(), w.id) : OruIdParam(w.id);
                    return true;
                }
            }
        }
    }
    return false;
}

}  // namespace

// Without a top page the result holds the dialogs only.
std::string RenderTop() {
    std::string out;
    OruPage* top = HostTopPage();
    if (top != nullptr) {
        std::string name = NameOf(top);
        out += "== page " + name + " " + Hex(top->GetHash()) + " ==\n";
        for (const OruWidget* child : top->GetState()->children) {
            RenderWidget(child, 0, &out);
        }
        int32_t depth = 0;
        for (OruPage* page : Ui().pages) {
            // Pages on the same layer as the top page or below it are left out; depth counts just
            // the printed ones, from 0.
            if (PageIsLive(page) && page != top && page->GetLayer() > top->GetLayer()) {
                out += RenderPopup(depth++, page);
            }
        }
    }
    for (const DialogView& dialog : OpenDialogs()) {
        out += RenderDialog(dialog);
    }
    return out;
}

// Tries the forms in a fixed order: "root", "name:" with a name, "0x" with hex digits, then a
// resource name. A resource that is itself called "root" is therefore not reachable by its bare
// name.
OruWidget* FindByIdText(const std::string& idText, OruWidget* from) {
    OruWidget* root = from != nullptr ? from : HostTopPage();
    if (root == nullptr) {
        return nullptr;
    }
    if (idText == "root") {
        return root;
    }
    if (idText.rfind("name:", 0) == 0) {
        return root->FindChild(OruIdParam(idText.c_str() + 5));
    }
    if (idText.size() > 2 && idText[0] == '0' && (idText[1] == 'x' || idText[1] == 'X')) {
        char* end = nullptr;
        unsigned long value = std::strtoul(idText.c_str() + 2, &end, 16);
        // Ten characters are "0x" and eight digits, the most that fit the 32-bit cast below;
        // "0x123456789" has eleven and is refused.
        if (end == nullptr || *end != '\0' || idText.size() > 10) {
            return nullptr;
        }
        return root->FindChild(OruIdParam(static_cast<uint32_t>(value)));
    }
    // The start may be any widget, so the plug-in is taken from the page at its root.
    OruPlugin* plugin = root->GetRoot() == nullptr ? nullptr : root->GetRoot()->GetPlugin();
    OruIdParam id;
    if (plugin == nullptr || !ResourceId(plugin, idText, &id)) {
        return nullptr;
    }
    return root->FindChild(id);
}

}  // namespace qelplatform
