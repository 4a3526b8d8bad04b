// What the UI stand-in needs to know of the UI thread (call_queue.cpp).
#pragma once

namespace qelplatform {

// A UI thread runs the main call queue and is not stopping.
bool UiThreadRunning();

}  // namespace qelplatform
