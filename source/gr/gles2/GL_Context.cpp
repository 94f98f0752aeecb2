/*
 * Creates and destroys the GL ES 2.0 context and carries out its state changes: viewport, scissor,
 * render target, winding and clears. Draws wait in the batcher, so these changes flush it first
 * and queued geometry is still drawn under the state it was queued for. Rectangles arrive
 * top-down, are flipped against the current target's height and compared with the GL_State shadow,
 * which spares GL calls that would change nothing.
 */
#include "gr/gles2/GL_Context.h"

#include "gr/RenderBatcher.h"
#include "gr/gles2/GL_Primitive.h"
#include "gr/gles2/GL_Shader.h"
#include "gr/gles2/GL_Texture.h"
#include "img/SurfaceFormat.h"

#include <algorithm>
#include <limits>

namespace gr::gles2 {

namespace {

// NaN compares unequal to every number and to itself, so the test in pixelToClip cannot match and
// the factors are worked out.
const float kNoScale = std::numeric_limits<float>::quiet_NaN();

} // namespace

Context* GL_createContext(int width, int height, Context::OrientationType orientation)
{
    GL_Context* context = new GL_Context(width, height, orientation, nullptr);
    createShadersTemplates(context);
    return context;
}

void createShadersTemplates(GL_Context*) {}

GL_Context::GL_Context(int width, int height, OrientationType orientation, ContextLostCallback contextLost)
    : m_projection(1.f), m_view(1.f), m_customModelTransform(1.f), m_width(width), m_height(height),
      m_frontFace(GL_CW), m_customModelTransformEnabled(false), m_orientation(orientation), m_renderTarget(nullptr),
      m_time(0.f), m_fovScaleBias(1.f, 0.f), m_pixelToClipScale(kNoScale, kNoScale), m_pixelToClip(0.f, 0.f),
      m_contextLost(contextLost)
{
    GL_State::setFrontFace(GL_CW);
    GL_State::setCapability(GL_DEPTH_TEST, true);
    GL_State().begin(true);
    setViewport(Rect(0, 0, m_width, m_height));
}

GL_Context::~GL_Context()
{
    unlink();
    getBatcher()->reset();
    // Before the texture registry goes: the target takes itself off it.
    m_renderTarget = nullptr;
    // Members are destroyed in reverse order of declaration, which would take m_textures before
    // these handles; releasing them here keeps the registry alive while they go.
    m_plainShader = nullptr;
    m_plainAlphaShader = nullptr;
    m_spriteShader = nullptr;
    m_spriteAlphaShader = nullptr;
    m_dynamicPrimitives.clear();
    m_shaders.clear();
    releaseStreamBuffer();
}

int GL_Context::targetHeight() const
{
    return m_renderTarget ? m_renderTarget->height() : m_height;
}

void GL_Context::setPerspectiveProjection(float fov, float nearDistance, float farDistance, float aspect)
{
    math::float4x4 m;
    m.setPerspectiveProjection(fov, nearDistance, farDistance, aspect);
    setProjection(m);
}

void GL_Context::setOrthographicProjection()
{
    setProjection(math::float4x4(1.f));
}

void GL_Context::flush()
{
    getBatcher()->flush();
}

void GL_Context::present()
{
    getBatcher()->flush();
}

void GL_Context::reset(int width, int height)
{
    if (width == m_width && height == m_height)
        return;
    m_width = width;
    m_height = height;
    // The cached factors were divided by the old size, so they must be worked out again even for
    // an unchanged scale.
    m_pixelToClipScale = math::float2(kNoScale, kNoScale);
    setViewport(Rect(0, 0, m_width, m_height));
}

void GL_Context::updatePixelToClip(const math::float2& scale)
{
    m_pixelToClipScale = scale;
    // At scale 1 on an 800x600 screen this gives (0.0025, -0.00333): 800 pixels span the 2 units
    // of clip space.
    m_pixelToClip = math::float2(2.f * scale.x / float(m_width), -2.f * scale.y / float(m_height));
}

void GL_Context::setViewport(const Rect& r)
{
    getBatcher()->flush();
    m_viewport = r;
    const int x = r.left();
    // GL counts y from the bottom edge: on a target 600 high, a rectangle from top 100 to bottom
    // 300 starts at y = 300 and is 200 high.
    const int y = targetHeight() - r.bottom();
    const int w = r.right() - r.left();
    const int h = r.bottom() - r.top();
    const Rect shadow(x, y, x + w, y + h);
    if (GL_State::sm_current.viewport == shadow)
        return;
    GL_State::sm_current.viewport = shadow;
    glViewport(x, y, w, h);
}

void GL_Context::setClipRect(const Rect& r)
{
    getBatcher()->flush();
    GL_State::setCapability(GL_SCISSOR_TEST, true);
    const int x = r.left();
    const int y = targetHeight() - r.bottom();
    // glScissor rejects negative sizes, so an inverted rectangle becomes an empty one that clips
    // everything.
    const int w = std::max(0, r.right() - r.left());
    const int h = std::max(0, r.bottom() - r.top());
    const Rect shadow(x, y, x + w, y + h);
    if (GL_State::sm_current.scissor == shadow)
        return;
    GL_State::sm_current.scissor = shadow;
    glScissor(x, y, w, h);
}

void GL_Context::setRenderTarget(Texture* target)
{
    getBatcher()->flush();
    // Must be stored before setViewport below, which flips against the height of m_renderTarget.
    m_renderTarget = target;
    const int w = target ? target->width() : m_width;
    const int h = target ? target->height() : m_height;
    GLuint framebuffer = 0;
    if (target)
        if (const auto* t = dynamic_cast<const GL_Texture*>(target))
            framebuffer = t->framebuffer();
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    setViewport(Rect(0, 0, w, h));
}

void GL_Context::flipWindingOrder()
{
    getBatcher()->flush();
    m_frontFace = m_frontFace == GL_CCW ? GL_CW : GL_CCW;
    GL_State::setFrontFace(m_frontFace);
}

void GL_Context::clear(unsigned int color, bool clearColor, bool clearDepth, bool clearStencil)
{
    // glClear obeys the scissor, so only the 2D clip rectangle is cleared; this call also flushes
    // the draws queued before the clear.
    setClipRect(m_renderState2D.clipRect);
    GLbitfield mask = 0;
    if (clearColor) {
        float rgba[4];
        colorToFloats(color, rgba);
        GL_State::setClearColor(rgba[0], rgba[1], rgba[2], rgba[3]);
        mask |= GL_COLOR_BUFFER_BIT;
    }
    if (clearDepth) {
        // glClear leaves depth alone while depth writes are masked off. The mask is switched off
        // again afterwards, whatever it was before.
        GL_State::setDepthMask(true);
        mask |= GL_DEPTH_BUFFER_BIT;
    }
    if (clearStencil)
        glClear(mask | GL_STENCIL_BUFFER_BIT);
    else if (mask)
        glClear(mask);
    if (clearDepth)
        GL_State::setDepthMask(false);
}

void GL_Context::colorToFloats(unsigned int color, float rgba[4])
{
    const img::SurfaceFormat target(img::SurfaceFormat::A32B32G32R32F);
    const img::SurfaceFormat source(img::SurfaceFormat::A8R8G8B8);
    target.copyPixels(rgba, img::SurfaceFormat(), nullptr, source, &color, img::SurfaceFormat(), nullptr, 1, 0);
}

int GL_Context::maxTextureSize() const
{
    GLint size = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &size);
    return int(size);
}

} // namespace gr::gles2
