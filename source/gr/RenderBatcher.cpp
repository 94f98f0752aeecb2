/*
 * Collects lines and quads that share shader, image, clip rectangle, alpha factor and vertex
 * layout, and draws them with one primitive. A request that can't join the pending batch first
 * makes flush draw it, then add starts a new one with the request's settings. Quads are expanded
 * to six vertices in m_vertices, of which the first m_count are pending. flush copies these into a
 * dynamic primitive, takes the batch out of the members and lets draw set the state and run the
 * shader's passes. Requests stay invisible until a flush, so one has to follow the last of them.
 */
#include "gr/RenderBatcher.h"

#include "gr/Context.h"
#include "gr/GraphicsException.h"
#include "gr/Texture.h"
#include "gr/VertexFormat.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace gr {

namespace {

const int kLineOrder[] = {0, 1};
// Triangles 0-1-2 and 2-1-3 of a quad's corners.
const int kQuadOrder[] = {0, 1, 2, 2, 1, 3};

// A colour component as the byte formats store it: truncated toward zero, the low
// eight bits kept; NaN and large negatives give 0, large positives 255.
uint8_t colorByte(float v)
{
    // The range test comes first because converting a float outside int32_t's range is undefined.
    // Inside it, 255.9 gives 255, 256 wraps to 0 and -1 wraps to 255. NaN fails both comparisons
    // and gives 0.
    if (v > -2147483648.f && v < 2147483648.f)
        return uint8_t(int32_t(v));
    // Floats from 2^31 upwards are multiples of 256, so their low eight bits are zero: 3e9 gives
    // 0. Only values near 2^63 and beyond give 255.
    return v >= 9.2233715e18f ? 0xFF : 0;
}

// Ends a begun shader also when a pass throws.
class ShaderScope
{
public:
    // If begin throws, the object was never constructed and end is not called, so the two stay
    // paired.
    explicit ShaderScope(Shader* shader) : m_shader(shader), m_passes(shader->begin()) {}
    ~ShaderScope() { m_shader->end(); }
    // A copy would call end a second time for one begin.
    ShaderScope(const ShaderScope&) = delete;
    ShaderScope& operator=(const ShaderScope&) = delete;
    int passes() const { return m_passes; }

private:
    Shader* m_shader;
    int m_passes;
};

} // namespace

RenderBatcher::RenderBatcher(Context* context)
    : m_type(TYPE_TEX), m_link(context->link()), m_count(0), m_textureCoordinates(false), m_colors(false),
      m_flushing(true)
{
}

// Pending requests are dropped, not drawn; flush first if they matter.
RenderBatcher::~RenderBatcher() = default;

void RenderBatcher::contextGone()
{
    throw GraphicsException(lang::Format("The render batcher's context is gone"));
}

void RenderBatcher::render(Type type, Shader* shader, const math::float3* positions,
                           const math::float2* textureCoordinates, const math::float4* colors, Image* image)
{
    if (type == TYPE_TEX)
        ++context().statistics.texturedRequests;
    // Flushing has to come before add, which takes over the new settings only when the batch is
    // empty. If the flush throws, the old batch is kept and this request is not added.
    if (!isBatchable(type, shader, image, context().getRenderState2D(), textureCoordinates, colors))
        flush();
    add(type, shader, positions, textureCoordinates, colors, image);
}

void RenderBatcher::renderTexturedQuad(Shader* shader, const math::float3* corners,
                                       const math::float2* textureCoordinates, Image* image,
                                       const RenderState2D& state)
{
    ++context().statistics.texturedRequests;
    queueTexturedQuad(shader, corners, textureCoordinates, image, state);
}

void RenderBatcher::queueTexturedQuad(Shader* shader, const math::float3* corners,
                                      const math::float2* textureCoordinates, Image* image,
                                      const RenderState2D& state)
{
    // Shortcut for the common run of quads with the same settings: the tests of isBatchable for a
    // textured, uncoloured request are made here, so a match can skip both that call and add's
    // setup. A condition added to isBatchable has to be added here too.
    if (m_count == 0 || !(image == m_image.ptr() && shader == m_shader.ptr() && m_type == TYPE_TEX &&
                                state.clipRect == m_state.clipRect && state.alphaFactor == m_state.alphaFactor &&
                                !m_colors && m_textureCoordinates)) {
        if (!isBatchable(TYPE_TEX, shader, image, state, textureCoordinates, nullptr))
            flush();
        add(TYPE_TEX, shader, corners, textureCoordinates, nullptr, image);
        return;
    }
    // The batch goes on: six vertices of opaque white, as add writes them.
    Vertex c[4];
    for (int i = 0; i < 4; ++i) {
        c[i].position = corners[i];
        c[i].textureCoordinate = textureCoordinates[i];
        std::memset(c[i].color, 0xFF, 4);
    }
    Vertex* dst = grow(6);
    for (int i = 0; i < 6; ++i)
        dst[i] = c[kQuadOrder[i]];
}

void RenderBatcher::startTexturedQuad(Shader* shader, float left, float top, float right, float bottom, float z,
                                      const math::float2* textureCoordinates, Image* image,
                                      const RenderState2D& state)
{
    // Left to right, then top to bottom, the corner order kQuadOrder expects: its triangles share
    // the diagonal from corner 1 (right, top) to corner 2 (left, bottom).
    const math::float3 corners[4] = {{left, top, z}, {right, top, z}, {left, bottom, z}, {right, bottom, z}};
    queueTexturedQuad(shader, corners, textureCoordinates, image, state);
}

bool RenderBatcher::isBatchable(Type type, Shader* shader, Image* image, const RenderState2D& state,
                                const math::float2* textureCoordinates, const math::float4* colors) const
{
    // An empty batch accepts anything, since add will take over the request's settings.
    if (m_count == 0)
        return true;
    // For colours and texture coordinates only their presence counts, not their values: one vertex
    // format serves the whole batch, so a request with colours can't join one without.
    return image == m_image.ptr() && shader == m_shader.ptr() && type == m_type && state.clipRect == m_state.clipRect &&
           state.alphaFactor == m_state.alphaFactor && (colors != nullptr) == m_colors &&
           (textureCoordinates != nullptr) == m_textureCoordinates;
}

void RenderBatcher::add(Type type, Shader* shader, const math::float3* positions,
                        const math::float2* textureCoordinates, const math::float4* colors, Image* image)
{
    // The first request fixes the settings for the whole batch; later ones only add vertices.
    if (m_count == 0) {
        m_type = type;
        m_shader = shader;
        m_image = image;
        m_state = context().getRenderState2D();
        m_textureCoordinates = false;
        m_colors = false;
    }
    m_textureCoordinates = m_textureCoordinates || textureCoordinates;
    m_colors = m_colors || colors;
    const int* order = type == TYPE_LINE ? kLineOrder : kQuadOrder;
    // The batch has no indices, so a quad's corners 1 and 2 are stored twice.
    const int count = type == TYPE_LINE ? 2 : 6;
    const int corners = type == TYPE_LINE ? 2 : 4;
    Vertex corner[4];
    for (int c = 0; c < corners; ++c) {
        Vertex& v = corner[c];
        v.position = positions[c];
        v.textureCoordinate = textureCoordinates ? textureCoordinates[c] : math::float2(0.f, 0.f);
        if (colors) {
            v.color[0] = colorByte(colors[c].x);
            v.color[1] = colorByte(colors[c].y);
            v.color[2] = colorByte(colors[c].z);
            v.color[3] = colorByte(colors[c].w);
        } else {
            std::memset(v.color, 0xFF, 4);
        }
    }
    Vertex* dst = grow(size_t(count));
    for (int i = 0; i < count; ++i)
        dst[i] = corner[order[i]];
}

RenderBatcher::Vertex* RenderBatcher::grow(size_t n)
{
    // The vector's size serves as capacity and m_count as the fill level. Doubling keeps
    // reallocation rare: with quads of 6 the size goes 6, 12, 24, 48. The returned pointer is good
    // only until the next grow, which may move the storage.
    if (m_count + n > m_vertices.size())
        m_vertices.resize(std::max(2 * m_vertices.size(), m_count + n));
    Vertex* dst = m_vertices.data() + m_count;
    m_count += n;
    return dst;
}

// Straight into the primitive's memory: one copy when its record is ours,
// otherwise one pass per stream.
void RenderBatcher::write(Primitive* primitive, int n) const
{
    // The pointers fetched below are written without further checks, so the count is cut to the
    // primitive's size here.
    n = std::min(n, primitive->vertices());
    if (n <= 0)
        return;
    unsigned char* position = nullptr;
    unsigned char* uv = nullptr;
    unsigned char* color = nullptr;
    int positionStride = 0, uvStride = 0, colorStride = 0;
    primitive->getVertexDataPtr(VertexFormat::DT_POSITION, &position, &positionStride);
    if (m_textureCoordinates)
        primitive->getVertexDataPtr(VertexFormat::DT_TEX0, &uv, &uvStride);
    if (m_colors)
        primitive->getVertexDataPtr(VertexFormat::DT_DIFFUSE, &color, &colorStride);
    const bool byteColors =
        primitive->vertexFormat().getDataFormat(VertexFormat::DT_DIFFUSE) == VertexFormat::DF_V4_8;
    // One block copy is right only if all three streams are present, colours are bytes, and stride
    // and offsets match Vertex exactly. With the same offsets but a longer stride, the second
    // vertex would already land in the wrong place.
    if (position && uv && color && byteColors && positionStride == int(sizeof(Vertex)) &&
        uv == position + offsetof(Vertex, textureCoordinate) && color == position + offsetof(Vertex, color)) {
        std::memcpy(position, m_vertices.data(), size_t(n) * sizeof(Vertex));
        return;
    }
    const Vertex* v = m_vertices.data();
    if (position)
        for (int i = 0; i < n; ++i, position += positionStride)
            std::memcpy(position, &v[i].position, sizeof(v[i].position));
    if (uv)
        for (int i = 0; i < n; ++i, uv += uvStride)
            std::memcpy(uv, &v[i].textureCoordinate, sizeof(v[i].textureCoordinate));
    if (color && byteColors)
        for (int i = 0; i < n; ++i, color += colorStride)
            std::memcpy(color, v[i].color, 4);
    else if (color)
        for (int i = 0; i < n; ++i, color += colorStride) {
            // Float colours keep the byte scale: a stored 255 is written as 255.0, not 1.0.
            const float f[4] = {float(v[i].color[0]), float(v[i].color[1]), float(v[i].color[2]), float(v[i].color[3])};
            std::memcpy(color, f, sizeof(f));
        }
}

void RenderBatcher::flush()
{
    // With m_flushing false the batch stays pending; reset turns flushing on again.
    if (!m_flushing)
        return;
    if (!m_image && !m_shader)
        return;
    // Without a shader, or a context, there is nothing to draw the batch with.
    if (!m_shader || !m_link->context()) {
        reset();
        return;
    }
    if (m_type == TYPE_TEX)
        ++context().statistics.texturedFlushes;

    VertexFormat format;
    format.addPosition(VertexFormat::DF_V3_32);
    if (m_textureCoordinates)
        format.addTextureCoordinate(VertexFormat::DF_V2_32);
    if (m_colors) {
        // These two platforms get four floats per colour, the others four bytes; write reads the
        // choice back from the primitive's format.
        const Context::PlatformType platform = context().platform();
        format.addDiffuse(platform == Context::PLATFORM_DX11 || platform == Context::PLATFORM_XNA
                              ? VertexFormat::DF_V4_32
                              : VertexFormat::DF_V4_8);
    }
    const int n = size();
    Primitive* primitive = context().getDynamicPrimitive(
        m_type == TYPE_LINE ? Primitive::PRIM_LINE : Primitive::PRIM_TRI, format, n, 0);
    {
        // The inner block ends the lock before draw, so the primitive is unlocked when it is
        // rendered.
        ContextObject::Lock lock(primitive, ContextObject::LOCK_WRITE);
        write(primitive, n);
        primitive->setVertexRangeBegin(0);
        primitive->setVertexRangeEnd(n);
    }

    // The batch leaves the batcher before the draw changes clip and shader state,
    // so the flushes those changes make find nothing pending. A failed draw puts
    // it back; the vertex storage is kept either way.
    lang::Ptr<Shader> shader = m_shader;
    lang::Ptr<Image> image = m_image;
    m_shader = nullptr;
    m_image = nullptr;
    std::vector<Vertex> vertices;
    vertices.swap(m_vertices);
    const size_t count = m_count;
    m_count = 0;
    try {
        draw(primitive, shader.ptr(), image.ptr());
    } catch (...) {
        // Type, state and the two stream flags were left alone during the draw, so vertices,
        // count, shader and image are all that must go back for a later flush to retry.
        m_vertices.swap(vertices);
        m_count = count;
        m_shader = shader;
        m_image = image;
        throw;
    }
    // Returns the storage at its grown size, so the next batch can fill it without allocating.
    m_vertices.swap(vertices);
    m_count = 0;
    m_textureCoordinates = false;
    m_colors = false;
}

void RenderBatcher::draw(Primitive* primitive, Shader* shader, Image* image)
{
    // Uses the state saved with the batch, not the context's current one, which may have changed
    // since the requests were made.
    context().setClipRect(m_state.clipRect);

    shader->setFloat("ALPHA_FACTOR", m_state.alphaFactor);
    shader->setFloat("COLOR_SATURATION", m_state.colorSaturation);
    if (image)
        shader->setTexture("BASEMAP", image->getTexture());
    primitive->setShader(shader);

    ShaderScope scope(shader);
    const math::float4x4& view = context().viewTransform();
    const math::float4x4& projection = context().projectionTransform();
    shader->setMatrix(Shader::WORLDTM, m_state.modelTransform);
    shader->setMatrix(Shader::VIEWTM, view);
    shader->setMatrix(Shader::PROJTM, projection);
    // The rightmost factor applies first: model, then view, then projection. Swapping factors
    // would change the result, as matrix products don't commute.
    shader->setMatrix(Shader::TOTALTM, (projection * view) * m_state.modelTransform);
    for (int i = 0; i < scope.passes(); ++i) {
        shader->beginPass(i);
        primitive->render();
        shader->endPass();
    }
}

// Discards the batch without drawing it, but keeps the vertex storage at its size for reuse.
void RenderBatcher::reset()
{
    m_count = 0;
    m_textureCoordinates = false;
    m_colors = false;
    m_image = nullptr;
    m_shader = nullptr;
    m_flushing = true;
}

} // namespace gr
