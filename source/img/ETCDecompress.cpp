/*
 * Decodes ETC1 images to 32-bit pixels on the CPU. Each 8-byte block is expanded on its own into
 * 16 pixels, the image loop places those that fall inside the image, and the outermost function
 * handles tiny images and swaps red and blue at the end.
 */
#include "img/ETCDecompress.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace img {

namespace {

// The 3-bit field read as a two's complement number: 4..7 stand for -4..-1.
const int kDelta[8] = {0, 1, 2, 3, -4, -3, -2, -1};

// The row is a half block's table number, the column a pixel's 2-bit index, whose high bit selects
// the negative values and low bit the larger ones.
const int kModifiers[8][4] = {
    {2, 8, -2, -8},       {5, 17, -5, -17},     {9, 29, -9, -29},     {13, 42, -13, -42},
    {18, 60, -18, -60},   {24, 80, -24, -80},   {33, 106, -33, -106}, {47, 183, -47, -183},
};

int widen4(int c) { return (c << 4) | c; }

// The mask keeps a base plus delta within five bits, so 31 + 1 wraps to 0. Copying the top bits
// into the low ones maps 31 to 255.
int widen5(int c)
{
    c &= 31;
    return (c << 3) | (c >> 2);
}

} // namespace

int modifyPixel(int base, int modifier) { return std::clamp(base + modifier, 0, 255); }

void decodeETC1Block(const void* block, uint32_t* pixels)
{
    const uint8_t* b = static_cast<const uint8_t*>(block);
    const uint32_t high = (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | b[3];
    const uint32_t low = (uint32_t(b[4]) << 24) | (uint32_t(b[5]) << 16) | (uint32_t(b[6]) << 8) | b[7];

    int base[2][3];
    // This bit selects how the two base colours are stored: a 5-bit colour plus a signed 3-bit
    // delta, or two separate 4-bit colours.
    if (high & 2) {
        for (int c = 0; c < 3; ++c) {
            int v = int(high >> (27 - 8 * c)) & 31;
            int d = kDelta[(high >> (24 - 8 * c)) & 7];
            base[0][c] = widen5(v);
            base[1][c] = widen5(v + d);
        }
    } else {
        for (int c = 0; c < 3; ++c) {
            base[0][c] = widen4(int(high >> (28 - 8 * c)) & 15);
            base[1][c] = widen4(int(high >> (24 - 8 * c)) & 15);
        }
    }
    const int table[2] = {int(high >> 5) & 7, int(high >> 2) & 7};
    const bool flip = high & 1;

    for (int x = 0; x < 4; ++x) {
        for (int y = 0; y < 4; ++y) {
            // Index bits run down the columns, while the output runs along the rows. Pixel (1, 2)
            // has i = 6, takes its index from bits 22 and 6 and is stored at pixels[9].
            const int i = x * 4 + y;
            const int index = int(((low >> (i + 16)) & 1) << 1 | ((low >> i) & 1));
            // With flip the two halves lie one above the other, otherwise side by side.
            const int sub = flip ? (y >= 2) : (x >= 2);
            const int m = kModifiers[table[sub]][index];
            const uint32_t r = uint32_t(modifyPixel(base[sub][0], m));
            const uint32_t g = uint32_t(modifyPixel(base[sub][1], m));
            const uint32_t bl = uint32_t(modifyPixel(base[sub][2], m));
            pixels[y * 4 + x] = 0xFF000000u | (r << 16) | (g << 8) | bl;
        }
    }
}

// Edge blocks are read in full, so a 5 x 5 image needs 2 * 2 blocks, 32 bytes of data.
void ETCTextureDecompress(const void* data, const int& width, const int& height, void* output, const int&)
{
    const uint8_t* src = static_cast<const uint8_t*>(data);
    uint8_t* out = static_cast<uint8_t*>(output);
    uint32_t block[16];
    for (int by = 0; by < height; by += 4) {
        for (int bx = 0; bx < width; bx += 4) {
            decodeETC1Block(src, block);
            src += 8;
            for (int y = 0; y < 4 && by + y < height; ++y)
                for (int x = 0; x < 4 && bx + x < width; ++x)
                    std::memcpy(out + (size_t(by + y) * size_t(width) + size_t(bx + x)) * 4, &block[y * 4 + x], 4);
        }
    }
}

int decompressETC(const void* data, const unsigned& width, const unsigned& height, void* output, const int& mode)
{
    const int w = int(width);
    const int h = int(height);
    uint8_t* out = static_cast<uint8_t*>(output);
    if (w >= 4 && h >= 4) {
        ETCTextureDecompress(data, w, h, out, mode);
    } else {
        // Too small for a whole block: decode into a 4-pixel-wide or -high image first.
        const int tw = std::max(w, 4);
        const int th = std::max(h, 4);
        std::vector<uint32_t> tmp(size_t(tw) * size_t(th));
        ETCTextureDecompress(data, tw, th, tmp.data(), mode);
        // The rows differ in length: tw pixels in tmp, w in the output. A 2 x 8 image keeps the
        // first 2 of every 4 pixels.
        for (int y = 0; y < h; ++y)
            std::memcpy(out + size_t(y) * size_t(w) * 4, tmp.data() + size_t(y) * size_t(tw), size_t(w) * 4);
    }
    // 0xFF000000 | R << 16 | G << 8 | B is stored as B, G, R, A: swap to R, G, B, A.
    for (size_t i = 0, n = size_t(w) * size_t(h); i < n; ++i)
        std::swap(out[4 * i], out[4 * i + 2]);
    // Whole blocks, as many as were decoded.
    return ((w + 3) / 4) * ((h + 3) / 4) * 8;
}

} // namespace img
