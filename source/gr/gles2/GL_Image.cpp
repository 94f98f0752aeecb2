#include "gr/gles2/GL_Image.h"

#include "gr/GraphicsException.h"
#include "gr/RenderBatcher.h"
#include "gr/gles2/GL_Context.h"

#include <algorithm>

namespace gr::gles2 {

namespace {

constexpr float kSpriteDepth = 0.001f;

// Whether a quad's clip-space corners miss the visible square.
bool offScreen(const math::float3* c)
{
    float minX = c[0].x, maxX = c[0].x, minY = c[0].y, maxY = c[0].y;
    for (int i = 1; i < 4; ++i) {
        minX = std::min(minX, c[i].x);
        maxX = std::max(maxX, c[i].x);
        minY = std::min(minY, c[i].y);
        maxY = std::max(maxY, c[i].y);
    }
    return maxX < -1.f || maxY < -1.f || minX >= 1.f || minY >= 1.f;
}

} // namespace

GL_Image::GL_Image(GL_Context* context, int width, int height, int mipLevels, img::SurfaceFormat format,
                   Context::UsageFlags usage)
    : m_link(context->link()), m_width(width), m_height(height), m_alpha(false)
{
    m_texture = context->createTexture(width, height, mipLevels, format, usage);
    m_alpha = m_texture->format().hasAlpha();
}

GL_Image::~GL_Image()
{
    // An image that outlives its context has no batch to leave.
    Context* c = m_link->context();
    RenderBatcher* batcher = c ? c->getBatcher() : nullptr;
    if (batcher && batcher->getImage() == this)
        batcher->flush();
}

inline GL_Context& GL_Image::context() const
{
    Context* c = m_link->context();
    if (!c) [[unlikely]]
        throw GraphicsException(lang::Format("The image's context is gone"));
    return *static_cast<GL_Context*>(c);
}

inline Shader* GL_Image::spriteShader(GL_Context& gl, bool alpha)
{
    return alpha ? gl.getSpriteAlphaShader() : gl.getSpriteShader();
}

void GL_Image::queue(const math::float3* corners, const math::float2* textureCoordinates, const math::float4* colors,
                     Shader* shader)
{
    GL_Context& gl = context();
    gl.getBatcher()->render(RenderBatcher::TYPE_TEX, shader, corners, textureCoordinates, colors, this);
}

void GL_Image::draw(Context*, const math::float3* corners, const math::float2* textureCoordinates,
                    const math::float4* colors, Shader* shader)
{
    GL_Context& gl = context();
    const float kx = 2.f / float(gl.width());
    const float ky = -2.f / float(gl.height());
    math::float3 c[4];
    for (int i = 0; i < 4; ++i)
        c[i] = math::float3(corners[i].x * kx - 1.f, corners[i].y * ky + 1.f, corners[i].z);
    if (offScreen(c))
        return;
    if (!shader)
        shader = spriteShader(gl, m_alpha);
    queue(c, textureCoordinates, colors, shader);
}

void GL_Image::draw(Context* context, const math::float3* corners, const math::float2* textureCoordinates,
                    Shader* shader)
{
    draw(context, corners, textureCoordinates, nullptr, shader);
}

void GL_Image::placeRotated(float x, float y, float width, float height, const math::float2* textureCoordinates)
{
    GL_Context& gl = context();
    const RenderState2D& s = gl.GL_Context::getRenderState2D();
    const math::float2& k = gl.pixelToClip(s.scale);
    const float kx = k.x, ky = k.y;
    const float tx = s.translation.x, ty = s.translation.y;
    const float px = s.pivot.x, py = s.pivot.y;
    const RenderState2D::Rotation& m = s.rotationMatrix;
    const float offsets[4][2] = {{0.f, 0.f}, {width, 0.f}, {0.f, height}, {width, height}};
    math::float3 c[4];
    for (int i = 0; i < 4; ++i) {
        const float lx = offsets[i][0] - px;
        const float ly = offsets[i][1] - py;
        const float X = x + px + tx + m.m00 * lx + m.m10 * ly;
        const float Y = y + py + ty + m.m01 * lx + m.m11 * ly;
        c[i] = math::float3(X * kx - 1.f, Y * ky + 1.f, kSpriteDepth);
    }
    if (offScreen(c))
        return;
    gl.getBatcher()->renderTexturedQuad(spriteShader(gl, m_alpha || s.alphaFactor < 1.f), c, textureCoordinates,
                                                this, s);
}

// Every sprite comes here: the unrotated quad is placed, culled and queued without a
// call in between.
inline void GL_Image::place(float x, float y, float width, float height, const math::float2* textureCoordinates)
{
    GL_Context& gl = context();
    const RenderState2D& s = gl.GL_Context::getRenderState2D();
    if (s.rotationAngle != 0.f) [[unlikely]] {
        placeRotated(x, y, width, height, textureCoordinates);
        return;
    }
    const math::float2& k = gl.pixelToClip(s.scale);
    const float kx = k.x, ky = k.y;
    const float tx = s.translation.x, ty = s.translation.y;
    const float left = (x + tx) * kx - 1.f;
    const float right = (x + tx + width) * kx - 1.f;
    const float top = (y + ty) * ky + 1.f;
    const float bottom = (y + ty + height) * ky + 1.f;
    if (s.scale.x >= 0.f ? (right < -1.f || left >= 1.f) : (left < -1.f || right >= 1.f))
        return;
    if (s.scale.y >= 0.f ? (bottom > 1.f || top <= -1.f) : (top > 1.f || bottom <= -1.f))
        return;
    gl.getBatcher()->renderTexturedQuad(spriteShader(gl, m_alpha || s.alphaFactor < 1.f), left, top, right,
                                                bottom, kSpriteDepth, textureCoordinates, this, s);
}

void GL_Image::draw(Context*, float x, float y, float width, float height, const math::float2* textureCoordinates)
{
    GL_Context& gl = context();
    const RenderState2D& s = gl.GL_Context::getRenderState2D();
    if (s.untransformed) [[unlikely]] {
        const math::float3 c[4] = {
            {x, y, 0.f}, {x + width, y, 0.f}, {x, y + height, 0.f}, {x + width, y + height, 0.f}};
        queue(c, textureCoordinates, nullptr, spriteShader(gl, m_alpha || s.alphaFactor < 1.f));
        return;
    }
    place(x, y, width, height, textureCoordinates);
}

void GL_Image::draw(Context*, float x, float y, int srcX, int srcY, int srcWidth, int srcHeight, float width,
                    float height)
{
    const float tw = float(m_texture->width());
    const float th = float(m_texture->height());
    const float u0 = float(srcX) / tw, u1 = float(srcX + srcWidth) / tw;
    const float v0 = float(srcY) / th, v1 = float(srcY + srcHeight) / th;
    const math::float2 uv[4] = {{u0, v0}, {u1, v0}, {u0, v1}, {u1, v1}};
    place(x, y, width, height, uv);
}

} // namespace gr::gles2
