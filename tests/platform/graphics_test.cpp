// Drawing: program binaries, registration and binding of programs, shader
// parameters, and the frame's draw of drawables that hold an effect.
#include <cmath>
#include <cstring>

#include "platform/oru/program_binary.h"
#include "platform/rvt/rvt_log.h"
#include "tests/platform/ui_fixture.h"

namespace uitest {
namespace {

// One declaration in a program binary. In the cases below kind 1 is a vertex input, 2 a uniform
// and 3 a sampler; value is the component count for the first two and the texture unit for a
// sampler.
struct Entry {
    uint8_t kind;
    uint8_t value;
    std::string name;
};

// Builds an eight-byte header with the type and the entry count, then for each entry its kind,
// value, name length and the name without a terminator. Type, count and name length are each
// written as a single byte, so they must stay below 256. The result is padded with zeros up to
// size; a smaller size, such as 0, cuts nothing off.
std::vector<uint8_t> Binary(uint16_t type, const std::vector<Entry>& entries, size_t size) {
    std::vector<uint8_t> out = {'Z', 'Q', 'B', 0, static_cast<uint8_t>(type), 0,
                                static_cast<uint8_t>(entries.size()), 0};
    for (const Entry& e : entries) {
        out.push_back(e.kind);
        out.push_back(e.value);
        out.push_back(static_cast<uint8_t>(e.name.size()));
        out.insert(out.end(), e.name.begin(), e.name.end());
    }
    out.resize(std::max(size, out.size()), 0);
    return out;
}

TEST(ProgramBinaryTest, WellFormedBinariesLoadAndMalformedOnesAreRefused) {
    // This takes 8 bytes of header, 8 for Color and 11 for Texture0, 27 in all, so bytes 27 to 63
    // are padding.
    std::vector<uint8_t> good = Binary(1, {{2, 4, "Color"}, {3, 0, "Texture0"}}, 64);
    struct Case {
        const char* what;
        std::vector<uint8_t> binary;
        bool ok;
    };
    std::vector<uint8_t> badMagic = good;
    badMagic[0] = 'X';
    std::vector<uint8_t> badPadding = good;
    // Byte 63 lies behind the last entry, so this fails on the padding alone while every entry is
    // still well formed.
    badPadding.back() = 1;
    // The second entry starts at byte 16. Cutting at 20 leaves its kind, value, length 8 and one
    // letter, so the announced name runs past the end.
    std::vector<uint8_t> truncated(good.begin(), good.begin() + 20);
    // Limits are tested from both sides where it matters: MVP with 16 components loads and 17 is
    // refused. The duplicate name is shared by a uniform and a sampler, so names must be unique
    // across kinds.
    const Case cases[] = {
        {"good", good, true},
        {"vertex with inputs", Binary(0, {{1, 3, "position"}, {1, 2, "texcoord"}, {2, 16, "MVP"}}, 0), true},
        {"no entries", Binary(1, {}, 8), true},
        {"bad magic", badMagic, false},
        {"padding not zero", badPadding, false},
        {"truncated entry", truncated, false},
        {"type 2", Binary(2, {}, 8), false},
        {"class 4", Binary(1, {{4, 1, "x"}}, 0), false},
        {"uniform of 0 components", Binary(1, {{2, 0, "x"}}, 0), false},
        {"uniform of 17 components", Binary(1, {{2, 17, "x"}}, 0), false},
        {"sampler unit 16", Binary(1, {{3, 16, "x"}}, 0), false},
        {"empty name", Binary(1, {{2, 4, ""}}, 0), false},
        {"name of 64", Binary(1, {{2, 4, std::string(64, 'n')}}, 0), false},
        {"blank in a name", Binary(1, {{2, 4, "a b"}}, 0), false},
        {"duplicate name", Binary(1, {{2, 4, "a"}, {3, 1, "a"}}, 0), false},
        {"shorter than a header", std::vector<uint8_t>{'Z', 'Q', 'B', 0}, false},
    };
    for (const Case& c : cases) {
        OruProgramDescriptor d;
        int32_t status = qelplatform::ParseProgramBinary(c.binary.data(),
                                                          static_cast<uint32_t>(c.binary.size()), &d);
        EXPECT_EQ(status, c.ok ? kOruOk : kOruErrorInvalidArgument) << c.what;
    }
    OruProgramDescriptor d;
    ASSERT_EQ(qelplatform::ParseProgramBinary(good.data(), 64, &d), kOruOk);
    EXPECT_EQ(d.type, 1u);
    ASSERT_EQ(d.entryCount, 2);
    EXPECT_STREQ(d.entries[1].name, "Texture0");
    EXPECT_EQ(d.entries[0].components, 4);
    EXPECT_EQ(qelplatform::ParseProgramBinary(nullptr, 64, &d), kOruErrorInvalidArgument);
}

// A fragment program with one uniform and one sampler, and a parameter its
// binary does not declare.
class TestProgram : public OruShaderProgram {
  public:
    explicit TestProgram(std::vector<uint8_t> binary)
        : binary_(std::move(binary)), record_(this, &context_) {}
    // Color and Texture0 match names in the test binary, while Missing does not, so after
    // registration its handle is still null. Samplers pass their texture unit and uniforms pass
    // kUniformUnit.
    void BindParameters() override {
        color_.Init(&context_, "Color", OruShaderParam::kUniformUnit);
        missing_.Init(&context_, "Missing", OruShaderParam::kUniformUnit);
        texture_.Init(&context_, "Texture0", 0);
    }
    // Runs once per bind in the test, which counts the calls. The sampler has no value to write
    // here.
    void SetUniforms() override {
        ++setUniforms;
        Write(color_);
        Write(missing_);
    }
    void OnUnbind() override {}
    const char* GetSourcePath() const override { return "test/program"; }
    const uint8_t* GetBinary() const override { return binary_.data(); }
    uint32_t GetBinarySize() const override { return static_cast<uint32_t>(binary_.size()); }

    // A parameter without a handle is counted as a miss and skipped, so an undeclared uniform does
    // not make the bind fail. Otherwise four floats are written from offset 0, which the log shows
    // as "uniform Color 0 4" and the values.
    void Write(OruShaderParam& p) {
        if (p.GetHandle() == nullptr) {
            p.AddMiss();
            return;
        }
        Rvt_SetUniformData(context_.uniformBuffer, p.GetHandle(), 0, 4, p.GetValue());
    }

    // Members are constructed in declaration order, so context_ and binary_ exist before record_
    // receives its pointers, and they are destroyed after it. Keep them above record_.
    OruShaderContext context_;
    std::vector<uint8_t> binary_;
    OruShaderProgramRecord record_;
    OruShaderParam color_;
    OruShaderParam missing_;
    OruShaderParam texture_;
    int setUniforms = 0;
};

TEST(ShaderSystemTest, RegistrationFindsTheHandlesAndBindingWritesTheUniforms) {
    // The log is compared as a whole further down, so entries left by earlier tests would break
    // the comparison.
    RvtLog_Clear();
    TestProgram program(Binary(1, {{2, 4, "Color"}, {3, 0, "Texture0"}}, 96));
    OruGraphics* graphics = OruGraphics::Get();
    OruShaderRegistration handed;
    EXPECT_EQ(program.record_.Bind(), kOruErrorState) << "not registered yet";
    ASSERT_EQ(program.record_.Register(graphics->GetShaderSystem(), nullptr, &handed), kOruOk);
    EXPECT_TRUE(handed.program && handed.layout && handed.binding);
    EXPECT_EQ(program.record_.Register(graphics->GetShaderSystem(), nullptr, nullptr),
              kOruErrorInvalidArgument) << "once";
    ASSERT_NE(program.color_.GetHandle(), nullptr);
    EXPECT_EQ(program.missing_.GetHandle(), nullptr);
    EXPECT_NE(program.texture_.GetHandle(), nullptr);
    EXPECT_EQ(program.texture_.GetTextureUnit(), 0);

    const float red[4] = {1, 0, 0, 1};
    // The value is set before the bind and no upload follows at once; the bind then sends it
    // through SetUniforms, which is why the log holds a single uniform line.
    program.color_.SetValue(red, 4);
    EXPECT_FALSE(program.color_.IsImmediate()) << "unbound: stored only";
    ASSERT_EQ(program.record_.Bind(), kOruOk);
    EXPECT_EQ(program.setUniforms, 1);
    EXPECT_TRUE(program.color_.IsImmediate());
    EXPECT_EQ(program.missing_.GetMissCount(), 1);
    ASSERT_EQ(program.record_.Unbind(), kOruOk);
    EXPECT_FALSE(program.color_.IsImmediate());
    // Read before the second program is registered. Three entries are expected exactly, so the
    // missing parameter must leave no trace in the log.
    std::vector<std::string> log = RvtLog_Get();
    EXPECT_EQ(log, (std::vector<std::string>{"bind fragment test/program", "uniform Color 0 4 1 0 0 1",
                                             "unbind fragment test/program"}));

    // Type 0 is a vertex program, which needs a layout at registration; the fragment program above
    // registered with a null one. The failed attempt does not use up the record, since the same
    // one registers afterwards.
    TestProgram vertex(Binary(0, {{1, 3, "position"}, {2, 16, "MVP"}}, 0));
    EXPECT_EQ(vertex.record_.Register(graphics->GetShaderSystem(), nullptr, nullptr),
              kOruErrorInvalidArgument) << "a vertex program needs its layout";
    OruVertexLayout layout = graphics->GetVertexFormat()->MakeLayout(20);
    EXPECT_EQ(vertex.record_.Register(graphics->GetShaderSystem(), &layout, nullptr), kOruOk);
    EXPECT_EQ(vertex.record_.GetDescriptor().vertexStride, 20u);
    // The third magic byte is wrong, so registration fails and the parameters stay without
    // handles.
    TestProgram broken(std::vector<uint8_t>{'Z', 'Q', 'X', 0, 0, 0, 0, 0});
    EXPECT_EQ(broken.record_.Register(graphics->GetShaderSystem(), nullptr, nullptr),
              kOruErrorInvalidArgument);
    EXPECT_EQ(broken.color_.GetHandle(), nullptr);
}

// What the effect saw during its last draw, copied by value so that the test can inspect it after
// the frame has ended.
struct Drawn {
    int calls = 0;
    float model[16] = {};
    float color[4] = {};
    int32_t vertexCount = 0;
    uint32_t stride = 0;
    int32_t textureCount = 0;
    bool hadParam = false;
    OruVector4 param;
};

// Records the graphics state and the item it is given, then issues a real draw so that the
// commands reach the log. It does not own the Drawn, which must outlive it.
class TestEffect : public OruDrawEffect {
  public:
    explicit TestEffect(Drawn* drawn) : drawn_(drawn) {}
    int32_t Draw(const OruDrawItem& item) override {
        OruGraphics* g = OruGraphics::Get();
        ++drawn_->calls;
        std::memcpy(drawn_->model, g->GetMatrixTop(2), sizeof(drawn_->model));
        std::memcpy(drawn_->color, g->GetCurrentColor(), sizeof(drawn_->color));
        drawn_->vertexCount = item.vertexCount;
        drawn_->stride = item.elementCount > 0 ? item.elements[0].vertexStride : 0;
        drawn_->textureCount = item.textureCount;
        drawn_->hadParam = item.effectParam != nullptr;
        if (item.effectParam != nullptr) {
            drawn_->param = *item.effectParam;
        }
        // State flags and the vertex stream are set before the draw that uses them. The log
        // checked by the test shows the same order, the stream first and then the draw.
        g->AddPendingStateFlags(item.elements[0].stateFlags);
        Rvt_SetVertexStream(g->GetGpuContext(), 0, item.elements[0].vertexData, 20);
        g->Draw(0xC000000, item.vertexCount);
        return 0;
    }

  private:
    Drawn* drawn_;
};

// The shared reference calls its deleter with a plain void pointer, so the concrete type has to be
// restored before the delete.
void DeleteEffect(void* effect) { delete static_cast<TestEffect*>(effect); }

class DrawTest : public UiTest {};

TEST_F(DrawTest, EachFrameDrawsEveryVisibleDrawableThatHoldsAnEffect) {
    OruPage* page = OpenPage(0x4b62de31);
    OruWidget* panel = page->FindChild(OruIdParam(0x302500b3u));
    ASSERT_NE(panel, nullptr);
    Drawn drawn;
    OruSharedRef<OruDrawEffect> effect =
        OruSharedRef<OruDrawEffect>::Make(new TestEffect(&drawn), &DeleteEffect);
    // The drawable keeps its own reference next to the local one. The use count at the end of the
    // test depends on this.
    ASSERT_EQ(OruWidget::SetEffect(panel->GetDrawable(0), effect), kOruOk);
    EXPECT_EQ(OruWidget::SetEffect(nullptr, effect), kOruErrorInvalidArgument);
    ASSERT_EQ(OruWidget::SetEffectParam(panel->GetDrawable(0), OruVector4(0, 0, 400, 80)), kOruOk);
    panel->SetColor(OruVector4(1, 0.5f, 0, 1));
    panel->SetOpacity(0.5f);
    panel->SetTexture(1, Plugin()->GetImage(OruIdParam(0x62d04031u)));
    // Cleared after the set-up calls so that the log holds just the commands of the one frame.
    RvtLog_Clear();
    Frame();
    EXPECT_EQ(drawn.calls, 1);
    EXPECT_EQ(drawn.vertexCount, 4);
    EXPECT_EQ(drawn.stride, 20u);
    EXPECT_EQ(drawn.textureCount, 2) << "texture 0 empty, texture 1 the mask";
    EXPECT_TRUE(drawn.hadParam);
    EXPECT_EQ(drawn.param, OruVector4(0, 0, 400, 80));
    EXPECT_FLOAT_EQ(drawn.color[1], 0.5f);
    EXPECT_FLOAT_EQ(drawn.color[3], 0.5f) << "alpha times opacity";
    // Stack 2: the widget's transform scaled by its size (744 x 96).
    EXPECT_FLOAT_EQ(std::hypot(drawn.model[0], drawn.model[1]), 744.0f);
    // The length of the axis is taken rather than one element, so the check holds whatever the
    // rotation. The y axis must have the panel's height.
    EXPECT_FLOAT_EQ(std::hypot(drawn.model[4], drawn.model[5]), 96.0f);
    // Half the width of 744 is 372, so a left edge at -324 puts the centre at 48.
    EXPECT_FLOAT_EQ(drawn.model[12], -324.0f + 372.0f) << "centre x of a left-aligned panel";
    EXPECT_EQ(RvtLog_Get(), (std::vector<std::string>{"stream 0 20", "draw 0xc000000 4"}));
    EXPECT_EQ(OruGraphics::Get()->Draw(0xC000000, 4), kOruErrorState) << "outside a frame";

    panel->SetVisibleState(false, 0);
    Frame();
    EXPECT_EQ(drawn.calls, 1) << "a hidden drawable is not drawn";
    // Shown again before the effect is removed. Otherwise the unchanged count after the next frame
    // could come from the panel still being hidden.
    panel->SetVisibleState(true, 0);
    ASSERT_EQ(OruWidget::SetEffect(panel->GetDrawable(0), OruSharedRef<OruDrawEffect>()), kOruOk);
    Frame();
    EXPECT_EQ(drawn.calls, 1) << "detached";
    // Only the local reference is left once the drawable has been given an empty one.
    EXPECT_EQ(effect.GetUseCount(), 1) << "the drawable let its reference go";
}

}  // namespace
}  // namespace uitest
