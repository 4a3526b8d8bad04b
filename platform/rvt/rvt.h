// QelRvt: the graphics library's uniform, vertex-stream and texture calls
// (stand-in). There is no GPU here: each call is checked and appended to a
// bounded, thread-safe log (the newest 65,536 entries) that the host and the
// tests read (platform/rvt/rvt_log.h).
//
// Status codes: 0, or kRvtErrorInvalidArgument for a null context, buffer,
// handle or data pointer, a unit above 15, or a component range outside the
// uniform's components.
#pragma once

#include <cstdint>

inline constexpr int32_t kRvtErrorInvalidArgument = static_cast<int32_t>(0x80AF7001);

// A GPU context (one per graphics object).
struct RvtContext {
    uint32_t id = 0;
};

// The buffer a bound program's uniform values are written into.
struct RvtUniformBuffer {
    uint32_t id = 0;
};

// A parameter of a loaded program: its name, class (1 input, 2 uniform, 3
// sampler) and components (or texture unit for a sampler).
struct RvtUniformHandle {
    char name[64] = {};
    uint8_t kind = 0;
    uint8_t components = 0;
};

// A texture the GPU samples: its size in texels.
struct RvtTexture {
    int32_t width = 0;
    int32_t height = 0;
};

// Writes `count` floats from `data` into components first .. first+count-1
// of the uniform.
int32_t Rvt_SetUniformData(RvtUniformBuffer* buffer, const RvtUniformHandle* handle,
                           uint32_t first, uint32_t count, const float* data);
// Vertex stream `stream` reads `data` with the given stride in bytes.
int32_t Rvt_SetVertexStream(RvtContext* context, uint32_t stream, const void* data,
                            uint32_t stride);
// Binds `texture` to a fragment or vertex texture unit; a null texture
// unbinds the unit.
int32_t Rvt_SetFragmentTexture(RvtContext* context, uint32_t unit, const RvtTexture* texture);
int32_t Rvt_SetVertexTexture(RvtContext* context, uint32_t unit, const RvtTexture* texture);
