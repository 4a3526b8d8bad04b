/*
 * Draws widgets with the two activity-panel effects and owns the shared programs, effects and
 * blank texture behind them. StartActivityPanelGlobals builds the slots,
 * CreateActivityPanelShaders fills them on its first counted call, and the Attach functions hand
 * an effect and its parameter to a drawable. A later Draw goes through ActivityEffect to
 * DrawPanel, which derives the uniforms from the graphics object's matrix stacks, the item's
 * textures and that parameter. Effects hold their own references, so emptying the slots doesn't
 * pull resources from under an attached drawable.
 */
#include "pages/app/common/src/activity_panel/activity_panel_effects.h"

#include <cmath>
#include <cstring>

#include "common/float_matrix.h"
#include "common/module_global.h"
#include "common/shared_ref.h"
#include "platform/rvt/rvt.h"

namespace pages {

namespace {

constexpr int32_t kBlankSide = 8;
constexpr int32_t kBlankFormat = 4;
// In these parameters z and w are the sizes that the model matrix's column lengths are divided by
// in DrawPanel, while x and y feed the offset and mask terms. The unit variant divides by 1, so
// the column lengths pass through unchanged.
constexpr OruVector4 kUserPanelParam{0.0f, 0.0f, 400.0f, 80.0f};
constexpr OruVector4 kPanelParam{0.4f, 0.45f, 840.0f, 124.0f};
constexpr OruVector4 kUnitParam{0.0f, 0.0f, 1.0f, 1.0f};

// The process-wide holders. All references here are counted ones; blank is a raw pointer whose
// single reference is released by hand in Empty.
struct Slots {
    int32_t useCount = 0;
    OruSharedRef<ActivityPanelVertexProgram> vertex;
    OruSharedRef<ActivityPanelFragmentProgram> panelFragment;
    OruSharedRef<ActivityUserPanelFragmentProgram> userFragment;
    OruSharedRef<ActivityPanelEffect> panelEffect;
    OruSharedRef<ActivityUserPanelEffect> userEffect;
    OruSurface* blank = nullptr;

    // Safe to run twice, since each slot is cleared as it is released; the destructor depends on
    // that after a last release has already emptied them. Dropping the programs and the blank
    // before the effects is possible because the effects hold references of their own. useCount is
    // left to the caller.
    void Empty() {
        vertex.Reset();
        panelFragment.Reset();
        userFragment.Reset();
        if (blank != nullptr) {
            blank->Release();
            blank = nullptr;
        }
        panelEffect.Reset();
        userEffect.Reset();
    }
    ~Slots() { Empty(); }
};

common::ModuleGlobal<Slots> g_slots;

// A program made and registered with the shader system, or an empty slot.
template <class Program>
OruSharedRef<Program> MakeProgram(const OruSharedRef<OruShaderSystem>& system,
                                  const OruVertexLayout* layout) {
    // A program that fails to register is dropped at once, so a filled slot means a registered
    // program. The caller passes a vertex layout for the vertex program and null for the fragment
    // programs.
    OruSharedRef<Program> program = common::MakeSharedRef<Program>(new Program);
    if (program && program->Register(system, layout) != kOruOk) {
        program.Reset();
    }
    return program;
}

// 8 x 8 texels, every byte 0; null when the surface cannot be made.
OruSurface* MakeBlankTexture() {
    OruSurface* blank = nullptr;
    if (OruSurface::Create(&blank, nullptr, kBlankSide, kBlankSide, kBlankFormat, 1, 1, 1) !=
            kOruOk ||
        blank == nullptr) {
        return nullptr;
    }
    uint8_t* texels = nullptr;
    if (blank->Lock(&texels) == kOruOk) {
        // The size comes from the stride, not from 8 times a texel size, so any padding at the end
        // of a row is cleared as well.
        std::memset(texels, 0, static_cast<size_t>(blank->GetStride()) * kBlankSide);
        (void)blank->Unlock();
    }
    blank->SetTextureRegion(0.0f, 0.0f, 1.0f, 1.0f);
    return blank;
}

// Makes the effect even when a program or the blank is missing; DrawPanel then draws nothing for a
// missing program, and a null blank is tolerated throughout.
template <class Effect, class Fragment>
OruSharedRef<Effect> MakeEffect(const OruSharedRef<ActivityPanelVertexProgram>& vertex,
                                const OruSharedRef<Fragment>& fragment, OruSurface* blank) {
    return common::MakeSharedRef<Effect>(new Effect(vertex, fragment, blank));
}

void Retain(OruSurface* surface) {
    if (surface != nullptr) {
        surface->AddRef();
    }
}

void Drop(OruSurface* surface) {
    if (surface != nullptr) {
        surface->Release();
    }
}

// The three textures of one draw, each counted for the length of the call.
class DrawTextures {
  public:
    // Fills all three places, so the draw can index them without looking at textureCount again.
    // With two textures, place 2 gets the blank, which may itself be null. The region set on an
    // item's surface stays set after the draw.
    DrawTextures(const OruDrawItem& item, OruSurface* blank) {
        for (int32_t i = 0; i < 3; ++i) {
            OruSurface* entry =
                item.textures != nullptr && item.textureCount > i ? item.textures[i] : nullptr;
            if (entry != nullptr) {
                entry->SetTextureRegion(0.0f, 0.0f, 1.0f, 1.0f);
                t_[i] = entry;
            } else {
                t_[i] = blank;
            }
            Retain(t_[i]);
        }
    }
    ~DrawTextures() {
        for (OruSurface* t : t_) {
            Drop(t);
        }
    }
    // A copy would release the same three references a second time.
    DrawTextures(const DrawTextures&) = delete;
    DrawTextures& operator=(const DrawTextures&) = delete;

    OruSurface* operator[](int32_t i) const { return t_[i]; }

  private:
    OruSurface* t_[3] = {};
};

// Element 4 * c + r of the flat array is row r of column c; FloatsOf writes the same order back.
common::Matrix4 MatrixOf(const float* m) {
    common::Matrix4 out;
    for (int32_t c = 0; c < 4; ++c) {
        out.column[c] = common::Float4(m[4 * c], m[4 * c + 1], m[4 * c + 2], m[4 * c + 3]);
    }
    return out;
}

void FloatsOf(const common::Matrix4& m, float out[16]) {
    for (int32_t c = 0; c < 4; ++c) {
        out[4 * c] = m.column[c].x;
        out[4 * c + 1] = m.column[c].y;
        out[4 * c + 2] = m.column[c].z;
        out[4 * c + 3] = m.column[c].w;
    }
}

// The length of column c of a column-major matrix; 0 unless its square is
// above 0.
float ColumnLength(const float* m, int32_t c) {
    // Measures a scale that rotation doesn't disturb: a column (0, 420, 0, 0) gives 420 just as
    // (420, 0, 0, 0) does. A NaN fails the comparison and gives 0.
    const float* v = m + 4 * c;
    const float square = v[0] * v[0] + v[1] * v[1] + v[2] * v[2] + v[3] * v[3];
    return square > 0.0f ? std::sqrt(square) : 0.0f;
}

// a / b, or 0 when b is 0.
float Over(float a, float b) {
    return b == 0.0f ? 0.0f : a / b;
}

// A missing texture counts as width 0, which the formulas in DrawPanel treat as a zero divisor or
// a vanishing term.
float WidthOf(const OruSurface* s) {
    return s == nullptr ? 0.0f : static_cast<float>(static_cast<int16_t>(s->GetWidth()));
}

float HeightOf(const OruSurface* s) {
    return s == nullptr ? 0.0f : static_cast<float>(static_cast<int16_t>(s->GetHeight()));
}

// Where the fragment program of an effect keeps its parameters; the mask
// values only in the panel program.
struct FragmentParams {
    int32_t color;
    int32_t texture0;
    int32_t maskUVBoarder;  // -1: none
    int32_t maskUVScale;
};

// Declared without a general definition, so a further fragment program needs its own
// specialization before ActivityEffect can be instantiated with it.
template <class Fragment>
constexpr FragmentParams FragmentParamsOf();

template <>
constexpr FragmentParams FragmentParamsOf<ActivityPanelFragmentProgram>() {
    return {ActivityPanelFragmentProgram::kColor, ActivityPanelFragmentProgram::kTexture0,
            ActivityPanelFragmentProgram::kMaskUVBoarder,
            ActivityPanelFragmentProgram::kMaskUVScale};
}

template <>
constexpr FragmentParams FragmentParamsOf<ActivityUserPanelFragmentProgram>() {
    // The -1 is what DrawPanel tests to tell the two effects apart.
    return {ActivityUserPanelFragmentProgram::kColor, ActivityUserPanelFragmentProgram::kTexture0,
            -1, -1};
}

// The draw both effects share; `fragment` is the effect's own program.
int32_t DrawPanel(const OruDrawItem& item, ActivityPanelVertexProgram* vertex,
                  ShaderProgram* fragment, const FragmentParams& slots, OruSurface* blank) {
    if (vertex == nullptr || fragment == nullptr) {
        return 0;
    }
    // This one flag chooses the Region1 formula and whether the mask uniforms are set, so the two
    // can't disagree.
    const bool panel = slots.maskUVBoarder >= 0;
    // Holds the textures until the function returns, which covers the samplers' use in every
    // element's draw.
    DrawTextures t(item, blank);
    OruGraphics* graphics = OruGraphics::Get();
    // Read twice, for the MVP product and for the column lengths below; nothing in between changes
    // the stack.
    const float* model = graphics->GetMatrixTop(2);

    float mvp[16];
    FloatsOf(
        common::Matrix4::Multiply(common::Matrix4::Multiply(MatrixOf(graphics->GetMatrixTop(1)),
                                                            MatrixOf(graphics->GetMatrixTop(3))),
                                  MatrixOf(model)),
        mvp);
    vertex->SetUniform(ActivityPanelVertexProgram::kMvp, mvp);

    const float region0[4] = {0.0f, 0.0f, t[0] != nullptr ? t[0]->GetRegionU() : 0.0f,
                              t[0] != nullptr ? t[0]->GetRegionV() : 0.0f};
    vertex->SetUniform(ActivityPanelVertexProgram::kRegion0, region0);

    // These defaults are what an item without an effect parameter is drawn with.
    float region1[4] = {1.0f, 1.0f, 0.0f, 0.0f};
    float boarder[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    float scale[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    if (item.effectParam != nullptr) {
        const OruVector4& p = *item.effectParam;
        const float sx = ColumnLength(model, 0);
        const float sy = ColumnLength(model, 1);
        const float w1 = WidthOf(t[1]);
        const float h1 = HeightOf(t[1]);
        region1[2] = Over(sx, p.z);
        region1[3] = Over(sy, p.w);
        if (panel) {
            // With the panel parameter (0.4, 0.45, 840, 124) and column lengths 420 and 62,
            // Region1 becomes (0.5, 0, 0.5, 0.5).
            region1[0] = p.z == 0.0f ? 0.0f : 1.0f - sx / p.z;
            region1[1] = 0.0f;
            // Example: p.x = 0.4, p.z = 840 and a mask 420 wide give bx = 0.5 - 0.2 = 0.3, so
            // scale[0] is 0.1 / 0.3, about 0.33, and scale[2] is 0.4 / 0.2 = 2. Without any mask
            // surface w1 is 0 and bx is 0.5; the divisor 0.5 - bx is then 0, and Over turns that
            // quotient into 0.
            const float bx = p.z == 0.0f ? 0.0f : 0.5f - p.x * w1 / p.z;
            const float by = p.w == 0.0f ? 0.0f : 0.5f - p.y * h1 / p.w;
            boarder[0] = bx;
            boarder[1] = by;
            scale[0] = Over(0.5f - p.x, bx);
            scale[1] = Over(0.5f - p.y, by);
            scale[2] = Over(p.x, 0.5f - bx);
            scale[3] = Over(p.y, 0.5f - by);
        } else {
            // The user panel adds its offset in units of texture 1's width. With (0, 0, 400, 80)
            // and a column length of 200 this is 1 - 0.5 + 0 = 0.5.
            region1[0] = p.z == 0.0f || w1 == 0.0f ? 0.0f : 1.0f - sx / p.z + p.x / w1;
            // Adding 0 turns a -0 into 0.
            region1[1] = h1 == 0.0f ? 0.0f : -p.y / h1 + 0.0f;
        }
    }
    vertex->SetUniform(ActivityPanelVertexProgram::kRegion1, region1);
    if (panel) {
        fragment->SetUniform(slots.maskUVBoarder, boarder);
        fragment->SetUniform(slots.maskUVScale, scale);
    }
    fragment->SetUniform(slots.color, graphics->GetCurrentColor());
    // The samplers take their image from the surface argument, so the texture reference beside it
    // is passed empty. The three samplers must have consecutive indices starting at texture0.
    const OruSharedRef<OruTexture> noTexture;
    for (int32_t i = 0; i < 3; ++i) {
        fragment->SetSampler(slots.texture0 + i, noTexture, t[i]);
    }

    (void)vertex->Bind();
    (void)fragment->Bind();
    // Each element brings its own vertex stream and state flags, and its own index record when
    // there are any, so indexRecords must then hold elementCount entries. All elements share the
    // item's vertexCount.
    for (int32_t e = 0; e < item.elementCount && item.elements != nullptr; ++e) {
        const OruGeometryElement& element = item.elements[e];
        graphics->AddPendingStateFlags(element.stateFlags);
        graphics->MarkStateChanged();
        (void)Rvt_SetVertexStream(graphics->GetGpuContext(), 0, element.vertexData,
                                  element.vertexStride);
        if (item.indexRecords == nullptr) {
            (void)graphics->Draw(kActivityPanelPrimitive, item.vertexCount);
        } else {
            (void)graphics->DrawIndexed(kActivityPanelPrimitive, item.indexRecords[e],
                                        item.vertexCount);
        }
        // Cleared after each element so that its flags don't carry over into the next one.
        graphics->ClearPendingStateFlags();
    }
    (void)fragment->Unbind();
    (void)vertex->Unbind();
    return 0;
}

void Attach(OruDrawable* drawable, const OruSharedRef<OruDrawEffect>& effect,
            const OruVector4& param) {
    if (drawable == nullptr) {
        return;
    }
    (void)OruWidget::SetEffect(drawable, effect);
    (void)OruWidget::SetEffectParam(drawable, param);
}

// A null slot pointer and an empty slot both come out as an empty reference. Attach passes that on
// and still sets the parameter.
template <class Effect>
OruSharedRef<OruDrawEffect> SlotEffect(const OruSharedRef<Effect>* slot) {
    return slot != nullptr ? OruSharedRef<OruDrawEffect>(*slot) : OruSharedRef<OruDrawEffect>();
}

}  // namespace

template <class Fragment>
ActivityEffect<Fragment>::ActivityEffect(const OruSharedRef<ActivityPanelVertexProgram>& vertex,
                                         const OruSharedRef<Fragment>& fragment, OruSurface* blank)
    : vertex_(vertex), fragment_(fragment), blank_(blank) {
    // blank_ is a raw pointer, so its reference is taken here and given back in the destructor.
    Retain(blank_);
}

template <class Fragment>
ActivityEffect<Fragment>::~ActivityEffect() {
    // The explicit resets fix the order: left to the members' own destruction, the programs would
    // go after the blank, since members are destroyed once this body has ended.
    fragment_.Reset();
    vertex_.Reset();
    Drop(blank_);
}

template <class Fragment>
int32_t ActivityEffect<Fragment>::Draw(const OruDrawItem& item) {
    return DrawPanel(item, vertex_.Get(), fragment_.Get(), FragmentParamsOf<Fragment>(), blank_);
}

// The member definitions live in this source file, so both variants are instantiated here for
// other units to link against.
template class ActivityEffect<ActivityPanelFragmentProgram>;
template class ActivityEffect<ActivityUserPanelFragmentProgram>;

void CreateActivityPanelShaders() {
    if (!g_slots.IsBuilt()) {
        return;
    }
    Slots& s = g_slots.Get();
    // While the count is above 0 nothing is made again, not even a program that failed the first
    // time; a retry needs the count to fall back to 0.
    if (s.useCount > 0) {
        ++s.useCount;
        return;
    }
    OruGraphics* graphics = OruGraphics::Get();
    const OruSharedRef<OruShaderSystem>& system = graphics->GetShaderSystem();
    // The layout is a local passed by address, and it lives until all the programs are registered.
    const OruVertexLayout layout =
        graphics->GetVertexFormat()->MakeLayout(kActivityPanelVertexStride);
    s.vertex = MakeProgram<ActivityPanelVertexProgram>(system, &layout);
    s.panelFragment = MakeProgram<ActivityPanelFragmentProgram>(system, nullptr);
    s.userFragment = MakeProgram<ActivityUserPanelFragmentProgram>(system, nullptr);
    // The effects take their own references to the blank texture, so it is
    // made before them.
    if (s.blank != nullptr) {
        s.blank->Release();
    }
    s.blank = MakeBlankTexture();
    s.panelEffect = MakeEffect<ActivityPanelEffect>(s.vertex, s.panelFragment, s.blank);
    s.userEffect = MakeEffect<ActivityUserPanelEffect>(s.vertex, s.userFragment, s.blank);
    // Counted even if some slots stayed empty, so each call made after the globals are built needs
    // one release.
    s.useCount = 1;
}

void ReleaseActivityPanelShaders() {
    if (!g_slots.IsBuilt()) {
        return;
    }
    Slots& s = g_slots.Get();
    // Keeps a surplus release from driving the count negative, which would make a later set-up and
    // release lose their balance.
    if (s.useCount <= 0) {
        return;
    }
    if (--s.useCount == 0) {
        s.Empty();
    }
}

// Returns the address of the slot, not a reference of its own: what it points to turns empty at
// the last release and is filled again by the next set-up, so callers should test it at each use.
const OruSharedRef<ActivityPanelEffect>* GetActivityPanelEffect() {
    return g_slots.IsBuilt() ? &g_slots.Get().panelEffect : nullptr;
}

const OruSharedRef<ActivityUserPanelEffect>* GetActivityUserPanelEffect() {
    return g_slots.IsBuilt() ? &g_slots.Get().userEffect : nullptr;
}

void AttachActivityUserPanelEffect(OruDrawable* drawable) {
    Attach(drawable, SlotEffect(GetActivityUserPanelEffect()), kUserPanelParam);
}

void AttachActivityPanelEffect(OruDrawable* drawable) {
    Attach(drawable, SlotEffect(GetActivityPanelEffect()), kPanelParam);
}

void AttachActivityUserPanelEffectUnit(OruDrawable* drawable) {
    Attach(drawable, SlotEffect(GetActivityUserPanelEffect()), kUnitParam);
}

// A snapshot by value. Slots that aren't built and slots that are built but empty give the same
// result, count 0 and all flags false.
ActivityPanelState GetActivityPanelState() {
    ActivityPanelState state;
    if (!g_slots.IsBuilt()) {
        return state;
    }
    const Slots& s = g_slots.Get();
    state.useCount = s.useCount;
    state.vertexProgram = static_cast<bool>(s.vertex);
    state.panelFragmentProgram = static_cast<bool>(s.panelFragment);
    state.userPanelFragmentProgram = static_cast<bool>(s.userFragment);
    state.panelEffect = static_cast<bool>(s.panelEffect);
    state.userPanelEffect = static_cast<bool>(s.userEffect);
    state.blankTexture = s.blank != nullptr;
    return state;
}

// Has to run before the first CreateActivityPanelShaders, which otherwise returns without making
// or counting anything.
int32_t StartActivityPanelGlobals() {
    return g_slots.Build();
}

}  // namespace pages
