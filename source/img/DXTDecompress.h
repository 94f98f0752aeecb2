#pragma once

#include <cstdint>

namespace img {

// Decodes pixel (x, y) of a DXT1, DXT3 or DXT5 image (version 1, 3 or 5) to
// alpha << 24 | red << 16 | green << 8 | blue. pitch is the byte length of one row of
// pixels, so the blocks of pixel row y start 4 * pitch * (y / 4) bytes into data.
uint32_t decompressDXTPixel(int version, const void* data, int pitch, int x, int y);

} // namespace img
