#pragma once

#include "gr/Context.h"
#include "gr/Image.h"
#include "gr/Primitive.h"
#include "gr/RenderState2D.h"
#include "gr/Shader.h"
#include "lang/Object.h"
#include "lang/Ptr.h"
#include "math/float2.h"
#include "math/float3.h"
#include "math/float4.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace gr {

class Context;

// Merges consecutive 2D draws that share shader, image, type, clip rectangle, alpha
// factor and the presence of colours and texture coordinates, and draws them as one
// dynamic primitive when something breaks the batch.
class RenderBatcher : public lang::Object
{
public:
    enum Type
    {
        TYPE_LINE,
        TYPE_PLAIN,
        TYPE_TEX
    };

    explicit RenderBatcher(Context* context);
    ~RenderBatcher() override;
    RenderBatcher(const RenderBatcher&) = delete;
    RenderBatcher& operator=(const RenderBatcher&) = delete;

    // 2 positions for TYPE_LINE, 4 corners otherwise; textureCoordinates and colors hold
    // as many or are null. Flushes first when the draw cannot join the batch.
    void render(Type type, Shader* shader, const math::float3* positions, const math::float2* textureCoordinates,
                const math::float4* colors, Image* image);

    // render for the common sprite: TYPE_TEX, four corners with texture coordinates and
    // no colours; state is the context's current 2D state.
    void renderTexturedQuad(Shader* shader, const math::float3* corners, const math::float2* textureCoordinates,
                            Image* image, const RenderState2D& state);
    // The same for an axis-aligned quad given by its clip-space edges at depth z. A quad
    // that continues the batch is written in place, without a call.
    void renderTexturedQuad(Shader* shader, float left, float top, float right, float bottom, float z,
                            const math::float2* textureCoordinates, Image* image, const RenderState2D& state)
    {
        ++context().statistics.texturedRequests;
        if (!(m_count != 0 && image == m_image.ptr() && shader == m_shader.ptr() && m_type == TYPE_TEX &&
              m_textureCoordinates && !m_colors && state.clipRect == m_state.clipRect &&
              state.alphaFactor == m_state.alphaFactor && m_count + 6 <= m_vertices.size())) [[unlikely]] {
            startTexturedQuad(shader, left, top, right, bottom, z, textureCoordinates, image, state);
            return;
        }
        // Triangles 0-1-2 and 2-1-3 of the corners top-left, top-right, bottom-left,
        // bottom-right, each vertex opaque white.
        Vertex* v = m_vertices.data() + m_count;
        m_count += 6;
        v[0].set(left, top, z, textureCoordinates[0]);
        v[1].set(right, top, z, textureCoordinates[1]);
        v[2].set(left, bottom, z, textureCoordinates[2]);
        v[3].set(left, bottom, z, textureCoordinates[2]);
        v[4].set(right, top, z, textureCoordinates[1]);
        v[5].set(right, bottom, z, textureCoordinates[3]);
    }

    bool isBatchable(Type type, Shader* shader, Image* image, const RenderState2D& state,
                     const math::float2* textureCoordinates, const math::float4* colors) const;

    // Appends without testing; an empty batch first takes the draw's type, shader, image
    // and the context's current 2D state.
    void add(Type type, Shader* shader, const math::float3* positions, const math::float2* textureCoordinates,
             const math::float4* colors, Image* image);

    void flush();
    // Drops the pending geometry and references; flushing is on afterwards.
    void reset();
    // While off, flush does nothing.
    void enableFlushing(bool enabled) { m_flushing = enabled; }
    bool flushingEnabled() const { return m_flushing; }

    Image* getImage() const { return m_image.ptr(); }
    Shader* getShader() const { return m_shader.ptr(); }
    Type type() const { return m_type; }
    // Vertices pending.
    int size() const { return int(m_count); }

private:
    // One vertex as the dynamic primitive stores it. A draw that leaves out
    // coordinates or colours gets (0, 0) and opaque white.
    struct Vertex
    {
        // Left unset: add writes every field.
        Vertex() {}

        void set(float x, float y, float z, const math::float2& uv)
        {
            position = math::float3(x, y, z);
            textureCoordinate = uv;
            const uint32_t white = 0xFFFFFFFFu;
            std::memcpy(color, &white, 4);
        }

        math::float3 position;
        math::float2 textureCoordinate;
        uint8_t color[4];
    };

    // Room for n more vertices after the pending ones.
    Vertex* grow(size_t n);
    // renderTexturedQuad once counted.
    void queueTexturedQuad(Shader* shader, const math::float3* corners, const math::float2* textureCoordinates,
                           Image* image, const RenderState2D& state);
    // The rectangle quad when it starts a batch, breaks one or needs more room.
    void startTexturedQuad(Shader* shader, float left, float top, float right, float bottom, float z,
                           const math::float2* textureCoordinates, Image* image, const RenderState2D& state);
    void draw(Primitive* primitive, Shader* shader, Image* image);
    void write(Primitive* primitive, int n) const;
    // GraphicsException once the context is gone.
    Context& context() const
    {
        Context* c = m_link->context();
        if (!c) [[unlikely]]
            contextGone();
        return *c;
    }
    [[noreturn]] static void contextGone();

    RenderState2D m_state;
    Type m_type;
    lang::Ptr<ContextLink> m_link;
    lang::Ptr<Image> m_image;
    lang::Ptr<Shader> m_shader;
    // Storage that only grows; the first m_count vertices are pending.
    std::vector<Vertex> m_vertices;
    size_t m_count;
    // Whether any draw of the batch gave them.
    bool m_textureCoordinates;
    bool m_colors;
    bool m_flushing;
};

} // namespace gr
