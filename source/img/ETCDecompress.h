#pragma once

#include <cstdint>

namespace img {

// Base colour channel plus an intensity modifier, clamped to 0..255.
int modifyPixel(int base, int modifier);

// Decodes one 8-byte ETC1 block into 16 pixels 0xFF000000 | R << 16 | G << 8 | B,
// row by row.
void decodeETC1Block(const void* block, uint32_t* pixels);

// Decodes the blocks of a width x height image, one row of blocks after the other, into
// 32-bit pixels 0xFF000000 | R << 16 | G << 8 | B with rows of width pixels. Pixels of
// edge blocks outside the image are not stored. mode has no effect.
void ETCTextureDecompress(const void* data, const int& width, const int& height, void* output,
                          const int& mode);

// Decodes a whole ETC1 image into A8B8G8R8 pixels (bytes R, G, B, 255), rows of width * 4
// bytes. Returns the bytes of the whole 4 x 4 blocks decoded. mode has no effect.
int decompressETC(const void* data, const unsigned& width, const unsigned& height, void* output,
                  const int& mode);

} // namespace img
