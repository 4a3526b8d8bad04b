// The host face's parts shared by host.cpp, render.cpp and script.cpp; each
// runs on the UI thread or under the UI lock. Not part of the module face.
#pragma once

#include <string>

#include "platform/oru/oru.h"

namespace qelplatform {

OruPage* HostTopPage();
// Whether the widget's timed state ends by itself (not only a repeating
// transition).
bool EndsByItself(const OruWidget* widget);
// Resolves "root", "0x...", "name:TEXT" or a resource name from the top page
// root (or from `from` when it is given).
OruWidget* FindByIdText(const std::string& idText, OruWidget* from = nullptr);
// The render of the top page, what covers it and the dialogs.
std::string RenderTop();
// The injections; each answers "ok" or "refused ...".
std::string PressWidget(OruWidget* widget);
std::string FocusWidget(OruWidget* widget);
std::string TapWidget(OruWidget* widget);
std::string NextWidget(OruWidget* widget);
std::string TypeInto(OruWidget* widget, const OruWString& text);
std::string CommitBox(OruWidget* widget);

}  // namespace qelplatform
