/*
 * Small page and widget operations that tolerate a null widget or a failed lookup by doing nothing
 * or returning null. Lookups go by id; the functions that change state set the widget's flag first
 * and then bring its appearance into line.
 */
#include "pages/widget_helpers.h"

#include "core/dialog_plugin.h"

namespace pages {

OruIdParam MakeWidgetId(uint32_t hash) {
    return OruIdParam(hash);
}

OruPage* FindPageRoot(const core::TgoPageHandler& handler) {
    OruPlugin* plugin = core::FindDialogPlugin();
    if (plugin == nullptr) {
        return nullptr;
    }
    OruIdParam name;
    handler.GetPageName(name);
    return plugin->GetPage(name);
}

OruWidget* FindTypedChild(const OruWidget* root, uint32_t hash, const char* typeName) {
    if (root == nullptr) {
        return nullptr;
    }
    OruWidget* widget = root->FindChild(MakeWidgetId(hash));
    if (widget == nullptr || !widget->IsKindOf(typeName)) {
        return nullptr;
    }
    return widget;
}

void EnableWidget(OruWidget* widget) {
    if (widget == nullptr || widget->IsEnabled()) {
        return;
    }
    widget->SetEnabledFlag(true);
    widget->UpdateEnable(widget->GetSecondStateFlag());
}

void DisableWidget(OruWidget* widget) {
    if (widget == nullptr || !widget->IsEnabled()) {
        return;
    }
    widget->SetEnabledFlag(false);
    widget->UpdateEnable(false);
}

void HideWidget(OruWidget* widget, uint8_t animationId, const OruTransition* record,
                OruCallback* callback, float durationMs) {
    if (widget == nullptr) {
        // Ownership of the callback comes with the call, so it is freed here, where no transition
        // will take it; it is deleted without being run.
        delete callback;
        return;
    }
    widget->SetShownFlag(false);
    widget->SetAnimationId(animationId);
    // The state change (or the animation) waits out the record's delay too,
    // so that it lands with the transition's end.
    const float delayMs = durationMs + (record != nullptr ? 1000.0f * record->delaySeconds : 0.0f);
    // With durationMs 200 and a record delay of 0.5 seconds, delayMs is 200 + 500 = 700; without a
    // record it is 200.
    if (animationId == kNoAnimation) {
        widget->SetVisibleState(false, delayMs);
    } else {
        (void)widget->PlayAnimation(animationId, delayMs);
    }
    (void)widget->StartVisibilityTransition(false, kVisibilityTransitionKind, record, callback,
                                            durationMs);
}

void ShowWidget(OruWidget* widget, float durationMs) {
    if (widget == nullptr) {
        return;
    }
    // A widget already marked shown skips the state change, but the show transition below still
    // starts.
    if (!widget->GetShownFlag()) {
        widget->SetShownFlag(true);
        widget->SetAnimationId(kNoAnimation);
        widget->SetVisibleState(true, durationMs);
    }
    (void)widget->StartVisibilityTransition(true, kVisibilityTransitionKind, nullptr, nullptr,
                                            durationMs);
}

}  // namespace pages
