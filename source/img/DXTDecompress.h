#pragma once

#include <cstdint>

namespace img {

// Decodes pixel (x, y) of a DXT1, DXT3 or DXT5 image (version 1, 3 or 5) to
// alpha << 24 | red << 16 | green << 8 | blue. blockRowBytes is the byte length of one
// row of 4 x 4 blocks: the blocks of pixel row y start blockRowBytes * (y / 4) bytes
// into data.
uint32_t decompressDXTPixel(int version, const void* data, int blockRowBytes, int x, int y);

// The byte length of one row of blocks of a DXT image width pixels wide: whole blocks,
// also where the width is not a multiple of 4.
int dxtBlockRowBytes(int version, int width);

} // namespace img
