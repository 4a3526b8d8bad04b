// Small pictures made in tests: a pattern of pixels and an RGBA PNG of it.
#pragma once

#include <cstdint>
#include <vector>

namespace qeltest {

// w x h pixels of `components` bytes: gradients with a checker of 8 pixels.
std::vector<uint8_t> TestPattern(int w, int h, int components);
// An 8-bit RGBA PNG of TestPattern(w, h, 4), rows unfiltered; with
// headerOnly, the signature and the IHDR chunk alone.
std::vector<uint8_t> EncodeTestPng(uint32_t w, uint32_t h, bool headerOnly = false);

}  // namespace qeltest
