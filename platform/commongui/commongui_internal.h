// What the host face reads of the common dialogs and the seam's switch. Not
// part of the module face.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qelplatform {

struct DialogView {
    int32_t handle = 0;
    char kind = 'A';  // 'A', 'B', 'C', or 'R' for a dialog made from a record
    uint32_t stringId = 0;
    uint32_t code = 0;
    std::string text;  // UTF-8
    std::vector<std::string> buttons;
    int32_t progress = 0;
};

// The open dialogs, oldest first.
std::vector<DialogView> OpenDialogs();
bool AnyDialogOpen();
// The top dialog answers `code` (a button of it, or the back key 3): its
// listener gets OnResult(handle, code). True when it was answered.
bool AnswerTopDialog(int32_t code);
// Closes the top dialog (as CommonGuiDialog_Close). False when none is open.
bool CloseTopDialog();
// The next `count` creates fail with kCommonGuiErrorRefused.
void FailDialogCreates(uint32_t count);

}  // namespace qelplatform
