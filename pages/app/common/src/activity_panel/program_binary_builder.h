// Compiled programs of our graphics library's format, built at compile time
// from the programs' parameter tables: "ZQB\0", u16 type (0 vertex, 1
// fragment), u16 entry count, then per entry {u8 class (1 input, 2 uniform,
// 3 sampler), u8 components (input, uniform) or texture unit (sampler), u8
// name length, the name}, then zero bytes up to the program's size
// (platform/oru/oru_graphics.h describes the format).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace pages {

// The unit of a uniform parameter (samplers have units 0 to 2).
inline constexpr int32_t kUniformParam = -2;

// One parameter of a program: a uniform of `components` floats
// (unit kUniformParam) or a sampler of texture unit `unit`.
struct ShaderParamInfo {
    const char* name;
    int32_t unit;
    uint8_t components;
};

// One per-vertex input of a vertex program.
struct VertexInputInfo {
    const char* name;
    uint8_t components;
};

inline constexpr uint8_t kEntryInput = 1;
inline constexpr uint8_t kEntryUniform = 2;
inline constexpr uint8_t kEntrySampler = 3;

constexpr size_t NameLength(const char* name) {
    size_t n = 0;
    while (name[n] != '\0') {
        ++n;
    }
    return n;
}

// Bytes the entries take before the padding.
constexpr size_t EncodedProgramSize(std::span<const VertexInputInfo> inputs,
                                    std::span<const ShaderParamInfo> params) {
    size_t size = 8;
    for (const VertexInputInfo& in : inputs) {
        size += 3 + NameLength(in.name);
    }
    for (const ShaderParamInfo& p : params) {
        size += 3 + NameLength(p.name);
    }
    return size;
}

template <size_t Size>
constexpr std::array<uint8_t, Size> BuildProgramBinary(uint16_t type,
                                                       std::span<const VertexInputInfo> inputs,
                                                       std::span<const ShaderParamInfo> params) {
    std::array<uint8_t, Size> out{};
    const size_t count = inputs.size() + params.size();
    out[0] = 'Z';
    out[1] = 'Q';
    out[2] = 'B';
    out[3] = 0;
    out[4] = static_cast<uint8_t>(type & 0xff);
    out[5] = static_cast<uint8_t>(type >> 8);
    out[6] = static_cast<uint8_t>(count & 0xff);
    out[7] = static_cast<uint8_t>(count >> 8);
    size_t at = 8;
    auto put = [&out, &at](uint8_t kind, uint8_t value, const char* name) {
        const size_t length = NameLength(name);
        out[at++] = kind;
        out[at++] = value;
        out[at++] = static_cast<uint8_t>(length);
        for (size_t i = 0; i < length; ++i) {
            out[at++] = static_cast<uint8_t>(name[i]);
        }
    };
    for (const VertexInputInfo& in : inputs) {
        put(kEntryInput, in.components, in.name);
    }
    for (const ShaderParamInfo& p : params) {
        if (p.unit == kUniformParam) {
            put(kEntryUniform, p.components, p.name);
        } else {
            put(kEntrySampler, static_cast<uint8_t>(p.unit), p.name);
        }
    }
    return out;
}

}  // namespace pages
