#pragma once

#include <cstdint>
#include <ostream>
#include <vector>

// One headless OpenGL ES 2 context per test binary: an EGL pbuffer on Mesa's
// software renderer, made current on the main thread before the tests run.
namespace testgl {

// Creates the context and makes it current; throws std::runtime_error when EGL fails.
void start(int width = 64, int height = 64);
void stop();

int width();
int height();

// Puts back the GL ES defaults of a new context for the state the engine tracks
// (capabilities, cull, depth and blend settings, program, texture units 0 to 7,
// buffers, framebuffer, front face, clear colour) and a full-surface viewport.
void restoreDefaults();

struct Rgba
{
    uint8_t r, g, b, a;
    bool operator==(const Rgba& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
};
std::ostream& operator<<(std::ostream& out, const Rgba& c);

// The pixel at (x, y) of the framebuffer, with y counted from the bottom as GL does.
Rgba readPixel(int x, int y);
// Rows of RGBA bytes, bottom row first.
std::vector<uint8_t> readPixels(int x, int y, int w, int h);

} // namespace testgl
