// The activity-panel programs and effects: the binaries, how parameter values
// reach the graphics library, the use-counted slots, and what one frame's
// draw of a plane writes for each effect, parameter and set of textures.
#include <cmath>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "common/shared_ref.h"
#include "pages/app/common/src/activity_panel/activity_panel_effects.h"
#include "pages/app/common/src/activity_panel/activity_panel_programs.h"
#include "platform/oru/oru_host.h"
#include "platform/oru/program_binary.h"
#include "platform/rvt/rvt_log.h"
#include "tests/common/allocation_fault.h"
#include "tests/pages/page_fixture.h"

namespace pagestest {
namespace {

// The uniform NAME's floats in the log, or empty.
std::vector<float> Uniform(const std::vector<std::string>& log, const std::string& name) {
    // Entries read as "uniform NAME FIRST COUNT VALUES", so "uniform Color 0 4 0.5 0.25 1 1"
    // yields four floats. The first match wins, so a caller interested in one frame has to clear
    // the log before it.
    for (const std::string& entry : log) {
        std::istringstream in(entry);
        std::string kind;
        std::string which;
        uint32_t first = 0;
        // Entries of other kinds may have no numbers in these places. Extraction then just fails,
        // and the test on kind skips the entry.
        uint32_t count = 0;
        in >> kind >> which >> first >> count;
        if (kind == "uniform" && which == name) {
            std::vector<float> values(count);
            for (float& v : values) {
                in >> v;
            }
            return values;
        }
    }
    return {};
}

// Returns the entries that begin with the prefix, in log order. The match is on characters and not
// on whole words, so a short prefix also picks up longer entry kinds that start the same way.
std::vector<std::string> Lines(const std::vector<std::string>& log, const std::string& prefix) {
    std::vector<std::string> out;
    for (const std::string& entry : log) {
        if (entry.rfind(prefix, 0) == 0) {
            out.push_back(entry);
        }
    }
    return out;
}

void ExpectNear(const std::vector<float>& got, const std::vector<float>& want,
                const std::string& what) {
    // The assertion guards the indexing below. Being in a helper, it leaves only this function,
    // and the calling test goes on.
    ASSERT_EQ(got.size(), want.size()) << what;
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_NEAR(got[i], want[i], 1e-5) << what << " [" << i << "]";
    }
}

TEST(ActivityPanelProgramsTest, TheBinariesHaveTheirSizesMagicAndEveryParameter) {
    pages::ActivityPanelVertexProgram vertex;
    pages::ActivityPanelFragmentProgram panel;
    pages::ActivityUserPanelFragmentProgram user;
    struct Case {
        const pages::ShaderProgram* program;
        uint32_t size;
        uint32_t type;
        // Listed in the order of the binary's entries, since the comparison below checks order as
        // well as presence.
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {&vertex, 436, 0, {"position", "texcoord", "MVP", "Region0", "Region1"}},
        {&panel,
         588,
         1,
         {"Color", "maskUVBoarder", "maskUVScale", "Texture0", "Texture1", "Texture2"}},
        {&user, 412, 1, {"Color", "Texture0", "Texture1", "Texture2"}},
    };
    for (const Case& c : cases) {
        // Fatal on a mismatch, because the checks that follow read the binary and pass this size
        // to the parser.
        ASSERT_EQ(c.program->GetBinarySize(), c.size);
        // memcmp is used because the fourth byte of the magic is zero, where a string comparison
        // would stop.
        EXPECT_EQ(std::memcmp(c.program->GetBinary(), "ZQB\0", 4), 0);
        OruProgramDescriptor d;
        ASSERT_EQ(qelplatform::ParseProgramBinary(c.program->GetBinary(), c.size, &d), kOruOk)
            << c.size;
        EXPECT_EQ(d.type, c.type);
        std::vector<std::string> names;
        for (int32_t i = 0; i < d.entryCount; ++i) {
            names.emplace_back(d.entries[i].name);
        }
        EXPECT_EQ(names, c.names);
    }
    EXPECT_STREQ(vertex.GetSourcePath(), "app/common/src/activity_panel/cg/activity_panel");
    EXPECT_STREQ(panel.GetSourcePath(), "app/common/src/activity_panel/cg/activity_panel");
    EXPECT_STREQ(user.GetSourcePath(), "app/common/src/activity_panel/cg/activity_user_panel");
}

// A fragment program whose binary lacks "Tint" and "Texture1", which its
// table names.
constexpr pages::ShaderParamInfo kProbeParams[] = {
    {"Color", pages::kUniformParam, 4},
    {"Tint", pages::kUniformParam, 4},
    {"Texture0", 0, 0},
    {"Texture1", 1, 0},
};
// Leaves out entries 1 and 3 of the table above, so those two parameters exist for the program but
// have nothing to bind to.
constexpr pages::ShaderParamInfo kProbeBinaryParams[] = {
    {"Color", pages::kUniformParam, 4},
    {"Texture0", 0, 0},
};
// Built at compile time with static storage, so the pointer that ProbeProgram passes to its base
// stays valid for the whole run.
constexpr auto kProbeBinary = pages::BuildProgramBinary<64>(1, {}, kProbeBinaryParams);

// The indexes given to SetUniform, SetSampler and GetParam are positions in kProbeParams: 0 is
// Color, 1 Tint, 2 Texture0 and 3 Texture1.
class ProbeProgram : public pages::ShaderProgram {
  public:
    ProbeProgram()
        : pages::ShaderProgram(
              pages::ShaderProgramInfo{1, "probe", kProbeParams, 4, kProbeBinary.data(),
                                       static_cast<uint32_t>(kProbeBinary.size())}) {}
};

TEST(ActivityPanelProgramsTest, ValuesWaitForTheBindAndUndeclaredParametersOnlyCountMisses) {
    ProbeProgram program;
    ASSERT_EQ(program.Register(OruGraphics::Get()->GetShaderSystem(), nullptr), kOruOk);
    const float color[4] = {0.5f, 0.25f, 1.0f, 1.0f};
    const float tint[4] = {1, 1, 1, 1};
    RvtLog_Clear();
    program.SetUniform(0, color);
    program.SetUniform(1, tint);
    EXPECT_TRUE(Lines(RvtLog_Get(), "uniform").empty()) << "unbound: stored only";

    OruSurface* surface = nullptr;
    ASSERT_EQ(OruSurface::Create(&surface, OruSurface::GetFrameworkContext(), 16, 8), kOruOk);
    // Starts from half the texture so that the reset to the whole, checked after the bind, is
    // visible.
    surface->SetTextureRegion(0.0f, 0.0f, 0.5f, 0.5f);
    program.SetSampler(2, OruSharedRef<OruTexture>(), surface);
    program.SetSampler(3, OruSharedRef<OruTexture>(), surface);

    // Bind writes out everything stored so far. Color and Texture0 reach the log, while Tint and
    // Texture1 have no entry in the binary and leave no line.
    ASSERT_EQ(program.Bind(), kOruOk);
    std::vector<std::string> log = RvtLog_Get();
    EXPECT_EQ(Lines(log, "uniform"), std::vector<std::string>{"uniform Color 0 4 0.5 0.25 1 1"});
    EXPECT_EQ(Lines(log, "fragment-texture"), std::vector<std::string>{"fragment-texture 0 16x8"});
    EXPECT_EQ(surface->GetRegionU(), 1.0f) << "a bound surface samples its whole texture";
    EXPECT_EQ(program.GetParam(0).GetMissCount(), 0);
    // Storing Tint while unbound and then binding adds up to one miss. The direct set further
    // down, made while bound, adds the second.
    EXPECT_EQ(program.GetParam(1).GetMissCount(), 1);
    EXPECT_EQ(program.GetParam(3).GetMissCount(), 1);

    // Bound: written at once.
    RvtLog_Clear();
    const float other[4] = {0, 0, 0, 1};
    program.SetUniform(0, other);
    program.SetUniform(1, other);
    EXPECT_EQ(Lines(RvtLog_Get(), "uniform"),
              std::vector<std::string>{"uniform Color 0 4 0 0 0 1"});
    EXPECT_EQ(program.GetParam(1).GetMissCount(), 2);
    // A sampler with neither a texture object nor a surface binds nothing.
    program.SetSampler(2, OruSharedRef<OruTexture>(), nullptr);
    // The log was last cleared before the two uniform writes, so it also shows that those touched
    // no texture.
    EXPECT_TRUE(Lines(RvtLog_Get(), "fragment-texture").empty());
    // A texture object is preferred to a surface.
    OruSharedRef<OruTexture> texture = OruTexture::Create(4, 2);
    program.SetSampler(2, texture, surface);
    // Still no clear since the empty sampler, so exactly one line means that only the last call
    // bound something. The size 4x2 tells the texture object from the 16x8 surface.
    EXPECT_EQ(Lines(RvtLog_Get(), "fragment-texture"),
              std::vector<std::string>{"fragment-texture 0 4x2"});
    ASSERT_EQ(program.Unbind(), kOruOk);
    surface->Release();
}

// A plane on a page of its own, drawn by the framework's frames.
class EffectsTest : public PageTest {
  protected:
    void SetUp() override {
        PageTest::SetUp();
        OruPageOption option;
        option.mode = 2;
        page_ = Plugin()->CreatePage(OruIdParam("effects_page"), option);
        ASSERT_NE(page_, nullptr);
        page_->Activate(1);
        Frame();
        plane_ = OruWidget::Create(OruWidgetKind::kA, page_, OruIdParam("effects_plane"));
        ASSERT_NE(plane_, nullptr);
    }
    void TearDown() override {
        // The use count is global and the tests leave different numbers of set-ups open. Releasing
        // until it reaches zero gives the next test empty slots.
        while (pages::GetActivityPanelState().useCount > 0) {
            pages::ReleaseActivityPanelShaders();
        }
        OruPageOption option;
        option.mode = 2;
        (void)Plugin()->ClosePage(OruIdParam("effects_page"), option);
        Frame();
        PageTest::TearDown();
    }

    // The plane at that size with its first `textures` textures (64 x 64,
    // the mask, 32 x 32).
    // A new plane each time: a drawable keeps its effect parameter.
    void Prepare(float width, float height, int32_t textures, int32_t maskWidth = 128,
                 int32_t maskHeight = 64) {
        // The widget is replaced, so a drawable obtained before this call must not be used after
        // it; tests ask Drawable() again each time.
        plane_->Destroy();
        plane_ = OruWidget::Create(OruWidgetKind::kA, page_, OruIdParam("effects_plane"));
        ASSERT_NE(plane_, nullptr);
        (void)plane_->SetSize(OruVector4(width, height, 0, 0));
        // Three different sizes, because the log names a bound texture only by its unit and size.
        const int32_t sizes[3][2] = {{64, 64}, {maskWidth, maskHeight}, {32, 32}};
        // All three image slots are set, those from `textures` on to null, which is how a missing
        // texture is presented to the effect.
        for (int32_t i = 0; i < 3; ++i) {
            OruSurface* surface = nullptr;
            if (i < textures) {
                ASSERT_EQ(OruSurface::Create(&surface, OruSurface::GetFrameworkContext(),
                                             sizes[i][0], sizes[i][1]),
                          kOruOk);
            }
            (void)plane_->SetImage(surface, i, 0);
            // The plane keeps the image it was given, so the reference from Create can be dropped
            // here. A null slot has none.
            if (surface != nullptr) {
                surface->Release();
            }
        }
    }
    // Clears first, so the returned entries belong to this one frame and Uniform's first match is
    // the current value.
    std::vector<std::string> DrawFrame() {
        RvtLog_Clear();
        Frame();
        return RvtLog_Get();
    }
    OruDrawable* Drawable() { return plane_->GetDrawable(0); }

    OruPage* page_ = nullptr;
    OruWidget* plane_ = nullptr;
};

TEST_F(EffectsTest, SetUpsAreCountedAndTheLastTearDownEmptiesTheSlots) {
    struct Step {
        int32_t delta;  // +1 a set-up, -1 a tear-down
        int32_t count;
        bool full;
    };
    // Tear-downs at count zero come both first and after a full cycle. The count must stay at zero
    // instead of going negative, or the set-up that follows would not fill the slots.
    const Step steps[] = {{-1, 0, false}, {+1, 1, true},  {+1, 2, true}, {-1, 1, true},
                          {-1, 0, false}, {-1, 0, false}, {+1, 1, true}};
    // The address of the slot is fetched once and stays usable while its content comes and goes;
    // only Get() has to be repeated.
    const OruSharedRef<pages::ActivityUserPanelEffect>* slot = pages::GetActivityUserPanelEffect();
    ASSERT_NE(slot, nullptr);
    const pages::ActivityUserPanelEffect* first = nullptr;
    for (const Step& s : steps) {
        if (s.delta > 0) {
            pages::CreateActivityPanelShaders();
        } else {
            pages::ReleaseActivityPanelShaders();
        }
        const pages::ActivityPanelState state = pages::GetActivityPanelState();
        EXPECT_EQ(state.useCount, s.count);
        // The six objects are made and dropped together: all are present from the first set-up to
        // the last tear-down, and none outside that span.
        for (bool held :
             {state.vertexProgram, state.panelFragmentProgram, state.userPanelFragmentProgram,
              state.panelEffect, state.userPanelEffect, state.blankTexture}) {
            EXPECT_EQ(held, s.full) << "count " << s.count;
        }
        // Reached only in the third step, when `first` still holds the effect seen at count 1. An
        // equal pointer shows that it was kept and not rebuilt.
        if (s.count == 2) {
            EXPECT_EQ(slot->Get(), first) << "a second set-up makes nothing new";
        }
        first = slot->Get();
    }
}

TEST_F(EffectsTest, MissingTexturesAreTheBlankTexture) {
    pages::CreateActivityPanelShaders();
    struct Case {
        int32_t textures;
        std::vector<std::string> bound;
    };
    // The blank texture is 8x8, a size none of the plane's own textures has. With one texture
    // given, unit 0 shows 64x64 and units 1 and 2 fall back to the blank one.
    const Case cases[] = {
        {0, {"fragment-texture 0 8x8", "fragment-texture 1 8x8", "fragment-texture 2 8x8"}},
        {1, {"fragment-texture 0 64x64", "fragment-texture 1 8x8", "fragment-texture 2 8x8"}},
        {3, {"fragment-texture 0 64x64", "fragment-texture 1 128x64", "fragment-texture 2 32x32"}},
    };
    for (const Case& c : cases) {
        Prepare(400, 80, c.textures);
        pages::AttachActivityUserPanelEffect(Drawable());
        EXPECT_EQ(Lines(DrawFrame(), "fragment-texture"), c.bound) << c.textures << " textures";
    }
}

TEST_F(EffectsTest, RegionsAndMaskValuesFollowThePlaneAndTheParameter) {
    pages::CreateActivityPanelShaders();
    // kNone sets the panel effect directly and so leaves the drawable without an effect parameter.
    // The other three go through the attach functions.
    enum Attach { kNone, kPanel, kUser, kUnit };
    struct Case {
        const char* what;
        Attach attach;
        float width;
        float height;
        // When false, `param` is ignored and the value left by the attach step is the one under
        // test.
        bool setParam;
        OruVector4 param;
        std::vector<float> region1;
        // On each axis this is 0.5 - p * mask / size, with p and size taken from the parameter.
        // For x, 0.5 - 0.4 * 128 / 840 = 0.439048; for y, 0.5 - 0.45 * 64 / 124 = 0.267742. A zero
        // size gives 0 instead of a division.
        std::vector<float> boarder;  // panel only
        // The first two values are (0.5 - p) / boarder: 0.1 / 0.439048 = 0.227766. The last two
        // are p / (0.5 - boarder): 0.4 / 0.060952 = 6.5625. A zero divisor gives 0, as with p0 =
        // 0, where boarder is 0.5. With zero sizes boarder is 0, which leaves 0.4 / 0.5 = 0.8 and
        // 0.45 / 0.5 = 0.9.
        std::vector<float> scale;
    };
    const Case cases[] = {
        {"panel (0.4, 0.45, 840, 124), mask 128 x 64",
         kPanel,
         840,
         124,
         false,
         {},
         {0, 0, 1, 1},
         {0.439048f, 0.267742f, 0, 0},
         {0.227766f, 0.186747f, 6.5625f, 1.9375f}},
        {"panel with p0 = 0",
         kPanel,
         840,
         124,
         true,
         {0.0f, 0.45f, 840, 124},
         {0, 0, 1, 1},
         {0.5f, 0.267742f, 0, 0},
         {1.0f, 0.186747f, 0.0f, 1.9375f}},
        {"panel without a parameter",
         kNone,
         840,
         124,
         false,
         {},
         {1, 1, 0, 0},
         {0, 0, 0, 0},
         {0, 0, 0, 0}},
        {"panel with zero divisors",
         kPanel,
         840,
         124,
         true,
         {0.4f, 0.45f, 0, 0},
         {0, 0, 0, 0},
         {0, 0, 0, 0},
         {0, 0, 0.8f, 0.9f}},
        {"user panel 400 x 80", kUser, 400, 80, false, {}, {0, 0, 1, 1}, {}, {}},
        {"user panel 200 x 80", kUser, 200, 80, false, {}, {0.5f, 0, 0.5f, 1}, {}, {}},
        {"user panel with an offset",
         kUser,
         400,
         80,
         true,
         {16, 8, 400, 80},
         {0.125f, -0.125f, 1, 1},
         {},
         {}},
        {"unit user panel", kUnit, 1, 1, false, {}, {0, 0, 1, 1}, {}, {}},
    };
    for (const Case& c : cases) {
        Prepare(c.width, c.height, 3);
        // Only the panel cases list boarder values, so a non-empty list also tells which fragment
        // program is expected.
        const bool panel = !c.boarder.empty();
        switch (c.attach) {
            case kNone:
                (void)OruWidget::SetEffect(Drawable(), *pages::GetActivityPanelEffect());
                break;
            case kPanel:
                pages::AttachActivityPanelEffect(Drawable());
                break;
            case kUser:
                pages::AttachActivityUserPanelEffect(Drawable());
                break;
            case kUnit:
                pages::AttachActivityUserPanelEffectUnit(Drawable());
                break;
        }
        // Must follow the attach step, which sets a parameter of its own and would overwrite this
        // one.
        if (c.setParam) {
            (void)OruWidget::SetEffectParam(Drawable(), c.param);
        }
        const std::vector<std::string> log = DrawFrame();
        ExpectNear(Uniform(log, "Region1"), c.region1, std::string(c.what) + " Region1");
        ExpectNear(Uniform(log, "Region0"), {0, 0, 1, 1}, std::string(c.what) + " Region0");
        if (panel) {
            ExpectNear(Uniform(log, "maskUVBoarder"), c.boarder,
                       std::string(c.what) + " maskUVBoarder");
            ExpectNear(Uniform(log, "maskUVScale"), c.scale, std::string(c.what) + " maskUVScale");
        } else {
            // The user panel's program declares no mask parameters, so none may appear in the log.
            EXPECT_TRUE(Uniform(log, "maskUVBoarder").empty()) << c.what;
        }
        // The whole draw: programs bound around one stream and one quad.
        EXPECT_EQ(Lines(log, "draw"), std::vector<std::string>{"draw 0xc000000 4"}) << c.what;
        EXPECT_EQ(Lines(log, "stream"), std::vector<std::string>{"stream 0 20"}) << c.what;
        // Projection times the plane's transform: the plane's size over the
        // screen's half size.
        const std::vector<float> mvp = Uniform(log, "MVP");
        // Fatal because elements 0 and 5, the x and y scales, are read next.
        ASSERT_EQ(mvp.size(), 16u) << c.what;
        // The divisors are half of a 960 x 544 screen. A plane of 840 x 124 gives 840 / 480 = 1.75
        // and 124 / 272 = 0.455882.
        EXPECT_NEAR(mvp[0], c.width / 480.0f, 1e-5) << c.what;
        EXPECT_NEAR(mvp[5], c.height / 272.0f, 1e-5) << c.what;
        (void)OruWidget::SetEffect(Drawable(), OruSharedRef<OruDrawEffect>());
    }
}

TEST_F(EffectsTest, ADrawableKeepsItsEffectAndTheBlankTextureAfterTheLastTearDown) {
    pages::CreateActivityPanelShaders();
    Prepare(400, 80, 0);
    pages::AttachActivityUserPanelEffect(Drawable());
    // This is the only set-up, so the slots are emptied while the drawable still holds its own
    // reference to the effect. The next frame has to draw from that reference alone.
    pages::ReleaseActivityPanelShaders();
    EXPECT_FALSE(*pages::GetActivityUserPanelEffect());
    const std::vector<std::string> log = DrawFrame();
    EXPECT_EQ(Lines(log, "fragment-texture"),
              (std::vector<std::string>{"fragment-texture 0 8x8", "fragment-texture 1 8x8",
                                        "fragment-texture 2 8x8"}));
    EXPECT_EQ(Lines(log, "draw"), std::vector<std::string>{"draw 0xc000000 4"});
    // Attaching an empty slot detaches.
    pages::AttachActivityUserPanelEffect(Drawable());
    // With its effect gone the plane issues no draw at all, so an empty list proves the
    // detachment.
    EXPECT_TRUE(Lines(DrawFrame(), "draw").empty());
}

TEST_F(EffectsTest, DrawAllocatesNothing) {
    pages::CreateActivityPanelShaders();
    OruSurface* textures[3] = {};
    const int32_t sizes[3][2] = {{64, 64}, {128, 64}, {32, 32}};
    for (int32_t i = 0; i < 3; ++i) {
        ASSERT_EQ(OruSurface::Create(&textures[i], OruSurface::GetFrameworkContext(), sizes[i][0],
                                     sizes[i][1]),
                  kOruOk);
    }
    // Four vertices of five floats, 20 bytes each, as in the stream entries of the frame tests.
    // Zeros are enough, as only return values, allocations and reference counts are examined.
    static const float kQuad[4][5] = {};
    OruGeometryElement element;
    element.vertexData = kQuad;
    // The draw item stores only the addresses of this value, the element and the texture array, so
    // all of them must outlive the draws.
    const OruVector4 param(0, 0, 400, 80);
    OruDrawItem item;
    item.elements = &element;
    item.elementCount = 1;
    item.vertexCount = 4;
    item.textures = textures;
    item.textureCount = 3;
    item.effectParam = &param;
    // Copies of the slots' references keep both effects alive for the test, whatever happens to
    // the slots.
    const OruSharedRef<pages::ActivityUserPanelEffect> user = *pages::GetActivityUserPanelEffect();
    const OruSharedRef<pages::ActivityPanelEffect> panel = *pages::GetActivityPanelEffect();
    // The programs' samplers keep the textures they were last given: a first
    // draw settles that, a second one must take and give back only its own.
    EXPECT_EQ(user->Draw(item), 0);
    EXPECT_EQ(panel->Draw(item), 0);
    // Recorded after the first draws, so the counts already include the references that the
    // samplers retain between draws.
    int32_t held[3];
    for (int32_t i = 0; i < 3; ++i) {
        held[i] = textures[i]->GetRefCount();
    }
    {
        // Allocations are refused while this object lives. Refused() staying at zero shows that
        // neither draw even asked for memory, which is stronger than both of them merely
        // succeeding.
        testing_support::ScopedAllocationFailure failing;
        EXPECT_EQ(user->Draw(item), 0);
        EXPECT_EQ(panel->Draw(item), 0);
        EXPECT_EQ(failing.Refused(), 0);
    }
    for (int32_t i = 0; i < 3; ++i) {
        // An unchanged count means that each reference taken during the second round was given
        // back. Only after this check does the test drop the reference it got from Create.
        EXPECT_EQ(textures[i]->GetRefCount(), held[i]) << "texture " << i;
        textures[i]->Release();
    }
}

}  // namespace
}  // namespace pagestest
