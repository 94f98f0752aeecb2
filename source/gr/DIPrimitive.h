/*
 * Declares a Primitive that keeps its geometry in CPU memory it owns and leaves drawing to a
 * derived class: setShader, render, type and shader stay pure here. setFormat fixes the layout and
 * the counts, so it comes before the setters, getters and pointer access, which work on the block
 * it describes. The named setters and getters are thin forwards that pick a data type and share
 * setVertexData and getVertexData. Depth sorting and bone splitting work on the same block through
 * its index list.
 */
#pragma once

#include "gr/Primitive.h"
#include "gr/SortBuffer.h"
#include "gr/VertexFormat.h"
#include "math/float3.h"
#include "math/float4.h"
#include "math/float4x4.h"

#include <memory>
#include <vector>

namespace gr {

// Primitive data in one block of CPU memory laid out by a vertex format: a table of
// stream pointers, the vertex streams, then the 16-bit indices. Writes and reads outside
// the allocated vertices and indices are cut to what fits.
class DIPrimitive : public Primitive
{
public:
    DIPrimitive();
    ~DIPrimitive() override;

    void setFormat(const VertexFormat& format, int vertices, int indices);
    void reset();

    int vertexSize() const;
    // Spans all streams and comes out the same for either layout: 24-byte vertices times 100
    // vertices give 2400 bytes.
    int vertexDataSize() const { return m_format.vertexSize() * m_vertices; }
    // Indices are unsigned shorts, so a triangle takes 6 bytes and the highest vertex an index can
    // name is 65535.
    int indexSize() const { return 2; }
    int memoryUsed() const;

    int setVertexPositions(int start, const math::float4* v, int n) override { return setVertexData(VertexFormat::DT_POSITION, start, v, n); }
    // Only stored, to be read back through vertexPositionScaleBias; the positions already in the
    // block are not rewritten.
    void setVertexPositionScaleBias(const math::float4& scaleBias) override { m_positionScaleBias = scaleBias; }
    int setVertexTransformedPositions(int start, const math::float4* v, int n) override { return setVertexData(VertexFormat::DT_POSITIONT, start, v, n); }
    int setVertexNormals(int start, const math::float4* v, int n) override { return setVertexData(VertexFormat::DT_NORMAL, start, v, n); }
    int setVertexDiffuseColors(int start, const math::float4* v, int n) override { return setVertexData(VertexFormat::DT_DIFFUSE, start, v, n); }
    int setVertexSpecularColors(int start, const math::float4* v, int n) override { return setVertexData(VertexFormat::DT_SPECULAR, start, v, n); }
    int setVertexTangents(int start, const math::float4* v, int n) override { return setVertexData(VertexFormat::DT_TANGENT, start, v, n); }
    int setVertexBoneWeights(int start, const math::float4* v, int n) override { return setVertexData(VertexFormat::DT_BONEWEIGHTS, start, v, n); }
    int setVertexBoneIndices(int start, const math::float4* v, int n) override { return setVertexData(VertexFormat::DT_BONEINDICES, start, v, n); }
    int setVertexTextureCoordinates(int start, int set, const math::float4* v, int n) override;
    void setVertexTextureCoordinateScaleBias(const math::float4& scaleBias) override;
    int setVertexData(VertexFormat::DataType type, int start, const void* data, VertexFormat::DataFormat format,
                      int count) override;
    int setVertexData(VertexFormat::DataType type, int start, const math::float4* values, int count) override;
    void setIndexData(int start, const void* data, int bytesPerValue, int count) override;
    void setIndices(int start, const int* values, int count) override;
    void packBones() override;
    void setUsedBones(const unsigned char* bones, int count) override;

    // Hands out addresses inside the block, so writes through them bypass the cutting the setters
    // do; RenderBatcher::write therefore limits its own count to vertices(). The addresses die
    // with the block, so they must not be kept across a new allocation.
    void getVertexDataPtr(VertexFormat::DataType type, unsigned char** data, int* stride) override;
    void getIndexDataPtr(unsigned short** data, int* stride) override;
    Primitive& setVertexRangeBegin(int v) override;
    Primitive& setVertexRangeEnd(int v) override;
    Primitive& setIndexRangeBegin(int v) override;
    Primitive& setIndexRangeEnd(int v) override;
    void setBound(const math::float3& boundMin, const math::float3& boundMax, float radius) override;
    int vertexRangeBegin() const override { return m_vertexRangeBegin; }
    int vertexRangeEnd() const override { return m_vertexRangeEnd; }
    int indexRangeBegin() const override { return m_indexRangeBegin; }
    int indexRangeEnd() const override { return m_indexRangeEnd; }
    // Null while no bones are recorded, even if an array is still held, so callers need to check
    // the result or usedBones() first.
    const unsigned char* usedBoneArray() const override { return m_usedBoneCount ? m_usedBones.get() : nullptr; }
    int usedBones() const override { return m_usedBoneCount; }
    int vertices() const override { return m_vertices; }
    int indices() const override { return m_indices; }
    const VertexFormat& vertexFormat() const override { return m_format; }
    void getVertexPositions(int start, math::float4* v, int n) const override { getVertexData(VertexFormat::DT_POSITION, start, v, n); }
    void getVertexNormals(int start, math::float4* v, int n) const override { getVertexData(VertexFormat::DT_NORMAL, start, v, n); }
    void getVertexDiffuseColors(int start, math::float4* v, int n) const override { getVertexData(VertexFormat::DT_DIFFUSE, start, v, n); }
    void getVertexSpecularColors(int start, math::float4* v, int n) const override { getVertexData(VertexFormat::DT_SPECULAR, start, v, n); }
    void getVertexTangents(int start, math::float4* v, int n) const override { getVertexData(VertexFormat::DT_TANGENT, start, v, n); }
    void getVertexBoneWeights(int start, math::float4* v, int n) const override { getVertexData(VertexFormat::DT_BONEWEIGHTS, start, v, n); }
    void getVertexBoneIndices(int start, math::float4* v, int n) const override { getVertexData(VertexFormat::DT_BONEINDICES, start, v, n); }
    void getVertexTextureCoordinates(int start, int set, math::float4* v, int n) const override;
    void getVertexData(VertexFormat::DataType type, int start, math::float4* values, int count) const override;
    void getIndices(int start, int* values, int count) const override;
    bool vertexTextureCoordinateScaleBiasIsIdentity() const override { return m_texCoordScaleBiasIdentity; }
    const math::float4& vertexTextureCoordinateScaleBias() const override { return m_texCoordScaleBias; }
    const math::float4& vertexPositionScaleBias() const override { return m_positionScaleBias; }
    const math::float3& boundMin() const override { return m_boundMin; }
    const math::float3& boundMax() const override { return m_boundMax; }
    float boundRadius() const override { return m_boundRadius; }

    // Virtual, so a derived class can tie resources of its own to the block. A virtual call made
    // while ~DIPrimitive runs reaches this class's version, so a derived class has to release its
    // own resources in its own destructor.
    virtual void allocate(const VertexFormat& format, int vertices, int indices);
    virtual void deallocate();

    // Centre of the box around the stored positions.
    math::float3 center() const;

    // Triangle order for drawing; each needs indexed triangles and reuses the buffer.
    void sortBackToFront(const math::float3& eye, const math::float4x4& transform, const math::float4x4* bones,
                         int boneCount, SortBuffer& buffer);
    void sortFrontToBack(const math::float3& eye, const math::float4x4& transform, const math::float4x4* bones,
                         int boneCount, SortBuffer& buffer);
    void sortInsideOut(SortBuffer& buffer);
    void sortOutsideIn(SortBuffer& buffer);

    // Squared distances of the triangles' centroids, transformed or skinned, from eye.
    void getTriangleDistances(const math::float3& eye, const math::float4x4& transform, const math::float4x4* bones,
                              int boneCount, unsigned short* order, float* distances, int triangles) const;
    // A triangle is three consecutive indices, so triangle 5 is indices 15 to 17 and moves as a
    // unit. The 16-bit order entries can number triangles 0 to 65535.
    void reorderTriangles(const unsigned short* order, unsigned short* scratch);

    // Greedy choice of triangles that together use at most maxBones bones.
    void findSplit(unsigned int maxBones, std::vector<int>& selected, std::vector<int>& remaining) const;

    // Between setInterleaved and the next setFormat this tells the layout to come, not the one in
    // memory.
    bool interleaved() const { return m_interleaved; }

protected:
    // One record per vertex instead of one stream per data type; takes effect at
    // the next setFormat.
    void setInterleaved(bool interleaved) { m_interleaved = interleaved; }

private:
    // Direction of the sort by distance: ascending puts the nearest triangle first, descending the
    // farthest. Squared distances serve as keys without a root because squaring keeps the order of
    // non-negative numbers: 2 and 3 become 4 and 9.
    enum SortOrder
    {
        SORT_ASCENDING,
        SORT_DESCENDING
    };

    void sortTriangles(const math::float3& eye, const math::float4x4& transform, const math::float4x4* bones,
                       int boneCount, SortBuffer& buffer, SortOrder order);
    // Position of vertex v, zero outside the vertices.
    math::float4 position(int v) const;
    // Bytes from one vertex's element to the next. Interleaved, that is the whole record, say 24;
    // in separate streams it is the element alone, 12 for three floats.
    int streamStride(VertexFormat::DataType type) const;
    // Slots follow the pointer table: data types first, then DT_SIZE for the indices.
    uint8_t* stream(int slot) const;

    // One slot for each data type plus one for the indices; with 16 types that would be 17
    // pointers, or 136 bytes where a pointer takes 8. The table holds addresses within its own
    // block, so a byte copy of the block would still point into the old one.
    static constexpr int POINTER_TABLE_SIZE = VertexFormat::DT_SIZE + 1;

    bool m_interleaved;
    math::float4 m_positionScaleBias;
    math::float4 m_texCoordScaleBias;
    // Has to be updated together with m_texCoordScaleBias, since the accessor returns it without
    // looking at the vector.
    bool m_texCoordScaleBiasIdentity;
    math::float3 m_boundMin;
    math::float3 m_boundMax;
    float m_boundRadius;
    // The block: POINTER_TABLE_SIZE pointers (one stream per data type, then the indices),
    // the vertex data, the index data.
    std::unique_ptr<uint8_t[]> m_data;
    int m_vertices;
    int m_indices;
    int m_vertexRangeBegin;
    int m_vertexRangeEnd;
    unsigned short m_indexRangeBegin;
    unsigned short m_indexRangeEnd;
    // Describes the block as it is laid out now; vertexDataSize combines it with m_vertices, so
    // format, counts and block have to change together.
    VertexFormat m_format;
    std::unique_ptr<unsigned char[]> m_usedBones;
    // Eight bits hold up to 255, which is exactly MAX_BONES. Zero makes usedBoneArray return null.
    uint8_t m_usedBoneCount;
};

} // namespace gr
