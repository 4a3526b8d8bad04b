// QelCommonGuiDialog: the system's message and progress dialogs (stand-in),
// headless widgets of the framework shown over the pages.
//
// - Handles are small ids (1 and up). 0, an unknown or a closed handle
//   answers kCommonGuiErrorBadHandle and changes nothing.
// - Descriptors: A no buttons, B Yes (4) and No (5), C OK (2); a dialog made
//   from a parameter record has OK (2). The back key answers 3 on every
//   dialog. The dialog's widget 18 is its progress (OruWidget::
//   SetProgressValue).
// - From a successful create the library owns the listener: it calls
//   OnResult(handle, code) on the UI thread, only while the dialog is open,
//   and deletes the listener when the dialog closes. After a failed create
//   the listener stays the caller's.
// - An open dialog takes the input: presses on the pages are refused.
// - Calls run on the UI thread or under the UI lock.
#pragma once

#include <cstdint>

#include "platform/oru/oru.h"

class OruPlugin;
class OruWidget;

inline constexpr int32_t kCommonGuiErrorBadHandle = static_cast<int32_t>(0x80AF6001);
inline constexpr int32_t kCommonGuiErrorInvalidArgument = static_cast<int32_t>(0x80AF6002);
inline constexpr int32_t kCommonGuiErrorNoMemory = static_cast<int32_t>(0x80AF6003);
// The failing-create seam.
inline constexpr int32_t kCommonGuiErrorRefused = static_cast<int32_t>(0x80AF6004);

// Result codes handed to the listener.
inline constexpr int32_t kCommonGuiResultOk = 2;
inline constexpr int32_t kCommonGuiResultBack = 3;
inline constexpr int32_t kCommonGuiResultYes = 4;
inline constexpr int32_t kCommonGuiResultNo = 5;

// The listener of a dialog's answer.
class DialogResultListener {
public:
    virtual ~DialogResultListener() = default;
    // `word` is the dialog's handle; `resultCode` the button (or the back key).
    virtual void OnResult(uint32_t word, int32_t resultCode) = 0;
};

// A second listener interface of the library (no call reaches it here).
class DialogSecondListener {
public:
    virtual ~DialogSecondListener() = default;
    virtual void OnDialogEvent(uint32_t word) = 0;
};

// A dialog kind: its letter and buttons.
struct CommonGuiDialogKind {
    char letter;
    int32_t buttonCount;
    int32_t buttons[2];
    const char* labels[2];
};
extern const CommonGuiDialogKind CommonGuiDialog_DialogKindA;
extern const CommonGuiDialogKind CommonGuiDialog_DialogKindB;
extern const CommonGuiDialogKind CommonGuiDialog_DialogKindC;

// A list the record carries (empty in every dialog the system makes).
struct CommonGuiDialogList {
    void* data = nullptr;
    uint32_t count = 0;
    uint32_t capacity = 0;
};

// The parameter record of CommonGuiDialog_Create, in a native layout. The
// library shows `text` when it is not empty, else the plug-in's string
// `stringId`; `errorCode` is shown with it when `showErrorCode` is 1. The
// other values are carried.
struct CommonGuiDialogParam {
    uint32_t errorCode = 0;
    uint32_t layout = 0;
    uint32_t buttonSet = 0;
    uint32_t showErrorCode = 0;
    uint32_t style = 0;
    uint32_t stringId = 0;
    OruWString text;
    CommonGuiDialogList textLines;
    OruWString title;
    CommonGuiDialogList options;
    CommonGuiDialogList entries;  // of 28-byte entries
    uint8_t flagA0 = 0;
    uint8_t flagA1 = 0;
    uint32_t valueA4 = 0;
    uint32_t valueA8 = 0;
};

// Resets the record to its defaults (all zero, empty texts and lists). 0, or
// kCommonGuiErrorInvalidArgument for null.
int32_t CommonGuiDialog_InitParam(CommonGuiDialogParam* param);
// Opens a dialog described by the record. The handle (1 and up), or
// kCommonGuiErrorInvalidArgument (null plug-in, record or listener),
// kCommonGuiErrorNoMemory, kCommonGuiErrorRefused (seam).
int32_t CommonGuiDialog_Create(OruPlugin* plugin, const CommonGuiDialogParam* param,
                               DialogResultListener* listener, uint32_t option);
// Opens a dialog of a kind with a title and a text (either may be null). A
// null kind is shown as kind A. Results as CommonGuiDialog_Create.
int32_t CommonGuiDialog_CreateWithKind(OruPlugin* plugin, const char16_t* title,
                                       const char16_t* text, const CommonGuiDialogKind* kind,
                                       DialogResultListener* listener);
// Closes the dialog and deletes its listener. 0 or kCommonGuiErrorBadHandle.
int32_t CommonGuiDialog_Close(int32_t handle);
// Widget `index` of an open dialog (18: the progress), or null.
OruWidget* CommonGuiDialog_GetWidget(int32_t handle, int32_t index);
