// The graphics object, the shader system, shader parameters, shared textures
// and the frame's drawing of drawables that hold an effect.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "platform/oru/oru.h"
#include "platform/oru/program_binary.h"
#include "platform/oru/surface_bridge.h"
#include "platform/oru/ui_internal.h"
#include "platform/rvt/rvt_log.h"

// Keeps the drawing state of the UI and draws, once per frame, the drawables that hold an effect.
// FrameDraw walks the live pages and their trees, and DrawWidget fills the shared matrices and
// colour, then hands a quad to the effect. Draw calls end as entries in the rvt log and are
// accepted only while FrameDraw has the drawing flag set. Shader programs follow a fixed order:
// Register parses the binary and points the context at its descriptor, Bind and Unbind then work
// on that context, and parameters look up their names in the descriptor.
struct OruGraphics::State {
    float matrices[3][16] = {};
    float color[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    uint32_t pendingFlags = 0;
    bool stateChanged = false;
    RvtContext gpu{1};
    RvtUniformBuffer uniforms{1};
    OruSharedRef<OruShaderSystem> shaderSystem;
    OruVertexFormat vertexFormat;
};

namespace {

constexpr float kHalfWidth = 480.0f;
constexpr float kHalfHeight = 272.0f;

void Identity(float* m) {
    std::memset(m, 0, 16 * sizeof(float));
    m[0] = m[5] = m[10] = m[15] = 1.0f;
}

// A quad of 4 vertices {x, y, z, u, v}, corners at +-0.5 (a strip).
const float kQuad[4][5] = {
    {-0.5f, -0.5f, 0.0f, 0.0f, 1.0f},
    {0.5f, -0.5f, 0.0f, 1.0f, 1.0f},
    {-0.5f, 0.5f, 0.0f, 0.0f, 0.0f},
    {0.5f, 0.5f, 0.0f, 1.0f, 0.0f},
};
static_assert(sizeof(kQuad[0]) == 20);

// The shared refs hold their object as void*, so each type needs a function that casts back;
// deleting through void* would not run the destructor.
void DeleteObject(void* object) { delete static_cast<OruShaderObject*>(object); }

}  // namespace

struct OruShaderAccess {
    static OruGraphics::State* StateOf(const OruGraphics* g) { return g->state_; }
    static void SetImmediate(OruBindingState* b, bool on) { b->immediate_ = on; }
    static void CountProgram(OruShaderSystem* system, int32_t delta) {
        system->programCount_ += delta;
    }
    static OruSharedRef<OruShaderObject> MakeObject(int32_t kind) {
        auto* object = new OruShaderObject();
        if (object == nullptr) {
            return OruSharedRef<OruShaderObject>();
        }
        object->kind_ = kind;
        // The ref owns the object from here on. If Make hands back an empty ref, nothing took
        // ownership and the object is deleted below.
        OruSharedRef<OruShaderObject> ref = OruSharedRef<OruShaderObject>::Make(object, &DeleteObject);
        if (!ref) {
            delete object;
        }
        return ref;
    }
    static OruGraphics* MakeGraphics() {
        static OruGraphics graphics;
        static OruGraphics::State state;
        graphics.state_ = &state;
        return &graphics;
    }
};

namespace {

void DeleteSystem(void* object) { delete static_cast<OruShaderSystem*>(object); }

void DeleteTexture(void* object) { delete static_cast<OruTexture*>(object); }

}  // namespace

// ---------------------------------------------------------------------------
// Graphics object
// ---------------------------------------------------------------------------

OruGraphics* OruGraphics::Get() {
    // The initialiser of a function-local static runs once, also when several threads make the
    // first call, so the matrices and the shader system are set up before a caller sees the
    // object.
    static OruGraphics* graphics = [] {
        OruGraphics* g = OruShaderAccess::MakeGraphics();
        State* s = OruShaderAccess::StateOf(g);
        for (auto& m : s->matrices) {
            Identity(m);
        }
        // Scales a space centred on the origin to the range -1 to 1: x = 480 becomes 480 / 480 =
        // 1, and y = -272 becomes -1. DrawWidget leaves this matrix alone and rewrites the other
        // two.
        s->matrices[0][0] = 1.0f / kHalfWidth;
        s->matrices[0][5] = 1.0f / kHalfHeight;
        s->matrices[0][10] = -1.0f / 1024.0f;
        auto* system = new OruShaderSystem();
        if (system != nullptr) {
            s->shaderSystem = OruSharedRef<OruShaderSystem>::Make(system, &DeleteSystem);
            if (!s->shaderSystem) {
                delete system;
            }
        }
        return g;
    }();
    return graphics;
}

// Stacks count from 1, so stack 2 is matrices[1], the model matrix of the widget being drawn. A
// number outside 1 to 3 gives an identity matrix, never null.
const float* OruGraphics::GetMatrixTop(int32_t stack) const {
    static float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    if (stack < 1 || stack > 3) {
        return identity;
    }
    return state_->matrices[stack - 1];
}

const float* OruGraphics::GetCurrentColor() const { return state_->color; }

// Flags add up over calls until ClearPendingStateFlags, which DrawWidget calls after each effect.
void OruGraphics::AddPendingStateFlags(uint32_t flags) { state_->pendingFlags |= flags; }

void OruGraphics::MarkStateChanged() { state_->stateChanged = true; }

void OruGraphics::ClearPendingStateFlags() {
    state_->pendingFlags = 0;
    state_->stateChanged = false;
}

uint32_t OruGraphics::GetPendingStateFlags() const { return state_->pendingFlags; }

RvtContext* OruGraphics::GetGpuContext() { return &state_->gpu; }

const OruSharedRef<OruShaderSystem>& OruGraphics::GetShaderSystem() const {
    return state_->shaderSystem;
}

const OruVertexFormat* OruGraphics::GetVertexFormat() const { return &state_->vertexFormat; }

int32_t OruGraphics::Draw(uint32_t primitive, int32_t vertexCount) {
    // The flag is up just during FrameDraw, so a draw from a timer or an event handler is refused.
    // An accepted call with primitive 5 and 4 vertices logs "draw 0x5 4".
    if (!qelplatform::Ui().drawing) {
        return kOruErrorState;
    }
    char entry[64];
    std::snprintf(entry, sizeof(entry), "draw 0x%x %d", primitive, vertexCount);
    RvtLog_Append(entry);
    return kOruOk;
}

int32_t OruGraphics::DrawIndexed(uint32_t primitive, const void* indexRecord, int32_t vertexCount) {
    // The index record is tested for null but its contents are not read.
    if (!qelplatform::Ui().drawing || indexRecord == nullptr) {
        return kOruErrorState;
    }
    char entry[64];
    std::snprintf(entry, sizeof(entry), "draw-indexed 0x%x %d", primitive, vertexCount);
    RvtLog_Append(entry);
    return kOruOk;
}

OruVertexLayout OruVertexFormat::MakeLayout(uint32_t stride) const {
    OruVertexLayout layout;
    // Taken as given: a stride of 0 passes here, and Register refuses it later for a vertex
    // program.
    layout.stride = stride;
    layout.attributeCount = 2;
    return layout;
}

// ---------------------------------------------------------------------------
// Textures
// ---------------------------------------------------------------------------

OruSharedRef<OruTexture> OruTexture::Create(int32_t width, int32_t height) {
    // Both sides must lie in 1 to 2048, limits included; 2049 gives an empty ref.
    if (width < 1 || height < 1 || width > 2048 || height > 2048) {
        return OruSharedRef<OruTexture>();
    }
    auto* texture = new OruTexture();
    if (texture == nullptr) {
        return OruSharedRef<OruTexture>();
    }
    texture->native_.width = width;
    texture->native_.height = height;
    OruSharedRef<OruTexture> ref = OruSharedRef<OruTexture>::Make(texture, &DeleteTexture);
    if (!ref) {
        delete texture;
    }
    return ref;
}

// ---------------------------------------------------------------------------
// Program records
// ---------------------------------------------------------------------------

OruShaderProgramRecord::OruShaderProgramRecord(OruShaderProgram* program, OruShaderContext* context)
    : program_(program), context_(context) {}

OruShaderProgramRecord::~OruShaderProgramRecord() {
    // Balances the count made in Register; a record that never registered has nothing to take
    // back.
    if (registered_ && system_) {
        OruShaderAccess::CountProgram(system_.Get(), -1);
    }
    // The context is cleared only if it still points at this record's descriptor. Another record
    // may have taken the context over since, and its pointers must stay.
    if (context_ != nullptr && context_->descriptor == &descriptor_) {
        context_->descriptor = nullptr;
        context_->bindingState = nullptr;
    }
}

int32_t OruShaderProgramRecord::Register(const OruSharedRef<OruShaderSystem>& system,
                                         const OruVertexLayout* layout,
                                         OruShaderRegistration* out) {
    if (registered_ || program_ == nullptr || context_ == nullptr || !system) {
        return kOruErrorInvalidArgument;
    }
    OruProgramDescriptor descriptor;
    int32_t status = qelplatform::ParseProgramBinary(program_->GetBinary(),
                                                      program_->GetBinarySize(), &descriptor);
    if (status != kOruOk) {
        return status;
    }
    if (descriptor.type == 0 && (layout == nullptr || layout->stride == 0)) {
        return kOruErrorInvalidArgument;
    }
    // The three handles are made before a member or the context changes, so each error return
    // above and below leaves the record unregistered and free to try again.
    OruShaderRegistration handed;
    handed.program = OruShaderAccess::MakeObject(1);
    handed.layout = OruShaderAccess::MakeObject(2);
    handed.binding = OruShaderAccess::MakeObject(3);
    if (!handed.program || !handed.layout || !handed.binding) {
        return kOruErrorNoMemory;
    }
    // A program of another type than 0 may come without a layout; its stride is then 0.
    descriptor.vertexStride = layout == nullptr ? 0 : layout->stride;
    const char* path = program_->GetSourcePath();
    std::snprintf(descriptor.sourcePath, sizeof(descriptor.sourcePath), "%s",
                  path == nullptr ? "" : path);
    descriptor_ = descriptor;
    system_ = system;
    registered_ = true;
    OruShaderAccess::CountProgram(system_.Get(), 1);
    // Must come before BindParameters: OruShaderParam::Init reads the descriptor through the
    // context and leaves its handle null when there is none.
    context_->descriptor = &descriptor_;
    context_->bindingState = &binding_;
    program_->BindParameters();
    if (out != nullptr) {
        *out = handed;
    }
    return kOruOk;
}

int32_t OruShaderProgramRecord::Bind() {
    if (!registered_) {
        return kOruErrorState;
    }
    OruGraphics* graphics = OruGraphics::Get();
    context_->gpuContext = graphics->GetGpuContext();
    context_->uniformBuffer = &OruShaderAccess::StateOf(graphics)->uniforms;
    // Set again on each bind, because records that share a context overwrite each other's
    // pointers.
    context_->descriptor = &descriptor_;
    context_->bindingState = &binding_;
    char entry[192];
    std::snprintf(entry, sizeof(entry), "bind %s %s", descriptor_.type == 0 ? "vertex" : "fragment",
                  descriptor_.sourcePath);
    RvtLog_Append(entry);
    program_->SetUniforms();
    // Turned on after SetUniforms and kept on until Unbind; IsImmediate of the parameters on this
    // context reports this flag.
    OruShaderAccess::SetImmediate(&binding_, true);
    return kOruOk;
}

int32_t OruShaderProgramRecord::Unbind() {
    if (!registered_) {
        return kOruErrorState;
    }
    // Goes off before OnUnbind, so parameters already report non-immediate there, while the
    // uniform buffer stays reachable until OnUnbind returns.
    OruShaderAccess::SetImmediate(&binding_, false);
    program_->OnUnbind();
    context_->uniformBuffer = nullptr;
    char entry[192];
    std::snprintf(entry, sizeof(entry), "unbind %s %s",
                  descriptor_.type == 0 ? "vertex" : "fragment", descriptor_.sourcePath);
    RvtLog_Append(entry);
    return kOruOk;
}

// ---------------------------------------------------------------------------
// Parameters
// ---------------------------------------------------------------------------

OruShaderParam::~OruShaderParam() { qelplatform::SurfaceRelease(surface_); }

// Finds the descriptor entry with this name and the wanted kind: uniform when the unit is
// kUniformUnit, sampler for other units. A sampler that shares its name with a uniform is
// therefore not mixed up with it. The handle points into the descriptor, so it must not be used
// after the record that owns the descriptor is gone; without a match it stays null.
void OruShaderParam::Init(const OruShaderContext* context, const char* name, int32_t textureUnit) {
    context_ = context;
    unit_ = textureUnit;
    handle_ = nullptr;
    if (context == nullptr || context->descriptor == nullptr || name == nullptr) {
        return;
    }
    const OruProgramDescriptor* d = context->descriptor;
    uint8_t wanted = textureUnit == kUniformUnit ? qelplatform::kProgramEntryUniform
                                                 : qelplatform::kProgramEntrySampler;
    for (int32_t i = 0; i < d->entryCount; ++i) {
        if (d->entries[i].kind == wanted && std::strcmp(d->entries[i].name, name) == 0) {
            handle_ = &d->entries[i];
            return;
        }
    }
}

bool OruShaderParam::IsImmediate() const {
    return context_ != nullptr && context_->bindingState != nullptr &&
           context_->bindingState->IsImmediate();
}

void OruShaderParam::SetValue(const float* values, int32_t count) {
    if (values == nullptr || count < 0) {
        return;
    }
    // Values past 16 are dropped: a count of 20 stores 16. A null pointer or a negative count
    // keeps the old values, while a count of 0 empties them.
    valueCount_ = count > 16 ? 16 : count;
    std::memcpy(value_, values, static_cast<size_t>(valueCount_) * sizeof(float));
}

void OruShaderParam::SetSampler(const OruSharedRef<OruTexture>& texture, OruSurface* surface) {
    texture_ = texture;
    // The parameter holds one retain on its surface, given back here or in the destructor. Passing
    // the same surface again leaves the count as it is.
    if (surface_ != surface) {
        qelplatform::SurfaceRetain(surface);
        qelplatform::SurfaceRelease(surface_);
        surface_ = surface;
    }
}

// ---------------------------------------------------------------------------
// The frame's drawing
// ---------------------------------------------------------------------------

namespace qelplatform {
namespace {

// Builds scale, then rotation about z, then a move to the middle of the screen rect, with the
// translation in m[12] and m[13]. Rect {10, 20, 100, 50} at angle 0 gives m[0] = 100, m[5] = 50
// and centre (60, 45), so the quad corner (-0.5, -0.5) lands on (10, 20).
void ModelMatrix(const OruWidget* widget, float* m) {
    OruVector4 rect = widget->GetScreenRect();
    float cx = rect.x + rect.z / 2.0f;
    float cy = rect.y + rect.w / 2.0f;
    float angle = widget->GetRotation().z;
    float c = std::cos(angle);
    float s = std::sin(angle);
    Identity(m);
    m[0] = rect.z * c;
    m[1] = rect.z * s;
    m[4] = -rect.w * s;
    m[5] = rect.w * c;
    m[12] = cx;
    m[13] = cy;
}

void DrawWidget(OruWidget* widget) {
    OruWidgetState* s = widget->GetState();
    for (DrawableState& d : s->drawables) {
        if (!d.effect) {
            continue;
        }
        // A ref of its own keeps the effect alive through Draw, even if the drawable drops it
        // meanwhile.
        OruSharedRef<OruDrawEffect> effect = d.effect;
        OruGraphics* graphics = OruGraphics::Get();
        OruGraphics::State* g = OruShaderAccess::StateOf(graphics);
        ModelMatrix(widget, g->matrices[1]);
        Identity(g->matrices[2]);
        OruVector4 color = s->props[kPropColor];
        g->color[0] = color.x;
        g->color[1] = color.y;
        g->color[2] = color.z;
        // Alpha 0.5 with opacity 0.5 gives 0.25. The opacity of the parents is not multiplied in
        // here.
        g->color[3] = color.w * s->props[kPropOpacity].x;
        OruGeometryElement element;
        element.vertexData = kQuad;
        element.vertexStride = sizeof(kQuad[0]);
        OruDrawItem item;
        item.elements = &element;
        item.elementCount = 1;
        item.vertexCount = 4;
        // The count is the last filled slot plus one, so gaps stay in place: textures in slots 0
        // and 2 give 3, with null in slot 1.
        int32_t count = 0;
        for (int32_t i = 0; i < 3; ++i) {
            if (d.textures[i] != nullptr) {
                count = i + 1;
            }
        }
        item.textures = d.textures;
        item.textureCount = count;
        item.effectParam = d.hasParam ? &d.param : nullptr;
        item.widget = widget;
        item.drawable = &d.face;
        effect->Draw(item);
        // Keeps flags raised by this effect from reaching the next drawable.
        graphics->ClearPendingStateFlags();
    }
}

// Draws a widget before its children, so children come out on top. A hidden or destroyed widget
// ends the walk for its whole subtree.
void DrawTree(OruWidget* widget) {
    OruWidgetState* s = widget->GetState();
    if (!s->visible || s->destroyed) {
        return;
    }
    DrawWidget(widget);
    // Copied because an effect's Draw may change the list of children while it is being walked.
    std::vector<OruWidget*> children = s->children;
    for (OruWidget* child : children) {
        DrawTree(child);
    }
}

}  // namespace

void FrameDraw() {
    UiRuntime& ui = Ui();
    ui.drawing = true;
    // Also a copy; PageIsLive is asked right before each page is drawn, since drawing an earlier
    // one may have ended it.
    std::vector<OruPage*> pages = ui.pages;
    for (OruPage* page : pages) {
        if (PageIsLive(page)) {
            DrawTree(page);
        }
    }
    ui.drawing = false;
}

}  // namespace qelplatform
