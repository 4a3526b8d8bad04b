// Records what the program asks of the common GUI dialog library: each
// CommonGuiDialog_Create and CommonGuiDialog_CreateWithKind with what it was
// given and what it answered, and the dialogs it opened until they are
// closed; and answers an open dialog with any result code.
//
// It works by interposition: dialog_call_recorder.cpp defines the three
// library calls in the program itself (so the statically linked pages reach
// these definitions), records, and forwards to the library's own ones, found
// with dlsym(RTLD_NEXT) under their C++ mangled names (as
// tests/common/allocation_fault.cpp does for the allocator). Only programs
// that link this object are affected: pagetool and the pages' tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/commongui/commongui.h"

namespace pagetool {

struct DialogCreate {
    // CommonGuiDialog_Create (a record); else CommonGuiDialog_CreateWithKind.
    bool record = false;
    // The record's values (record creates).
    uint32_t errorCode = 0;
    uint32_t layout = 0;
    uint32_t buttonSet = 0;
    uint32_t showErrorCode = 0;
    uint32_t style = 0;
    uint32_t stringId = 0;
    uint8_t flagA0 = 0;
    uint8_t flagA1 = 0;
    uint32_t valueA4 = 0;
    uint32_t valueA8 = 0;
    // The descriptor's letter, 0 for none (kind creates).
    char descriptor = 0;
    // The title (kind creates) and the text, UTF-8.
    std::string title;
    std::string text;
    DialogResultListener* listener = nullptr;
    // The library's answer: the handle, or its error code.
    int32_t result = 0;
};

// The creates since the last take, in order.
std::vector<DialogCreate> TakeDialogCreates();
// Closes seen since the last take (their handles, in order).
std::vector<int32_t> TakeDialogCloses();

// One line:
//   create record code=0x%08x settings=A,B,C,D string=0x%08x bytes=E,F words=G,H text="..."
//   create kind A|B|C|none text="..."
// with the texts' line breaks as \n (and \ and " escaped).
std::string DescribeDialogCreate(const DialogCreate& create);

// The newest dialog created (through the recorded calls) and still open
// answers `code`: its listener gets OnResult(word, code), with the dialog's
// handle as the word when `word` is null. False when no such dialog is open.
bool AnswerNewestDialog(int32_t code, const uint32_t* word);

}  // namespace pagetool
