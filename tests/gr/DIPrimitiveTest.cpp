/*
 * Exercises the storage and sorting of an indexed triangle primitive without a graphics device.
 * setFormat comes first, as it fixes the format and the vertex and index counts that later calls
 * are bounded by; data then goes in through typed setters and comes back as four-component
 * vectors. On top of that storage the tests check bone packing, four triangle sorts that rewrite
 * the index list using a shared SortBuffer, and the split of a primitive by bone budget. Helpers
 * build vertex formats and tiny triangles and read the resulting order back.
 */
#include "gr/DIPrimitive.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using gr::DIPrimitive;
using gr::VertexFormat;
using math::float3;
using math::float4;

namespace {

// The device-independent part only: drawing and shaders are the back end's.
class TestPrimitive : public DIPrimitive
{
public:
    void setShader(gr::Shader*) override {}
    void render() override {}
    PrimType type() const override { return PRIM_TRI; }
    gr::Shader* shader() const override { return nullptr; }

    // Lock and unlock go into one list, an unlock as LOCK_NONE, so a test can check their order as
    // well as their number.
    void lock(LockType type) override { locks.push_back(type); }
    void unlock() override { locks.push_back(LOCK_NONE); }
    std::vector<LockType> locks;
};

// Three floats and four bytes: 12 + 4 = 16 bytes a vertex, the figure behind the sizes checked
// below.
VertexFormat positionsAndColours()
{
    VertexFormat f;
    f.addPosition(VertexFormat::DF_V3_32).addDiffuse(VertexFormat::DF_V4_8).setAlignEach(4);
    return f;
}

std::vector<int> indicesOf(const DIPrimitive& p)
{
    std::vector<int> v(size_t(p.indices()));
    p.getIndices(0, v.data(), p.indices());
    return v;
}

TEST(DIPrimitive, FormatCountsAndLayout)
{
    TestPrimitive p;
    // The index count is kept in 16 bits: 70000 - 65536 = 4464. The end of the index range follows
    // the reduced count.
    p.setFormat(positionsAndColours(), 4, 70000);
    EXPECT_EQ(p.indices(), 4464);
    EXPECT_EQ(p.indexRangeEnd(), 4464);
    EXPECT_EQ(p.vertexRangeBegin(), 0);
    EXPECT_EQ(p.vertexRangeEnd(), 4);

    p.setFormat(positionsAndColours(), 4, 6);
    unsigned char* pos;
    unsigned char* col;
    int posStride, colStride;
    p.getVertexDataPtr(VertexFormat::DT_POSITION, &pos, &posStride);
    p.getVertexDataPtr(VertexFormat::DT_DIFFUSE, &col, &colStride);
    EXPECT_EQ(posStride, 12);
    EXPECT_EQ(colStride, 4);
    // The elements are not interleaved. The positions of all four vertices come first, 48 bytes,
    // and the colours follow as a block.
    EXPECT_EQ(col, pos + 4 * 12);
    unsigned char* normal;
    int normalStride;
    // An element that the format lacks gives a null pointer, which callers must check for.
    p.getVertexDataPtr(VertexFormat::DT_NORMAL, &normal, &normalStride);
    EXPECT_EQ(normal, nullptr);
    unsigned short* idx;
    int idxStride;
    p.getIndexDataPtr(&idx, &idxStride);
    EXPECT_EQ(idxStride, 2);
    // Indices lie behind the 16 bytes of colours in the same memory and need an even address, as
    // they are read as 16-bit values.
    EXPECT_GE(reinterpret_cast<unsigned char*>(idx), col + 4 * 4);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(idx) % 2, 0u);

    // The stream-pointer table counts at its real size.
    EXPECT_EQ(p.memoryUsed(), 16 * 4 + 12 + int(13 * sizeof(void*)));
    // Four vertices of 16 bytes make 64; the vertex data size leaves the 12 bytes of indices out.
    EXPECT_EQ(p.vertexSize(), 16);
    EXPECT_EQ(p.vertexDataSize(), 64);

    // Alignments that wrap to 0 in 8 bits still leave room for every element.
    TestPrimitive wrapped;
    VertexFormat f = positionsAndColours();
    f.setAlignEach(256).setAlign(256);
    wrapped.setFormat(f, 2, 0);
    const math::float4 v[2] = {{1.f, 2.f, 3.f, 0.f}, {4.f, 5.f, 6.f, 0.f}};
    EXPECT_EQ(wrapped.setVertexPositions(0, v, 2), 2);
    EXPECT_EQ(wrapped.setVertexDiffuseColors(0, v, 2), 2);
    math::float4 back[2];
    wrapped.getVertexPositions(0, back, 2);
    EXPECT_EQ(back[1], v[1]);

    TestPrimitive none;
    none.setFormat(positionsAndColours(), 3, 0);
    // A primitive without indices has no index array, so the pointer is null here too.
    none.getIndexDataPtr(&idx, &idxStride);
    EXPECT_EQ(idx, nullptr);
}

TEST(DIPrimitive, VertexElementsConvertAndStayInBounds)
{
    TestPrimitive p;
    p.setFormat(positionsAndColours(), 4, 0);
    const float4 colours[2] = {{255.f, 128.f, 0.f, 255.f}, {1.f, 2.f, 3.f, 4.f}};
    EXPECT_EQ(p.setVertexDiffuseColors(1, colours, 2), 2);
    float4 back[4];
    p.getVertexDiffuseColors(0, back, 4);
    // Vertex 0 was never written, so this also shows that setFormat hands out zeroed vertex data.
    EXPECT_EQ(back[0], float4(0.f, 0.f, 0.f, 0.f));
    // DF_V4_8 stores bytes that read back sign-extended.
    EXPECT_EQ(back[1], float4(-1.f, -128.f, 0.f, -1.f));
    EXPECT_EQ(back[2], float4(1.f, 2.f, 3.f, 4.f));

    // A type the format lacks: nothing written, zero vectors read.
    EXPECT_EQ(p.setVertexNormals(0, colours, 2), 0);
    // Filled with 9 beforehand, so that a zero can come from the getter alone.
    float4 normals[2] = {{9.f, 9.f, 9.f, 9.f}, {9.f, 9.f, 9.f, 9.f}};
    p.getVertexNormals(0, normals, 2);
    EXPECT_EQ(normals[1], float4(0.f, 0.f, 0.f, 0.f));

    // Writes past the last vertex are cut; reads past it give zero vectors.
    const float4 many[5] = {{1.f, 1.f, 1.f, 0.f}, {2.f, 2.f, 2.f, 0.f}, {3.f, 3.f, 3.f, 0.f}, {4.f, 4.f, 4.f, 0.f},
                            {5.f, 5.f, 5.f, 0.f}};
    // Starting at vertex 2 of 4 leaves room for two of the five. A start at the end or before
    // vertex 0 writes nothing, and the return value tells how many were written.
    EXPECT_EQ(p.setVertexPositions(2, many, 5), 2);
    EXPECT_EQ(p.setVertexPositions(4, many, 1), 0);
    EXPECT_EQ(p.setVertexPositions(-1, many, 1), 0);
    float4 pos[3];
    p.getVertexPositions(3, pos, 3);
    // Vertex 3 got the second of the five values; vertices 4 and 5 do not exist and read as zero.
    EXPECT_EQ(pos[0], float4(2.f, 2.f, 2.f, 0.f));
    EXPECT_EQ(pos[1], float4(0.f, 0.f, 0.f, 0.f));

    // Raw data in another format goes through the element converters.
    const int16_t raw[3] = {7, -8, 9};
    EXPECT_EQ(p.setVertexData(VertexFormat::DT_POSITION, 0, raw, VertexFormat::DF_V3_16, 1), 1);
    p.getVertexPositions(0, pos, 1);
    EXPECT_EQ(pos[0], float4(7.f, -8.f, 9.f, 0.f));
    // The format has no texture coordinates, so the call reports 0 written.
    const float tc[4] = {0.5f, 0.25f, 0.f, 0.f};
    EXPECT_EQ(p.setVertexTextureCoordinates(0, 0, reinterpret_cast<const float4*>(tc), 1), 0);
}

TEST(DIPrimitive, IndicesTruncateAndStayInBounds)
{
    TestPrimitive p;
    p.setFormat(positionsAndColours(), 3, 4);
    // The third argument of setIndexData is the size of a source index in bytes. Indices are
    // stored in 16 bits, so 65537 becomes 1.
    const uint32_t wide[2] = {65537, 2};
    p.setIndexData(0, wide, 4, 2);
    const uint8_t bytes[2] = {200, 7};
    p.setIndexData(2, bytes, 1, 2);
    EXPECT_EQ(indicesOf(p), (std::vector<int>{1, 2, 200, 7}));
    const uint16_t shorts[1] = {65535};
    p.setIndexData(1, shorts, 2, 1);
    // An index size of 3 bytes is not supported, and the list has to stay as it was.
    const uint8_t three[3] = {1, 1, 1};
    p.setIndexData(0, three, 3, 1);
    EXPECT_EQ(indicesOf(p), (std::vector<int>{1, 65535, 200, 7}));

    // Writes past the capacity are cut, reads past it give 0.
    const int ints[3] = {9, 10, 11};
    p.setIndices(3, ints, 3);
    // Filled with -1 so that the 0 past the end is seen to be written. The write at 3 kept just
    // the 9, so reading from 2 gives 200, 9, 0.
    int out[3] = {-1, -1, -1};
    p.getIndices(2, out, 3);
    EXPECT_EQ(std::vector<int>(out, out + 3), (std::vector<int>{200, 9, 0}));
}

TEST(DIPrimitive, ScaleBiasAndBounds)
{
    TestPrimitive p;
    EXPECT_TRUE(p.vertexTextureCoordinateScaleBiasIsIdentity());
    EXPECT_EQ(p.vertexPositionScaleBias(), float4(1.f, 0.f, 0.f, 0.f));
    // The identity test is exact: 0.001 in one component is enough to fail it.
    p.setVertexTextureCoordinateScaleBias(float4(1.f, 0.f, 0.f, 0.001f));
    EXPECT_FALSE(p.vertexTextureCoordinateScaleBiasIsIdentity());
    p.setVertexTextureCoordinateScaleBias(float4(1.f, 0.f, 0.f, 0.f));
    EXPECT_TRUE(p.vertexTextureCoordinateScaleBiasIsIdentity());
    p.setBound(float3(-1.f, -2.f, -3.f), float3(1.f, 2.f, 3.f), 4.f);
    EXPECT_EQ(p.boundMax(), float3(1.f, 2.f, 3.f));
    EXPECT_EQ(p.boundRadius(), 4.f);
    // Range limits are cut to 16 bits as well, 70001 - 65536 = 4465, and a begin beyond the end is
    // stored without complaint.
    p.setIndexRangeBegin(70001).setIndexRangeEnd(3);
    EXPECT_EQ(p.indexRangeBegin(), 4465);
    EXPECT_EQ(p.indexRangeEnd(), 3);
}

VertexFormat skinned()
{
    VertexFormat f;
    // Weights are floats and bone indices signed bytes, which is why a bone index above 127 cannot
    // be represented.
    f.addPosition(VertexFormat::DF_V3_32).addWeights(VertexFormat::DF_V4_32, VertexFormat::DF_V4_8);
    return f;
}

TEST(DIPrimitive, PackBones)
{
    TestPrimitive p;
    p.setFormat(skinned(), 4, 0);
    // Bones count as used when their weight is not zero. Vertex 0 uses 7 and 3, vertex 1 just 3,
    // vertex 2 none, vertex 3 just 7, so 9, 100 and 120 drop out.
    const float4 bones[4] = {{7.f, 3.f, 0.f, 0.f}, {3.f, 9.f, 0.f, 0.f}, {100.f, 120.f, 0.f, 0.f}, {7.f, 0.f, 0.f, 0.f}};
    const float4 weights[4] = {{0.5f, 0.5f, 0.f, 0.f}, {1.f, 0.f, 0.f, 0.f}, {0.f, 0.f, 0.f, 0.f}, {1.f, 0.f, 0.f, 0.f}};
    p.setVertexBoneIndices(0, bones, 4);
    p.setVertexBoneWeights(0, weights, 4);
    p.packBones();
    ASSERT_EQ(p.usedBones(), 2);
    // The used bones are listed in ascending order, and the vertices then hold positions in that
    // list: bone 7 becomes 1 and bone 3 becomes 0. Entries without weight become 0.
    EXPECT_EQ(p.usedBoneArray()[0], 3);
    EXPECT_EQ(p.usedBoneArray()[1], 7);
    float4 out[4];
    p.getVertexBoneIndices(0, out, 4);
    EXPECT_EQ(out[0], float4(1.f, 0.f, 0.f, 0.f));
    EXPECT_EQ(out[1], float4(0.f, 0.f, 0.f, 0.f));
    EXPECT_EQ(out[3], float4(1.f, 0.f, 0.f, 0.f));

    // DF_V4_8 bone indices of 200 read as -56: no bone, no write outside the tables.
    TestPrimitive q;
    q.setFormat(skinned(), 1, 0);
    const float4 big = {200.f, 5.f, 0.f, 0.f};
    const float4 w = {1.f, 1.f, 0.f, 0.f};
    q.setVertexBoneIndices(0, &big, 1);
    q.setVertexBoneWeights(0, &w, 1);
    q.packBones();
    ASSERT_EQ(q.usedBones(), 1);
    EXPECT_EQ(q.usedBoneArray()[0], 5);

    // Without bone indices nothing changes.
    TestPrimitive r;
    r.setFormat(positionsAndColours(), 1, 0);
    // This table is set by hand, so its survival shows that packBones returned without rebuilding
    // it. Setting a count of 0 empties it.
    const unsigned char table[2] = {4, 6};
    r.setUsedBones(table, 2);
    r.packBones();
    EXPECT_EQ(r.usedBones(), 2);
    r.setUsedBones(table, 0);
    EXPECT_EQ(r.usedBones(), 0);
}

// Degenerate triangles whose centroids are the given points, indexed 0..3n-1.
void makePointTriangles(DIPrimitive& p, const std::vector<float3>& centroids, const std::vector<float3>& extra = {})
{
    VertexFormat f;
    f.addPosition(VertexFormat::DF_V3_32);
    const int n = int(centroids.size());
    // The extra vertices come after the triangles' own and no index refers to them. They widen the
    // bounding box but belong to no triangle.
    p.setFormat(f, 3 * n + int(extra.size()), 3 * n);
    for (int t = 0; t < n; ++t) {
        const float4 v(centroids[size_t(t)], 0.f);
        const float4 three[3] = {v, v, v};
        p.setVertexPositions(3 * t, three, 3);
        const int idx[3] = {3 * t, 3 * t + 1, 3 * t + 2};
        p.setIndices(3 * t, idx, 3);
    }
    for (size_t i = 0; i < extra.size(); ++i) {
        const float4 v(extra[i], 0.f);
        p.setVertexPositions(3 * n + int(i), &v, 1);
    }
}

// Triangle numbers in index order, read from the first index of each triple.
std::vector<int> triangleOrder(const DIPrimitive& p)
{
    std::vector<int> idx = indicesOf(p), order;
    // Triangle t was given the indices 3t to 3t + 2, so a division by 3 recovers its number
    // wherever the sort has put it. An incomplete triple at the end is skipped.
    for (size_t i = 0; i + 2 < idx.size(); i += 3)
        order.push_back(idx[i] / 3);
    return order;
}

TEST(DIPrimitive, FourSorts)
{
    // Centroids at z = 1, 5, 3 seen from the origin; along x, a box from 0 to 10 (an
    // unindexed vertex at x = 0) with centre 5: distances 4, 16 and 1.
    const math::float4x4 identity(1.f);
    gr::SortBuffer buffer;
    struct Case
    {
        const char* what;
        int sort;
        std::vector<int> order;
    };
    // The first two orders rank z from far to near, 5, 3, 1, and back. The others rank the squared
    // distances from the box centre, 1, 4, 16, and back.
    const Case cases[] = {
        {"back to front", 0, {1, 2, 0}},
        {"front to back", 1, {0, 2, 1}},
        {"inside out", 2, {2, 0, 1}},
        {"outside in", 3, {1, 0, 2}},
    };
    for (const Case& c : cases) {
        // A new primitive for each case, because a sort rewrites the index list in place. The
        // buffer is just working space and can be shared.
        TestPrimitive p;
        // Without the two extra vertices the box would run from 3 to 9 with centre 6, and
        // triangles 0 and 1 would tie at a squared distance of 9.
        if (c.sort < 2)
            makePointTriangles(p, {{0.f, 0.f, 1.f}, {0.f, 0.f, 5.f}, {0.f, 0.f, 3.f}});
        else
            makePointTriangles(p, {{3.f, 0.f, 0.f}, {9.f, 0.f, 0.f}, {6.f, 0.f, 0.f}}, {{0.f, 0.f, 0.f}, {10.f, 0.f, 0.f}});
        switch (c.sort) {
        case 0:
            p.sortBackToFront(float3(0.f, 0.f, 0.f), identity, nullptr, 0, buffer);
            break;
        case 1:
            p.sortFrontToBack(float3(0.f, 0.f, 0.f), identity, nullptr, 0, buffer);
            break;
        case 2:
            p.sortInsideOut(buffer);
            break;
        default:
            p.sortOutsideIn(buffer);
            break;
        }
        EXPECT_EQ(triangleOrder(p), c.order) << c.what;
    }
}

TEST(DIPrimitive, ViewSortUsesTheTransform)
{
    // Mirroring z puts the triangle at z = 5 nearest to an eye at z = -10.
    TestPrimitive p;
    makePointTriangles(p, {{0.f, 0.f, 1.f}, {0.f, 0.f, 5.f}});
    math::float4x4 mirror(1.f);
    // Negating z moves the triangles to -1 and -5, which is 9 and 5 away from the eye. Left
    // untransformed, they would be 11 and 15 away and keep their order.
    mirror.set(2, 2, -1.f);
    gr::SortBuffer buffer;
    p.sortFrontToBack(float3(0.f, 0.f, -10.f), mirror, nullptr, 0, buffer);
    EXPECT_EQ(triangleOrder(p), (std::vector<int>{1, 0}));
}

TEST(DIPrimitive, SkinnedSortUsesBonesNotTheTransform)
{
    TestPrimitive p;
    p.setFormat(skinned(), 6, 6);
    // Every vertex sits at the origin, so nothing but the bones can tell the two triangles apart.
    const float4 origin(0.f, 0.f, 0.f, 0.f);
    for (int v = 0; v < 6; ++v) {
        // packBones is not called here, so these indices address the bones array directly: 0 for
        // the first triangle, 1 for the second.
        const float4 bone(v < 3 ? 0.f : 1.f, 0.f, 0.f, 0.f);
        const float4 weight(1.f, 0.f, 0.f, 0.f);
        p.setVertexPositions(v, &origin, 1);
        p.setVertexBoneIndices(v, &bone, 1);
        p.setVertexBoneWeights(v, &weight, 1);
    }
    const int idx[6] = {0, 1, 2, 3, 4, 5};
    p.setIndices(0, idx, 6);
    // Bone translations sit in elements 12 to 14: bone 0 moves to z = 10, bone 1 to z = 2.
    math::float4x4 bones[2] = {math::float4x4(1.f), math::float4x4(1.f)};
    bones[0].set(14, 10.f);
    bones[1].set(14, 2.f);
    // If the sort used this matrix, all points would fall on one spot and the distances would tie,
    // so the changed order below has to come from the bones.
    math::float4x4 zero(0.f);
    gr::SortBuffer buffer;
    p.sortFrontToBack(float3(0.f, 0.f, 0.f), zero, bones, 2, buffer);
    EXPECT_EQ(indicesOf(p), (std::vector<int>{3, 4, 5, 0, 1, 2}));

    // One entry for each triangle, not for each index; the last argument gives the room in both
    // arrays.
    std::vector<unsigned short> order(2);
    std::vector<float> dist(2);
    p.getTriangleDistances(float3(0.f, 0.f, 0.f), zero, bones, 2, order.data(), dist.data(), 2);
    EXPECT_EQ(order, (std::vector<unsigned short>{0, 1}));
    // Sorted already: triangle 0 is now the one at z = 2. Skinned points have w = 1, as
    // the eye has, so only the squared z distance remains.
    EXPECT_NEAR(dist[0], 4.f, 1e-4f);
    EXPECT_NEAR(dist[1], 100.f, 1e-3f);
}

TEST(DIPrimitive, SortingLeavesShortIndexListsAndTrailingIndicesAlone)
{
    gr::SortBuffer buffer;
    const math::float4x4 identity(1.f);
    TestPrimitive two;
    VertexFormat f;
    f.addPosition(VertexFormat::DF_V3_32);
    // Two indices do not make a triangle, so the sort has nothing to do and must keep them in
    // place.
    two.setFormat(f, 3, 2);
    const int idx2[2] = {2, 1};
    two.setIndices(0, idx2, 2);
    two.sortBackToFront(float3(0.f, 0.f, 0.f), identity, nullptr, 0, buffer);
    EXPECT_EQ(indicesOf(two), (std::vector<int>{2, 1}));

    TestPrimitive unindexed;
    // With no index array at all, a sort still has to return cleanly.
    unindexed.setFormat(f, 3, 0);
    unindexed.sortOutsideIn(buffer);
    EXPECT_EQ(unindexed.indices(), 0);

    // Seven indices: two triangles sorted, the seventh index stays last.
    TestPrimitive p;
    p.setFormat(f, 6, 7);
    // All three corners of a triangle share a position, so the centroids lie at z = 1 and z = 9,
    // and the second triangle must come first.
    const float4 near(0.f, 0.f, 1.f, 0.f), far(0.f, 0.f, 9.f, 0.f);
    for (int v = 0; v < 3; ++v)
        p.setVertexPositions(v, &near, 1);
    for (int v = 3; v < 6; ++v)
        p.setVertexPositions(v, &far, 1);
    const int idx[7] = {0, 1, 2, 3, 4, 5, 4};
    p.setIndices(0, idx, 7);
    p.sortBackToFront(float3(0.f, 0.f, 0.f), identity, nullptr, 0, buffer);
    EXPECT_EQ(indicesOf(p), (std::vector<int>{3, 4, 5, 0, 1, 2, 4}));
}

TEST(SortBuffer, LayoutGuardAndKeptCapacity)
{
    gr::SortBuffer b;
    // 12 indices for 3 triangles: three 4-byte distances, then twelve 2-byte indices, then a
    // 4-byte guard, 40 bytes in all.
    b.reset(12, 3);
    ASSERT_EQ(b.size(), size_t(3 * 4 + 12 * 2 + 4));
    // The guard starts right behind the last index, so a write past the index area would damage
    // it.
    const unsigned char* guard = reinterpret_cast<const unsigned char*>(b.indices() + 12);
    EXPECT_EQ(guard[0], 'o');
    EXPECT_EQ(guard[1], 'k');
    EXPECT_EQ(guard[2], '!');
    EXPECT_EQ(guard[3], 0);
    EXPECT_EQ(reinterpret_cast<unsigned char*>(b.indices()), reinterpret_cast<unsigned char*>(b.distances()) + 12);
    const size_t cap = b.capacity();
    // A smaller request, 4 + 8 + 4 = 16 bytes, keeps the memory already held, so sorting
    // primitives of different sizes does not reallocate each time. The guard moves to its new
    // place behind the fourth index.
    b.reset(4, 1);
    EXPECT_EQ(b.size(), size_t(4 + 8 + 4));
    EXPECT_EQ(b.capacity(), cap);
    EXPECT_EQ(reinterpret_cast<const unsigned char*>(b.indices() + 4)[0], 'o');
}

TEST(DIPrimitive, FindSplitKeepsToTheBoneBudget)
{
    // Triangle 0 uses bone 1, triangle 1 bones 1 and 2, triangle 2 bone 3.
    lang::Ptr<TestPrimitive> p = new TestPrimitive;
    p->setFormat(skinned(), 9, 9);
    // Bones with zero weight do not count, so triangle 0 needs bone 1 alone although its vertices
    // name it three times.
    const float4 bonesOf[9] = {{1, 1, 1, 0}, {1, 1, 1, 0}, {1, 1, 1, 0}, {1, 2, 0, 0}, {1, 2, 0, 0},
                               {2, 2, 0, 0}, {3, 0, 0, 0}, {3, 0, 0, 0}, {3, 0, 0, 0}};
    const float4 weights[9] = {{1, 0, 0, 0}, {1, 0, 0, 0}, {1, 0, 0, 0}, {0.5f, 0.5f, 0, 0}, {0.5f, 0.5f, 0, 0},
                               {1, 0, 0, 0}, {1, 0, 0, 0}, {1, 0, 0, 0}, {1, 0, 0, 0}};
    p->setVertexBoneIndices(0, bonesOf, 9);
    p->setVertexBoneWeights(0, weights, 9);
    const int idx[9] = {0, 1, 2, 3, 4, 5, 6, 7, 8};
    p->setIndices(0, idx, 9);
    // findSplit works on the packed indices, so this comes first. Bones 1, 2 and 3 become 0, 1 and
    // 2.
    p->packBones();
    ASSERT_EQ(p->usedBones(), 3);

    struct Case
    {
        unsigned maxBones;
        std::vector<int> selected, remaining;
    };
    // With a budget of 2, triangles 0 and 1 fit together, as they share bones 1 and 2; triangle 2
    // would add a third. A budget of 0 selects nothing and leaves every triangle over.
    const Case cases[] = {
        {2, {0, 1}, {2}},
        {3, {0, 1, 2}, {}},
        {0, {}, {0, 1, 2}},
    };
    for (const Case& c : cases) {
        p->locks.clear();
        // The 42 must be gone afterwards: findSplit replaces the contents of the list and does not
        // append to them.
        std::vector<int> selected = {42}, remaining;
        p->findSplit(c.maxBones, selected, remaining);
        EXPECT_EQ(selected, c.selected) << c.maxBones;
        EXPECT_EQ(remaining, c.remaining) << c.maxBones;
        // One read lock followed by one unlock, for an empty selection too.
        EXPECT_EQ(p->locks, (std::vector<gr::ContextObject::LockType>{gr::ContextObject::LOCK_READ,
                                                                       gr::ContextObject::LOCK_NONE}));
    }

    // A triangle that needs every bone the primitive uses never beats the starting count:
    // the split ends with nothing chosen instead of taking an entry that was not found.
    lang::Ptr<TestPrimitive> one = new TestPrimitive;
    one->setFormat(skinned(), 3, 3);
    // After packing, the primitive uses two bones and its one triangle needs both, so even a
    // budget of 10 selects nothing.
    const float4 twoBones(4.f, 6.f, 0.f, 0.f), halves(0.5f, 0.5f, 0.f, 0.f);
    for (int v = 0; v < 3; ++v) {
        one->setVertexBoneIndices(v, &twoBones, 1);
        one->setVertexBoneWeights(v, &halves, 1);
    }
    // Takes just the first three entries of the nine-entry list above, 0, 1 and 2.
    one->setIndices(0, idx, 3);
    one->packBones();
    std::vector<int> selected, remaining;
    one->findSplit(10, selected, remaining);
    EXPECT_TRUE(selected.empty());
    EXPECT_EQ(remaining, std::vector<int>{0});
}

} // namespace
