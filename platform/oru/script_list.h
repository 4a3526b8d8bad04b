// The script interpreter's own list (command `list PARENT N`): a "file_list"
// of 942 x 404 under `parent`, fed `rows` rows of template 0x27ad384a (root
// 0x63678fee), 108 high. Null when the template is missing or memory runs out.
#pragma once

#include <cstdint>

#include "platform/oru/oru.h"

namespace qelplatform {

OruListView* MakeDriverList(OruPlugin* plugin, OruWidget* parent, int32_t rows);

}  // namespace qelplatform
