// The dialog's framework plug-in.
#pragma once

#include "platform/oru/oru.h"

namespace core {

inline constexpr const char* kDialogPluginName = "hx_message_dialog_impl_plugin";

// OruPlugin::Find of the dialog's plug-in; null when the host has not loaded
// it (callers then quietly skip their framework work).
OruPlugin* FindDialogPlugin();

}  // namespace core
