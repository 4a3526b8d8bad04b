/*
 * Keeps a program's parameters in step with its table and sends their values to the graphics
 * library. BindParameters has to run first, since it ties each parameter to its name and unit; the
 * setters then store values, and either SetUniforms or a setter in immediate mode passes them on
 * through Write. Write picks the uniform or the sampler path by the unit in the table.
 */
#include "pages/app/common/src/activity_panel/shader_program.h"

#include "platform/rvt/rvt.h"

namespace pages {

ShaderProgram::ShaderProgram(const ShaderProgramInfo& info)
    : info_(info), record_(this, &context_) {
    // This clamps the object's own copy of the info: params_ has kMaxParams slots, so a count of 7
    // becomes 6 and the last row is ignored.
    if (info_.paramCount > kMaxParams) {
        info_.paramCount = kMaxParams;
    }
    // With a count of 0 the loops do nothing and the setters reject every index, so a null table
    // is never read.
    if (info_.paramCount < 0 || info_.params == nullptr) {
        info_.paramCount = 0;
    }
}

void ShaderProgram::BindParameters() {
    for (int32_t i = 0; i < info_.paramCount; ++i) {
        params_[i].Init(&context_, info_.params[i].name, info_.params[i].unit);
    }
}

void ShaderProgram::SetUniforms() {
    for (int32_t i = 0; i < info_.paramCount; ++i) {
        Write(i);
    }
}

int32_t ShaderProgram::Register(const OruSharedRef<OruShaderSystem>& system,
                                const OruVertexLayout* layout) {
    OruShaderRegistration handed;
    return record_.Register(system, layout, &handed);
}

void ShaderProgram::SetUniform(int32_t index, const float* values) {
    if (index < 0 || index >= info_.paramCount || values == nullptr) {
        return;
    }
    // The length comes from the table, not from the caller: values must hold 16 floats for "MVP"
    // and 4 for "Color".
    params_[index].SetValue(values, info_.params[index].components);
    if (params_[index].IsImmediate()) {
        Write(index);
    }
}

void ShaderProgram::SetSampler(int32_t index, const OruSharedRef<OruTexture>& texture,
                               OruSurface* surface) {
    if (index < 0 || index >= info_.paramCount) {
        return;
    }
    // An empty texture with a null surface is accepted here; BindSampler then makes no bind call
    // for the unit.
    params_[index].SetSampler(texture, surface);
    if (params_[index].IsImmediate()) {
        Write(index);
    }
}

void ShaderProgram::Write(int32_t index) {
    const ShaderParamInfo& info = info_.params[index];
    if (info.unit == kUniformParam) {
        WriteUniform(params_[index], info.components);
    } else {
        BindSampler(params_[index]);
    }
}

void ShaderProgram::WriteUniform(OruShaderParam& param, int32_t components) {
    if (param.GetHandle() == nullptr) {
        param.AddMiss();
        return;
    }
    (void)Rvt_SetUniformData(context_.uniformBuffer, param.GetHandle(), 0,
                             static_cast<uint32_t>(components), param.GetValue());
}

void ShaderProgram::BindSampler(OruShaderParam& param) {
    if (param.GetHandle() == nullptr) {
        param.AddMiss();
        return;
    }
    const RvtTexture* texture = nullptr;
    if (param.GetSamplerTexture()) {
        texture = param.GetSamplerTexture()->GetNativeTexture();
    } else if (param.GetSamplerSurface() != nullptr) {
        OruSurface* surface = param.GetSamplerSurface();
        surface->SetTextureRegion(0.0f, 0.0f, 1.0f, 1.0f);
        texture = surface->GetTexture();
    }
    // This also covers a source that has no native texture yet. No miss is counted, because misses
    // stand for names the binary does not declare.
    if (texture == nullptr) {
        return;
    }
    // Write sends rows with the unit kUniformParam (-2) to WriteUniform, so no negative table unit
    // for a uniform reaches this cast.
    const uint32_t unit = static_cast<uint32_t>(param.GetTextureUnit());
    if (context_.descriptor != nullptr && context_.descriptor->type == 1) {
        (void)Rvt_SetFragmentTexture(context_.gpuContext, unit, texture);
    } else {
        (void)Rvt_SetVertexTexture(context_.gpuContext, unit, texture);
    }
}

}  // namespace pages
