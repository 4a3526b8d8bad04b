// What every page does with its widgets: find its page and its typed
// widgets, enable and disable them, hide and show them, and the tint of an
// avatar panel whose colour is not known yet.
//
// None of these reports an error: a missing plug-in, page root or widget (or
// one of another class than expected) makes the caller's step do nothing.
// UI thread only, or under the UI lock.
#pragma once

#include <cstdint>

#include "core/page_registry.h"
#include "platform/oru/oru.h"

namespace pages {

// The grey {0.6, 0.6, 0.6, 1.0} of an avatar panel while no avatar colour is
// known.
inline constexpr OruVector4 kAvatarGrey{0.6f, 0.6f, 0.6f, 1.0f};

// Animation id meaning "no animation: change at once".
inline constexpr uint8_t kNoAnimation = 0xff;
// The framework's plain transition kind for show and hide.
inline constexpr int32_t kVisibilityTransitionKind = 2;

// {empty name, hash}: how widgets, templates, texts and images are named.
OruIdParam MakeWidgetId(uint32_t hash);

// The root widget of the page `handler` names, once the framework has built
// it; null without the plug-in or before the page-created callback.
OruPage* FindPageRoot(const core::TgoPageHandler& handler);

// The widget `hash` under `root` when it is of the framework class whose
// type name is `typeName` (OruWidgetTypeA::GetTypeName() ...); else null.
OruWidget* FindTypedChild(const OruWidget* root, uint32_t hash, const char* typeName);
// The same with the class given as a type.
template <class WidgetClass>
OruWidget* FindTypedChild(const OruWidget* root, uint32_t hash) {
    return FindTypedChild(root, hash, WidgetClass::GetTypeName());
}

// Sets the enabled flag and brings the look in line (animated when the
// widget's second state flag says so); nothing when it is set already.
void EnableWidget(OruWidget* widget);
// Clears the enabled flag and brings the look in line at once; nothing when
// it is clear already.
void DisableWidget(OruWidget* widget);

// Hides the widget: clears its shown flag, keeps `animationId`, and changes
// its state (kNoAnimation) or plays that animation `durationMs` plus 1000
// times the record's delay (in seconds) from now; then starts the hide
// transition with the record and the callback (owned; may be null), which
// ends `durationMs` plus the record's delay and duration from now.
void HideWidget(OruWidget* widget, uint8_t animationId, const OruTransition* record,
                OruCallback* callback, float durationMs);
// Shows the widget: when its shown flag is clear, sets it, keeps
// kNoAnimation and makes it visible at once; then in any case starts the
// show transition of `durationMs`.
void ShowWidget(OruWidget* widget, float durationMs);
// The pages' usual forms: at once, no record, no callback.
inline void HideWidget(OruWidget* widget) {
    HideWidget(widget, kNoAnimation, nullptr, nullptr, 0.0f);
}
inline void ShowWidget(OruWidget* widget) {
    ShowWidget(widget, 0.0f);
}

// The registry's mailer-ready flag: set when the mailer's session came up
// (the registry's shown broadcast), false before.
inline bool IsMailerReady() {
    return core::IsPageShown();
}

}  // namespace pages
