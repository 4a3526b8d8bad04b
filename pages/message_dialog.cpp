/*
 * Shows one common GUI dialog at a time and forwards its answer to the object's observers. A
 * static table indexed by message kind picks how the dialog is created and which text it gets.
 * Open copies the argument, closes what is open and runs SetUp, which gives the library a new
 * listener pointing at face_; the answer travels from that listener through the face to OnNotify.
 * The handle links the calls: Update and Destroy act on the library only while it is nonzero.
 */
#include "pages/message_dialog.h"

#include "common/format_string.h"
#include "common/text_format.h"
#include "core/dialog_plugin.h"
#include "pages/message_dialog_callback_object.h"

namespace pages {

namespace {

// How a kind's dialog is made.
enum class Form : uint8_t {
    kWithKind,   // CommonGuiDialog_CreateWithKind with the kind's text
    kErrorCode,  // a record with the error code and the string id
    kText,       // a record with the kind's text
};

enum class Descriptor : uint8_t { kNone, kA, kB, kC };

struct KindRow {
    uint32_t stringId;
    Descriptor descriptor;
    Form form;
};

// Sizes kKinds and bounds IsKnownKind. The table is indexed directly by kind, so the order of its
// rows gives the kind numbers their meaning.
constexpr int32_t kKindCount = 16;

// Kinds 4 to 15 name descriptor C, which no call receives: the record
// dialogs carry their string id or their text instead.
constexpr KindRow kKinds[kKindCount] = {
    {0x00000000u, Descriptor::kNone, Form::kWithKind},
    {0x632b6733u, Descriptor::kA, Form::kWithKind},
    {0xb608aff2u, Descriptor::kA, Form::kWithKind},
    {0x08502e93u, Descriptor::kB, Form::kWithKind},
    {0x59d5975fu, Descriptor::kC, Form::kErrorCode},
    {0xdb2420f4u, Descriptor::kC, Form::kErrorCode},
    {0xffc2faabu, Descriptor::kC, Form::kErrorCode},
    {0x2c7000cbu, Descriptor::kC, Form::kErrorCode},
    {0x74d14c19u, Descriptor::kC, Form::kText},
    {0xc51aa4a4u, Descriptor::kC, Form::kErrorCode},
    {0xd248462cu, Descriptor::kC, Form::kErrorCode},
    {0x29b76528u, Descriptor::kC, Form::kText},
    {0x07e31811u, Descriptor::kC, Form::kErrorCode},
    {0x5514ba2du, Descriptor::kC, Form::kErrorCode},
    {0x611188ebu, Descriptor::kC, Form::kText},
    {0x61e9a49cu, Descriptor::kC, Form::kText},
};

// Kind 15's rule lines and the mark that begins each of them.
constexpr uint32_t kRuleMark = 0xb4953820u;
constexpr uint32_t kRuleLines[] = {0xe38abdc6u, 0xf95c5e43u, 0x780f5c22u};
// The most destinations a message takes, shown by kind 11.
constexpr int32_t kMaxDestinations = 16;
// The library's progress widget.
constexpr int32_t kProgressWidget = 18;

const CommonGuiDialogKind* DescriptorOf(Descriptor d) {
    switch (d) {
        case Descriptor::kA:
            return &CommonGuiDialog_DialogKindA;
        case Descriptor::kB:
            return &CommonGuiDialog_DialogKindB;
        case Descriptor::kC:
            return &CommonGuiDialog_DialogKindC;
        case Descriptor::kNone:
            break;
    }
    // Only kind 0 has kNone in the table, so its create call gets a null descriptor.
    return nullptr;
}

bool IsKnownKind(int32_t kind) {
    return kind >= 0 && kind < kKindCount;
}

OruWString PluginString(const OruPlugin& plugin, uint32_t id) {
    return plugin.GetString(OruIdParam(id));
}

// The record settings every record dialog of the system carries.
void FillRecord(CommonGuiDialogParam& record, uint32_t errorCode, bool showCode, uint32_t stringId,
                const OruWString& text) {
    record.errorCode = errorCode;
    record.layout = 6;
    record.buttonSet = 2;
    record.showErrorCode = showCode ? 1 : 0;
    record.style = 2;
    record.stringId = stringId;
    record.text = text;
    record.flagA0 = 0;
    record.flagA1 = 1;
    record.valueA4 = 0;
    record.valueA8 = 0;
}

}  // namespace

TgoMessageDialog::TgoMessageDialog() : core::TgoGuiBase("TgoMessageDialog"), face_(this) {}

TgoMessageDialog::~TgoMessageDialog() {
    // Must run while face_ still exists: the listener holds a pointer to face_ and uses it for
    // RemoveObserver in its own destructor, which the library runs at close.
    Destroy();
}

void TgoMessageDialog::Open(common::Result& result, const core::PageArgument& argument) {
    result.SetCode(0);
    // The cast is unchecked, so callers must pass a MessageDialogArgument. SetUp later reads the
    // kind, code and text from this copy.
    argument_ = static_cast<const core::MessageDialogArgument&>(argument);
    plugin_ = core::FindDialogPlugin();
    if (plugin_ == nullptr) {
        return;
    }
    // One library dialog at a time: a second Open replaces the first.
    Destroy();
    SetUp();
}

void TgoMessageDialog::Close(common::Result& result) {
    result.SetCode(0);
    plugin_ = core::FindDialogPlugin();
    if (plugin_ != nullptr) {
        Destroy();
    }
}

void TgoMessageDialog::Destroy() {
    if (handle_ != 0) {
        (void)CommonGuiDialog_Close(handle_);
        // With the handle at 0, a later Open, Close or destructor finds nothing to close, so no
        // handle is closed twice.
        handle_ = 0;
    }
}

void TgoMessageDialog::Update(common::Result& result, const core::PageArgument& argument) {
    result.SetCode(0);
    argument_ = static_cast<const core::MessageDialogArgument&>(argument);
    if (argument_.kind != 2 || handle_ == 0) {
        return;
    }
    OruWidget* progress = CommonGuiDialog_GetWidget(handle_, kProgressWidget);
    if (progress != nullptr) {
        progress->SetProgressValue(argument_.value, 0, 0);
    }
}

void TgoMessageDialog::OnNotify(const common::Value& event) {
    Notify(event);
}

OruWString TgoMessageDialog::BuildDialogText(int32_t kind, const OruString& text) {
    OruPlugin* plugin = core::FindDialogPlugin();
    if (plugin == nullptr || !IsKnownKind(kind)) {
        return OruWString();
    }
    // The check above keeps the index within 0 to 15; a kind of 16 or -1 has already returned an
    // empty text.
    const KindRow& row = kKinds[kind];
    switch (kind) {
        case 4:
        case 5:
        case 6:
        case 7:
        case 9:
            return OruWString();
        case 8: {
            OruWString out = PluginString(*plugin, row.stringId);
            out.Append(u"\n");
            out.Append(Oru_Utf8ToWString(text.GetText(), text.GetLength()));
            return out;
        }
        case 11: {
            // The limit 16 becomes the text "16", which then takes the place of %1 in the
            // template, so the number shown follows kMaxDestinations.
            const OruWString number = common::FormatWideString(u"%d", kMaxDestinations);
            const OruWString templ = PluginString(*plugin, row.stringId);
            return common::ExpandMessageTemplate(templ.GetText(), number.GetText());
        }
        case 15: {
            const OruWString mark = PluginString(*plugin, kRuleMark);
            OruWString out = PluginString(*plugin, row.stringId);
            out.Append(u"\n");
            // The break added above plus the one that starts the first pass make the empty line
            // after the headline; later passes add one break each, and the text ends without one.
            for (uint32_t line : kRuleLines) {
                out.Append(u"\n");
                out.Append(mark);
                out.Append(PluginString(*plugin, line));
            }
            return out;
        }
        default:
            return PluginString(*plugin, row.stringId);
    }
}

void TgoMessageDialog::SetUp() {
    if (!IsKnownKind(argument_.kind)) {
        return;
    }
    TgoMessageDialogCallbackObject* listener = new TgoMessageDialogCallbackObject(&face_);
    if (listener == nullptr) {
        return;
    }
    const KindRow& row = kKinds[argument_.kind];
    // Stays in place when CommonGuiDialog_InitParam fails and no create call is made, so that case
    // reaches the failure branch below too.
    int32_t handle = kCommonGuiErrorInvalidArgument;
    if (row.form == Form::kWithKind) {
        const OruWString text = BuildDialogText(argument_.kind, argument_.text);
        handle = CommonGuiDialog_CreateWithKind(plugin_, u"", text.GetText(),
                                                DescriptorOf(row.descriptor), listener);
    } else {
        CommonGuiDialogParam record;
        if (CommonGuiDialog_InitParam(&record) == 0) {
            if (row.form == Form::kErrorCode) {
                // Kind 4, for example, gives the argument's code, shown, with id 0x59d5975f and an
                // empty text; kind 8 takes the other branch with code 0, not shown, id 0 and the
                // built text.
                FillRecord(record, static_cast<uint32_t>(argument_.code), true, row.stringId,
                           OruWString());
            } else {
                FillRecord(record, 0, false, 0, BuildDialogText(argument_.kind, argument_.text));
            }
            handle = CommonGuiDialog_Create(plugin_, &record, listener, 0);
        }
    }
    // Zero counts as failure as well, since handle_ uses 0 for no dialog.
    if (handle <= 0) {
        // The library took nothing: the listener is still ours.
        delete listener;
        return;
    }
    handle_ = handle;
}

core::TgoGuiBase* CreateMessageDialog() {
    return new TgoMessageDialog;
}

}  // namespace pages
