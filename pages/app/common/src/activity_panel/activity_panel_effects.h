// The activity-panel effects: two custom-draw effects that draw a widget's
// drawable with the activity-panel programs, combining up to three of its
// textures (0 its own image, 1 a mask, 2 a further image such as an avatar),
// and the process-wide slots that hold them, their programs and the blank
// texture.
//
// Life: CreateActivityPanelShaders is use-counted: the first call makes the
// programs (each registered with the framework's shader system; one that
// cannot be made or registered leaves its slot empty), the blank texture (8 x
// 8 texels of zero bytes) and both effects; later calls only count.
// ReleaseActivityPanelShaders undoes one call; the last one empties every
// slot. A release without a set-up leaves the count at 0. A drawable that
// still holds an effect keeps it alive (and the effect its programs and its
// own reference to the blank texture), so it draws as before after the last
// release. The slots live in the pages' module globals (StartPageGlobals);
// before they are built every call here does nothing and the effect slots
// read as empty.
//
// Draw of an effect (returns 0; draws nothing when the effect lacks a
// program): textures t0, t1, t2 are the item's entries 0 to 2, each given the
// texture region (0, 0, 1, 1), or the blank texture where an entry is
// missing; "MVP" is stack 1 x stack 3 x stack 2 of the graphics object (its
// matrices are column-major); "Region0" (0, 0, t0's region extents). With an
// effect parameter (p0, p1, p2, p3), sx and sy the lengths of columns 0 and
// 1 of stack 2's top and W1, H1 t1's size:
//   user-panel "Region1" = (1 - sx/p2 + p0/W1, -p1/H1, sx/p2, sy/p3)
//   panel      "Region1" = (1 - sx/p2, 0, sx/p2, sy/p3)
//              Bx = 0.5 - p0 W1/p2, By = 0.5 - p1 H1/p3,
//              "maskUVBoarder" = (Bx, By, 0, 0),
//              "maskUVScale" = ((0.5 - p0)/Bx, (0.5 - p1)/By, p0/(0.5 - Bx), p1/(0.5 - By))
// where a component with a zero divisor is 0; without a parameter "Region1"
// is (1, 1, 0, 0) and the panel's mask values are zero. "Color" is the
// graphics object's current colour; the samplers get t0 to t2. Then both
// programs are bound, each geometry element is drawn (vertex stream 0, the
// non-indexed draw of primitive 0xC000000 or the indexed one), and the
// programs are unbound. Draw allocates nothing.
//
// UI thread only (the dialog core sets up and releases, the pages attach,
// the framework draws).
#pragma once

#include <cstdint>

#include "common/framework_object.h"
#include "pages/app/common/src/activity_panel/activity_panel_programs.h"
#include "platform/oru/oru.h"

namespace pages {

// The primitive code of the quad's draw.
inline constexpr uint32_t kActivityPanelPrimitive = 0xC000000u;

// Both effects: the same draw over the vertex program and the effect's own
// fragment program.
template <class Fragment>
class ActivityEffect : public OruDrawEffect, public common::FrameworkObject {
  public:
    // Takes references to both programs and to the blank texture (any may be
    // empty or null).
    ActivityEffect(const OruSharedRef<ActivityPanelVertexProgram>& vertex,
                   const OruSharedRef<Fragment>& fragment, OruSurface* blank);
    // Releases the fragment program, then the vertex program, then the blank.
    ~ActivityEffect() override;
    ActivityEffect(const ActivityEffect&) = delete;
    ActivityEffect& operator=(const ActivityEffect&) = delete;

    int32_t Draw(const OruDrawItem& item) override;

  private:
    OruSharedRef<ActivityPanelVertexProgram> vertex_;
    OruSharedRef<Fragment> fragment_;
    OruSurface* blank_;
};

using ActivityPanelEffect = ActivityEffect<ActivityPanelFragmentProgram>;
using ActivityUserPanelEffect = ActivityEffect<ActivityUserPanelFragmentProgram>;

void CreateActivityPanelShaders();
void ReleaseActivityPanelShaders();

// The effect slots (what a page attaches with OruWidget::SetEffect after
// testing that the slot holds an effect); null before the globals are built.
const OruSharedRef<ActivityPanelEffect>* GetActivityPanelEffect();
const OruSharedRef<ActivityUserPanelEffect>* GetActivityUserPanelEffect();

// Attach the slot's effect (not tested: an empty slot detaches) to the
// drawable and set its effect parameter: the user-panel effect with
// (0, 0, 400, 80), the panel effect with (0.4, 0.45, 840, 124), and the
// user-panel effect for a unit quad with (0, 0, 1, 1).
void AttachActivityUserPanelEffect(OruDrawable* drawable);
void AttachActivityPanelEffect(OruDrawable* drawable);
void AttachActivityUserPanelEffectUnit(OruDrawable* drawable);

// What the slots hold now (for tests and pagetool).
struct ActivityPanelState {
    int32_t useCount = 0;
    bool vertexProgram = false;
    bool panelFragmentProgram = false;
    bool userPanelFragmentProgram = false;
    bool panelEffect = false;
    bool userPanelEffect = false;
    bool blankTexture = false;
};
ActivityPanelState GetActivityPanelState();

// Builds the slots (empty, count 0), their release registered for module
// stop. 0 or the code.
[[nodiscard]] int32_t StartActivityPanelGlobals();

}  // namespace pages
