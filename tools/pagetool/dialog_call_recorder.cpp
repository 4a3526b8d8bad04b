/*
 * Three dialog calls defined at global scope, with the library's own signatures, stand in front of
 * the library: each notes what it was given, calls the real function through a pointer looked up
 * on first use, and returns its answer unchanged. The notes go into one process-wide recorder:
 * creates, closes and the dialogs still open. Taking the first two empties them but leaves the
 * open list alone, so a dialog can be answered after its create was taken. The recorder's mutex is
 * not held while the library or a listener runs, since either could come back into these calls and
 * deadlock.
 */
#include "tools/pagetool/dialog_call_recorder.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "platform/commongui/commongui_internal.h"
#include "platform/oru/oru.h"

namespace pagetool {
namespace {

using CreateFn = int32_t (*)(OruPlugin*, const CommonGuiDialogParam*, DialogResultListener*,
                             uint32_t);
using CreateWithKindFn = int32_t (*)(OruPlugin*, const char16_t*, const char16_t*,
                                     const CommonGuiDialogKind*, DialogResultListener*);
using CloseFn = int32_t (*)(int32_t);

// The library's own definitions, next after this program's. The calls have
// C++ linkage, so their mangled names are looked up; should a declaration in
// platform/commongui/commongui.h change, the lookup fails and the program
// stops at its first dialog rather than recording nothing.
void* Real(const char* mangled) {
    // RTLD_NEXT searches only the objects after this one in the search order; a call by plain name
    // would reach the definitions below and recurse without end.
    void* symbol = dlsym(RTLD_NEXT, mangled);
    if (symbol == nullptr) {
        std::fprintf(stderr, "dialog_call_recorder: %s is missing\n", mangled);
        std::abort();
    }
    return symbol;
}

// The static local keeps the pointer, so the lookup runs once. In the mangled name 22 is the
// length of CommonGuiDialog_Create, P9OruPlugin a pointer, PK a pointer to const and the final j
// the unsigned option, so a changed parameter type changes the name.
CreateFn RealCreate() {
    static CreateFn f = reinterpret_cast<CreateFn>(Real(
        "_Z22CommonGuiDialog_CreateP9OruPluginPK20CommonGuiDialogParamP20DialogResultListenerj"));
    return f;
}

CreateWithKindFn RealCreateWithKind() {
    static CreateWithKindFn f = reinterpret_cast<CreateWithKindFn>(
        Real("_Z30CommonGuiDialog_CreateWithKindP9OruPluginPKDsS2_"
             "PK19CommonGuiDialogKindP20DialogResultListener"));
    return f;
}

CloseFn RealClose() {
    static CloseFn f = reinterpret_cast<CloseFn>(Real("_Z21CommonGuiDialog_Closei"));
    return f;
}

struct OpenDialog {
    int32_t handle;
    DialogResultListener* listener;
};

// The lock guards all three lists. An entry stays in open from a create that returned a handle
// until CommonGuiDialog_Close is called with that handle.
struct Recorder {
    std::mutex lock;
    std::vector<DialogCreate> creates;
    std::vector<int32_t> closes;
    std::vector<OpenDialog> open;
};

Recorder& State() {
    // Allocated once and never deleted, so a dialog call made during static destruction still
    // finds a live recorder.
    static Recorder* recorder = new Recorder;
    return *recorder;
}

std::string Utf8(const char16_t* text) {
    if (text == nullptr) {
        return std::string();
    }
    const OruString utf8 = Oru_WStringToUtf8(text);
    return std::string(utf8.GetText(), static_cast<size_t>(utf8.GetLength()));
}

void Remember(DialogCreate create) {
    Recorder& r = State();
    std::lock_guard<std::mutex> hold(r.lock);
    // Only a positive result is kept as a handle; other results appear in creates but cannot be
    // answered later. create is read here, before the move below.
    if (create.result > 0) {
        r.open.push_back(OpenDialog{create.result, create.listener});
    }
    r.creates.push_back(std::move(create));
}

// The backslash is escaped as well, so a real line break, printed as \n, stays distinct from a
// typed backslash and n, printed as \\n.
std::string Escaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '\n':
                out += "\\n";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '"':
                out += "\\\"";
                break;
            default:
                out += c;
        }
    }
    return out;
}

}  // namespace

std::vector<DialogCreate> TakeDialogCreates() {
    Recorder& r = State();
    std::lock_guard<std::mutex> hold(r.lock);
    std::vector<DialogCreate> out;
    // Swapping with an empty vector hands over the list and resets it in one step under the lock,
    // so no create is lost or reported twice.
    out.swap(r.creates);
    return out;
}

std::vector<int32_t> TakeDialogCloses() {
    Recorder& r = State();
    std::lock_guard<std::mutex> hold(r.lock);
    std::vector<int32_t> out;
    out.swap(r.closes);
    return out;
}

std::string DescribeDialogCreate(const DialogCreate& c) {
    // Only the head of the line goes through the fixed buffer, and its numbers at full width stay
    // well below 256 characters. The text can be of any length, so it is appended as a string. The
    // title is not part of the line.
    char line[256];
    if (c.record) {
        std::snprintf(line, sizeof line,
                      "create record code=0x%08x settings=%u,%u,%u,%u string=0x%08x bytes=%u,%u "
                      "words=%u,%u text=\"",
                      c.errorCode, c.layout, c.buttonSet, c.showErrorCode, c.style, c.stringId,
                      c.flagA0, c.flagA1, c.valueA4, c.valueA8);
    } else if (c.descriptor == 0) {
        std::snprintf(line, sizeof line, "create kind none text=\"");
    } else {
        std::snprintf(line, sizeof line, "create kind %c text=\"", c.descriptor);
    }
    return std::string(line) + Escaped(c.text) + "\"";
}

bool AnswerNewestDialog(int32_t code, const uint32_t* word) {
    // The entry is copied out and the lock released before the listener runs, because a listener
    // that closes its dialog takes the same non-recursive mutex. The entry stays in open: an
    // answer alone does not count as a close.
    OpenDialog newest{0, nullptr};
    {
        Recorder& r = State();
        std::lock_guard<std::mutex> hold(r.lock);
        if (r.open.empty()) {
            return false;
        }
        newest = r.open.back();
    }
    // Only a dialog the library still shows holds its listener.
    bool shown = false;
    for (const qelplatform::DialogView& view : qelplatform::OpenDialogs()) {
        shown = shown || view.handle == newest.handle;
    }
    if (!shown) {
        return false;
    }
    newest.listener->OnResult(word != nullptr ? *word : static_cast<uint32_t>(newest.handle), code);
    return true;
}

}  // namespace pagetool

// The interposed library calls (see dialog_call_recorder.h).

int32_t CommonGuiDialog_Create(OruPlugin* plugin, const CommonGuiDialogParam* param,
                               DialogResultListener* listener, uint32_t option) {
    pagetool::DialogCreate c;
    c.record = true;
    // A null record is still noted, with the default zeros, and is forwarded as it came.
    if (param != nullptr) {
        c.errorCode = param->errorCode;
        c.layout = param->layout;
        c.buttonSet = param->buttonSet;
        c.showErrorCode = param->showErrorCode;
        c.style = param->style;
        c.stringId = param->stringId;
        c.flagA0 = param->flagA0;
        c.flagA1 = param->flagA1;
        c.valueA4 = param->valueA4;
        c.valueA8 = param->valueA8;
        c.text = pagetool::Utf8(param->text.GetText());
    }
    c.listener = listener;
    c.result = pagetool::RealCreate()(plugin, param, listener, option);
    const int32_t result = c.result;
    pagetool::Remember(std::move(c));
    return result;
}

int32_t CommonGuiDialog_CreateWithKind(OruPlugin* plugin, const char16_t* title,
                                       const char16_t* text, const CommonGuiDialogKind* kind,
                                       DialogResultListener* listener) {
    pagetool::DialogCreate c;
    c.descriptor = kind != nullptr ? kind->letter : 0;
    c.title = pagetool::Utf8(title);
    c.text = pagetool::Utf8(text);
    c.listener = listener;
    c.result = pagetool::RealCreateWithKind()(plugin, title, text, kind, listener);
    const int32_t result = c.result;
    pagetool::Remember(std::move(c));
    return result;
}

int32_t CommonGuiDialog_Close(int32_t handle) {
    {
        pagetool::Recorder& r = pagetool::State();
        std::lock_guard<std::mutex> hold(r.lock);
        // The handle is noted before the library is asked, so the list also holds closes that
        // match no open entry or that the library refuses.
        r.closes.push_back(handle);
        for (auto it = r.open.begin(); it != r.open.end(); ++it) {
            if (it->handle == handle) {
                r.open.erase(it);
                break;
            }
        }
    }
    return pagetool::RealClose()(handle);
}
