/*
 * Decodes PVRTC textures, in which a word holds two low-resolution colours, A and B, and a
 * modulation weight for its pixels. The output is built in blocks that run between the centres of
 * four neighbouring words: both colours are interpolated over the block, then mixed by each
 * pixel's weight. Neighbours wrap around the image edges, so the blocks of the first row and
 * column also fill pixels at the opposite edges. Images below two words in a direction are decoded
 * at a padded size and cropped.
 */
#include "img/PVRTCDecompress.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace img {

// Uses the low 16 bits, whose bit 0 is the mode flag read by unpackModulations; that is why blue
// has one bit less here than in colour B. Shorter channels are stretched to 5 bits by repeating
// their high bits.
Pixel32 getColourA(uint32_t d)
{
    Pixel32 c;
    if (d & 0x8000) {
        // Opaque: RGB 5-5-4.
        c.red = uint8_t((d & 0x7C00) >> 10);
        c.green = uint8_t((d & 0x3E0) >> 5);
        // The four blue bits already sit at 4 to 1, and the top one is copied into bit 0: 1010
        // gives 20 | 1 = 21, and 1111 gives 31.
        c.blue = uint8_t((d & 0x1E) | ((d & 0x1E) >> 4));
        c.alpha = 0xF;
    } else {
        // Translucent: ARGB 3-4-4-3.
        c.red = uint8_t(((d & 0xF00) >> 7) | ((d & 0xF00) >> 11));
        c.green = uint8_t(((d & 0xF0) >> 3) | ((d & 0xF0) >> 7));
        // Three blue bits become five by repeating the top two: 101 gives 20 | 2 = 22.
        c.blue = uint8_t(((d & 0xE) << 1) | ((d & 0xE) >> 2));
        // Three alpha bits land at 3 to 1 with bit 0 clear, so a translucent colour reaches 14 at
        // most, and 15 is left to opaque ones.
        c.alpha = uint8_t((d & 0x7000) >> 11);
    }
    return c;
}

// The same layouts in the upper 16 bits, with bit 31 choosing between them. No flag takes a bit
// here, so blue has its full width.
Pixel32 getColourB(uint32_t d)
{
    Pixel32 c;
    if (d & 0x80000000u) {
        // Opaque: RGB 5-5-5.
        c.red = uint8_t((d & 0x7C000000) >> 26);
        c.green = uint8_t((d & 0x3E00000) >> 21);
        c.blue = uint8_t((d & 0x1F0000) >> 16);
        c.alpha = 0xF;
    } else {
        // Translucent: ARGB 3-4-4-4.
        c.red = uint8_t(((d & 0xF000000) >> 23) | ((d & 0xF000000) >> 27));
        c.green = uint8_t(((d & 0xF00000) >> 19) | ((d & 0xF00000) >> 23));
        c.blue = uint8_t(((d & 0xF0000) >> 15) | ((d & 0xF0000) >> 19));
        c.alpha = uint8_t((d & 0x70000000) >> 27);
    }
    return c;
}

namespace {

// Signed 32-bit channels are needed because the differences between two colours can be negative.
Pixel128S widen(Pixel32 p) { return {p.red, p.green, p.blue, p.alpha}; }

Pixel128S operator-(Pixel128S a, Pixel128S b)
{
    return {a.red - b.red, a.green - b.green, a.blue - b.blue, a.alpha - b.alpha};
}

Pixel128S operator+(Pixel128S a, Pixel128S b)
{
    return {a.red + b.red, a.green + b.green, a.blue + b.blue, a.alpha + b.alpha};
}

Pixel128S operator*(Pixel128S a, int k) { return {a.red * k, a.green * k, a.blue * k, a.alpha * k}; }

} // namespace

// Steps by addition instead of multiplying for each pixel. At column x the upper edge is P * (ww -
// x) + Q * x, and each row moves it a quarter of the way to the lower edge. The first pixel is
// exactly P; Q, R and S are not reached, as they begin the neighbouring blocks.
void interpolateColours(Pixel32 P, Pixel32 Q, Pixel32 R, Pixel32 S, Pixel128S* pixels, int bpp)
{
    const int ww = bpp == 2 ? 8 : 4;
    const int wh = 4;
    Pixel128S hP = widen(P);
    Pixel128S hR = widen(R);
    const Pixel128S qMinusP = widen(Q) - hP;
    const Pixel128S sMinusR = widen(S) - hR;
    hP = hP * ww;
    hR = hR * ww;

    // Each sum is the colour times ww * wh; the shifts bring 5-bit colours and
    // 4-bit alphas to 8 bits by repeating their high bits.
    for (int x = 0; x < ww; ++x) {
        Pixel128S result = hP * 4;
        const Pixel128S dY = hR - hP;
        for (int y = 0; y < wh; ++y) {
            Pixel128S& out = pixels[y * ww + x];
            if (bpp == 2) {
                out.red = (result.red >> 7) + (result.red >> 2);
                out.green = (result.green >> 7) + (result.green >> 2);
                out.blue = (result.blue >> 7) + (result.blue >> 2);
                out.alpha = (result.alpha >> 5) + (result.alpha >> 1);
            } else {
                // With 16 as the total weight, a full 5-bit 31 sums to 496, and 7 + 248 gives 255.
                // Halfway between 0 and 31 the sum is 248, which gives 3 + 124 = 127.
                out.red = (result.red >> 6) + (result.red >> 1);
                out.green = (result.green >> 6) + (result.green >> 1);
                out.blue = (result.blue >> 6) + (result.blue >> 1);
                // A full alpha of 15 sums to 240, and 15 + 240 gives 255.
                out.alpha = (result.alpha >> 4) + result.alpha;
            }
            result = result + dY;
        }
        hP = hP + qMinusP;
        hR = hR + sMinusR;
    }
}

// For 4 bits per pixel it stores finished weights, for 2 bits raw codes from 0 to 3 that
// getModulationValues translates. Mode 0 is direct; at 2 bits, mode 1 averages four neighbours, 2
// the horizontal pair and 3 the vertical pair.
void unpackModulations(const PVRTCWord& word, int offsetX, int offsetY, int values[16][8], int modes[16][8], int bpp)
{
    int mode = int(word.u32ColourData & 1);
    uint32_t bits = word.u32ModulationData;

    if (bpp == 2) {
        if (mode) {
            // Interpolated: 2 bits for each pixel of a checkerboard. Bit 0 chooses between
            // the H-and-V mode and the one-direction modes, which the centre pixel's low
            // bit then tells apart.
            if (bits & 1) {
                // Bits 20 and 21 belong to pixel (4, 2). Its low bit serves as the flag here, so
                // once read it is replaced by a copy of the high bit, leaving that pixel code 0 or
                // 3.
                mode = (bits & (1u << 20)) ? 3 : 2;
                if (bits & (1u << 21))
                    bits |= 1u << 20;
                else
                    bits &= ~(1u << 20);
            }
            // Bit 0 was a flag as well, so pixel (0, 0) also keeps only its high bit: 10 becomes
            // 11, and 01 becomes 00. This has to come after the mode has been read from it.
            if (bits & 2)
                bits |= 1;
            else
                bits &= ~1u;
            for (int y = 0; y < 4; ++y) {
                for (int x = 0; x < 8; ++x) {
                    modes[x + offsetX][y + offsetY] = mode;
                    // Only the 16 pixels with x + y even are stored, which uses up the 32 bits.
                    // The other entries keep whatever an earlier word left there and must not be
                    // read as codes.
                    if (((x ^ y) & 1) == 0) {
                        values[x + offsetX][y + offsetY] = int(bits & 3);
                        bits >>= 2;
                    }
                }
            }
        } else {
            // Direct: one bit per pixel, 0 or full weight.
            for (int y = 0; y < 4; ++y) {
                for (int x = 0; x < 8; ++x) {
                    modes[x + offsetX][y + offsetY] = mode;
                    values[x + offsetX][y + offsetY] = (bits & 1) ? 3 : 0;
                    bits >>= 1;
                }
            }
        }
        return;
    }

    static const int normal[4] = {0, 3, 5, 8};
    // Weight 4 with punch-through alpha is 14.
    static const int punchThrough[4] = {0, 4, 14, 8};
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            modes[x + offsetX][y + offsetY] = mode;
            values[x + offsetX][y + offsetY] = mode ? punchThrough[bits & 3] : normal[bits & 3];
            bits >>= 2;
        }
    }
}

// At 2 bits per pixel, x and y need a neighbour on each side within the arrays. decodeWords asks
// only for x 4 to 11 and y 2 to 5, which satisfies this. Word offsets are even, so the
// checkerboard continues across words.
int getModulationValues(int values[16][8], int modes[16][8], unsigned x, unsigned y, int bpp)
{
    if (bpp == 4)
        return values[x][y];

    static const int rep[4] = {0, 3, 5, 8};
    const int mode = modes[x][y];
    if (mode == 0 || ((x ^ y) & 1) == 0)
        return rep[values[x][y]];
    // Rounded average: neighbour weights 0, 3, 5 and 8 give (16 + 2) / 4 = 4.
    if (mode == 1)
        return (rep[values[x][y - 1]] + rep[values[x][y + 1]] + rep[values[x - 1][y]] + rep[values[x + 1][y]] + 2) / 4;
    if (mode == 2)
        return (rep[values[x - 1][y]] + rep[values[x + 1][y]] + 1) / 2;
    return (rep[values[x][y - 1]] + rep[values[x][y + 1]] + 1) / 2;
}

namespace {

bool isPowerOfTwo(int v) { return v > 0 && (v & (v - 1)) == 0; }

// Word index in the format's Morton order: y bits at the even positions, x bits at the
// odd ones, the longer dimension's remaining bits above them.
uint32_t twiddle(uint32_t xSize, uint32_t ySize, uint32_t xPos, uint32_t yPos)
{
    uint32_t minDim = xSize;
    uint32_t rest = yPos;
    // With 4 x 2 words, position (3, 1) interleaves one bit of each into 3; the remaining x bit
    // adds 4, giving 7, the last of the eight words.
    if (ySize < xSize) {
        minDim = ySize;
        rest = xPos;
    }
    uint32_t out = 0;
    int shift = 0;
    for (uint32_t src = 1, dst = 1; src < minDim; src <<= 1, dst <<= 2, ++shift) {
        if (yPos & src)
            out |= dst;
        if (xPos & src)
            out |= dst << 1;
    }
    return out | ((rest >> shift) << (2 * shift));
}

// Adding count first keeps -1 from giving a negative remainder: with 4 words, -1 becomes 3.
int wrap(int count, int i) { return (i + count) % count; }

PVRTCWord readWord(const uint8_t* data, uint32_t index)
{
    PVRTCWord w;
    // Copied with memcpy because data need not be aligned for 32-bit reads.
    std::memcpy(&w.u32ModulationData, data + index * 8, 4);
    std::memcpy(&w.u32ColourData, data + index * 8 + 4, 4);
    return w;
}

// Decodes a padded image whose sizes are whole words.
void decodeWords(const uint8_t* data, int bpp, int width, int height, uint8_t* out)
{
    const int ww = bpp == 2 ? 8 : 4;
    const int wh = 4;
    const int xWords = width / ww;
    const int yWords = height / wh;

    int values[16][8] = {};
    int modes[16][8] = {};
    Pixel128S upA[32];
    Pixel128S upB[32];
    std::vector<Pixel32> block(size_t(ww * wh));

    // Starting at -1 and ending one word early still makes one block per word, and each pixel is
    // written once.
    for (int wy = -1; wy < yWords - 1; ++wy) {
        for (int wx = -1; wx < xWords - 1; ++wx) {
            const int px = wrap(xWords, wx), py = wrap(yWords, wy);
            const int qx = wrap(xWords, wx + 1), ry = wrap(yWords, wy + 1);
            const PVRTCWord P = readWord(data, twiddle(xWords, yWords, px, py));
            const PVRTCWord Q = readWord(data, twiddle(xWords, yWords, qx, py));
            const PVRTCWord R = readWord(data, twiddle(xWords, yWords, px, ry));
            const PVRTCWord S = readWord(data, twiddle(xWords, yWords, qx, ry));

            unpackModulations(P, 0, 0, values, modes, bpp);
            unpackModulations(Q, ww, 0, values, modes, bpp);
            unpackModulations(R, 0, wh, values, modes, bpp);
            unpackModulations(S, ww, wh, values, modes, bpp);
            interpolateColours(getColourA(P.u32ColourData), getColourA(Q.u32ColourData), getColourA(R.u32ColourData),
                               getColourA(S.u32ColourData), upA, bpp);
            interpolateColours(getColourB(P.u32ColourData), getColourB(Q.u32ColourData), getColourB(R.u32ColourData),
                               getColourB(S.u32ColourData), upB, bpp);

            // The block runs from P's centre to S's centre.
            for (int y = 0; y < wh; ++y) {
                for (int x = 0; x < ww; ++x) {
                    // P's centre lies half a word into the 2 x 2 area, hence the offset.
                    int mod = getModulationValues(values, modes, unsigned(x + ww / 2), unsigned(y + wh / 2), bpp);
                    // Ordinary weights end at 8, so 14 can only mean weight 4 with alpha forced to
                    // 0; the colours are still mixed.
                    const bool punch = mod > 10;
                    if (punch)
                        mod -= 10;
                    const Pixel128S& a = upA[y * ww + x];
                    const Pixel128S& b = upB[y * ww + x];
                    Pixel32& o = block[size_t(y * ww + x)];
                    // The weights add up to 8, so the result stays within a byte: 255 against 0
                    // with weight 3 gives 1275 / 8 = 159.
                    o.red = uint8_t((a.red * (8 - mod) + b.red * mod) / 8);
                    o.green = uint8_t((a.green * (8 - mod) + b.green * mod) / 8);
                    o.blue = uint8_t((a.blue * (8 - mod) + b.blue * mod) / 8);
                    o.alpha = punch ? 0 : uint8_t((a.alpha * (8 - mod) + b.alpha * mod) / 8);
                }
            }

            for (int y = 0; y < wh; ++y) {
                const int imageY = (y < wh / 2 ? py * wh + y + wh / 2 : ry * wh + y - wh / 2);
                for (int x = 0; x < ww; ++x) {
                    // The left half of the block belongs to word P and the right half to Q. In an
                    // image 8 wide at 4 bits, the first block fills columns 6, 7, 0 and 1.
                    const int imageX = (x < ww / 2 ? px * ww + x + ww / 2 : qx * ww + x - ww / 2);
                    std::memcpy(out + (size_t(imageY) * size_t(width) + size_t(imageX)) * 4, &block[size_t(y * ww + x)], 4);
                }
            }
        }
    }
}

} // namespace

int decompressPVRTC(const void* data, int do2bitMode, int width, int height, unsigned char* output)
{
    // Zero and negative sizes are refused here too. twiddle depends on powers of two for its
    // interleaving.
    if (!isPowerOfTwo(width) || !isPowerOfTwo(height))
        return 0;
    const int bpp = do2bitMode ? 2 : 4;
    // The stored data covers at least two words each way, so a 4 x 4 image at 4 bits is decoded as
    // 8 x 8 and occupies 32 bytes.
    const int pw = std::max(width, do2bitMode ? 16 : 8);
    const int ph = std::max(height, 8);
    const uint8_t* src = static_cast<const uint8_t*>(data);
    if (pw == width && ph == height) {
        decodeWords(src, bpp, pw, ph, output);
    } else {
        std::vector<uint8_t> tmp(size_t(pw) * size_t(ph) * 4);
        decodeWords(src, bpp, pw, ph, tmp.data());
        for (int y = 0; y < height; ++y)
            std::memcpy(output + size_t(y) * size_t(width) * 4, tmp.data() + size_t(y) * size_t(pw) * 4,
                        size_t(width) * 4);
    }
    return pw * ph * bpp / 8;
}

} // namespace img
