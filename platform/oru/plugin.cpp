// Plug-ins: the registry of loaded plug-ins, their resources, templates and
// pages.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <unordered_map>

#include "platform/oru/oru.h"
#include "platform/oru/plugin_internal.h"
#include "platform/oru/resource_file.h"
#include "platform/oru/surface_bridge.h"
#include "platform/oru/ui_internal.h"

namespace qelplatform {
namespace {

// Upper bound on ui.pluginRequests as kept by OruPlugin::UnknownCC31A095: with 256 entries stored,
// the oldest one is erased before the next is appended.
constexpr size_t kRequestListCapacity = 256;

// Maps each id to its position in the vector, so the vector must not be reordered afterwards.
// emplace keeps the first entry of a repeated id: ids 7, 9, 7 give 7 -> 0 and 9 -> 1, and the
// third entry can't be found by id.
template <class Entry>
void IndexById(const std::vector<Entry>& entries, std::unordered_map<uint32_t, size_t>* index) {
    for (size_t i = 0; i < entries.size(); ++i) {
        index->emplace(entries[i].id, i);
    }
}

// The hash decides first and the name settles a collision. An id without a name matches only
// another id without a name, so a bare hash does not find a page that was opened with a name.
bool MatchesName(const OruIdParam& wanted, const OruIdParam& have) {
    if (wanted.GetHash() != have.GetHash()) {
        return false;
    }
    if (!wanted.HasName()) {
        return !have.HasName();
    }
    return wanted.GetName() == have.GetName();
}

// Copies a parsed definition straight into the widget's state; only text and image go through the
// widget's setters. resourceName borrows the definition's characters, so the plug-in's parsed
// resources must outlive the widget's use of it.
void ApplyDefinition(OruPlugin* plugin, const ResourceWidget& def, OruWidget* widget) {
    OruWidgetState* s = widget->GetState();
    s->resourceName = def.name.c_str();
    s->props[kPropPosition] = def.position;
    s->props[kPropSize] = def.size;
    s->props[kPropColor] = def.color;
    s->props[kPropOpacity] = OruVector4(def.opacity, 0.0f, 0.0f, 0.0f);
    s->visible = !def.hidden;
    s->shownFlag = !def.hidden;
    s->enabledFlag = !def.disabled;
    s->secondStateFlag = def.animate;
    s->alignH = def.alignH;
    s->alignV = def.alignV;
    s->maxLength = def.maxLength;
    // Only kind kB honours `fixed`; other kinds keep the autoSize value they were made with.
    if (def.kind == OruWidgetKind::kB && def.fixed) {
        s->autoSize = false;
    }
    const OruPlugin::State* ps = plugin->GetState();
    if (!def.text.empty()) {
        // def.text is the name of a string resource, not the text itself. A name that isn't in the
        // table leaves the widget's text as it was.
        auto it = ps->stringByName.find(def.text);
        if (it != ps->stringByName.end()) {
            (void)widget->SetText(ps->strings[it->second]);
        }
    }
    if (!def.image.empty()) {
        auto it = ps->imageByName.find(def.image);
        if (it != ps->imageByName.end()) {
            (void)widget->SetImage(ps->images[it->second]);
        }
    }
}

}  // namespace

// Makes the widgets in list order and hangs each under its parent. A parent of -1 means the
// caller's `parent`, other values index this same list: parents -1, 0, 0 give one root with two
// children. A parent must therefore stand before its children in the list. *roots is written only
// on success.
int32_t BuildResourceWidgets(OruPlugin* plugin, const std::vector<ResourceWidget>& widgets,
                             OruWidget* parent, std::vector<OruWidget*>* roots) {
    std::vector<OruWidget*> made;
    made.reserve(widgets.size());
    std::vector<OruWidget*> ownRoots;
    for (const ResourceWidget& def : widgets) {
        OruWidget* under = def.parent < 0 ? parent : made[static_cast<size_t>(def.parent)];
        OruIdParam id = def.named ? OruIdParam(def.name.c_str(), def.id) : OruIdParam(def.id);
        OruWidget* widget = OruWidgetAccess::Make(def.kind, id);
        if (widget == nullptr) {
            // Releasing the roots is enough to undo a partial build, because the other widgets
            // made so far were attached below them.
            for (OruWidget* root : ownRoots) {
                ReleaseWidget(root);
            }
            return kOruErrorNoMemory;
        }
        ApplyDefinition(plugin, def, widget);
        AttachWidget(widget, under);
        // Every widget is pushed, roots and children alike, so that made[i] stays the widget of
        // widgets[i] and later parent indexes hit the right one.
        made.push_back(widget);
        if (def.parent < 0) {
            ownRoots.push_back(widget);
        }
    }
    if (roots != nullptr) {
        *roots = std::move(ownRoots);
    }
    return kOruOk;
}

// Searches the open pages of this plug-in only, including those whose tree has not been built yet.
// CreatePage relies on that to refuse a second page of the same name before the first has been
// through a frame.
OruPage* FindOpenPage(const OruPlugin* plugin, uint32_t hash, const OruString& name) {
    OruIdParam wanted(name.GetText(), hash);
    for (OruPage* page : Ui().pages) {
        if (page->GetPlugin() == plugin && MatchesName(wanted, page->GetPageId())) {
            return page;
        }
    }
    return nullptr;
}

// Second half of page creation: CreatePage only registers a page, and this builds its tree, runs
// its callback and raises the shown event. It works on a snapshot because callbacks may open or
// close pages and so change ui.pages; a page opened by a callback waits for the next call.
void FrameCreatePages() {
    UiRuntime& ui = Ui();
    std::vector<OruPage*> waiting;
    for (OruPage* page : ui.pages) {
        if (!page->IsCreated()) {
            waiting.push_back(page);
        }
    }
    for (OruPage* page : waiting) {
        // The snapshot pointer may be stale by now, so it is only compared with the list and not
        // dereferenced until it has been found there.
        if (std::find(ui.pages.begin(), ui.pages.end(), page) == ui.pages.end()) {
            continue;  // closed by an earlier page's callback
        }
        PageState* ps = page->GetState()->pageState;
        const OruPlugin::State* plugin = ps->plugin->GetState();
        // A page without a resource block of its id is still created: it gets no widgets from
        // here, but its callback runs all the same.
        auto it = plugin->pageIndex.find(page->GetPageId().GetHash());
        if (it != plugin->pageIndex.end() &&
            BuildResourceWidgets(ps->plugin, plugin->resources.pages[it->second].widgets, page,
                                 nullptr) != kOruOk) {
            continue;  // out of memory: tried again on the next frame
        }
        if (it != plugin->pageIndex.end()) {
            page->GetState()->resourceName = plugin->resources.pages[it->second].name.c_str();
        }
        // Set before the callback, so that GetPage already returns this page when the callback
        // asks for it.
        ps->created = true;
        if (ps->record.function != nullptr) {
            EnterDispatch();
            ps->record.function(ps->record.word, page, 0, 0);
            LeaveDispatch();
        }
        if (!page->GetState()->destroyed && ps->active) {
            page->RaiseEvent(kOruEventPageShown);
        }
    }
}

// Collects the pages first, so that Destroy may change ui.pages without disturbing the loop.
// Unlike ClosePage, this raises no kOruEventPageClosing itself.
void DestroyPluginPages(OruPlugin* plugin) {
    std::vector<OruPage*> pages;
    for (OruPage* page : Ui().pages) {
        if (page->GetPlugin() == plugin) {
            pages.push_back(page);
        }
    }
    for (OruPage* page : pages) {
        page->Destroy();
    }
}

}  // namespace qelplatform

using namespace qelplatform;

// The registry: a fixed table of plug-in slots. A slot's storage lives as
// long as the process, so a plug-in found before an unload (by an image job
// on its own thread) is never a dangling pointer; a later load reuses it.
struct OruPluginRegistry {
    // At most eight plug-ins are loaded at once; with all slots taken, Load returns
    // kOruErrorNoMemory.
    static constexpr int32_t kSlots = 8;

    // Guards `slots` and `loaded`. IndexOf and FreeSlot do not take it themselves, and since
    // std::mutex is not recursive, they must be called with it held and must not call Find.
    std::mutex lock;
    OruPlugin* slots[kSlots] = {};
    bool loaded[kSlots] = {};

    // The registry is allocated once and not deleted, so it stays usable while static objects are
    // being destroyed at exit.
    static OruPluginRegistry& Instance() {
        static OruPluginRegistry* registry = new OruPluginRegistry();
        return *registry;
    }

    // The loaded slot of that name, or -1 (lock held).
    int32_t IndexOf(const char* name) const {
        for (int32_t i = 0; i < kSlots; ++i) {
            // The loaded flag is tested first because a slot that was never used holds a null
            // pointer.
            if (loaded[i] && std::strcmp(slots[i]->name_, name) == 0) {
                return i;
            }
        }
        return -1;
    }

    OruPlugin* Find(const char* name) {
        std::lock_guard<std::mutex> hold(lock);
        int32_t i = IndexOf(name);
        return i < 0 ? nullptr : slots[i];
    }

    // A free slot whose images have all gone, made when needed (lock held).
    OruPlugin* FreeSlot(int32_t* index) {
        // Takes the first slot that is neither loaded nor still holding live surfaces, so a reused
        // plug-in object starts without images of its former user. A failed allocation ends the
        // search at once.
        for (int32_t i = 0; i < kSlots; ++i) {
            if (loaded[i]) {
                continue;
            }
            if (slots[i] == nullptr) {
                slots[i] = new (std::nothrow) OruPlugin();
                if (slots[i] == nullptr) {
                    return nullptr;
                }
            }
            if (slots[i]->imageContext_.GetLiveSurfaceCount() != 0) {
                continue;  // images of an unloaded plug-in still live here
            }
            *index = i;
            return slots[i];
        }
        return nullptr;
    }

    // Parses the file before touching the registry, so a bad file leaves every slot as it was. A
    // null or empty `file` gives a plug-in without resources. Names of 1 to 63 bytes are accepted,
    // and a name already loaded gives kOruErrorBusy. Until the state is handed to the plug-in,
    // each error path has to delete it.
    int32_t Load(const char* name, const char* file) {
        if (name == nullptr || name[0] == '\0' || std::strlen(name) > 63 ||
            (file != nullptr && std::strlen(file) > 4095)) {
            return kOruErrorInvalidArgument;
        }
        auto* state = new (std::nothrow) OruPlugin::State();
        if (state == nullptr) {
            return kOruErrorNoMemory;
        }
        if (file != nullptr && file[0] != '\0') {
            ResourceError error;
            int32_t status = LoadResourceFile(file, &state->resources, &error);
            if (status != kOruOk) {
                delete state;
                return status;
            }
        }
        OruPlugin* plugin = nullptr;
        int32_t index = -1;
        {
            std::lock_guard<std::mutex> hold(lock);
            if (IndexOf(name) >= 0) {
                delete state;
                return kOruErrorBusy;
            }
            plugin = FreeSlot(&index);
            if (plugin == nullptr) {
                delete state;
                return kOruErrorNoMemory;
            }
            // The name must be in place before IndexResources runs, which copies it into the
            // state.
            std::snprintf(plugin->name_, sizeof(plugin->name_), "%s", name);
            std::snprintf(plugin->resourceFile_, sizeof(plugin->resourceFile_), "%s",
                          file == nullptr ? "" : file);
        }
        // The slot is reserved (not yet loaded): the host loads on one thread.
        IndexResources(plugin, state);
        // The state is attached before the loaded flag is raised, so Find does not hand out a
        // plug-in that is still being filled.
        plugin->state_ = state;
        std::lock_guard<std::mutex> hold(lock);
        loaded[index] = true;
        return kOruOk;
    }

    // Destroys the plug-in's pages, checks that nobody else uses its images, then drops its state.
    // When it returns kOruErrorBusy the plug-in stays loaded with its resources, but its pages
    // have already been destroyed. The slot object itself is kept for a later Load.
    int32_t Unload(const char* name) {
        if (name == nullptr) {
            return kOruErrorInvalidArgument;
        }
        OruPlugin* plugin = Find(name);
        if (plugin == nullptr) {
            return kOruErrorNotFound;
        }
        DestroyPluginPages(plugin);
        OruPlugin::State* state = plugin->state_;
        // Busy while anything but the plug-in's own images keeps a surface alive.
        int32_t own = 0;
        // A count of 1 means only the plug-in holds the image. Null entries are images that could
        // not be made and are not counted: with entries a, null, c, `own` is 2, and a live count
        // of 3 then means some other surface still lives in this context.
        for (OruSurface* image : state->images) {
            if (image != nullptr) {
                if (image->GetRefCount() != 1) {
                    return kOruErrorBusy;
                }
                ++own;
            }
        }
        if (plugin->imageContext_.GetLiveSurfaceCount() != own) {
            return kOruErrorBusy;
        }
        {
            std::lock_guard<std::mutex> hold(lock);
            // The flag falls first, so Find stops returning the plug-in before its images and
            // state go away.
            loaded[IndexOf(name)] = false;
        }
        for (OruSurface* image : state->images) {
            SurfaceRelease(image);
        }
        // The plug-in object outlives its state, and its getters test state_ for null. Names
        // handed out by GetResourceName and GetImageName point into the state and end with it.
        plugin->state_ = nullptr;
        delete state;
        return kOruOk;
    }

    // Indexes the parsed resources and makes the plug-in's images.
    static void IndexResources(OruPlugin* plugin, OruPlugin::State* state) {
        // The maps below keep c_str pointers into these resources, so the set must not be changed
        // or moved once it is indexed.
        const ResourceSet& r = state->resources;
        state->name = plugin->name_;
        IndexById(r.pages, &state->pageIndex);
        IndexById(r.templates, &state->templateIndex);
        IndexById(r.strings, &state->stringIndex);
        IndexById(r.images, &state->imageIndex);
        // Pages, templates and their widgets share one id-to-name map. The first name entered for
        // an id wins: pages come before templates, and a block before its own widgets.
        for (const auto* blocks : {&r.pages, &r.templates}) {
            for (const auto& block : *blocks) {
                state->resourceNames.emplace(block.id, block.name.c_str());
                for (const auto& w : block.widgets) {
                    state->resourceNames.emplace(w.id, w.name.c_str());
                }
            }
        }
        // Strings are converted in file order, so one position serves both stringIndex (by id) and
        // stringByName (by name).
        for (size_t i = 0; i < r.strings.size(); ++i) {
            state->strings.push_back(Oru_Utf8ToWString(
                r.strings[i].utf8.c_str(), static_cast<int32_t>(r.strings[i].utf8.size())));
            state->stringByName.emplace(r.strings[i].name, i);
        }
        for (size_t i = 0; i < r.images.size(); ++i) {
            const ResourceImage& image = r.images[i];
            OruSurface* surface = SurfaceCreateFilled(plugin->GetImageContext(), image.width,
                                                      image.height, image.rgba);
            // A failed surface is stored as null to keep positions aligned with imageIndex: if the
            // second of three images fails, index 2 still finds the third.
            state->images.push_back(surface);
            state->imageByName.emplace(image.name, i);
            if (surface != nullptr) {
                state->imageNames.emplace(surface, image.name.c_str());
            }
        }
        for (const auto& a : r.animations) {
            state->animations.emplace(a.id, a.lengthMs);
        }
    }
};

namespace qelplatform {

int32_t LoadPlugin(const char* name, const char* path) {
    return OruPluginRegistry::Instance().Load(name, path);
}

int32_t UnloadPlugin(const char* name) { return OruPluginRegistry::Instance().Unload(name); }

}  // namespace qelplatform

// Gives null for a plug-in that is not loaded. The pointer stays valid after an unload, though a
// later Load may reuse the object under another name.
OruPlugin* OruPlugin::Find(const char* name) {
    if (name == nullptr) {
        return nullptr;
    }
    return OruPluginRegistry::Instance().Find(name);
}

// Only makes and registers the page; FrameCreatePages builds its tree later, and until then
// IsCreated is false and GetPage returns null. Gives null when the plug-in has no state, when a
// failure is forced, when the same page is already open or when memory runs out.
OruPage* OruPlugin::CreatePage(const OruPageCreateRecord& record, const OruPageOption& option) {
    if (state_ == nullptr) {
        return nullptr;
    }
    UiRuntime& ui = Ui();
    // Number of calls still to be failed on purpose: 2 makes the next two calls return null. It is
    // counted down before the duplicate check, so a call for an open page uses one up too.
    if (ui.failPages > 0) {
        --ui.failPages;
        return nullptr;
    }
    if (FindOpenPage(this, record.name.GetHash(), record.name.GetName()) != nullptr) {
        return nullptr;
    }
    OruPage* page = OruWidgetAccess::MakePage(record.name);
    if (page == nullptr) {
        return nullptr;
    }
    PageState* ps = page->GetState()->pageState;
    ps->plugin = this;
    ps->record = record;
    ps->layer = option.layer;
    ps->mode = option.mode;
    ps->order = ++ui.pageOrder;
    try {
        // push_back may throw while growing the list. The page is in no list at that point, so it
        // has to be released here or it would leak.
        ui.pages.push_back(page);
    } catch (...) {
        ReleaseWidget(page);
        return nullptr;
    }
    return page;
}

OruPage* OruPlugin::CreatePage(const OruIdParam& name, const OruPageOption& option) {
    OruPageCreateRecord record;
    record.name = name;
    return CreatePage(record, option);
}

// Also closes a page whose tree has not been built yet. The closing event comes before Destroy, so
// its handlers still see the page.
int32_t OruPlugin::ClosePage(const OruIdParam& name, const OruPageOption& option) {
    (void)option;
    OruPage* page = FindOpenPage(this, name.GetHash(), name.GetName());
    if (page == nullptr) {
        return kOruErrorNotFound;
    }
    EnterDispatch();
    page->RaiseEvent(kOruEventPageClosing);
    page->Destroy();
    LeaveDispatch();
    return kOruOk;
}

// A page that is open but still waiting for FrameCreatePages counts as absent.
OruPage* OruPlugin::GetPage(const OruIdParam& name) const {
    OruPage* page = FindOpenPage(this, name.GetHash(), name.GetName());
    return page != nullptr && page->IsCreated() ? page : nullptr;
}

namespace {

// The template a parent may take, or null with the status in *status.
const ResourceBlock* TemplateFor(const OruPlugin::State* state, OruWidget* parent,
                                 const OruIdParam& templateId, int32_t* status) {
    if (state == nullptr || parent == nullptr || parent->GetState()->destroyed) {
        *status = kOruErrorInvalidArgument;
        return nullptr;
    }
    auto it = state->templateIndex.find(templateId.GetHash());
    if (it == state->templateIndex.end()) {
        *status = kOruErrorNoSuchResource;
        return nullptr;
    }
    UiRuntime& ui = Ui();
    // Forced failures are used up only by calls whose parent and template id have passed the
    // checks above, so a wrong id still reports kOruErrorNoSuchResource.
    if (ui.failTemplates > 0) {
        --ui.failTemplates;
        *status = kOruErrorIo;
        return nullptr;
    }
    *status = kOruOk;
    return &state->resources.templates[it->second];
}

}  // namespace

// Adds the template's widgets below `parent` with the ids from the resource. If memory runs out
// midway, the roots added so far are released again.
int32_t OruPlugin::ApplyTemplate(OruWidget* parent, const OruIdParam& templateId,
                                 const OruTemplateOption* option) {
    (void)option;
    int32_t status = kOruOk;
    const ResourceBlock* block = TemplateFor(state_, parent, templateId, &status);
    return block == nullptr ? status : BuildResourceWidgets(this, block->widgets, parent, nullptr);
}

// Builds the whole template under `parent` but renames and returns only its first root; further
// roots keep their resource ids and stay attached. A template without widgets gives null.
OruWidget* OruPlugin::CreateTemplateWidget(OruWidget* parent, const OruIdParam& templateId,
                                           const OruIdParam& widgetId, const OruIdParam& extraId) {
    (void)extraId;
    int32_t status = kOruOk;
    const ResourceBlock* block = TemplateFor(state_, parent, templateId, &status);
    std::vector<OruWidget*> roots;
    if (block == nullptr || BuildResourceWidgets(this, block->widgets, parent, &roots) != kOruOk ||
        roots.empty()) {
        return nullptr;
    }
    roots.front()->SetId(widgetId);
    return roots.front();
}

// An unknown id and an unloaded plug-in both give an empty string, which looks the same as a
// resource that is empty.
OruWString OruPlugin::GetString(const OruIdParam& id) const {
    if (state_ == nullptr) {
        return OruWString();
    }
    auto it = state_->stringIndex.find(id.GetHash());
    if (it == state_->stringIndex.end()) {
        return OruWString();
    }
    return state_->strings[it->second];
}

// Takes no reference for the caller. The result may also be null for a known id whose surface
// could not be made.
OruSurface* OruPlugin::GetImage(const OruIdParam& id) const {
    if (state_ == nullptr) {
        return nullptr;
    }
    auto it = state_->imageIndex.find(id.GetHash());
    return it == state_->imageIndex.end() ? nullptr : state_->images[it->second];
}

const char* OruPlugin::GetImageName(const OruSurface* image) const {
    if (state_ == nullptr) {
        return nullptr;
    }
    auto it = state_->imageNames.find(image);
    return it == state_->imageNames.end() ? nullptr : it->second;
}

// 0 stands for an unknown id as well as for a length of zero; HasAnimation tells the two apart.
float OruPlugin::GetAnimationLength(int32_t id) const {
    if (state_ == nullptr) {
        return 0.0f;
    }
    auto it = state_->animations.find(id);
    return it == state_->animations.end() ? 0.0f : it->second;
}

bool OruPlugin::HasAnimation(int32_t id) const {
    if (state_ == nullptr) {
        return false;
    }
    return state_->animations.find(id) != state_->animations.end();
}

const char* OruPlugin::GetResourceName(uint32_t id) const {
    if (state_ == nullptr) {
        return nullptr;
    }
    auto it = state_->resourceNames.find(id);
    return it == state_->resourceNames.end() ? nullptr : it->second;
}

// Records the plug-in's name with the code, then calls the handler if one is set. The entry is
// stored first, so the handler already finds it in the list. The handler's outcome does not affect
// the result, which is kOruOk for every code.
int32_t OruPlugin::UnknownCC31A095(int32_t code) {
    UiRuntime& ui = Ui();
    if (ui.pluginRequests.size() >= kRequestListCapacity) {
        ui.pluginRequests.erase(ui.pluginRequests.begin());
    }
    ui.pluginRequests.emplace_back(name_, code);
    if (ui.requestHandler != nullptr) {
        ui.requestHandler(this, code, ui.requestUserData);
    }
    return kOruOk;
}
