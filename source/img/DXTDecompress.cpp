/*
 * Decodes one pixel at a time straight from block-compressed bytes, keeping no state between
 * calls. The entry point finds the 4 x 4 block that holds the pixel, then looks up its colour and,
 * for versions other than 1, its alpha within that block.
 */
#include "img/DXTDecompress.h"

#include <cstddef>

namespace img {

namespace {

unsigned read16(const uint8_t* p) { return unsigned(p[0]) | (unsigned(p[1]) << 8); }

struct Rgb
{
    unsigned r, g, b;
};

// Scales each channel to 0..255 and truncates: a 5-bit 16 becomes 16 * 255 / 31 = 131.
Rgb widen565(unsigned c)
{
    return {(c >> 11) * 255 / 31, ((c >> 5) & 63) * 255 / 63, (c & 31) * 255 / 31};
}

// Colour block at p; returns the packed pixel with alpha 255, or 0 for DXT1's transparent black.
uint32_t decodeColour(const uint8_t* p, int x, int y, bool fourColourAlways)
{
    unsigned c0 = read16(p);
    unsigned c1 = read16(p + 2);
    // One byte per pixel row, two bits per pixel, the leftmost pixel in the lowest bits.
    unsigned index = (p[4 + y] >> (2 * x)) & 3;
    Rgb a = widen565(c0);
    Rgb b = widen565(c1);
    Rgb out;
    // The order of the two raw endpoints picks the mode: c0 > c1 gives two blends at thirds,
    // otherwise index 2 is the midpoint and index 3 is transparent.
    bool four = fourColourAlways || c0 > c1;
    switch (index) {
    case 0:
        out = a;
        break;
    case 1:
        out = b;
        break;
    case 2:
        if (four)
            out = {(2 * a.r + b.r + 1) / 3, (2 * a.g + b.g + 1) / 3, (2 * a.b + b.b + 1) / 3};
        else
            out = {(a.r + b.r) / 2, (a.g + b.g) / 2, (a.b + b.b) / 2};
        break;
    default:
        if (!four)
            return 0;
        out = {(a.r + 2 * b.r + 1) / 3, (a.g + 2 * b.g + 1) / 3, (a.b + 2 * b.b + 1) / 3};
        break;
    }
    return 0xFF000000u | (out.r << 16) | (out.g << 8) | out.b;
}

unsigned dxt5Alpha(const uint8_t* p, int x, int y)
{
    unsigned a0 = p[0];
    unsigned a1 = p[1];
    uint64_t bits = 0;
    for (int i = 0; i < 6; ++i)
        bits |= uint64_t(p[2 + i]) << (8 * i);
    // Three bits per pixel, row by row: pixel (1, 2) starts at bit 3 * 9 = 27.
    unsigned code = unsigned(bits >> (3 * (4 * y + x))) & 7;
    if (code == 0)
        return a0;
    if (code == 1)
        return a1;
    // Six blends between the endpoints: a0 = 255, a1 = 0, code 2 gives (6 * 255 + 3) / 7 = 219.
    if (a0 > a1)
        return ((7 - (code - 1)) * a0 + (code - 1) * a1 + 3) / 7;
    if (code == 6)
        return 0;
    if (code == 7)
        return 255;
    return ((5 - (code - 1)) * a0 + (code - 1) * a1 + 2) / 5;
}

} // namespace

int dxtBlockRowBytes(int version, int width)
{
    return (width + 3) / 4 * (version == 1 ? 8 : 16);
}

uint32_t decompressDXTPixel(int version, const void* data, int blockRowBytes, int x, int y)
{
    const int blockBytes = version == 1 ? 8 : 16;
    const uint8_t* block = static_cast<const uint8_t*>(data) + size_t(y / 4) * size_t(blockRowBytes) +
                           size_t(x / 4) * size_t(blockBytes);
    const int bx = x & 3;
    const int by = y & 3;
    if (version == 1)
        return decodeColour(block, bx, by, false);

    // Alpha fills the first 8 bytes of the block, colour the next 8; the mask clears the 255 that
    // decodeColour puts on top.
    uint32_t rgb = decodeColour(block + 8, bx, by, true) & 0xFFFFFF;
    unsigned alpha;
    if (version == 3)
        alpha = ((read16(block + 2 * by) >> (4 * bx)) & 15) * 17;
    else
        alpha = dxt5Alpha(block, bx, by);
    return (alpha << 24) | rgb;
}

} // namespace img
