// ShaderProgram: a compiled GPU program of the activity panel as the
// framework's shader system loads it. The program object hands over its
// binary, makes its parameters once the binary is loaded (BindParameters:
// each parameter's handle is found by name in the binary) and writes their
// values when the framework binds it (SetUniforms). Its parameters are
// described by a table, in writing order: uniforms of 4 or 16 floats, and
// samplers of texture units 0 to 2.
//
// Values reach the graphics library (platform/rvt) like this:
// - Writing a uniform: with a null handle (the binary declares no parameter
//   of that name) the parameter's miss count goes up and nothing is written;
//   otherwise Rvt_SetUniformData(uniform buffer, handle, 0, components,
//   value).
// - Binding a sampler: a null handle counts a miss; a shared texture object
//   binds its native texture; else a surface gets the texture region
//   (0, 0, 1, 1) and binds its texture; with neither nothing is bound. The
//   unit is the parameter's, through Rvt_SetFragmentTexture for a fragment
//   program and Rvt_SetVertexTexture for a vertex program.
// - SetUniform and SetSampler store the value; it is written at once only
//   while the program is bound for immediate writes, and otherwise the next
//   time the framework calls SetUniforms.
//
// The object holds, in order, its context record (GPU context, program
// descriptor, uniform buffer, binding state; the framework fills it), its
// parameters and the framework's program record; the record goes first, then
// the parameters from the last to the first (a sampler releases its surface,
// then its texture object). Not locked: the UI thread sets up, draws and
// tears down.
#pragma once

#include <cstdint>

#include "common/framework_object.h"
#include "pages/app/common/src/activity_panel/program_binary_builder.h"
#include "platform/oru/oru.h"

namespace pages {

struct ShaderProgramInfo {
    // 0 vertex, 1 fragment.
    uint16_t type = 0;
    const char* sourcePath = "";
    const ShaderParamInfo* params = nullptr;
    int32_t paramCount = 0;
    const uint8_t* binary = nullptr;
    uint32_t binarySize = 0;
};

class ShaderProgram : public OruShaderProgram, public common::FrameworkObject {
  public:
    static constexpr int32_t kMaxParams = 6;

    // `info` (at most kMaxParams parameters) and everything it points to
    // outlive the program.
    explicit ShaderProgram(const ShaderProgramInfo& info);
    ~ShaderProgram() override = default;
    ShaderProgram(const ShaderProgram&) = delete;
    ShaderProgram& operator=(const ShaderProgram&) = delete;

    // Makes each parameter of the table in order, with its name and unit.
    void BindParameters() override;
    // Writes every parameter in table order.
    void SetUniforms() override;
    // Nothing.
    void OnUnbind() override {}
    const char* GetSourcePath() const override { return info_.sourcePath; }
    const uint8_t* GetBinary() const override { return info_.binary; }
    uint32_t GetBinarySize() const override { return info_.binarySize; }

    // Registers the program with the shader system (`layout` for a vertex
    // program, null for a fragment program); the objects the system hands
    // back are released at once. 0 or the framework's code.
    [[nodiscard]] int32_t Register(const OruSharedRef<OruShaderSystem>& system,
                                   const OruVertexLayout* layout);
    // Bind and Unbind of the program record. 0 or the framework's code.
    int32_t Bind() { return record_.Bind(); }
    int32_t Unbind() { return record_.Unbind(); }

    // Stores a uniform's value (its table's component count of floats).
    void SetUniform(int32_t index, const float* values);
    // Stores a sampler's texture source {shared texture object, surface}
    // (the old references released, the new ones taken).
    void SetSampler(int32_t index, const OruSharedRef<OruTexture>& texture, OruSurface* surface);

    const OruShaderParam& GetParam(int32_t index) const { return params_[index]; }
    int32_t GetParamCount() const { return info_.paramCount; }
    const OruShaderProgramRecord& GetRecord() const { return record_; }

  private:
    void Write(int32_t index);
    void WriteUniform(OruShaderParam& param, int32_t components);
    void BindSampler(OruShaderParam& param);

    OruShaderContext context_;
    ShaderProgramInfo info_;
    OruShaderParam params_[kMaxParams];
    OruShaderProgramRecord record_;
};

}  // namespace pages
