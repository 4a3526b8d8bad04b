// The common dialogs: a table of open dialogs by small handle.
#include "platform/commongui/commongui.h"

#include <algorithm>
#include <new>

#include "platform/commongui/commongui_internal.h"
#include "platform/oru/oru.h"

const CommonGuiDialogKind CommonGuiDialog_DialogKindA = {'A', 0, {0, 0}, {nullptr, nullptr}};
const CommonGuiDialogKind CommonGuiDialog_DialogKindB = {
    'B', 2, {kCommonGuiResultYes, kCommonGuiResultNo}, {"Yes", "No"}};
const CommonGuiDialogKind CommonGuiDialog_DialogKindC = {'C', 1, {kCommonGuiResultOk, 0},
                                                         {"OK", nullptr}};

namespace {

constexpr int32_t kProgressWidget = 18;
constexpr int32_t kMaxDialogs = 64;

// Has no destructor that releases its pointers, so CommonGuiDialog_Close must destroy the progress
// widget and delete the listener itself.
struct Dialog {
    int32_t handle = 0;
    char kind = 'A';
    uint32_t stringId = 0;
    uint32_t code = 0;
    OruWString text;
    const CommonGuiDialogKind* buttons = &CommonGuiDialog_DialogKindA;
    DialogResultListener* listener = nullptr;
    OruWidget* progress = nullptr;
};

struct Dialogs {
    std::vector<Dialog> open;  // oldest first
    // Drops by one per refused create: set to 2, the next two fail and the third goes through.
    uint32_t failCreates = 0;
    // While a listener's OnResult runs, a close of its dialog keeps the
    // listener until the call has returned.
    DialogResultListener* answering = nullptr;
    bool answeringClosed = false;
};

Dialogs& State() {
    static Dialogs* dialogs = new Dialogs();
    return *dialogs;
}

// The result points into the vector, so it holds only until the next open or close.
Dialog* Find(int32_t handle) {
    if (handle <= 0) {
        return nullptr;
    }
    for (Dialog& d : State().open) {
        if (d.handle == handle) {
            return &d;
        }
    }
    return nullptr;
}

// With 1 and 3 open this gives 2, so a closed handle can come back naming a newer dialog. The
// search ends by 64, because Open refuses at 64 dialogs before calling it.
int32_t SmallestFreeHandle() {
    for (int32_t handle = 1;; ++handle) {
        if (Find(handle) == nullptr) {
            return handle;
        }
    }
}

// Shared tail of both create calls. The listener is taken over only by a successful push; the
// failure paths leave it alone, so the caller still owns it.
int32_t Open(Dialog dialog, DialogResultListener* listener) {
    Dialogs& s = State();
    if (s.failCreates > 0) {
        --s.failCreates;
        return kCommonGuiErrorRefused;
    }
    if (static_cast<int32_t>(s.open.size()) >= kMaxDialogs) {
        return kCommonGuiErrorNoMemory;
    }
    dialog.progress = OruWidget::Create(OruWidgetKind::kA, nullptr, OruIdParam(kProgressWidget));
    if (dialog.progress == nullptr) {
        return kCommonGuiErrorNoMemory;
    }
    dialog.handle = SmallestFreeHandle();
    dialog.listener = listener;
    try {
        s.open.push_back(std::move(dialog));
    } catch (...) {
        // The pointer can still be read after std::move, because moving a raw pointer copies it.
        // Without this call the widget would outlive a dialog that never opened.
        dialog.progress->Destroy();
        return kCommonGuiErrorNoMemory;
    }
    return s.open.back().handle;
}

}  // namespace

// The record must already be constructed, since the assignment replaces its live texts.
int32_t CommonGuiDialog_InitParam(CommonGuiDialogParam* param) {
    if (param == nullptr) {
        return kCommonGuiErrorInvalidArgument;
    }
    *param = CommonGuiDialogParam();
    return 0;
}

int32_t CommonGuiDialog_Create(OruPlugin* plugin, const CommonGuiDialogParam* param,
                               DialogResultListener* listener, uint32_t option) {
    (void)option;
    if (plugin == nullptr || param == nullptr || listener == nullptr) {
        return kCommonGuiErrorInvalidArgument;
    }
    Dialog dialog;
    dialog.kind = 'R';
    dialog.stringId = param->stringId;
    dialog.code = param->errorCode;
    dialog.buttons = &CommonGuiDialog_DialogKindC;
    // The string is looked up once, at creation; the dialog keeps the resulting text, not the
    // plug-in.
    dialog.text = param->text.IsEmpty() ? plugin->GetString(OruIdParam(param->stringId))
                                        : param->text;
    return Open(std::move(dialog), listener);
}

int32_t CommonGuiDialog_CreateWithKind(OruPlugin* plugin, const char16_t* title,
                                       const char16_t* text, const CommonGuiDialogKind* kind,
                                       DialogResultListener* listener) {
    (void)title;
    if (plugin == nullptr || listener == nullptr) {
        return kCommonGuiErrorInvalidArgument;
    }
    if (kind == nullptr) {
        kind = &CommonGuiDialog_DialogKindA;
    }
    Dialog dialog;
    dialog.kind = kind->letter;
    // Keeps the address, not a copy, so a caller's own kind must outlive the dialog.
    dialog.buttons = kind;
    dialog.text = OruWString(text == nullptr ? u"" : text);
    return Open(std::move(dialog), listener);
}

int32_t CommonGuiDialog_Close(int32_t handle) {
    Dialogs& s = State();
    auto it = std::find_if(s.open.begin(), s.open.end(),
                           [handle](const Dialog& d) { return d.handle == handle; });
    if (handle <= 0 || it == s.open.end()) {
        return kCommonGuiErrorBadHandle;
    }
    // The entry leaves the table before the widget and listener are destroyed, so code run by
    // their destruction finds the handle closed.
    Dialog dialog = std::move(*it);
    s.open.erase(it);
    dialog.progress->Destroy();
    // The close came from within this listener's own OnResult. Deleting it now would destroy the
    // object whose method is running, so AnswerTopDialog deletes it afterwards.
    if (dialog.listener == s.answering) {
        s.answeringClosed = true;
    } else {
        delete dialog.listener;
    }
    return 0;
}

OruWidget* CommonGuiDialog_GetWidget(int32_t handle, int32_t index) {
    Dialog* dialog = Find(handle);
    if (dialog == nullptr || index != kProgressWidget) {
        return nullptr;
    }
    return dialog->progress;
}

namespace qelplatform {

// A snapshot, oldest first, so the last view is the dialog that AnswerTopDialog and CloseTopDialog
// act on.
std::vector<DialogView> OpenDialogs() {
    std::vector<DialogView> views;
    for (const Dialog& d : State().open) {
        DialogView v;
        v.handle = d.handle;
        v.kind = d.kind;
        v.stringId = d.stringId;
        v.code = d.code;
        OruString utf8 = Oru_WStringToUtf8(d.text);
        v.text.assign(utf8.GetText(), static_cast<size_t>(utf8.GetLength()));
        for (int32_t i = 0; i < d.buttons->buttonCount; ++i) {
            v.buttons.emplace_back(d.buttons->labels[i]);
        }
        v.progress = d.progress->GetProgressValue();
        views.push_back(std::move(v));
    }
    return views;
}

bool AnyDialogOpen() { return !State().open.empty(); }

// Delivers only the back code or a button of the newest dialog: with kind C on top, 2 and 3 reach
// the listener and 4 is refused. Answering does not itself close the dialog; that takes a call to
// CommonGuiDialog_Close.
bool AnswerTopDialog(int32_t code) {
    Dialogs& s = State();
    if (s.open.empty()) {
        return false;
    }
    const Dialog& top = s.open.back();
    bool known = code == kCommonGuiResultBack;
    for (int32_t i = 0; i < top.buttons->buttonCount; ++i) {
        known = known || top.buttons->buttons[i] == code;
    }
    if (!known) {
        return false;
    }
    // Copied out because OnResult may close or open dialogs, after which top can refer to a
    // removed or moved entry.
    DialogResultListener* listener = top.listener;
    s.answering = listener;
    s.answeringClosed = false;
    listener->OnResult(static_cast<uint32_t>(top.handle), code);
    s.answering = nullptr;
    if (s.answeringClosed) {
        delete listener;
    }
    return true;
}

bool CloseTopDialog() {
    Dialogs& s = State();
    return !s.open.empty() && CommonGuiDialog_Close(s.open.back().handle) == 0;
}

// Replaces the remaining count rather than adding to it; 0 cancels pending refusals.
void FailDialogCreates(uint32_t count) { State().failCreates = count; }

}  // namespace qelplatform
