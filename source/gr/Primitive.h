/*
 * Defines the interface through which geometry is filled, inspected and drawn without knowing
 * where its vertices are stored. Callers write streams through the typed setters or straight into
 * memory through the pointer getters, choose the range to draw, set a shader and call render.
 * RenderBatcher::flush follows that path, holding a write lock only while it fills the vertices.
 * DIPrimitive implements the data part.
 */
#pragma once

#include "gr/ContextObject.h"
#include "gr/VertexFormat.h"
#include "math/float3.h"
#include "math/float4.h"

namespace gr {

class Shader;

// Vertices, 16-bit indices and drawing of one piece of geometry.
class Primitive : public ContextObject
{
public:
    enum PrimType
    {
        PRIM_POINT,
        PRIM_LINE,
        PRIM_LINESTRIP,
        PRIM_TRI,
        PRIM_TRISTRIP,
        PRIM_TRIFAN,
        PRIM_SPRITE,
        PRIM_INVALID
    };

    // The highest count an unsigned char can hold, matching the byte-sized bone numbers of
    // setUsedBones and the 8-bit count in DIPrimitive.
    static constexpr int MAX_BONES = 255;

    Primitive() : ContextObject(CLASSID_PRIMITIVE) {}

    virtual void setShader(Shader* shader) = 0;
    // Optional settings have empty bodies rather than being pure, so an implementation without
    // them simply ignores the call.
    virtual void setPerspectiveCorrection(int) {}
    virtual void setOpacity(int) {}

    // Writers take a start vertex, values and a count, and return the count written.
    virtual int setVertexPositions(int start, const math::float4* values, int count) = 0;
    virtual void setVertexPositionScaleBias(const math::float4& scaleBias) = 0;
    virtual int setVertexTransformedPositions(int start, const math::float4* values, int count) = 0;
    virtual int setVertexNormals(int start, const math::float4* values, int count) = 0;
    virtual int setVertexDiffuseColors(int start, const math::float4* values, int count) = 0;
    virtual int setVertexSpecularColors(int start, const math::float4* values, int count) = 0;
    virtual int setVertexTangents(int start, const math::float4* values, int count) = 0;
    virtual int setVertexBoneWeights(int start, const math::float4* values, int count) = 0;
    virtual int setVertexBoneIndices(int start, const math::float4* values, int count) = 0;
    virtual int setVertexTextureCoordinates(int start, int set, const math::float4* values, int count) = 0;
    virtual void setVertexTextureCoordinateScaleBias(const math::float4& scaleBias) = 0;
    // Takes raw elements in the given format, while the overload below takes four floats per
    // element whatever the stream's own format is.
    virtual int setVertexData(VertexFormat::DataType type, int start, const void* data,
                              VertexFormat::DataFormat format, int count) = 0;
    virtual int setVertexData(VertexFormat::DataType type, int start, const math::float4* values, int count) = 0;
    // Values of 1, 2 or 4 bytes, truncated to 16 bits.
    virtual void setIndexData(int start, const void* data, int bytesPerValue, int count) = 0;
    virtual void setIndices(int start, const int* values, int count) = 0;
    virtual void packBones() = 0;
    virtual void setUsedBones(const unsigned char* bones, int count) = 0;

    // Called once for each shader pass, between beginPass and endPass, after setShader; see
    // RenderBatcher::draw.
    virtual void render() = 0;
    virtual void setWireframeColor(int) {}

    // The stride is in bytes and need not equal the element size, so step an unsigned char pointer
    // by it. RenderBatcher::write sets its pointers to null beforehand and skips the streams that
    // remain null.
    virtual void getVertexDataPtr(VertexFormat::DataType type, unsigned char** data, int* stride) = 0;
    virtual void getIndexDataPtr(unsigned short** data, int* stride) = 0;
    // The range setters return the primitive so calls can be chained. The end is one past the last
    // vertex: RenderBatcher::flush sets 0 and n to draw n vertices. A reused primitive can be
    // larger than its current contents, which is why the range is set after each fill.
    virtual Primitive& setVertexRangeBegin(int v) = 0;
    virtual Primitive& setVertexRangeEnd(int v) = 0;
    virtual Primitive& setIndexRangeBegin(int v) = 0;
    virtual Primitive& setIndexRangeEnd(int v) = 0;
    virtual void setBound(const math::float3& boundMin, const math::float3& boundMax, float radius) = 0;
    virtual int vertexRangeBegin() const = 0;
    virtual int vertexRangeEnd() const = 0;
    virtual int indexRangeBegin() const = 0;
    virtual int indexRangeEnd() const = 0;
    virtual const unsigned char* usedBoneArray() const = 0;
    virtual PrimType type() const = 0;
    virtual int usedBones() const = 0;
    virtual Shader* shader() const = 0;
    virtual int vertices() const = 0;
    virtual int indices() const = 0;
    virtual const VertexFormat& vertexFormat() const = 0;
    // Readers fill count values from a start vertex; absent elements read as zero vectors.
    virtual void getVertexPositions(int start, math::float4* values, int count) const = 0;
    virtual void getVertexNormals(int start, math::float4* values, int count) const = 0;
    virtual void getVertexDiffuseColors(int start, math::float4* values, int count) const = 0;
    virtual void getVertexSpecularColors(int start, math::float4* values, int count) const = 0;
    virtual void getVertexTangents(int start, math::float4* values, int count) const = 0;
    virtual void getVertexBoneWeights(int start, math::float4* values, int count) const = 0;
    virtual void getVertexBoneIndices(int start, math::float4* values, int count) const = 0;
    virtual void getVertexTextureCoordinates(int start, int set, math::float4* values, int count) const = 0;
    virtual void getVertexData(VertexFormat::DataType type, int start, math::float4* values, int count) const = 0;
    virtual void getIndices(int start, int* values, int count) const = 0;
    virtual bool vertexTextureCoordinateScaleBiasIsIdentity() const = 0;
    virtual const math::float4& vertexTextureCoordinateScaleBias() const = 0;
    virtual const math::float4& vertexPositionScaleBias() const = 0;
    virtual const math::float3& boundMin() const = 0;
    virtual const math::float3& boundMax() const = 0;
    virtual float boundRadius() const = 0;
};

} // namespace gr
