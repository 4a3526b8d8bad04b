// The frame runner and what the host face asks of it. Not part of the module
// face.
#pragma once

namespace qelplatform {

// One frame, on the calling thread; the caller holds the UI lock.
void RunFrame();
// Work a frame would do: a page waiting for its tree, a list change, a row
// to make or release, a scroll to apply.
bool HasFrameWork();
bool ListsHaveWork();

}  // namespace qelplatform
