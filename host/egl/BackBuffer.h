#pragma once

#include <cstdint>
#include <vector>

namespace host {

// The current surface's pixels as bytes R, G, B, A, top row first: a pbuffer, or a
// window's back buffer before it is swapped.
std::vector<uint8_t> readBackBuffer(int width, int height);

} // namespace host
