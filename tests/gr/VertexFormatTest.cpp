/*
 * Pins down the vertex format's tables, its per-type storage and its conversions between floats
 * and packed elements. The early tests cover names, sizes, texture coordinate sets and alignment;
 * the later ones encode and decode single elements, then use the single-element encoder as the
 * reference for copying whole runs, and finally compute bounds from packed positions. Many
 * expectations are exact bytes in little-endian order, so a change in rounding, wrapping or layout
 * fails here.
 */
#include "gr/VertexFormat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

using gr::VertexFormat;
using Bytes = std::vector<uint8_t>;
using math::float4;

namespace {

TEST(VertexFormat, FormatTables)
{
    struct Case
    {
        VertexFormat::DataFormat format;
        const char* name;
        int size, dim;
    };
    // Sizes are in bytes and dim is the number of components. V4_5 is the odd one, with four
    // components sharing 2 bytes.
    const Case cases[] = {
        {VertexFormat::DF_NONE, "NONE", 0, 0},     {VertexFormat::DF_S_32, "S_32", 4, 1},
        {VertexFormat::DF_S_16, "S_16", 2, 1},     {VertexFormat::DF_S_8, "S_8", 1, 1},
        {VertexFormat::DF_V2_32, "V2_32", 8, 2},   {VertexFormat::DF_V2_16, "V2_16", 4, 2},
        {VertexFormat::DF_V2_8, "V2_8", 2, 2},     {VertexFormat::DF_V3_32, "V3_32", 12, 3},
        {VertexFormat::DF_V3_16, "V3_16", 6, 3},   {VertexFormat::DF_V3_8, "V3_8", 3, 3},
        {VertexFormat::DF_V4_32, "V4_32", 16, 4},  {VertexFormat::DF_V4_16, "V4_16", 8, 4},
        {VertexFormat::DF_V4_8, "V4_8", 4, 4},     {VertexFormat::DF_V4_5, "V4_5", 2, 4},
        {VertexFormat::DF_V2_16F, "V2_16F", 4, 2}, {VertexFormat::DF_V3_16F, "V3_16F", 6, 3},
        {VertexFormat::DF_V4_16F, "V4_16F", 8, 4},
    };
    // Goes from format to name and back, so the two lookups have to agree on every row.
    for (const Case& c : cases) {
        EXPECT_EQ(VertexFormat::getDataSize(c.format), c.size) << c.name;
        EXPECT_EQ(VertexFormat::getDataDim(c.format), c.dim) << c.name;
        EXPECT_STREQ(VertexFormat::toString(c.format), c.name);
        EXPECT_EQ(VertexFormat::toDataFormat(c.name), c.format);
    }
    // Values outside the tables: sizes 0, names empty, lookups miss.
    for (int bad : {17, 18, 99, -1}) {
        EXPECT_EQ(VertexFormat::getDataSize(VertexFormat::DataFormat(bad)), 0) << bad;
        EXPECT_EQ(VertexFormat::getDataDim(VertexFormat::DataFormat(bad)), 0) << bad;
        EXPECT_STREQ(VertexFormat::toString(VertexFormat::DataFormat(bad)), "") << bad;
    }
    // Data types run from 0 to 11, so 12 is the first one out of range.
    EXPECT_STREQ(VertexFormat::toString(VertexFormat::DataType(12)), "");
    EXPECT_STREQ(VertexFormat::toString(VertexFormat::DataType(-3)), "");
    // A failed lookup returns the SIZE value. Format names carry no prefix and are case-sensitive,
    // whereas type names below need their DT_ prefix.
    EXPECT_EQ(VertexFormat::toDataFormat("DF_V3_32"), VertexFormat::DF_SIZE);
    EXPECT_EQ(VertexFormat::toDataFormat("v3_32"), VertexFormat::DF_SIZE);
    EXPECT_EQ(VertexFormat::toDataType("DT_TEX2"), VertexFormat::DT_TEX2);
    EXPECT_EQ(VertexFormat::toDataType("DT_TANGENT"), VertexFormat::DT_TANGENT);
    EXPECT_EQ(VertexFormat::toDataType("TEX2"), VertexFormat::DT_SIZE);
}

TEST(VertexFormat, NibblesAreIndependent)
{
    VertexFormat f;
    EXPECT_EQ(f.toString(), "()");
    // A distinct format for every type, written in an order that mixes nibbles of a byte.
    for (int t : {11, 0, 5, 4, 1, 10, 3, 2, 7, 6, 9, 8})
        f.setDataFormat(VertexFormat::DataType(t), VertexFormat::DataFormat(t + 1));
    for (int t = 0; t < VertexFormat::DT_SIZE; ++t)
        EXPECT_EQ(f.getDataFormat(VertexFormat::DataType(t)), t + 1) << t;
    f.setDataFormat(VertexFormat::DT_BONEINDICES, VertexFormat::DF_NONE);
    // Still 3 from the loop, so clearing the bone indices left the weights alone.
    EXPECT_EQ(f.getDataFormat(VertexFormat::DT_BONEWEIGHTS), 3);
    EXPECT_EQ(f.getDataFormat(VertexFormat::DT_BONEINDICES), VertexFormat::DF_NONE);

    VertexFormat g;
    g.addPosition(VertexFormat::DF_V3_32).addTextureCoordinate(VertexFormat::DF_V2_32);
    EXPECT_EQ(g.toString(), "(DT_POSITION=V3_32, DT_TEX0=V2_32)");
    // Weights and diffuse are added after the texture coordinate but printed before it: the text
    // follows the order of the types, not of the calls, and leaves out unused types.
    g.addWeights(VertexFormat::DF_V4_8, VertexFormat::DF_V4_16).addDiffuse(VertexFormat::DF_V4_8);
    EXPECT_EQ(g.toString(), "(DT_POSITION=V3_32, DT_BONEWEIGHTS=V4_8, DT_BONEINDICES=V4_16, DT_DIFFUSE=V4_8, "
                            "DT_TEX0=V2_32)");
    // Alignments do not take part in equality.
    VertexFormat h = g;
    h.setAlign(16).setAlignEach(4);
    EXPECT_TRUE(h == g);
    h.addTangent(VertexFormat::DF_V3_16F);
    EXPECT_FALSE(h == g);
}

TEST(VertexFormat, TextureCoordinateSets)
{
    VertexFormat f;
    f.setDataFormat(VertexFormat::DT_TEX0, VertexFormat::DF_V2_32);
    f.setDataFormat(VertexFormat::DT_TEX2, VertexFormat::DF_V2_16);
    // DT_TEX1 is empty, so counting stops at the first gap and the set in DT_TEX2 is not included.
    EXPECT_EQ(f.textureCoordinates(), 1);
    // Takes the first free set, which fills the gap at DT_TEX1; the count then jumps from 1 to 3
    // as DT_TEX2 becomes reachable.
    f.addTextureCoordinate(VertexFormat::DF_V3_32);
    EXPECT_EQ(f.getDataFormat(VertexFormat::DT_TEX1), VertexFormat::DF_V3_32);
    EXPECT_EQ(f.textureCoordinates(), 3);
    f.addTextureCoordinate(VertexFormat::DF_S_32);
    EXPECT_EQ(f.textureCoordinates(), 4);
    // Four in use: nothing changes, the tangent after DT_TEX3 included.
    f.addTextureCoordinate(VertexFormat::DF_V4_32);
    EXPECT_EQ(f.getDataFormat(VertexFormat::DT_TANGENT), VertexFormat::DF_NONE);
    EXPECT_EQ(f.getTextureCoordinateFormat(2), VertexFormat::DF_V2_16);
    EXPECT_EQ(f.getTextureCoordinateFormat(3), VertexFormat::DF_S_32);
    // Index 4 is past the last set and must read as unused, not as the type that follows.
    EXPECT_EQ(f.getTextureCoordinateFormat(4), VertexFormat::DF_NONE);
}

TEST(VertexFormat, SizesWithAlignment)
{
    struct Case
    {
        VertexFormat::DataFormat position, diffuse;
        int alignEach, align, size;
    };
    // Each element is rounded up to alignEach, then the sum to align. In the first row V3_16 grows
    // from 6 to 8 bytes, V4_8 adds 4, and the 12 becomes 16. In the fifth, 3 + 2 bytes stay
    // unpadded and the 5 becomes 8.
    const Case cases[] = {
        {VertexFormat::DF_V3_16, VertexFormat::DF_V4_8, 4, 16, 16},
        {VertexFormat::DF_V3_16, VertexFormat::DF_V4_8, 1, 1, 10},
        {VertexFormat::DF_V3_16, VertexFormat::DF_V4_8, 4, 1, 12},
        {VertexFormat::DF_V3_8, VertexFormat::DF_V4_5, 4, 1, 8},
        {VertexFormat::DF_V3_8, VertexFormat::DF_V4_5, 1, 8, 8},
        {VertexFormat::DF_V3_32, VertexFormat::DF_NONE, 1, 32, 32},
        // 256 does not fit the 8-bit alignments; the 0 it leaves counts as 1.
        {VertexFormat::DF_V3_16, VertexFormat::DF_V4_8, 256, 256, 10},
    };
    for (const Case& c : cases) {
        VertexFormat f;
        f.addPosition(c.position).addDiffuse(c.diffuse).setAlignEach(c.alignEach).setAlign(c.align);
        EXPECT_EQ(f.vertexSize(), c.size) << f.toString() << " " << c.alignEach << "/" << c.align;
    }
    EXPECT_EQ(VertexFormat::getDataSizeAligned(VertexFormat::DF_V3_8, 4), 4);
    EXPECT_EQ(VertexFormat::getDataSizeAligned(VertexFormat::DF_V3_16, 4), 8);
    EXPECT_EQ(VertexFormat::getDataSizeAligned(VertexFormat::DF_V3_32, 16), 16);
    // An alignment of 0 leaves the size as it is, like an alignment of 1.
    EXPECT_EQ(VertexFormat::getDataSizeAligned(VertexFormat::DF_V3_32, 0), 12);

    struct Packed
    {
        VertexFormat::DataFormat format;
        int count, bytes;
    };
    // Elements are packed without gaps and only the total is rounded up to 4 bytes. Three V3_16
    // take 18 bytes and become 20; padding each element would give 24. An unknown format takes no
    // space.
    const Packed packed[] = {
        {VertexFormat::DF_V3_16, 3, 20}, {VertexFormat::DF_S_8, 5, 8},   {VertexFormat::DF_V3_8, 3, 12},
        {VertexFormat::DF_V4_5, 3, 8},   {VertexFormat::DF_V3_32, 2, 24}, {VertexFormat::DF_V4_16F, 3, 24},
        {VertexFormat::DF_V3_16F, 1, 8}, {VertexFormat::DF_NONE, 9, 0},   {VertexFormat::DataFormat(17), 9, 0},
    };
    for (const Packed& p : packed)
        EXPECT_EQ(VertexFormat::getDataSize(p.format, p.count), p.bytes) << VertexFormat::toString(p.format);
}

TEST(VertexFormat, ElementEncodingAndDecoding)
{
    // The bytes in stored must match exactly, and decoded is what reading them back gives, which
    // differs from the input where the format wraps or lacks components.
    struct Case
    {
        VertexFormat::DataFormat format;
        float4 in;
        Bytes stored;
        float4 decoded;
    };
    // Fractions are cut towards zero and integers wrap to the element's width: 300 becomes 300 -
    // 256 = 44. Bytes read back signed, so 200 returns as -56. In V4_5 the first component sits in
    // the lowest bits: 33 wraps to 1, and 1 + (2 << 5) + (31 << 10) + (1 << 15) is 0xFC41. As a
    // half float, 65520 rounds up to infinity.
    const Case cases[] = {
        {VertexFormat::DF_S_8, {300.f, 5.f, 5.f, 5.f}, {44}, {44.f, 0.f, 0.f, 0.f}},
        {VertexFormat::DF_V4_8, {200.f, -1.f, 127.9f, 0.f}, {200, 255, 127, 0}, {-56.f, -1.f, 127.f, 0.f}},
        {VertexFormat::DF_V2_8, {-128.f, 256.f, 9.f, 9.f}, {128, 0}, {-128.f, 0.f, 0.f, 0.f}},
        {VertexFormat::DF_S_16, {-1.9f, 0.f, 0.f, 0.f}, {0xFF, 0xFF}, {-1.f, 0.f, 0.f, 0.f}},
        {VertexFormat::DF_V3_16, {100.f, 65537.f, -32769.f, 0.f}, {100, 0, 1, 0, 0xFF, 0x7F}, {100.f, 1.f, 32767.f, 0.f}},
        {VertexFormat::DF_V4_5, {33.f, 2.f, 31.f, 1.f}, {0x41, 0xFC}, {1.f, 2.f, 31.f, 1.f}},
        {VertexFormat::DF_V4_5, {0.f, 40.f, 0.f, 0.f}, {0x00, 0x01}, {0.f, 8.f, 0.f, 0.f}},
        {VertexFormat::DF_V2_16F, {1.f, 65520.f, 0.f, 0.f}, {0x00, 0x3C, 0x00, 0x7C},
         {1.f, INFINITY, 0.f, 0.f}},
        {VertexFormat::DF_V3_16F, {-2.f, 0.5f, 0.f, 7.f}, {0x00, 0xC0, 0x00, 0x38, 0, 0}, {-2.f, 0.5f, 0.f, 0.f}},
        {VertexFormat::DF_S_32, {1.5f, 2.f, 3.f, 4.f}, {0, 0, 0xC0, 0x3F}, {1.5f, 0.f, 0.f, 0.f}},
    };
    for (const Case& c : cases) {
        // The filler byte exposes writes beyond the element. The check reads the byte right after
        // it, so formats listed here must be smaller than 16 bytes.
        Bytes buf(16, 0xEE);
        VertexFormat::setData(c.format, buf.data(), c.in);
        const int size = VertexFormat::getDataSize(c.format);
        EXPECT_EQ(Bytes(buf.begin(), buf.begin() + size), c.stored) << VertexFormat::toString(c.format);
        EXPECT_EQ(buf[size_t(size)], 0xEE) << "wrote past the element";
        // Starts at 9 so that components the format lacks must be actively written as 0.
        float4 out(9.f, 9.f, 9.f, 9.f);
        VertexFormat::getData(c.format, buf.data(), &out);
        EXPECT_EQ(out, c.decoded) << VertexFormat::toString(c.format);
    }
    // Values no integer holds still store defined bits.
    Bytes buf(2);
    VertexFormat::setData(VertexFormat::DF_S_16, buf.data(), float4(NAN, 0.f, 0.f, 0.f));
    EXPECT_EQ(buf, (Bytes{0, 0}));
    // Gives the low 16 bits of the largest signed 32-bit integer, so a huge value saturates first
    // and is cut to the element's width afterwards.
    VertexFormat::setData(VertexFormat::DF_S_16, buf.data(), float4(1e30f, 0.f, 0.f, 0.f));
    EXPECT_EQ(buf, (Bytes{0xFF, 0xFF}));

    float4 untouched(7.f, 7.f, 7.f, 7.f);
    // Neither an unused nor an unknown format may write to the output.
    VertexFormat::getData(VertexFormat::DF_NONE, buf.data(), &untouched);
    VertexFormat::getData(VertexFormat::DataFormat(20), buf.data(), &untouched);
    EXPECT_EQ(untouched, float4(7.f, 7.f, 7.f, 7.f));
}

TEST(VertexFormat, CopyDataRuns)
{
    const float4 src[3] = {{1.f, 2.f, 3.f, 4.f}, {200.f, 0.f, 0.f, 255.f}, {-5.f, 6.f, 7.f, 8.f}};
    // Converting: V4_32 to V4_8, packed.
    Bytes packed(12, 0xEE);
    // The arguments are destination, its stride and format, then the same for the source, then the
    // count. The -5 is stored as 256 - 5 = 251.
    VertexFormat::copyData(packed.data(), 4, VertexFormat::DF_V4_8, src, 16, VertexFormat::DF_V4_32, 3);
    EXPECT_EQ(packed, (Bytes{1, 2, 3, 4, 200, 0, 0, 255, 251, 6, 7, 8}));

    // The whole run converts exactly as the element encoder does, odd values included.
    const float odd[] = {NAN, INFINITY, -INFINITY, 1e10f, -1e10f, -0.5f, 255.9f, 256.f, -129.f, 3e9f, -2147483904.f,
                         2147483520.f};
    std::vector<float4> values;
    for (float v : odd)
        values.push_back(float4(v, -v, v * 0.5f, 1.f));
    Bytes run(values.size() * 4), each(values.size() * 4);
    VertexFormat::copyData(run.data(), 4, VertexFormat::DF_V4_8, values.data(), 16, VertexFormat::DF_V4_32,
                           int(values.size()));
    for (size_t i = 0; i < values.size(); ++i)
        VertexFormat::setData(VertexFormat::DF_V4_8, each.data() + 4 * i, values[i]);
    EXPECT_EQ(run, each);

    // Same format, destination stride wider than the element: byte copies, gaps kept.
    Bytes strided(20, 0xEE);
    // A stride of 6 leaves 2 filler bytes after each 4-byte element; those, and the 2 bytes after
    // the last stride, must survive.
    VertexFormat::copyData(strided.data(), 6, VertexFormat::DF_V4_8, packed.data(), 4, VertexFormat::DF_V4_8, 3);
    EXPECT_EQ(strided, (Bytes{1, 2, 3, 4, 0xEE, 0xEE, 200, 0, 0, 255, 0xEE, 0xEE, 251, 6, 7, 8, 0xEE, 0xEE, 0xEE,
                              0xEE}));

    // Scale and bias, even between equal formats.
    float4 out[3];
    // Each component becomes value * scale + bias, so the first x is 1 * 2 + 0.5 = 2.5. Equal
    // formats must not fall back to a byte copy here.
    VertexFormat::copyData(out, 16, VertexFormat::DF_V4_32, src, 16, VertexFormat::DF_V4_32,
                           float4(2.f, 1.f, 0.f, -1.f), float4(0.5f, 0.f, 1.f, 0.f), 3);
    EXPECT_EQ(out[0], float4(2.5f, 2.f, 1.f, -4.f));
    EXPECT_EQ(out[2], float4(-9.5f, 6.f, 1.f, -8.f));
    // Components a source lacks arrive as 0 before scale and bias.
    const float xy[2] = {3.f, 4.f};
    // The source has only x and y, so z is 0 * 1 + 10 and w is 0 * 1 + 20.
    VertexFormat::copyData(out, 16, VertexFormat::DF_V4_32, xy, 8, VertexFormat::DF_V2_32, float4(1.f, 1.f, 1.f, 1.f),
                           float4(0.f, 0.f, 10.f, 20.f), 1);
    EXPECT_EQ(out[0], float4(3.f, 4.f, 10.f, 20.f));
}

TEST(VertexFormat, Bounds)
{
    const float pos[3][3] = {{0.f, 0.f, 0.f}, {2.f, 4.f, -2.f}, {1.f, 1.f, 1.f}};
    float4 lo, hi;
    float radius = -1.f;
    // Scale 2, bias (1, 0, 0): box from (1, 0, -4) to (5, 8, 2), centre (3, 4, -1).
    VertexFormat::getBound(pos, VertexFormat::DF_V3_32, 3, float4(2.f, 1.f, 0.f, 0.f), &lo, &hi, &radius);
    EXPECT_EQ(lo, float4(1.f, 0.f, -4.f, 0.f));
    EXPECT_EQ(hi, float4(5.f, 8.f, 2.f, 0.f));
    // The farthest transformed point is (5, 8, -4) at distance sqrt(4 + 16 + 9).
    EXPECT_FLOAT_EQ(radius, std::sqrt(29.f));

    // Integer positions are used at their plain value without normalising, so -10 and 10 give a
    // radius of 10.
    const int16_t ints[2][3] = {{-10, 0, 0}, {10, 0, 0}};
    VertexFormat::getBound(ints, VertexFormat::DF_V3_16, 2, float4(1.f, 0.f, 0.f, 0.f), &lo, &hi, &radius);
    EXPECT_EQ(lo, float4(-10.f, 0.f, 0.f, 0.f));
    EXPECT_EQ(radius, 10.f);

    // With no points the result is all zeros; the bias of 1 must not leak into the box.
    VertexFormat::getBound(pos, VertexFormat::DF_V3_32, 0, float4(2.f, 1.f, 1.f, 1.f), &lo, &hi, &radius);
    EXPECT_EQ(lo, float4(0.f, 0.f, 0.f, 0.f));
    EXPECT_EQ(hi, float4(0.f, 0.f, 0.f, 0.f));
    EXPECT_EQ(radius, 0.f);

    // Marker values, to show that a position format of DF_V4_32 leaves the outputs as they were.
    lo = hi = float4(7.f, 7.f, 7.f, 7.f);
    radius = 7.f;
    VertexFormat::getBound(pos, VertexFormat::DF_V4_32, 2, float4(1.f, 0.f, 0.f, 0.f), &lo, &hi, &radius);
    EXPECT_EQ(lo, float4(7.f, 7.f, 7.f, 7.f));
    EXPECT_EQ(radius, 7.f);
}

} // namespace
