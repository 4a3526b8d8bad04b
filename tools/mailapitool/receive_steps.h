// The steps that read: the string mode, the new-message sync, the lists,
// counts and look-ups of the cache, reading a message whole, and a flag
// change. Output as tools/mailapitool/step_support.h says; each step's
// failing operation prints "error OPCODE RESULT" and exits 1.
#pragma once

#include "tools/mailapitool/tool_steps.h"

#include <cstdint>
#include <string>

namespace mailapitool {

// The string mode the steps pass and read texts in (0 after a start).
int32_t CurrentMode();
// A UTF-8 text from the command line in the current mode, with its
// terminator (two zero bytes in mode 0).
bool ModeTextOf(const std::string& utf8, std::string* out);

bool CheckMode(const Step& step, std::string* problem);
bool CheckList(const Step& step, std::string* problem);
bool CheckRead(const Step& step, std::string* problem);
bool CheckFlag(const Step& step, std::string* problem);
StepResult RunMode(const Step& step);
StepResult RunSync(const Step& step);
StepResult RunList(const Step& step);
StepResult RunInfo(const Step& step);
StepResult RunCount(const Step& step);
StepResult RunGroups(const Step& step);
StepResult RunFolders(const Step& step);
StepResult RunRead(const Step& step);
StepResult RunFlag(const Step& step);

}  // namespace mailapitool
