// The three compiled programs of the activity panel: the vertex program
// shared by both effects, and the fragment programs of the panel effect and
// of the user-panel effect. Their binaries are ours, in the graphics
// library's program format, built at compile time from the parameter tables
// below (the vertex program also declares the inputs "position" and
// "texcoord") and padded to 436, 588 and 412 bytes.
//
// What they receive (how they combine it is the programs' own): the vertex
// program "MVP" (the draw's transform) and "Region0" and "Region1" (offset
// and extent placing textures 0 and 1 over the quad); the fragment programs
// "Color" (the widget's current colour) and "Texture0" to "Texture2"; the
// panel program also "maskUVBoarder" and "maskUVScale".
#pragma once

#include <cstdint>

#include "pages/app/common/src/activity_panel/shader_program.h"

namespace pages {

inline constexpr const char* kActivityPanelSource =
    "app/common/src/activity_panel/cg/activity_panel";
inline constexpr const char* kActivityUserPanelSource =
    "app/common/src/activity_panel/cg/activity_user_panel";

inline constexpr uint32_t kActivityPanelVertexSize = 436;
inline constexpr uint32_t kActivityPanelFragmentSize = 588;
inline constexpr uint32_t kActivityUserPanelFragmentSize = 412;

// The vertex stride the vertex program is registered with: position (3
// floats) and texcoord (2 floats).
inline constexpr uint32_t kActivityPanelVertexStride = 20;

class ActivityPanelVertexProgram : public ShaderProgram {
  public:
    // Parameters: "MVP" (16), "Region0" (4), "Region1" (4).
    enum Param : int32_t { kMvp, kRegion0, kRegion1 };
    ActivityPanelVertexProgram();
};

class ActivityPanelFragmentProgram : public ShaderProgram {
  public:
    // "Color", "maskUVBoarder", "maskUVScale" (4 each), "Texture0" to
    // "Texture2" (units 0 to 2).
    enum Param : int32_t { kColor, kMaskUVBoarder, kMaskUVScale, kTexture0, kTexture1, kTexture2 };
    ActivityPanelFragmentProgram();
};

class ActivityUserPanelFragmentProgram : public ShaderProgram {
  public:
    // "Color" (4), "Texture0" to "Texture2" (units 0 to 2).
    enum Param : int32_t { kColor, kTexture0, kTexture1, kTexture2 };
    ActivityUserPanelFragmentProgram();
};

}  // namespace pages
