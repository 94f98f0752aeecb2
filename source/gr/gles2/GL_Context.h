#pragma once

#include "gr/Context.h"
#include "gr/SortBuffer.h"
#include "gr/gles2/GL_SortInputs.h"
#include "gr/gles2/GL_State.h"
#include "lang/Ptr.h"

#include <GLES2/gl2.h>

#include <map>
#include <string>
#include <vector>

namespace gr::gles2 {

class GL_Primitive;
class GL_Shader;
class GL_Texture;

// The OpenGL ES 2.0 rendering context. Needs the GL context current on the calling
// thread; every GL state change goes through the process-wide GL_State shadow, so one
// live context per process is assumed.
class GL_Context : public Context
{
public:
    using ContextLostCallback = void (*)();

    GL_Context(int width, int height, OrientationType orientation, ContextLostCallback contextLost);
    ~GL_Context() override;
    GL_Context(const GL_Context&) = delete;
    GL_Context& operator=(const GL_Context&) = delete;

    Shader* createShader(const std::string& name, int value) override;
    Texture* createTexture(const std::string& name) override;
    Texture* createTexture(int width, int height, int mipLevels, const img::SurfaceFormat& format,
                           int usage) override;
    BaseTexture* createCubeTexture(const std::string& name) override;
    Image* createImage(io::InputStream& in, const std::string& name) override;
    Image* createImage(int width, int height, int mipLevels, const img::SurfaceFormat& format,
                       UsageFlags usage) override;
    Primitive* createPrimitive(Primitive::PrimType type, const VertexFormat& format, int vertices, int indices,
                               UsageFlags usage) override;
    Primitive* getDynamicPrimitive(Primitive::PrimType type, const VertexFormat& format, int vertices,
                                   int indices) override;

    void begin2D() override {}
    void end2D() override {}
    void drawLine2D(unsigned int color, int x0, int y0, int x1, int y1, int width) override;
    void drawLine2D(unsigned int, int*, int, int) override {}
    void drawCircle2D(unsigned int, int, int, int, int) override {}
    void fillTriangle2D(unsigned int, int, int, int, int, int, int) override {}
    void fillRect2D(unsigned int color, int x, int y, int width, int height) override;
    void fillCircle2D(unsigned int color, int x, int y, int radius) override;
    void texturizeTriangle2D(Image*, const math::float4&, int, int, int, int, int, int) override {}
    void texturizeRect2D(Image*, const math::float4&, int, int, int, int) override {}
    void texturizeCircle2D(Image*, const math::float4&, int, int, int) override {}

    RenderState2D& getRenderState2D() override { return m_renderState2D; }
    const Rect& viewport() const override { return m_viewport; }
    img::SurfaceFormat SurfaceFormat() const override { return img::SurfaceFormat(img::SurfaceFormat::B8G8R8); }
    int maxTextureSize() const override;
    int width() const override { return m_width; }
    int height() const override { return m_height; }
    float time() const override { return m_time; }
    const math::float3x4& customModelTransform() const override { return m_customModelTransform; }
    bool customModelTransformEnabled() const override { return m_customModelTransformEnabled; }
    const math::float4x4& projectionTransform() const override { return m_projection; }
    const math::float4x4& viewTransform() const override { return m_view; }
    const math::float2& getFovScaleBias() const override { return m_fovScaleBias; }
    PlatformType platform() const override { return PLATFORM_GLES2; }
    OrientationType orientation() const override { return m_orientation; }
    bool ready() const override { return true; }
    const std::string& shaderPath() const override { return m_shaderPath; }

    void setRenderState2D(const RenderState2D& state) override { m_renderState2D = state; }
    void setViewport(const Rect& viewport) override;
    void setClipRect(const Rect& clip) override;
    void setRenderTarget(Texture* target) override;
    void setWireframeEnabled(bool) override {}
    // Stored only; this back end rotates nothing by it.
    void setOrientation(OrientationType orientation) override { m_orientation = orientation; }
    void setFovScaleBias(const math::float2& scaleBias) override { m_fovScaleBias = scaleBias; }
    void setCustomModelTransform(const math::float3x4& t) override { m_customModelTransform = t; }
    void setCustomModelTransformEnabled(bool enabled) override { m_customModelTransformEnabled = enabled; }
    void setPerspectiveProjection(float fov, float nearDistance, float farDistance, float aspect) override;
    void setOrthographicProjection() override;
    void setProjection(const math::float4x4& projection) override { m_projection = projection; }
    void setViewTransform(const math::float4x4& view) override { m_view = view; }
    void setTime(float time) override { m_time = time; }
    void setShaderPath(const std::string& path) override { m_shaderPath = path; }

    void reset(int width, int height) override;
    void beginScene() override {}
    void endScene() override {}
    void reloadShaders() override {}
    void present() override;
    void clear(unsigned int color, bool clearColor, bool clearDepth, bool clearStencil) override;
    void capture(const std::string& path) override;
    void capture(io::OutputStream& out, io::FileFormat format) override;
    // A new image is made A8B8G8R8 at the target's size; the caller holds it.
    Image* capture(Image* image) override;
    void flipWindingOrder() override;
    void flush() override;

    void hibernateContext() override;
    void resumeContext() override;
    void saveCachedState(const std::string& name) override;
    void restoreCachedState(const std::string& name) override;
    void resetCachedState() override;

    // Screen pixels to clip space for a 2D scale, 2 * scale / size (y downward), worked
    // out again only when the scale or the size changes.
    const math::float2& pixelToClip(const math::float2& scale)
    {
        if (scale.x != m_pixelToClipScale.x || scale.y != m_pixelToClipScale.y)
            updatePixelToClip(scale);
        return m_pixelToClip;
    }

    // Copies bytes into the buffer object that dynamic primitives draw from and leaves
    // it bound to GL_ARRAY_BUFFER; returns the offset they start at. Writes follow one
    // another through the buffer, which is orphaned when full rather than overwritten.
    GLintptr streamVertices(const void* data, GLsizeiptr bytes);
    // Makes room for writes of that many bytes in all, so that the writes of one draw
    // are never split by an orphaning.
    void reserveStream(GLsizeiptr bytes);
    // What a write of bytes takes of the stream buffer.
    static GLsizeiptr streamSize(GLsizeiptr bytes) { return (bytes + 63) & ~GLsizeiptr(63); }

    // Built-in 2D shaders, made on first use from the shader path.
    Shader* getPlainShader();
    Shader* getSpriteShader() { return m_spriteShader ? m_spriteShader.ptr() : makeSpriteShader(); }
    Shader* getSpriteAlphaShader() { return m_spriteAlphaShader ? m_spriteAlphaShader.ptr() : makeSpriteAlphaShader(); }

    // Whether the current GL context lists the extension as a whole word.
    static bool isExtensionSupported(const char* name);

    // Takes every entry of t off the registered textures.
    void removeTexture(Texture* t);
    void createBackBuffer() {}
    void releaseBackBuffer() {}

    Texture* renderTarget() const { return m_renderTarget.ptr(); }
    GLenum frontFace() const { return m_frontFace; }
    GL_SortInputs& sortInputs() { return m_sortInputs; }
    SortBuffer& sortBuffer() { return m_sortBuffer; }
    const std::vector<GL_Texture*>& registeredTextures() const { return m_textures; }
    const std::vector<lang::Ptr<GL_Primitive>>& dynamicPrimitives() const { return m_dynamicPrimitives; }

private:
    void updatePixelToClip(const math::float2& scale);
    Shader* makeSpriteShader();
    Shader* makeSpriteAlphaShader();
    void releaseStreamBuffer();
    Shader* builtinShader(lang::Ptr<Shader>& slot, const char* name);
    // The vertex-colour shader for a shape of colour alpha a.
    Shader* shapeShader(float a);
    // Queues quads of four corners in one colour of alpha a, when their box touches
    // the screen.
    void queueShape(const math::float3* corners, int quads, const math::float4& color, float a);
    // Height of the current target, against which GL's bottom-up rectangles are flipped.
    int targetHeight() const;
    // 0xAARRGGBB as r, g, b, a in [0, 1].
    static void colorToFloats(unsigned int color, float rgba[4]);
    // The same scaled to 0..255, with a in [0, 1] in alpha.
    static math::float4 unpackColor(unsigned int color, float* alpha);

    GL_SortInputs m_sortInputs;
    SortBuffer m_sortBuffer;
    std::map<std::string, lang::Ptr<GL_Shader>> m_shaders;
    std::vector<lang::Ptr<GL_Primitive>> m_dynamicPrimitives;
    std::map<std::string, GL_State> m_savedStates;
    RenderState2D m_renderState2D;
    math::float4x4 m_projection;
    math::float4x4 m_view;
    math::float3x4 m_customModelTransform;
    Rect m_viewport;
    int m_width;
    int m_height;
    GLenum m_frontFace;
    bool m_customModelTransformEnabled;
    OrientationType m_orientation;
    // Held while it is the target: a script may drop its own handle meanwhile.
    lang::Ptr<Texture> m_renderTarget;
    float m_time;
    math::float2 m_fovScaleBias;
    // The scale pixelToClip last worked for (NaN: none) and its result.
    math::float2 m_pixelToClipScale;
    math::float2 m_pixelToClip;
    std::string m_shaderPath;
    lang::Ptr<Shader> m_plainShader;
    lang::Ptr<Shader> m_plainAlphaShader;
    lang::Ptr<Shader> m_spriteShader;
    lang::Ptr<Shader> m_spriteAlphaShader;
    std::vector<GL_Texture*> m_textures;
    ContextLostCallback m_contextLost;
    // The dynamic primitives' vertices: buffer name (0 until first use), its size and
    // where the next write goes.
    GLuint m_streamBuffer = 0;
    GLsizeiptr m_streamCapacity = 0;
    GLintptr m_streamOffset = 0;
};

// Makes the context for the current GL context; the caller holds it.
Context* GL_createContext(int width, int height, Context::OrientationType orientation);
// Does nothing; kept for the start-up sequence.
void createShadersTemplates(GL_Context* context);

} // namespace gr::gles2
