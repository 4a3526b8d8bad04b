/*
 * Builds the three program binaries at compile time and hands each one, with its parameter table,
 * to the ShaderProgram base. One table feeds both the encoded entries and the runtime parameters,
 * so names and units agree between them. A row's position is also the index that callers pass, so
 * the rows must stay in the order of the Param enum of their class.
 */
#include "pages/app/common/src/activity_panel/activity_panel_programs.h"

#include <array>

namespace pages {

namespace {

// Inputs go only into the binary, not into ShaderProgramInfo. Their 3 + 2 floats make up the 20
// bytes of kActivityPanelVertexStride, so the two must change together.
constexpr VertexInputInfo kVertexInputs[] = {{"position", 3}, {"texcoord", 2}};

constexpr ShaderParamInfo kVertexParams[] = {
    {"MVP", kUniformParam, 16},
    {"Region0", kUniformParam, 4},
    {"Region1", kUniformParam, 4},
};

constexpr ShaderParamInfo kPanelParams[] = {
    {"Color", kUniformParam, 4},
    {"maskUVBoarder", kUniformParam, 4},
    {"maskUVScale", kUniformParam, 4},
    {"Texture0", 0, 0},
    {"Texture1", 1, 0},
    {"Texture2", 2, 0},
};

constexpr ShaderParamInfo kUserPanelParams[] = {
    {"Color", kUniformParam, 4},
    {"Texture0", 0, 0},
    {"Texture1", 1, 0},
    {"Texture2", 2, 0},
};

// Entries follow an 8-byte header and take 3 bytes plus the name: the vertex program needs 8 + 22
// + 26 = 56 of its 436 bytes, the panel 79 of 588 and the user panel 49 of 412.
static_assert(EncodedProgramSize(kVertexInputs, kVertexParams) <= kActivityPanelVertexSize);
static_assert(EncodedProgramSize({}, kPanelParams) <= kActivityPanelFragmentSize);
static_assert(EncodedProgramSize({}, kUserPanelParams) <= kActivityUserPanelFragmentSize);

constexpr std::array<uint8_t, kActivityPanelVertexSize> kVertexBinary =
    BuildProgramBinary<kActivityPanelVertexSize>(0, kVertexInputs, kVertexParams);
constexpr std::array<uint8_t, kActivityPanelFragmentSize> kPanelBinary =
    BuildProgramBinary<kActivityPanelFragmentSize>(1, {}, kPanelParams);
constexpr std::array<uint8_t, kActivityUserPanelFragmentSize> kUserPanelBinary =
    BuildProgramBinary<kActivityUserPanelFragmentSize>(1, {}, kUserPanelParams);

static_assert(sizeof(kVertexBinary) == 436 && sizeof(kPanelBinary) == 588 &&
              sizeof(kUserPanelBinary) == 412);
static_assert(kVertexBinary[0] == 'Z' && kVertexBinary[1] == 'Q' && kVertexBinary[2] == 'B' &&
              kVertexBinary[3] == 0);

// N and Size are deduced from the arrays, so the counts cannot drift from the data. The result
// only points to the arrays, which therefore have to be static data.
template <size_t N, size_t Size>
constexpr ShaderProgramInfo Info(uint16_t type, const char* path,
                                 const ShaderParamInfo (&params)[N],
                                 const std::array<uint8_t, Size>& binary) {
    return ShaderProgramInfo{
        type, path, params, static_cast<int32_t>(N), binary.data(), static_cast<uint32_t>(Size)};
}

}  // namespace

ActivityPanelVertexProgram::ActivityPanelVertexProgram()
    : ShaderProgram(Info(0, kActivityPanelSource, kVertexParams, kVertexBinary)) {}

ActivityPanelFragmentProgram::ActivityPanelFragmentProgram()
    : ShaderProgram(Info(1, kActivityPanelSource, kPanelParams, kPanelBinary)) {}

ActivityUserPanelFragmentProgram::ActivityUserPanelFragmentProgram()
    : ShaderProgram(Info(1, kActivityUserPanelSource, kUserPanelParams, kUserPanelBinary)) {}

}  // namespace pages
