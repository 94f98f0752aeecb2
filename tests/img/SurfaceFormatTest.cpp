/*
 * Pins down how pixels change format, which formats carry alpha or a palette, how many bytes an
 * image takes, and how names and bit masks map to types. Most tests run a table of cases through
 * one loop. Row copies without palettes mostly go through one helper; tests with palettes, pitches
 * or preset destinations call copyPixels directly. Expected bytes stand in little-endian memory
 * order, and filler values such as 0xCD show what a copy left alone.
 */
#include "img/SurfaceFormat.h"
#include "lang/Exception.h"

#include <gtest/gtest.h>

#include <cmath>

#include <cstring>
#include <vector>

using img::SurfaceFormat;
using Bytes = std::vector<uint8_t>;

namespace {

// Row conversion of whole pixels given as bytes.
Bytes convert(SurfaceFormat dst, SurfaceFormat src, const Bytes& in, int count = 1)
{
    Bytes out(size_t(count) * 16, 0xCD);
    // A default SurfaceFormat with a null pointer stands for no palette, first for the destination
    // and then for the source. The last argument is the number of destination palette entries,
    // here 0.
    dst.copyPixels(out.data(), SurfaceFormat(), nullptr, src, in.data(), SurfaceFormat(), nullptr, count, 0);
    // Trims the result to count pixels of the destination format, so a wrong getMemoryUsage fails
    // the comparison too: one R5G6B5 pixel must give exactly 2 bytes.
    out.resize(size_t(dst.getMemoryUsage(count, 1)));
    return out;
}

Bytes floatBytes(std::initializer_list<float> v)
{
    Bytes b(v.size() * 4);
    std::memcpy(b.data(), v.begin(), b.size());
    return b;
}

TEST(SurfaceFormat, NamesRoundTripAndUnknownNamesThrow)
{
    for (int t = 1; t < SurfaceFormat::SURFACEFORMAT_COUNT; ++t) {
        SurfaceFormat f{SurfaceFormat::SurfaceFormatType(t)};
        EXPECT_EQ(SurfaceFormat(f.toString()).type(), t) << f.toString();
    }
    // Fixes the numeric value as well as the name, so moving A8B8G8R8 within the enum breaks this
    // test.
    EXPECT_EQ(SurfaceFormat("A8B8G8R8").type(), 6);
    for (const char* bad : {"UNKNOWN", "rgba", "a8b8g8r8", ""}) {
        try {
            SurfaceFormat f(bad);
            ADD_FAILURE() << bad;
        } catch (const lang::Exception& e) {
            EXPECT_EQ(std::string(e.what()), std::string("Unknown surface format: ") + bad);
        }
    }
}

TEST(SurfaceFormat, MaskConstructorTakesTheLastMatch)
{
    struct Case
    {
        int bits;
        unsigned r, g, b, a;
        SurfaceFormat::SurfaceFormatType expected;
    };
    // The bit count and the four masks must match together: 0xF800, 0x7E0 and 0x1F are the top
    // five, middle six and low five bits of R5G6B5. A combination that fits no type yields
    // UNKNOWN, where an unknown name throws.
    const Case cases[] = {
        {16, 0xF800, 0x7E0, 0x1F, 0, SurfaceFormat::R5G6B5},
        {24, 1, 2, 3, 4, SurfaceFormat::UNKNOWN},
        {32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000, SurfaceFormat::A8B8G8R8},
        {8, 0xFF, 0xFF, 0xFF, 0, SurfaceFormat::L8},
        // Several maskless types share these sizes: the last one wins.
        {4, 0, 0, 0, 0, SurfaceFormat::ETC1_RGB_4BPP},
        {32, 0, 0, 0, 0, SurfaceFormat::D24S8},
        {0, 0, 0, 0, 0, SurfaceFormat::UNKNOWN},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SurfaceFormat(c.bits, c.r, c.g, c.b, c.a).type(), c.expected) << c.bits << " " << c.r;
}

// Channels are indexed red, green, blue, alpha, so A1R5G5B5 gives 5, 5, 5, 1. A8L8 reports its one
// luminance byte for all three colours. The compressed and float formats listed report 0 bits, so
// hasAlpha cannot be worked out from the channel count: DXT1 has 0 alpha bits and still answers
// true.
TEST(SurfaceFormat, ChannelsAndAlpha)
{
    struct Case
    {
        SurfaceFormat::SurfaceFormatType type;
        int bits[4];
        bool alpha;
    };
    const Case cases[] = {
        {SurfaceFormat::R5G6B5, {5, 6, 5, 0}, false},
        {SurfaceFormat::A1R5G5B5, {5, 5, 5, 1}, true},
        {SurfaceFormat::R6G6B6, {6, 6, 6, 0}, false},
        {SurfaceFormat::A8L8, {8, 8, 8, 8}, true},
        {SurfaceFormat::DXT1, {0, 0, 0, 0}, true},
        {SurfaceFormat::RGB_PVRTC_GL_4BPP, {0, 0, 0, 0}, false},
        {SurfaceFormat::RGBA_PVRTC_GL_2BPP, {0, 0, 0, 0}, true},
        {SurfaceFormat::ETC1_RGB_4BPP, {0, 0, 0, 0}, false},
        {SurfaceFormat::A32B32G32R32F, {0, 0, 0, 0}, false},
    };
    for (const Case& c : cases) {
        SurfaceFormat f(c.type);
        for (int ch = 0; ch < 4; ++ch)
            EXPECT_EQ(f.getChannelBitCount(ch), c.bits[ch]) << f.toString() << " channel " << ch;
        EXPECT_EQ(f.hasAlpha(), c.alpha) << f.toString();
    }
    EXPECT_EQ(SurfaceFormat(SurfaceFormat::P8).paletteEntries(), 256);
    EXPECT_EQ(SurfaceFormat(SurfaceFormat::P4).paletteEntries(), 16);
    EXPECT_EQ(SurfaceFormat(SurfaceFormat::L8).paletteEntries(), 0);
}

// DXT sizes count whole 4 x 4 blocks: 5 x 5 pixels need 2 x 2 blocks, 32 bytes at 8 a block for
// DXT1 and 64 at 16 for DXT3. PVRTC has a smallest size, 16 x 8 pixels at 2 bits or 8 x 8 at 4
// bits, so 5 x 5 takes 32 bytes either way.
TEST(SurfaceFormat, MemoryUsage)
{
    struct Case
    {
        SurfaceFormat::SurfaceFormatType type;
        int w, h, bytes;
    };
    // Three P4 pixels are 12 bits, so a row takes 2 bytes and three rows take 6, not the 5 that 36
    // bits would need. The 8192 x 8192 case guards the arithmetic: it is 2^31 bits, more than a
    // 32-bit int holds, though the byte count fits.
    const Case cases[] = {
        {SurfaceFormat::DXT1, 5, 5, 32},
        {SurfaceFormat::DXT3, 5, 5, 64},
        {SurfaceFormat::DXT5, 8, 4, 32},
        {SurfaceFormat::RGB_PVRTC_GL_2BPP, 5, 5, 32},
        {SurfaceFormat::RGBA_PVRTC_GL_2BPP, 32, 16, 128},
        {SurfaceFormat::RGBA_PVRTC_GL_4BPP, 5, 5, 32},
        {SurfaceFormat::RGB_PVRTC_GL_4BPP, 16, 16, 128},
        // ETC1 takes whole 4 x 4 blocks of 8 bytes, as DXT1 does.
        {SurfaceFormat::ETC1_RGB_4BPP, 5, 5, 32},
        {SurfaceFormat::ETC1_RGB_4BPP, 6, 6, 32},
        {SurfaceFormat::ETC1_RGB_4BPP, 8, 5, 32},
        {SurfaceFormat::ETC1_RGB_4BPP, 7, 9, 48},
        {SurfaceFormat::ETC1_RGB_4BPP, 2, 2, 8},
        {SurfaceFormat::ETC1_RGB_4BPP, 1, 1, 8},
        {SurfaceFormat::A8B8G8R8, 5, 5, 100},
        {SurfaceFormat::R8G8B8, 3, 1, 9},
        // Rows of whole bytes.
        {SurfaceFormat::P4, 3, 1, 2},
        {SurfaceFormat::P4, 3, 3, 6},
        {SurfaceFormat::P4, 4, 3, 6},
        {SurfaceFormat::A32B32G32R32F, 2, 2, 64},
        {SurfaceFormat::A8B8G8R8, 8192, 8192, 268435456},
        {SurfaceFormat::RGBA_PVRTC_GL_4BPP, 16384, 16384, 134217728},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SurfaceFormat(c.type).getMemoryUsage(c.w, c.h), c.bytes) << SurfaceFormat(c.type).toString();
}

// Widening spreads a channel over 0 to 255, so the 4-bit 3 becomes 0x33. Narrowing keeps the top
// bits: red 0xFF, green 4 and blue 8 become 31, 1 and 1 in R5G6B5, the word 0xF821, stored as 21
// F8.
TEST(SurfaceFormat, RowConversionPairs)
{
    using F = SurfaceFormat;
    struct Case
    {
        F::SurfaceFormatType dst, src;
        Bytes in, out;
    };
    // Floats are clamped to 0 to 1, scaled by 255 and cut, not rounded: 0.5 gives 127 and 0.999
    // gives 254. NaN gives 0, in alpha too. Half floats are spelled as bytes, 00 3C being 1.0;
    // 65520 lies beyond the largest finite half, 65504, and rounds to infinity, 00 7C.
    const Case cases[] = {
        // Alpha absent in the source is full.
        {F::A8B8G8R8, F::R5G6B5, {0xFF, 0xFF}, {255, 255, 255, 255}},
        {F::A8B8G8R8, F::R5G6B5, {0x00, 0xF8}, {255, 0, 0, 255}},
        {F::A8B8G8R8, F::R5G6B5, {0x10, 0x84}, {132, 130, 132, 255}},
        // Blue is written last into the shared luminance byte.
        {F::L8, F::A8B8G8R8, {10, 20, 30, 40}, {30}},
        {F::A8B8G8R8, F::L8, {77}, {77, 77, 77, 255}},
        {F::A8B8G8R8, F::A8L8, {77, 9}, {77, 77, 77, 9}},
        // A8 lacks colour: white.
        {F::A8R8G8B8, F::A8, {128}, {255, 255, 255, 128}},
        {F::X8R8G8B8, F::A8B8G8R8, {1, 2, 3, 0}, {3, 2, 1, 255}},
        {F::B8G8R8, F::R8G8B8, {1, 2, 3}, {3, 2, 1}},
        {F::A8B8G8R8, F::A8R8G8B8, {1, 2, 3, 4}, {3, 2, 1, 4}},
        {F::R5G6B5, F::A8B8G8R8, {0xFF, 0x04, 0x08, 0}, {0x21, 0xF8}},
        {F::A1R5G5B5, F::A8B8G8R8, {0, 0, 0xFF, 0x7F}, {0x1F, 0x00}},
        {F::A1R5G5B5, F::A8B8G8R8, {0, 0, 0xFF, 0x80}, {0x1F, 0x80}},
        {F::R4G4B4A4, F::A8B8G8R8, {0x10, 0x20, 0x30, 0x40}, {0x34, 0x12}},
        {F::A8B8G8R8, F::A4R4G4B4, {0x21, 0x43}, {0x33, 0x22, 0x11, 0x44}},
        // Bits outside every mask stay set.
        {F::R6G6B6, F::A8B8G8R8, {0, 0, 0, 0}, {0, 0, 0xFC, 0xFF}},
        {F::R3G3B2, F::A8B8G8R8, {0xFF, 0, 0xFF, 0}, {0xE3}},
        {F::A8B8G8R8, F::R3G2B3, {0x18}, {0, 255, 0, 255}},
        // Depth destinations have no channels: all ones.
        {F::D16, F::A8B8G8R8, {1, 2, 3, 4}, {0xFF, 0xFF}},
        // Float sources: absent channels are 0, alpha 1.
        {F::A8B8G8R8, F::R32F, floatBytes({0.5f}), {127, 0, 0, 255}},
        {F::A8B8G8R8, F::A32B32G32R32F, floatBytes({1.5f, -0.2f, 0.999f, 1.0f}), {255, 0, 254, 255}},
        {F::A8B8G8R8, F::A32B32G32R32F, floatBytes({NAN, 1.0f, -NAN, NAN}), {0, 255, 0, 0}},
        {F::A8B8G8R8, F::R16F, {0x00, 0x3C}, {255, 0, 0, 255}},
        // Integer sources into float: a lacking alpha arrives as 0.
        {F::A32B32G32R32F, F::R8G8B8, {0, 0, 255}, floatBytes({1.0f, 0.0f, 0.0f, 0.0f})},
        {F::A32B32G32R32F, F::A8B8G8R8, {255, 0, 0, 255}, floatBytes({1.0f, 0.0f, 0.0f, 1.0f})},
        {F::G16R16F, F::A8B8G8R8, {255, 0, 0, 0}, {0x00, 0x3C, 0x00, 0x00}},
        {F::A16B16G16R16F, F::R32F, floatBytes({65520.0f}), {0x00, 0x7C, 0, 0, 0, 0, 0x00, 0x3C}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(convert(F(c.dst), F(c.src), c.in), c.out)
            << F(c.src).toString() << " -> " << F(c.dst).toString();
    }
    // 8-bit 255 reads as exactly 1.0.
    Bytes one = convert(F(F::R32F), F(F::L8), {255});
    float f;
    std::memcpy(&f, one.data(), 4);
    EXPECT_EQ(f, 1.0f);
}

TEST(SurfaceFormat, RowConversionLeavesUnconvertiblePairsAlone)
{
    using F = SurfaceFormat;
    const Bytes block = {0xFF, 0xFF, 0, 0, 0xAA, 0xAA, 0xAA, 0xAA};
    // A pair that cannot be converted raises no exception, so the caller can tell only by the
    // unchanged destination.
    EXPECT_EQ(convert(F(F::A8B8G8R8), F(F::DXT1), block), Bytes(4, 0xCD));
    Bytes out(8, 0xCD);
    const Bytes rgba = {1, 2, 3, 4};
    F(F::DXT1).copyPixels(out.data(), F(), nullptr, F(F::A8B8G8R8), rgba.data(), F(), nullptr, 1, 0);
    EXPECT_EQ(out, Bytes(8, 0xCD));
    // Equal formats copy bytes unchanged, palettes untouched.
    EXPECT_EQ(convert(F(F::P8), F(F::P8), {7, 9}, 2), (Bytes{7, 9}));
}

TEST(SurfaceFormat, PalettizedSourcesAndDestinations)
{
    using F = SurfaceFormat;
    // P4 reads the high nibble first.
    Bytes palette(16 * 4, 0);
    const Bytes entry1 = {10, 20, 30, 40}, entry2 = {50, 60, 70, 80};
    std::copy(entry1.begin(), entry1.end(), palette.begin() + 4);
    std::copy(entry2.begin(), entry2.end(), palette.begin() + 8);
    const Bytes src = {0x12};
    Bytes out(8);
    F(F::A8B8G8R8).copyPixels(out.data(), F(), nullptr, F(F::P4), src.data(), F(F::A8B8G8R8), palette.data(), 2, 0);
    EXPECT_EQ(out, (Bytes{10, 20, 30, 40, 50, 60, 70, 80}));

    // P4 stores the first pixel in the low nibble.
    Bytes dst = {0};
    const Bytes colours = {10, 20, 30, 40, 50, 60, 70, 80};
    // The colours equal entries 1 and 2, so index 1 goes to the low nibble and 2 to the high one.
    // Reading uses the opposite order: the same two colours came from 0x12 above.
    F(F::P4).copyPixels(dst.data(), F(F::A8B8G8R8), palette.data(), F(F::A8B8G8R8), colours.data(), F(), nullptr, 2,
                        16);
    EXPECT_EQ(dst, Bytes{0x21});
    // The other nibble is kept.
    dst = {0xF0};
    F(F::P4).copyPixels(dst.data(), F(F::A8B8G8R8), palette.data(), F(F::A8B8G8R8), colours.data() + 4, F(), nullptr,
                        1, 16);
    EXPECT_EQ(dst, Bytes{0xF2});

    // P8 with an R8G8B8 palette: nearest entry, the lower index on a tie. The entries
    // after the fourth repeat the last one.
    Bytes pal8(256 * 3);
    const uint8_t entries[4][3] = {{0, 0, 0}, {0, 0, 100}, {0, 0, 200}, {200, 200, 200}};
    for (int i = 0; i < 256; ++i)
        std::memcpy(&pal8[size_t(i) * 3], entries[std::min(i, 3)], 3);
    struct Case
    {
        Bytes rgba;
        int index;
    };
    // Red 150 is 50 away from both entry 1 (red 100) and entry 2 (red 200), so the lower index
    // wins. Red 151 is 51 from one and 49 from the other, so it goes to 2.
    const Case cases[] = {
        {{90, 0, 0, 0}, 1},   // R8G8B8 keeps red in the high byte: entry bytes are B, G, R
        {{150, 0, 0, 0}, 1},  // equally far from 1 and 2
        {{151, 0, 0, 0}, 2},
        {{0, 0, 0, 0}, 0},
        {{190, 190, 210, 0}, 3},
    };
    for (const Case& c : cases) {
        uint8_t index = 0xEE;
        F(F::P8).copyPixels(&index, F(F::R8G8B8), pal8.data(), F(F::A8B8G8R8), c.rgba.data(), F(), nullptr, 1, 256);
        EXPECT_EQ(index, c.index) << int(c.rgba[0]);
    }
    // Palettized sources without a palette give all-ones pixels.
    F(F::A8B8G8R8).copyPixels(out.data(), F(), nullptr, F(F::P8), src.data(), F(F::A8B8G8R8), nullptr, 1, 0);
    // Compares just the first pixel: out has room for two, and the second still holds a colour
    // from the P4 read at the start.
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 4), Bytes(4, 0xFF));
}

// A destination palette holds the entries its caller says, and nothing past them is read.
TEST(SurfaceFormat, ADestinationPaletteOfFewEntries)
{
    using F = SurfaceFormat;
    const Bytes pal = {0, 0, 0, 0, 0, 100, 0, 0, 200, 200, 200, 200}; // four R8G8B8 entries, B G R
    const Bytes rgba = {90, 0, 0, 0, 151, 0, 0, 0, 190, 190, 210, 0, 0, 0, 0, 0};
    Bytes row(4, 0xEE);
    // The vector ends right after its fourth entry, so the count of 4 is what keeps the search
    // inside it. The pixels are nearest to red 100, red 200, grey and black, in that order.
    F(F::P8).copyPixels(row.data(), F(F::R8G8B8), pal.data(), F(F::A8B8G8R8), rgba.data(), F(), nullptr, 4, 4);
    EXPECT_EQ(row, (Bytes{1, 2, 3, 0}));
    Bytes rect(4, 0xEE);
    F(F::P8).copyPixels(rect.data(), 2, F(F::R8G8B8), pal.data(), F(F::A8B8G8R8), rgba.data(), 8, F(), nullptr, 2, 2,
                        4);
    EXPECT_EQ(rect, row);
    // A P4 palette of two entries.
    Bytes nibbles = {0};
    // Starts at the third pixel, a near grey. With the grey entry out of reach, red 100 is nearer
    // than black, so it takes index 1 in the low nibble; the black pixel after it takes 0.
    F(F::P4).copyPixels(nibbles.data(), F(F::R8G8B8), pal.data(), F(F::A8B8G8R8), rgba.data() + 8, F(), nullptr, 2,
                        2);
    EXPECT_EQ(nibbles, Bytes{0x01});
}

// Counts that are no pixels copy nothing; an odd count of 4-bit pixels copies its last one.
TEST(SurfaceFormat, EqualFormatsCopyWholePixels)
{
    using F = SurfaceFormat;
    const Bytes src = {0x21, 0x43, 0x65};
    for (int count : {0, -1, -1000}) {
        Bytes out(3, 0xCD);
        F(F::L8).copyPixels(out.data(), F(), nullptr, F(F::L8), src.data(), F(), nullptr, count, 0);
        EXPECT_EQ(out, Bytes(3, 0xCD)) << count;
    }
    Bytes out(3, 0xCD);
    // Three 4-bit pixels are 12 bits, so two bytes are copied whole, and the nibble beyond the
    // last pixel comes along.
    F(F::P4).copyPixels(out.data(), F(), nullptr, F(F::P4), src.data(), F(), nullptr, 3, 0);
    EXPECT_EQ(out, (Bytes{0x21, 0x43, 0xCD}));
}

TEST(SurfaceFormat, RectangleHonoursBothPitches)
{
    using F = SurfaceFormat;
    // 2 x 2 R8G8B8 with 8-byte source rows into A8B8G8R8 with 12-byte rows.
    const Bytes src = {1, 2, 3, 4, 5, 6, 0xEE, 0xEE, 7, 8, 9, 10, 11, 12, 0xEE, 0xEE};
    Bytes dst(24, 0xCD);
    F(F::A8B8G8R8).copyPixels(dst.data(), 12, F(), nullptr, F(F::R8G8B8), src.data(), 8, F(), nullptr, 2, 2, 0);
    const Bytes expected = {3, 2, 1, 255, 6, 5, 4, 255, 0xCD, 0xCD, 0xCD, 0xCD,
                            9, 8, 7, 255, 12, 11, 10, 255, 0xCD, 0xCD, 0xCD, 0xCD};
    EXPECT_EQ(dst, expected);
}

TEST(SurfaceFormat, GetPixel)
{
    using F = SurfaceFormat;
    // Pixel (1, 0) starts at byte 4; its bytes 255, 0, 51 and 102 divided by 255 are 1, 0, 0.2 and
    // 0.4.
    const Bytes image = {0, 0, 0, 0, 255, 0, 51, 102, 0, 0, 0, 0, 0, 0, 0, 0};
    float rgba[4];
    F(F::A8B8G8R8).getPixel(1, 0, image.data(), 8, F(), nullptr, rgba);
    EXPECT_EQ(rgba[0], 1.0f);
    EXPECT_EQ(rgba[1], 0.0f);
    EXPECT_FLOAT_EQ(rgba[2], 0.2f);
    EXPECT_FLOAT_EQ(rgba[3], 0.4f);

    const Bytes palette = {0, 0, 0, 255, 0, 255, 0, 255};
    Bytes pal(256 * 4, 0);
    std::copy(palette.begin(), palette.end(), pal.begin());
    const Bytes indices = {0, 0, 0, 1};
    // With a pitch of 2, pixel (1, 1) is byte 3, which holds index 1, and entry 1 is opaque green.
    F(F::P8).getPixel(1, 1, indices.data(), 2, F(F::A8B8G8R8), pal.data(), rgba);
    EXPECT_EQ(rgba[0], 0.0f);
    EXPECT_EQ(rgba[1], 1.0f);
    EXPECT_EQ(rgba[3], 1.0f);
}

} // namespace
