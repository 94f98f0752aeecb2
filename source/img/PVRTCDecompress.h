#pragma once

#include <cstdint>

namespace img {

struct Pixel32
{
    uint8_t red, green, blue, alpha;
};

struct Pixel128S
{
    int32_t red, green, blue, alpha;
};

// One 64-bit PVRTC word: 4 x 4 pixels at 4 bits per pixel, 8 x 4 at 2.
struct PVRTCWord
{
    uint32_t u32ModulationData;
    uint32_t u32ColourData;
};

// Colours A and B of a word as 5 bits per channel and a 4-bit alpha.
Pixel32 getColourA(uint32_t colourData);
Pixel32 getColourB(uint32_t colourData);

// Bilinear upscaling of one colour of the four words P (top left), Q (top right),
// R (bottom left) and S (bottom right) over the pixels between their centres, to
// 8 bits per channel; pixels is word width x word height, row by row.
void interpolateColours(Pixel32 P, Pixel32 Q, Pixel32 R, Pixel32 S, Pixel128S* pixels, int bpp);

// Modulation values and modes of one word, stored at [x + offsetX][y + offsetY].
void unpackModulations(const PVRTCWord& word, int offsetX, int offsetY, int values[16][8], int modes[16][8],
                       int bpp);

// Weight of colour B in eighths at (x, y) of the 2 x 2 word area; 4-bit punch-through
// pixels answer the weight plus 10.
int getModulationValues(int values[16][8], int modes[16][8], unsigned x, unsigned y, int bpp);

// Decodes a whole PVRTC image (power-of-two sizes) into bytes R, G, B, A with rows of
// width * 4 bytes. Returns the compressed bytes the image occupies; 0, writing nothing,
// for sizes that are not powers of two.
int decompressPVRTC(const void* data, int do2bitMode, int width, int height, unsigned char* output);

} // namespace img
