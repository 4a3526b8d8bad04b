// Test seam of the framework's UI stand-in: failing templates, page creation
// and common-dialog creates, and a page destroyed as the framework would
// destroy it (without a close request).
#pragma once

#include <cstdint>

class OruIdParam;

namespace qeltest {

// The next `count` template applications (ApplyTemplate, CreateTemplateWidget)
// fail with kOruErrorIo, and nothing is built; 0 ends the failures.
void FailNextTemplates(uint32_t count);
// The next `count` surface creations (OruSurface::Create, CreateFromFile)
// fail with kOruErrorNoMemory.
void FailNextSurfaces(uint32_t count);
// The next `count` OruPlugin::CreatePage calls answer null.
void FailNextPageCreates(uint32_t count);
// The next `count` CommonGuiDialog_Create / _CreateWithKind calls fail with
// kCommonGuiErrorRefused (the listener stays the caller's).
void FailNextDialogCreates(uint32_t count);
// Destroys the open page of that name of the plug-in `plugin` as the
// framework does by itself: the page-destroyed event on its root, then the
// tree is freed; no closing event. False when no such page is open.
bool DestroyPageAsFramework(const char* plugin, const OruIdParam& name);
// Back to no failures.
void ResetUiFaults();

}  // namespace qeltest
