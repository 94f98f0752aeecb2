#include "gr/RenderBatcher.h"

#include "gr/Context.h"
#include "gr/Texture.h"
#include "gr/VertexFormat.h"

namespace gr {

namespace {

const int kLineOrder[] = {0, 1};
// Triangles 0-1-2 and 2-1-3 of a quad's corners.
const int kQuadOrder[] = {0, 1, 2, 2, 1, 3};

// Puts the flushing flag back however flush leaves.
class FlushingGuard
{
public:
    FlushingGuard(bool& flag) : m_flag(flag), m_saved(flag) { m_flag = false; }
    ~FlushingGuard() { m_flag = m_saved; }
    FlushingGuard(const FlushingGuard&) = delete;
    FlushingGuard& operator=(const FlushingGuard&) = delete;

private:
    bool& m_flag;
    bool m_saved;
};

// Ends a begun shader also when a pass throws.
class ShaderScope
{
public:
    explicit ShaderScope(Shader* shader) : m_shader(shader), m_passes(shader->begin()) {}
    ~ShaderScope() { m_shader->end(); }
    ShaderScope(const ShaderScope&) = delete;
    ShaderScope& operator=(const ShaderScope&) = delete;
    int passes() const { return m_passes; }

private:
    Shader* m_shader;
    int m_passes;
};

} // namespace

RenderBatcher::RenderBatcher(Context* context) : m_type(TYPE_TEX), m_context(context), m_flushing(true) {}

RenderBatcher::~RenderBatcher() = default;

void RenderBatcher::render(Type type, Shader* shader, const math::float3* positions,
                           const math::float2* textureCoordinates, const math::float4* colors, Image* image)
{
    if (type == TYPE_TEX)
        ++m_context->statistics.texturedRequests;
    if (!isBatchable(type, shader, image, m_context->getRenderState2D(), textureCoordinates, colors))
        flush();
    add(type, shader, positions, textureCoordinates, colors, image);
}

bool RenderBatcher::isBatchable(Type type, Shader* shader, Image* image, const RenderState2D& state,
                                const math::float2* textureCoordinates, const math::float4* colors) const
{
    if (m_positions.empty())
        return true;
    return image == m_image.ptr() && shader == m_shader.ptr() && type == m_type && state.clipRect == m_state.clipRect &&
           state.alphaFactor == m_state.alphaFactor && (colors != nullptr) == !m_colors.empty() &&
           (textureCoordinates != nullptr) == !m_textureCoordinates.empty();
}

// A stream that a draw leaves out is filled, so every stream stays as long as the
// positions and no vertex is drawn with another draw's leftovers.
template <class T>
void RenderBatcher::append(std::vector<T>& out, const T* values, const int* order, int count, const T& fill)
{
    const size_t total = m_positions.size();
    if (!values) {
        if (!out.empty())
            out.resize(total, fill);
        return;
    }
    const size_t before = total - size_t(count);
    out.resize(before, fill);
    out.resize(total);
    T* dst = out.data() + before;
    for (int i = 0; i < count; ++i)
        dst[i] = values[order[i]];
}

void RenderBatcher::add(Type type, Shader* shader, const math::float3* positions,
                        const math::float2* textureCoordinates, const math::float4* colors, Image* image)
{
    if (m_positions.empty()) {
        m_type = type;
        m_shader = shader;
        m_image = image;
        m_state = m_context->getRenderState2D();
    }
    const int* order = type == TYPE_LINE ? kLineOrder : kQuadOrder;
    const int count = type == TYPE_LINE ? 2 : 6;
    const size_t before = m_positions.size();
    m_positions.resize(before + size_t(count));
    math::float3* dst = m_positions.data() + before;
    for (int i = 0; i < count; ++i)
        dst[i] = positions[order[i]];
    append(m_textureCoordinates, textureCoordinates, order, count, math::float2{0.f, 0.f});
    append(m_colors, colors, order, count, math::float4{255.f, 255.f, 255.f, 255.f});
}

void RenderBatcher::flush()
{
    if (!m_flushing)
        return;
    if (!m_image && !m_shader)
        return;
    // Without a shader there is nothing to draw the batch with.
    if (!m_shader) {
        reset();
        return;
    }
    if (m_type == TYPE_TEX)
        ++m_context->statistics.texturedFlushes;

    {
        // A shader's begin flushes the batcher; that must do nothing here.
        FlushingGuard guard(m_flushing);

        VertexFormat format;
        format.addPosition(VertexFormat::DF_V3_32);
        if (!m_textureCoordinates.empty())
            format.addTextureCoordinate(VertexFormat::DF_V2_32);
        if (!m_colors.empty()) {
            const Context::PlatformType platform = m_context->platform();
            format.addDiffuse(platform == Context::PLATFORM_DX11 || platform == Context::PLATFORM_XNA
                                  ? VertexFormat::DF_V4_32
                                  : VertexFormat::DF_V4_8);
        }

        const int n = int(m_positions.size());
        Primitive* primitive = m_context->getDynamicPrimitive(
            m_type == TYPE_LINE ? Primitive::PRIM_LINE : Primitive::PRIM_TRI, format, n, 0);
        {
            ContextObject::Lock lock(primitive, ContextObject::LOCK_WRITE);
            primitive->setVertexData(VertexFormat::DT_POSITION, 0, m_positions.data(), VertexFormat::DF_V3_32, n);
            if (!m_textureCoordinates.empty())
                primitive->setVertexData(VertexFormat::DT_TEX0, 0, m_textureCoordinates.data(),
                                         VertexFormat::DF_V2_32, int(m_textureCoordinates.size()));
            if (!m_colors.empty())
                primitive->setVertexData(VertexFormat::DT_DIFFUSE, 0, m_colors.data(), VertexFormat::DF_V4_32,
                                         int(m_colors.size()));
            primitive->setVertexRangeBegin(0);
            primitive->setVertexRangeEnd(n);
        }

        m_context->setClipRect(m_state.clipRect);

        Shader* shader = m_shader.ptr();
        shader->setFloat("ALPHA_FACTOR", m_state.alphaFactor);
        shader->setFloat("COLOR_SATURATION", m_state.colorSaturation);
        if (m_image)
            shader->setTexture("BASEMAP", m_image->getTexture());
        primitive->setShader(shader);

        ShaderScope scope(shader);
        const math::float4x4& view = m_context->viewTransform();
        const math::float4x4& projection = m_context->projectionTransform();
        shader->setMatrix(Shader::WORLDTM, m_state.modelTransform);
        shader->setMatrix(Shader::VIEWTM, view);
        shader->setMatrix(Shader::PROJTM, projection);
        shader->setMatrix(Shader::TOTALTM, (projection * view) * m_state.modelTransform);
        for (int i = 0; i < scope.passes(); ++i) {
            shader->beginPass(i);
            primitive->render();
            shader->endPass();
        }
    }
    reset();
}

void RenderBatcher::reset()
{
    m_flushing = false;
    m_positions.clear();
    m_textureCoordinates.clear();
    m_colors.clear();
    m_image = nullptr;
    m_shader = nullptr;
    m_flushing = true;
}

} // namespace gr
