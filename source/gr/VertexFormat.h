#pragma once

#include "math/float4.h"

#include <cstdint>
#include <string>

namespace gr {

// Layout of one vertex: a 4-bit element format for each data type, packed two to a
// byte (even types in the low nibble), and the vertex and element alignments.
class VertexFormat
{
public:
    enum DataType : int
    {
        DT_POSITION,
        DT_POSITIONT,
        DT_BONEWEIGHTS,
        DT_BONEINDICES,
        DT_NORMAL,
        DT_DIFFUSE,
        DT_SPECULAR,
        DT_TEX0,
        DT_TEX1,
        DT_TEX2,
        DT_TEX3,
        DT_TANGENT,
        DT_SIZE
    };

    enum DataFormat : int
    {
        DF_NONE,
        DF_S_32,
        DF_S_16,
        DF_S_8,
        DF_V2_32,
        DF_V2_16,
        DF_V2_8,
        DF_V3_32,
        DF_V3_16,
        DF_V3_8,
        DF_V4_32,
        DF_V4_16,
        DF_V4_8,
        DF_V4_5,
        DF_V2_16F,
        DF_V3_16F,
        DF_V4_16F,
        DF_SIZE
    };

    static constexpr int MAX_TEXCOORDS = 4;

    VertexFormat();

    VertexFormat& setDataFormat(DataType type, DataFormat format);
    DataFormat getDataFormat(DataType type) const;
    bool hasData(DataType type) const { return getDataFormat(type) != DF_NONE; }

    VertexFormat& addPosition(DataFormat format);
    VertexFormat& addTransformedPosition(DataFormat format);
    VertexFormat& addNormal(DataFormat format);
    VertexFormat& addDiffuse(DataFormat format);
    VertexFormat& addSpecular(DataFormat format);
    VertexFormat& addTangent(DataFormat format);
    VertexFormat& addWeights(DataFormat weights, DataFormat indices);
    // Sets the next unused texture-coordinate set; nothing once four are in use.
    VertexFormat& addTextureCoordinate(DataFormat format);

    // Consecutive texture-coordinate sets in use from DT_TEX0.
    int textureCoordinates() const;
    DataFormat getTextureCoordinateFormat(int set) const;

    VertexFormat& setAlign(int align);
    VertexFormat& setAlignEach(int align);
    int align() const { return m_align; }
    int alignEach() const { return m_alignEach; }

    // Bytes and components of one element; 0 for values outside the table.
    static int getDataSize(DataFormat format);
    static int getDataDim(DataFormat format);
    static int getDataSizeAligned(DataFormat format, int align);
    // Bytes of count packed elements, rounded up to a multiple of 4.
    static int getDataSize(DataFormat format, int count);

    // Aligned element sizes summed, rounded up to align.
    int vertexSize() const;

    // Compares the formats, not the alignments.
    bool operator==(const VertexFormat& o) const;
    bool operator!=(const VertexFormat& o) const { return !(*this == o); }

    // Names of the tables; values outside them give "".
    static const char* toString(DataFormat format);
    static const char* toString(DataType type);
    // DF_SIZE / DT_SIZE when no name matches.
    static DataFormat toDataFormat(const char* name);
    static DataType toDataType(const char* name);
    std::string toString() const;

    // Decodes one element; missing components become 0, DF_NONE leaves out alone.
    static void getData(DataFormat format, const void* data, math::float4* out);
    // Encodes the format's own components.
    static void setData(DataFormat format, void* data, const math::float4& v);

    static void copyData(void* dst, int dstStride, DataFormat dstFormat, const void* src, int srcStride,
                         DataFormat srcFormat, int count);
    // Each component becomes value * scale + bias on the way.
    static void copyData(void* dst, int dstStride, DataFormat dstFormat, const void* src, int srcStride,
                         DataFormat srcFormat, const math::float4& scale, const math::float4& bias, int count);

    // Bounding box and sphere of packed DF_V3_32, DF_V3_16 or DF_V3_16F positions, with a
    // uniform scale in scaleBias.x and a bias in y, z, w; other formats write nothing.
    static void getBound(const void* positions, DataFormat format, int count, const math::float4& scaleBias,
                         math::float4* boundMin, math::float4* boundMax, float* radius);

private:
    uint8_t m_formats[DT_SIZE / 2];
    uint8_t m_align;
    uint8_t m_alignEach;
};

} // namespace gr
