/*
 * Describes pixel formats by size and channel masks, and converts pixels between them. The per-row
 * copyPixels is the core: it reads each pixel into 8-bit channels, or floats for a float source,
 * and packs them into the destination layout or finds the nearest palette entry. The pitched
 * overload walks the rows and first decodes compressed sources, which the core cannot read.
 * getPixel uses the same conversion for one pixel and returns floats. Integer pixels are handled
 * as little-endian values, so a mask of 0xFF means the first byte in memory.
 */
#include "img/SurfaceFormat.h"

#include "img/DXTDecompress.h"
#include "img/ETCDecompress.h"
#include "img/HalfFloat.h"
#include "img/PVRTCDecompress.h"
#include "lang/Exception.h"
#include "lang/Format.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

namespace img {

namespace {

struct Desc
{
    // The exact, case-sensitive text that the name constructor looks up and toString returns.
    const char* name;
    int bits;
    // Red, green, blue and alpha in that order. Zero means the channel is absent, or that masks
    // cannot describe the format, as with compressed, palettized, float and depth rows.
    unsigned mask[4];
};

// Indexed directly by the enum value, so the rows have to keep the order of SurfaceFormatType. A
// row in the wrong place would silently give a format another one's size and masks.
const Desc kFormats[SurfaceFormat::SURFACEFORMAT_COUNT] = {
    {"UNKNOWN", 0, {0, 0, 0, 0}},
    {"R8G8B8", 24, {0xFF0000, 0xFF00, 0xFF, 0}},
    {"B8G8R8", 24, {0xFF, 0xFF00, 0xFF0000, 0}},
    {"A8R8G8B8", 32, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}},
    {"X8R8G8B8", 32, {0xFF0000, 0xFF00, 0xFF, 0}},
    {"X8B8G8R8", 32, {0xFF, 0xFF00, 0xFF0000, 0}},
    {"A8B8G8R8", 32, {0xFF, 0xFF00, 0xFF0000, 0xFF000000}},
    {"R5G6B5", 16, {0xF800, 0x7E0, 0x1F, 0}},
    {"R5G5B5", 16, {0x7C00, 0x3E0, 0x1F, 0}},
    {"R6G6B6", 32, {0x3F000, 0xFC0, 0x3F, 0}},
    {"P4", 4, {0, 0, 0, 0}},
    {"P8", 8, {0, 0, 0, 0}},
    {"L8", 8, {0xFF, 0xFF, 0xFF, 0}},
    {"A8L8", 16, {0xFF, 0xFF, 0xFF, 0xFF00}},
    {"A1R5G5B5", 16, {0x7C00, 0x3E0, 0x1F, 0x8000}},
    {"X4R4G4B4", 16, {0xF00, 0xF0, 0xF, 0}},
    {"A4R4G4B4", 16, {0xF00, 0xF0, 0xF, 0xF000}},
    {"A4B4G4R4", 16, {0xF, 0xF0, 0xF00, 0xF000}},
    {"R4G4B4A4", 16, {0xF000, 0xF00, 0xF0, 0xF}},
    {"A1B5G5R5", 16, {0x1F, 0x3E0, 0x7C00, 0x8000}},
    {"R5G5B5A1", 16, {0xF800, 0x7C0, 0x3E, 0x1}},
    {"R3G3B2", 8, {0xE0, 0x1C, 0x3, 0}},
    {"R3G2B3", 8, {0xE0, 0x18, 0x7, 0}},
    {"A8", 8, {0, 0, 0, 0xFF}},
    {"A8R3G3B2", 16, {0xE0, 0x1C, 0x3, 0xFF00}},
    {"A8R3G2B3", 16, {0xE0, 0x18, 0x7, 0xFF00}},
    {"DXT1", 4, {0, 0, 0, 0}},
    {"DXT3", 8, {0, 0, 0, 0}},
    {"DXT5", 8, {0, 0, 0, 0}},
    {"RGB_PVRTC_GL_2BPP", 2, {0, 0, 0, 0}},
    {"RGBA_PVRTC_GL_2BPP", 2, {0, 0, 0, 0}},
    {"RGB_PVRTC_GL_4BPP", 4, {0, 0, 0, 0}},
    {"RGBA_PVRTC_GL_4BPP", 4, {0, 0, 0, 0}},
    {"ETC1_RGB_4BPP", 4, {0, 0, 0, 0}},
    {"R16F", 16, {0, 0, 0, 0}},
    {"G16R16F", 32, {0, 0, 0, 0}},
    {"A16B16G16R16F", 64, {0, 0, 0, 0}},
    {"R32F", 32, {0, 0, 0, 0}},
    {"G32R32F", 64, {0, 0, 0, 0}},
    {"A32B32G32R32F", 128, {0, 0, 0, 0}},
    {"D32", 32, {0, 0, 0, 0}},
    {"D24", 24, {0, 0, 0, 0}},
    {"D16", 16, {0, 0, 0, 0}},
    {"D24S8", 32, {0, 0, 0, 0}},
};

// Widening factors: (v * K[bits]) >> 8 maps a full-scale value of that many bits to 255.
const unsigned kWiden[9] = {0, 65535, 21845, 9362, 4369, 2114, 1040, 516, 257};

// Float layouts: element bytes and the element index of red, green, blue, alpha (-1: absent).
struct FloatDesc
{
    int elementBytes;
    int channels;
    int element[4];
};

// copyPixels also calls this for formats that are not float; they get the default layout, which is
// then not used.
FloatDesc floatDesc(SurfaceFormat::SurfaceFormatType t)
{
    switch (t) {
    case SurfaceFormat::R16F:
        return {2, 1, {0, -1, -1, -1}};
    case SurfaceFormat::G16R16F:
        return {2, 2, {0, 1, -1, -1}};
    case SurfaceFormat::A16B16G16R16F:
        return {2, 4, {0, 1, 2, 3}};
    case SurfaceFormat::R32F:
        return {4, 1, {0, -1, -1, -1}};
    case SurfaceFormat::G32R32F:
        return {4, 2, {0, 1, -1, -1}};
    default:
        return {4, 4, {0, 1, 2, 3}};
    }
}

// The cast to unsigned turns a negative value into a large one, so one comparison sends values
// outside the table to the UNKNOWN row.
const Desc& desc(SurfaceFormat::SurfaceFormatType t)
{
    return unsigned(t) < SurfaceFormat::SURFACEFORMAT_COUNT ? kFormats[t] : kFormats[0];
}

// Channel masks, bit counts and shifts of one integer layout, computed once per call.
struct Layout
{
    unsigned mask[4];
    int count[4];
    int shift[4];
    int bits;

    explicit Layout(const SurfaceFormat& f)
    {
        const Desc& d = desc(f.type());
        bits = d.bits;
        for (int c = 0; c < 4; ++c) {
            mask[c] = d.mask[c];
            count[c] = std::popcount(mask[c]);
            shift[c] = mask[c] ? std::countr_zero(mask[c]) : 32;
        }
    }

    // An absent channel has a shift of 32, which is undefined for a 32-bit value, so the count is
    // tested first. For R5G6B5, pixel 0xF800 gives a red of 31.
    unsigned channel(uint32_t pixel, int c) const { return count[c] ? (pixel & mask[c]) >> shift[c] : 0; }
};

// Put together byte by byte, so the result depends on neither the alignment of p nor the machine's
// byte order. Sizes not listed read a single byte, which serves 8-bit pixels.
uint32_t readPixel(const uint8_t* p, int bits)
{
    switch (bits) {
    case 24:
        return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16);
    case 32:
        return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
    case 16:
        return uint32_t(p[0]) | (uint32_t(p[1]) << 8);
    default:
        return p[0];
    }
}

float readElement(const uint8_t* p, int bytes)
{
    if (bytes == 2) {
        uint16_t h;
        // memcpy is used because an element may lie at an unaligned address.
        std::memcpy(&h, p, 2);
        return halfToFloat(h);
    }
    float f;
    std::memcpy(&f, p, 4);
    return f;
}

void writeElement(uint8_t* p, int bytes, float v)
{
    if (bytes == 2) {
        uint16_t h = floatToHalf(v);
        std::memcpy(p, &h, 2);
    } else {
        std::memcpy(p, &v, 4);
    }
}

// Clamps to 0..1 and cuts the fraction off: 0.5 * 255 = 127.5 gives 127. The negated comparison
// catches negative values along with NaN, since a comparison with NaN is false.
unsigned floatTo8(float v)
{
    // NaN is no colour: it reads as 0, as the vertex formats take it.
    if (!(v >= 0.f))
        return 0;
    if (v > 1.f)
        return 255;
    return unsigned(v * 255.f);
}

// Relies on the four PVRTC enumerators being consecutive; isDXT needs the same of DXT1 to DXT5.
bool isPVRTC(SurfaceFormat::SurfaceFormatType t)
{
    return t >= SurfaceFormat::RGB_PVRTC_GL_2BPP && t <= SurfaceFormat::RGBA_PVRTC_GL_4BPP;
}

bool isDXT(SurfaceFormat::SurfaceFormatType t) { return t >= SurfaceFormat::DXT1 && t <= SurfaceFormat::DXT5; }

// Meant for DXT formats only: whatever is neither DXT1 nor DXT3 answers 5, so callers test isDXT
// first.
int dxtVersion(SurfaceFormat::SurfaceFormatType t)
{
    return t == SurfaceFormat::DXT1 ? 1 : t == SurfaceFormat::DXT3 ? 3 : 5;
}

} // namespace

SurfaceFormat::SurfaceFormat(const char* name) : m_type(UNKNOWN)
{
    // Starts at 1, so the name UNKNOWN is refused like one that is not in the table.
    for (int i = 1; i < SURFACEFORMAT_COUNT; ++i) {
        if (std::strcmp(name, kFormats[i].name) == 0) {
            m_type = SurfaceFormatType(i);
            return;
        }
    }
    throw lang::Exception(lang::Format("Unknown surface format: {0}", name));
}

// Leaves UNKNOWN when no row matches. The search runs to the end of the table, so of several equal
// rows the last is taken: 32 bits with zero masks fits G16R16F, R32F, D32 and D24S8, and ends on
// D24S8.
SurfaceFormat::SurfaceFormat(int bits, unsigned red, unsigned green, unsigned blue, unsigned alpha) : m_type(UNKNOWN)
{
    for (int i = 0; i < SURFACEFORMAT_COUNT; ++i) {
        const Desc& d = kFormats[i];
        if (d.bits == bits && d.mask[0] == red && d.mask[1] == green && d.mask[2] == blue && d.mask[3] == alpha)
            m_type = SurfaceFormatType(i);
    }
}

int SurfaceFormat::bitsPerPixel() const { return desc(m_type).bits; }

const char* SurfaceFormat::toString() const { return desc(m_type).name; }

bool SurfaceFormat::hasAlpha() const
{
    // The compressed formats have no masks to ask, so those with alpha are listed by name.
    return desc(m_type).mask[3] != 0 || m_type == DXT1 || m_type == DXT3 || m_type == DXT5 ||
           m_type == RGBA_PVRTC_GL_2BPP || m_type == RGBA_PVRTC_GL_4BPP;
}

// Channels run from 0 for red to 3 for alpha; other numbers answer 0, which also makes their bit
// count 0.
unsigned SurfaceFormat::getChannelMask(int channel) const
{
    return channel >= 0 && channel < 4 ? desc(m_type).mask[channel] : 0;
}

int SurfaceFormat::getChannelBitCount(int channel) const { return std::popcount(getChannelMask(channel)); }

// copyPixels uses the count minus one as a bit mask on source indices, so a nonzero count has to
// be a power of two.
int SurfaceFormat::paletteEntries() const { return m_type == P8 ? 256 : m_type == P4 ? 16 : 0; }

int SurfaceFormat::getMemoryUsage(int width, int height) const
{
    switch (m_type) {
    case DXT1:
    case ETC1_RGB_4BPP:
        // Partly covered blocks count whole: a 5x5 DXT1 surface has 2 x 2 blocks of 8 bytes, 32 in
        // all.
        return ((width + 3) / 4) * ((height + 3) / 4) * 8;
    case DXT3:
    case DXT5:
        return ((width + 3) / 4) * ((height + 3) / 4) * 16;
    case RGB_PVRTC_GL_2BPP:
    case RGBA_PVRTC_GL_2BPP:
        // The minimum sizes match the padding in decompressPVRTC, so an 8x8 image at 2 bits is
        // counted as 16x8 and takes 32 bytes.
        return static_cast<int>(int64_t(std::max(width, 16)) * std::max(height, 8) * 2 / 8);
    case RGB_PVRTC_GL_4BPP:
    case RGBA_PVRTC_GL_4BPP:
        return static_cast<int>(int64_t(std::max(width, 8)) * std::max(height, 8) * 4 / 8);
    default:
        // Rows of whole bytes, so that an odd-width 4-bit row ends on a byte of its own.
        // Bits are counted in 64 bits: an 8192x8192 32-bit surface already has 2^31 of them.
        return static_cast<int>(int64_t(height) * ((int64_t(width) * bitsPerPixel() + 7) / 8));
    }
}

// Converts one run of pixels, with no notion of pitch. Source and destination advance separately,
// in bits, so formats of different sizes can be mixed.
void SurfaceFormat::copyPixels(void* dstv, const SurfaceFormat& dstPaletteFormat, const void* dstPalette,
                               const SurfaceFormat& srcFormat, const void* srcv,
                               const SurfaceFormat& srcPaletteFormat, const void* srcPalette, int count,
                               int dstPaletteEntries) const
{
    uint8_t* dst = static_cast<uint8_t*>(dstv);
    const uint8_t* src = static_cast<const uint8_t*>(srcv);
    const SurfaceFormat& D = *this;
    const SurfaceFormat& S = srcFormat;

    if (count <= 0)
        return;
    // Palettes are not looked at here: between equal palettized formats the indices are copied as
    // they are, even if the two palettes differ.
    if (D == S) {
        // Whole bytes: the last of an odd count of 4-bit pixels shares its byte with none.
        std::memcpy(dst, src, (size_t(count) * size_t(bitsPerPixel()) + 7) / 8);
        return;
    }
    // Blocks cannot be read or written pixel by pixel, so nothing is written. Compressed sources
    // have to come through the pitched overload, which decodes them first.
    if (D.isCompressed() || S.isCompressed())
        return;

    // A palette counts only on a palettized side, and only when there is one.
    const bool useSrcPalette = S.isPalettized() && srcPalette;
    const bool useDstPalette = D.isPalettized() && dstPalette;
    // With a palette in use, the channels come from its entries, so the masks have to be those of
    // the palette's format and not of the indices.
    const Layout in(useSrcPalette ? srcPaletteFormat : S);
    const Layout out(useDstPalette ? dstPaletteFormat : D);
    const uint8_t* srcPal = static_cast<const uint8_t*>(srcPalette);
    const uint8_t* dstPal = static_cast<const uint8_t*>(dstPalette);
    const int srcEntries = S.paletteEntries();
    // The caller's entry count is limited to what an index can address, 256 for P8 and 16 for P4.
    // Formats without a palette get 0.
    const int dstEntries = std::clamp(dstPaletteEntries, 0, D.paletteEntries());
    const int srcEntryBytes = srcPaletteFormat.bitsPerPixel() / 8;
    const int dstEntryBytes = dstPaletteFormat.bitsPerPixel() / 8;

    const bool srcFloat = S.isFloat();
    const bool dstFloat = D.isFloat();
    const FloatDesc srcF = floatDesc(S.type());
    const FloatDesc dstF = floatDesc(D.type());
    const int srcBits = S.bitsPerPixel();
    const int dstBits = D.bitsPerPixel();

    int srcBit = 0;
    int dstBit = 0;
    for (int i = 0; i < count; ++i) {
        unsigned v8[4] = {0, 0, 0, 0};
        // Channels that a float source lacks keep these values, so R32F reads as red with green
        // and blue 0 and alpha 1.
        float vf[4] = {0.f, 0.f, 0.f, 1.f};
        bool lacks[4] = {false, false, false, false};

        if (srcFloat) {
            for (int c = 0; c < 4; ++c)
                if (srcF.element[c] >= 0)
                    vf[c] = readElement(src + srcF.element[c] * srcF.elementBytes, srcF.elementBytes);
            if (!dstFloat)
                for (int c = 0; c < 4; ++c)
                    v8[c] = floatTo8(vf[c]);
        } else {
            uint32_t pixel;
            if (useSrcPalette) {
                int index = srcBits == 4 ? (srcBit == 0 ? src[0] >> 4 : src[0] & 15) : src[0];
                // Keeps the index inside a full palette of 16 or 256 entries; srcPalette has to
                // hold that many.
                index &= srcEntries - 1;
                pixel = readPixel(srcPal + index * srcEntryBytes, in.bits);
            } else {
                pixel = readPixel(src, in.bits);
            }
            for (int c = 0; c < 4; ++c) {
                // Remembered because a widened 0 cannot be told from a channel that is not there;
                // the packing step below treats the two differently.
                lacks[c] = in.count[c] == 0;
                v8[c] = (in.channel(pixel, c) * kWiden[std::min(in.count[c], 8)]) >> 8;
            }
            if (dstFloat)
                for (int c = 0; c < 4; ++c)
                    vf[c] = float(v8[c]) * (1.f / 255.f);
        }

        if (dstFloat) {
            for (int c = 0; c < 4; ++c)
                if (dstF.element[c] >= 0)
                    writeElement(dst + dstF.element[c] * dstF.elementBytes, dstF.elementBytes, vf[c]);
        } else {
            uint32_t value;
            if (useDstPalette) {
                int best = -1;
                // Larger than the greatest possible distance, 4 * 255 * 255 = 260100, so the first
                // entry tried is always accepted. An exact match brings it to 0 and ends the
                // search.
                unsigned limit = 0x40000000;
                for (int e = 0; e < dstEntries && limit != 0; ++e) {
                    const uint32_t entry = readPixel(dstPal + e * dstEntryBytes, out.bits);
                    unsigned dist = 0;
                    for (int c = 0; c < 4; ++c) {
                        // A channel missing from the palette format counts as 0. It then adds the
                        // same amount to the distance of each entry and does not change which one
                        // wins.
                        const int wide = out.count[c] ? int(out.channel(entry, c) << (8 - std::min(out.count[c], 8))) : 0;
                        const int d = wide - int(v8[c]);
                        dist += unsigned(d * d);
                    }
                    // The strict comparison keeps the first of several equally near entries.
                    if (dist < limit) {
                        limit = dist;
                        best = e;
                    }
                }
                value = uint32_t(best);
            } else {
                // Starting from all ones leaves the bits outside the masks set, such as the top
                // byte of X8R8G8B8.
                value = 0xFFFFFFFFu;
                for (int c = 0; c < 4; ++c) {
                    if (!out.count[c])
                        continue;
                    // The field has to be cleared before the new bits are merged into the ones. L8
                    // and A8L8 use one mask for all three colours, so blue, merged last, is the
                    // value that stays.
                    value &= ~out.mask[c];
                    // Keeps the high bits of the 8-bit value: red 255 becomes 31 in R5G6B5 and
                    // lands at 0xF800.
                    value |= ((v8[c] >> (8 - std::min(out.count[c], 8))) << out.shift[c]) & out.mask[c];
                }
                // Channels the source did not have are filled with ones, after the packing that
                // would have cleared them. R8G8B8 thus becomes opaque in A8R8G8B8, and A8 becomes
                // white in colour formats.
                for (int c = 0; c < 4; ++c)
                    if (lacks[c])
                        value |= out.mask[c];
            }

            switch (dstBits) {
            case 4:
                if (dstBit == 0)
                    dst[0] = uint8_t((dst[0] & 0xF0) | (value & 15));
                else
                    dst[0] = uint8_t((dst[0] & 0x0F) | ((value & 15) << 4));
                break;
            case 8:
            case 16:
            case 24:
            case 32:
                // Lowest byte first, the mirror of readPixel.
                for (int b = 0; b < dstBits / 8; ++b)
                    dst[b] = uint8_t(value >> (8 * b));
                break;
            default:
                break;
            }
        }

        // Whole bytes move the pointer and the rest is kept: a 4-bit pixel leaves 4 after the
        // first step and moves one byte after the second, while a 24-bit pixel moves three bytes
        // at once.
        srcBit += srcBits;
        src += srcBit / 8;
        srcBit %= 8;
        dstBit += dstBits;
        dst += dstBit / 8;
        dstBit %= 8;
    }
}

// Rows are converted one at a time, each starting on a byte of its own. srcPitch matters only for
// uncompressed sources, because the block decoders work out their own layout.
void SurfaceFormat::copyPixels(void* dstv, int dstPitch, const SurfaceFormat& dstPaletteFormat, const void* dstPalette,
                               const SurfaceFormat& srcFormat, const void* srcv, int srcPitch,
                               const SurfaceFormat& srcPaletteFormat, const void* srcPalette, int width,
                               int height, int dstPaletteEntries) const
{
    uint8_t* dst = static_cast<uint8_t*>(dstv);
    const uint8_t* src = static_cast<const uint8_t*>(srcv);
    const SurfaceFormat::SurfaceFormatType st = srcFormat.type();
    if (width <= 0 || height <= 0)
        return;

    if (isPVRTC(st) || st == ETC1_RGB_4BPP) {
        // Decoded whole into bytes R, G, B, A, then converted to this format.
        std::vector<uint8_t> tmp(size_t(width) * size_t(height) * 4);
        if (st == ETC1_RGB_4BPP) {
            const unsigned w = unsigned(width), h = unsigned(height);
            decompressETC(src, w, h, tmp.data(), 0);
        } else {
            const int twoBit = st == RGB_PVRTC_GL_2BPP || st == RGBA_PVRTC_GL_2BPP;
            // A return of 0 means the sizes are not powers of two; the destination is then left
            // untouched.
            if (decompressPVRTC(src, twoBit, width, height, tmp.data()) == 0)
                return;
        }
        // A8B8G8R8 has red in its lowest byte and so matches the decoded R, G, B, A order. It is
        // not compressed, so this call goes straight to the row loop and does not recurse further.
        copyPixels(dst, dstPitch, dstPaletteFormat, dstPalette, SurfaceFormat(A8B8G8R8), tmp.data(), width * 4,
                   SurfaceFormat(), nullptr, width, height, dstPaletteEntries);
        return;
    }

    const SurfaceFormat argb(A8R8G8B8);
    const int dstBytes = bitsPerPixel() / 8;
    // Blocks lie in rows of whole blocks, whatever pitch a caller computed for the pixels.
    const int blockRowBytes = isDXT(st) ? dxtBlockRowBytes(dxtVersion(st), width) : 0;
    for (int y = 0; y < height; ++y) {
        uint8_t* row = dst + size_t(y) * size_t(dstPitch);
        if (isDXT(st)) {
            for (int x = 0; x < width; ++x) {
                uint8_t pixel[4];
                // Decoded pixel by pixel, since each one can be asked for by its position; every
                // pixel then goes through the row conversion as a run of one.
                const uint32_t v = decompressDXTPixel(dxtVersion(st), src, blockRowBytes, x, y);
                std::memcpy(pixel, &v, 4);
                copyPixels(row + x * dstBytes, dstPaletteFormat, dstPalette, argb, pixel, SurfaceFormat(), nullptr, 1,
                           dstPaletteEntries);
            }
        } else {
            copyPixels(row, dstPaletteFormat, dstPalette, srcFormat, src + size_t(y) * size_t(srcPitch),
                       srcPaletteFormat, srcPalette, width, dstPaletteEntries);
        }
    }
}

// Every format passes through 8-bit channels, so float surfaces come back clamped to 0..1 in steps
// of 1/255.
void SurfaceFormat::getPixel(int x, int y, const void* datav, int pitch, const SurfaceFormat& paletteFormat,
                             const void* palette, float* rgba) const
{
    const uint8_t* data = static_cast<const uint8_t*>(datav);
    // This value remains for PVRTC, which is not decoded here, so its pixels answer four zeros.
    uint32_t argb = 0;
    if (isDXT(m_type)) {
        // For block formats pitch means the bytes of one line of pixels, and four lines make a row
        // of blocks. DXT1 at width 64 has a pitch of 32, and 128 bytes hold its 16 blocks.
        argb = decompressDXTPixel(dxtVersion(m_type), data, 4 * pitch, x, y);
    } else if (m_type == ETC1_RGB_4BPP) {
        // Recovers the width from the pitch at 4 bits per pixel: 32 bytes are 64 pixels, or 16
        // blocks a row.
        const int width = pitch * 8 / 4;
        const int blocksPerRow = (width + 3) / 4;
        uint32_t block[16];
        decodeETC1Block(data + (size_t(y / 4) * size_t(blocksPerRow) + size_t(x / 4)) * 8, block);
        // The low two bits of x and y give the place inside the 4 x 4 block, which is stored row
        // by row.
        argb = block[(y & 3) * 4 + (x & 3)];
    } else if (!isPVRTC(m_type)) {
        uint8_t pixel[4];
        SurfaceFormat(A8R8G8B8).copyPixels(pixel, SurfaceFormat(), nullptr, *this,
                                           data + size_t(y) * size_t(pitch) + size_t(x) * size_t(bitsPerPixel()) / 8,
                                           paletteFormat, palette, 1, 0);
        std::memcpy(&argb, pixel, 4);
    }
    const float k = 1.f / 255.f;
    // Unpacked in the order red, green, blue, alpha, although alpha is the top byte of argb.
    rgba[0] = float((argb >> 16) & 255) * k;
    rgba[1] = float((argb >> 8) & 255) * k;
    rgba[2] = float(argb & 255) * k;
    rgba[3] = float(argb >> 24) * k;
}

} // namespace img
