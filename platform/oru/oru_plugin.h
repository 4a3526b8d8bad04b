// QelOru plug-ins: a named plug-in of resources (page trees, templates,
// strings, images, animation lengths) and the pages made from it (part of
// oru.h).
//
// A plug-in is found by name once the host has loaded it
// (OruHost_LoadPlugin, platform/oru/oru_host.h); until then Find answers null.
// Find may be called from any thread; a plug-in object, once found, stays
// valid for the life of the process (its slot is reused by a later load).
// Its resources come from a resource file (resources/*.res; the format is
// documented at the top of resources/hx_message_dialog_impl_plugin.res).
//
// Pages: CreatePage returns the page root at once, empty; the page's tree is
// built and the page-created callback runs on a later frame, and only then
// does GetPage answer it. kOruEventPageShown follows on the page when it is
// shown, kOruEventPageClosing when it is closed (then kOruEventPageDestroyed
// on the root as it goes). Everything here runs on the UI thread or under the
// UI lock.
#pragma once

#include <cstdint>

#include "platform/oru/oru.h"
#include "platform/oru/oru_surface.h"
#include "platform/oru/oru_widget.h"
#include "platform/oru/oru_widget_kinds.h"

// The option record of page creation and closing. The dialog passes mode 2;
// pages of a higher layer cover those of a lower one (layer 0: the dialog's
// pages; popups use their own layer).
struct OruPageOption {
    int32_t mode = 0;
    int32_t layer = 0;
};

// Called once the page's tree has been built: (the record's word, the page,
// 0, 0).
using OruPageCreatedFunction = void (*)(uintptr_t word, OruPage* page, uintptr_t first,
                                        uintptr_t second);

// The page-creation record: the page's name (a fixed id with an empty name,
// or a run-time name with its hash) and the page-created callback.
struct OruPageCreateRecord {
    OruIdParam name;
    OruPageCreatedFunction function = nullptr;
    uintptr_t word = 0;
};

// Template options; the default applies the template as the resources hold it.
struct OruTemplateOption {
    uint32_t flags = 0;
};

// Observes the requests made through UnknownCC31A095 (the host's handler).
using OruPluginRequestHandler = void (*)(OruPlugin* plugin, int32_t code, void* userData);

class OruPlugin {
public:
    OruPlugin(const OruPlugin&) = delete;
    OruPlugin& operator=(const OruPlugin&) = delete;

    // The loaded plug-in of that name, or null. Any thread.
    static OruPlugin* Find(const char* name);

    const char* GetName() const { return name_; }
    // The resource file the host named when it loaded the plug-in ("" none).
    const char* GetResourceFile() const { return resourceFile_; }
    // The context its images (its own and those decoded for it) belong to;
    // lives as long as the plug-in.
    OruImageContext* GetImageContext() { return &imageContext_; }

    // --- pages -----------------------------------------------------------------
    // Creates the page named by record.name (its tree is the resources' page of
    // that id; a name the resources do not hold gives an empty root) and
    // returns its root at once, or null (out of memory, a failing page seam, or
    // a page of that name already open). The tree is built and record.function
    // called on the next frame.
    OruPage* CreatePage(const OruPageCreateRecord& record, const OruPageOption& option);
    // Without a page-created callback.
    OruPage* CreatePage(const OruIdParam& name, const OruPageOption& option);
    // Closes the open page of that name: kOruEventPageClosing on it, then
    // kOruEventPageDestroyed on its root, then the tree is freed. 0, or
    // kOruErrorNotFound when no such page is open.
    int32_t ClosePage(const OruIdParam& name, const OruPageOption& option);
    // The root of the page of that name once its tree is built, else null.
    OruPage* GetPage(const OruIdParam& name) const;

    // --- templates ---------------------------------------------------------------
    // Builds the template's widgets as the last children of `parent`. 0;
    // kOruErrorNoSuchResource for an id the plug-in does not hold;
    // kOruErrorInvalidArgument for a null parent; kOruErrorNoMemory (nothing
    // of the template is left under the parent); kOruErrorIo from the
    // failing-template seam.
    int32_t ApplyTemplate(OruWidget* parent, const OruIdParam& templateId,
                          const OruTemplateOption* option = nullptr);
    // Applies a template of one root widget and gives that root `widgetId`
    // (`extraId` is carried). The root, or null on any failure above.
    OruWidget* CreateTemplateWidget(OruWidget* parent, const OruIdParam& templateId,
                                    const OruIdParam& widgetId, const OruIdParam& extraId);

    // --- resources -------------------------------------------------------------------
    // The string resource with that id (its name is not compared), or an
    // empty text.
    OruWString GetString(const OruIdParam& id) const;
    // The image resource with that id, owned by the plug-in (setters take
    // their own references), or null.
    OruSurface* GetImage(const OruIdParam& id) const;
    // The readable name of the image (for renders), or null.
    const char* GetImageName(const OruSurface* image) const;
    // Length in milliseconds of animation `id` (0 when unknown).
    float GetAnimationLength(int32_t id) const;
    bool HasAnimation(int32_t id) const;
    // The readable name the resources give a fixed widget, template or page
    // id, or null.
    const char* GetResourceName(uint32_t id) const;

    // --- requests to the system shell --------------------------------------------
    // Records the request (1 finish, 2 friend list, 3 log list) and hands it
    // to the host's handler (OruHost_SetPluginRequestHandler). 0.
    int32_t UnknownCC31A095(int32_t code);

    // The framework's state of the plug-in (implementation).
    struct State;
    State* GetState() const { return state_; }

private:
    friend struct OruPluginRegistry;
    OruPlugin() = default;
    ~OruPlugin() = default;

    char name_[64] = {};
    char resourceFile_[4096] = {};
    OruImageContext imageContext_;
    State* state_ = nullptr;
};
