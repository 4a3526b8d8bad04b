/*
 * Searches for the plug-in by name on each call, caching nothing.
 */
#include "core/dialog_plugin.h"

namespace core {

OruPlugin* FindDialogPlugin() { return OruPlugin::Find(kDialogPluginName); }

}  // namespace core
