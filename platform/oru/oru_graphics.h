// QelOru drawing: custom-draw effects, the draw item, the graphics object
// with its matrix stacks, the shader system, shader programs and their
// parameters, and shared texture objects (part of oru.h).
//
// Each frame the framework draws every visible drawable that holds an effect
// (OruWidget::SetEffect), in tree order: it sets up the graphics object (matrix
// stack 1 the projection of the 960 x 544 screen, stack 2 the widget's
// transform scaled by its size, stack 3 identity; 16 column-major floats each;
// the current colour is the widget's colour with its alpha times its opacity)
// and calls the effect's Draw with a draw item of one geometry element, a quad
// of 4 vertices of 20 bytes (x, y, z, u, v floats; corners at +-0.5), no index
// records, and the drawable's textures 0 to 2 and effect parameter.
//
// Program binaries are of our format: "ZQB\0", u16 type (0 vertex, 1
// fragment), u16 entry count, then the entries {u8 class (1 input, 2 uniform,
// 3 sampler), u8 components (uniform), unit (sampler) or components (input),
// u8 name length (1 to 63), the name}, then zero padding to the binary's size.
// Registration refuses a malformed binary with kOruErrorInvalidArgument.
#pragma once

#include <cstdint>

#include "platform/oru/oru.h"
#include "platform/oru/oru_widget.h"
#include "platform/rvt/rvt.h"

class OruSurface;

// ---------------------------------------------------------------------------
// Effects
// ---------------------------------------------------------------------------
// One element of a drawable's geometry.
struct OruGeometryElement {
    uint32_t stateFlags = 0;
    const void* vertexData = nullptr;
    uint32_t vertexStride = 20;
};

// What Draw is handed for one drawable.
struct OruDrawItem {
    const OruGeometryElement* elements = nullptr;
    int32_t elementCount = 0;
    // Index records, one per element, or null for non-indexed geometry.
    const void* const* indexRecords = nullptr;
    int32_t vertexCount = 0;
    // The drawable's textures (entries may be null) and their number.
    OruSurface* const* textures = nullptr;
    int32_t textureCount = 0;
    // The four floats set with OruWidget::SetEffectParam, or null.
    const OruVector4* effectParam = nullptr;
    OruWidget* widget = nullptr;
    OruDrawable* drawable = nullptr;
};

// A custom-draw effect (interface the system implements). The framework
// holds it through OruSharedRef while a drawable carries it.
class OruDrawEffect {
public:
    virtual ~OruDrawEffect() = default;
    virtual int32_t Draw(const OruDrawItem& item) = 0;
};

// ---------------------------------------------------------------------------
// Textures
// ---------------------------------------------------------------------------
// A shared texture object: a native texture the samplers bind.
class OruTexture : public OruObject {
public:
    // A texture of the given size (1 to 2048 each). Empty on failure.
    static OruSharedRef<OruTexture> Create(int32_t width, int32_t height);
    const RvtTexture* GetNativeTexture() const { return &native_; }

private:
    RvtTexture native_;
};

// ---------------------------------------------------------------------------
// Shader system and programs
// ---------------------------------------------------------------------------
// A program as the shader system loaded it: its type (0 vertex, 1 fragment)
// first, then the parameters its binary declares.
struct OruProgramDescriptor {
    uint32_t type = 0;
    int32_t entryCount = 0;
    RvtUniformHandle entries[32];
    uint32_t vertexStride = 0;
    char sourcePath[128] = {};
};

// Tells whether a value written now reaches the GPU at once (while the
// program is bound).
class OruBindingState {
public:
    bool IsImmediate() const { return immediate_; }

private:
    friend struct OruShaderAccess;
    bool immediate_ = false;
};

// The context record of a program that its parameters point to. The
// framework fills it: the descriptor at registration, the GPU context, the
// uniform buffer and the binding state while the program is bound.
struct OruShaderContext {
    RvtContext* gpuContext = nullptr;
    const OruProgramDescriptor* descriptor = nullptr;
    RvtUniformBuffer* uniformBuffer = nullptr;
    const OruBindingState* bindingState = nullptr;
};

// The shader-program interface (the system's programs implement it).
class OruShaderProgram {
public:
    virtual ~OruShaderProgram() = default;
    // Makes the program's parameters (OruShaderParam::Init); called once the
    // binary is loaded.
    virtual void BindParameters() = 0;
    // Writes every parameter; called when the program is bound.
    virtual void SetUniforms() = 0;
    // Called when the program is unbound.
    virtual void OnUnbind() = 0;
    virtual const char* GetSourcePath() const = 0;
    virtual const uint8_t* GetBinary() const = 0;
    virtual uint32_t GetBinarySize() const = 0;
};

// A vertex layout made from the graphics object's vertex format.
struct OruVertexLayout {
    uint32_t stride = 0;
    uint32_t attributeCount = 0;
};

class OruVertexFormat {
public:
    // The layout of position (3 floats) and texcoord (2 floats) with `stride`.
    OruVertexLayout MakeLayout(uint32_t stride) const;
};

// An object the shader system hands back at registration; counted.
class OruShaderObject : public OruObject {
public:
    int32_t GetKind() const { return kind_; }

private:
    friend struct OruShaderAccess;
    int32_t kind_ = 0;
};

struct OruShaderRegistration {
    OruSharedRef<OruShaderObject> program;
    OruSharedRef<OruShaderObject> layout;
    OruSharedRef<OruShaderObject> binding;
};

class OruShaderSystem : public OruObject {
public:
    // Programs registered and still alive.
    int32_t GetProgramCount() const { return programCount_; }

private:
    friend struct OruShaderAccess;
    int32_t programCount_ = 0;
};

// Ties a program object to the shader system; made with the program and
// destroyed before the program's parameters.
class OruShaderProgramRecord {
public:
    // `context` is the program's context record; both must outlive the record.
    OruShaderProgramRecord(OruShaderProgram* program, OruShaderContext* context);
    ~OruShaderProgramRecord();
    OruShaderProgramRecord(const OruShaderProgramRecord&) = delete;
    OruShaderProgramRecord& operator=(const OruShaderProgramRecord&) = delete;

    // Loads the program's binary and registers it: `layout` for a vertex
    // program (null for a fragment program). Fills the descriptor, calls
    // BindParameters and hands back three objects in `out` (may be null).
    // 0; kOruErrorInvalidArgument (malformed binary, a vertex program without
    // a layout, a program registered already); kOruErrorNoMemory.
    int32_t Register(const OruSharedRef<OruShaderSystem>& system, const OruVertexLayout* layout,
                     OruShaderRegistration* out);
    bool IsRegistered() const { return registered_; }
    // Binds the program for the current draw: fills the context record, makes
    // writes immediate and calls SetUniforms. Unbind reverses it and calls
    // OnUnbind. 0, or kOruErrorState when not registered.
    int32_t Bind();
    int32_t Unbind();
    const OruProgramDescriptor& GetDescriptor() const { return descriptor_; }

private:
    OruShaderProgram* program_;
    OruShaderContext* context_;
    OruProgramDescriptor descriptor_;
    OruBindingState binding_;
    OruSharedRef<OruShaderSystem> system_;
    bool registered_ = false;
};

// A parameter of a program, kept inside the program object.
class OruShaderParam {
public:
    static constexpr int32_t kUniformUnit = -2;

    OruShaderParam() = default;
    ~OruShaderParam();
    OruShaderParam(const OruShaderParam&) = delete;
    OruShaderParam& operator=(const OruShaderParam&) = delete;

    // Makes the parameter: finds `name` among the loaded program's entries
    // (handle null when the binary has none of that name).
    void Init(const OruShaderContext* context, const char* name, int32_t textureUnit);

    const RvtUniformHandle* GetHandle() const { return handle_; }
    const OruShaderContext* GetContext() const { return context_; }
    int32_t GetTextureUnit() const { return unit_; }
    int32_t GetMissCount() const { return misses_; }
    void AddMiss() { ++misses_; }
    // True while the program is bound for immediate writes.
    bool IsImmediate() const;

    // Uniform value: up to 16 floats.
    void SetValue(const float* values, int32_t count);
    const float* GetValue() const { return value_; }
    int32_t GetValueCount() const { return valueCount_; }

    // Sampler source: the references are replaced (old released, new taken).
    void SetSampler(const OruSharedRef<OruTexture>& texture, OruSurface* surface);
    const OruSharedRef<OruTexture>& GetSamplerTexture() const { return texture_; }
    OruSurface* GetSamplerSurface() const { return surface_; }

private:
    const RvtUniformHandle* handle_ = nullptr;
    int32_t misses_ = 0;
    const OruShaderContext* context_ = nullptr;
    int32_t unit_ = kUniformUnit;
    float value_[16] = {};
    int32_t valueCount_ = 0;
    OruSharedRef<OruTexture> texture_;
    OruSurface* surface_ = nullptr;
};

// ---------------------------------------------------------------------------
// The graphics object
// ---------------------------------------------------------------------------
class OruGraphics {
public:
    // The framework's one graphics object.
    static OruGraphics* Get();

    // Top of matrix stack 1, 2 or 3 (16 column-major floats); identity for
    // any other number.
    const float* GetMatrixTop(int32_t stack) const;
    // The current draw colour (four floats).
    const float* GetCurrentColor() const;
    void AddPendingStateFlags(uint32_t flags);
    void MarkStateChanged();
    void ClearPendingStateFlags();
    uint32_t GetPendingStateFlags() const;
    RvtContext* GetGpuContext();
    const OruSharedRef<OruShaderSystem>& GetShaderSystem() const;
    const OruVertexFormat* GetVertexFormat() const;
    // The draw calls (recorded in the rvt log as "draw PRIM COUNT" and
    // "draw-indexed PRIM COUNT"). 0, or kOruErrorState outside a frame's
    // drawing.
    int32_t Draw(uint32_t primitive, int32_t vertexCount);
    int32_t DrawIndexed(uint32_t primitive, const void* indexRecord, int32_t vertexCount);

    struct State;

private:
    friend struct OruShaderAccess;
    OruGraphics() = default;
    State* state_ = nullptr;
};
