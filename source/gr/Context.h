#pragma once

#include "gr/ContextLink.h"
#include "gr/Primitive.h"
#include "gr/Rect.h"
#include "gr/RenderState2D.h"
#include "gr/VertexFormat.h"
#include "img/SurfaceFormat.h"
#include "io/FileFormat.h"
#include "lang/Object.h"
#include "lang/Ptr.h"
#include "math/float2.h"
#include "math/float3x4.h"
#include "math/float4.h"
#include "math/float4x4.h"

#include <cstdint>
#include <string>

namespace io {
class InputStream;
class OutputStream;
} // namespace io

namespace gr {

class BaseTexture;
class Image;
class RenderBatcher;
class Shader;
class Texture;

// The device-independent rendering context: resource factories, immediate 2D drawing,
// transforms and render state, and the frame.
class Context : public lang::Object
{
public:
    enum PlatformType : int
    {
        PLATFORM_GLES1,
        PLATFORM_GLES2,
        PLATFORM_GL1,
        PLATFORM_GL2,
        PLATFORM_DX11,
        PLATFORM_XNA,
        PLATFORM_COUNT
    };

    enum OrientationType : int
    {
        ORIENTATION_0,
        ORIENTATION_90,
        ORIENTATION_180,
        ORIENTATION_270
    };

    enum UsageFlags
    {
        USAGE_DEFAULT = 0,
        USAGE_STATIC = 2,
        USAGE_DYNAMIC = 4,
        USAGE_RENDERTARGET = 8,
        USAGE_RENDERTARGET_NO_ROTATE = 16
    };

    enum FilterMode
    {
        FILTER_NONE,
        FILTER_POINT,
        FILTER_LINEAR
    };

    // Per-frame counters, reset by the game host once a frame.
    struct Statistics
    {
        int32_t reserved0 = 0;
        int32_t reserved1 = 0;
        int32_t verticesDrawn = 0;
        int32_t trianglesDrawn = 0;
        int32_t drawCalls = 0;
        int32_t texturedRequests = 0;
        int32_t texturedFlushes = 0;
        int32_t textureMemory = 0;
        int32_t texturesCreated = 0;
        int32_t imageMemory = 0;
        int32_t imagesCreated = 0;

        void reset() { *this = Statistics(); }
    };

    // Frame scope: beginScene on construction, endScene on destruction.
    class RenderScene
    {
    public:
        explicit RenderScene(Context* context) : m_context(context) { m_context->beginScene(); }
        ~RenderScene() { m_context->endScene(); }
        RenderScene(const RenderScene&) = delete;
        RenderScene& operator=(const RenderScene&) = delete;

    private:
        lang::Ptr<Context> m_context;
    };

    Context();
    ~Context() override;

    // Resources; new objects with no references yet.
    virtual Shader* createShader(const std::string& name, int flags) = 0;
    virtual Texture* createTexture(const std::string& name) = 0;
    virtual Texture* createTexture(int width, int height, int mipLevels, const img::SurfaceFormat& format,
                                   int flags) = 0;
    virtual BaseTexture* createCubeTexture(const std::string& name) = 0;
    virtual Image* createImage(io::InputStream& in, const std::string& name) = 0;
    virtual Image* createImage(int width, int height, int mipLevels, const img::SurfaceFormat& format,
                               UsageFlags usage) = 0;
    virtual Primitive* createPrimitive(Primitive::PrimType type, const VertexFormat& format, int vertices,
                                       int indices, UsageFlags usage) = 0;
    virtual Primitive* getDynamicPrimitive(Primitive::PrimType type, const VertexFormat& format, int vertices,
                                           int indices) = 0;

    // Immediate 2D drawing; colours are 0xAARRGGBB.
    virtual void begin2D() = 0;
    virtual void end2D() = 0;
    virtual void drawLine2D(unsigned int color, int x0, int y0, int x1, int y1, int width) = 0;
    virtual void drawLine2D(unsigned int color, int* points, int count, int width) = 0;
    virtual void drawCircle2D(unsigned int color, int x, int y, int radius, int width) = 0;
    virtual void fillTriangle2D(unsigned int color, int x0, int y0, int x1, int y1, int x2, int y2) = 0;
    virtual void fillRect2D(unsigned int color, int x, int y, int width, int height) = 0;
    virtual void fillCircle2D(unsigned int color, int x, int y, int radius) = 0;
    virtual void texturizeTriangle2D(Image* image, const math::float4& textureRect, int x0, int y0, int x1, int y1,
                                     int x2, int y2) = 0;
    virtual void texturizeRect2D(Image* image, const math::float4& textureRect, int x, int y, int width,
                                 int height) = 0;
    virtual void texturizeCircle2D(Image* image, const math::float4& textureRect, int x, int y, int radius) = 0;

    virtual RenderState2D& getRenderState2D() = 0;
    virtual const Rect& viewport() const = 0;
    // The back buffer's format.
    virtual img::SurfaceFormat SurfaceFormat() const = 0;
    // The widest and tallest texture the context takes; no limit where it knows none.
    virtual int maxTextureSize() const { return 2147483647; }
    virtual int width() const = 0;
    virtual int height() const = 0;
    virtual float time() const = 0;
    virtual const math::float3x4& customModelTransform() const = 0;
    virtual bool customModelTransformEnabled() const = 0;
    virtual const math::float4x4& projectionTransform() const = 0;
    virtual const math::float4x4& viewTransform() const = 0;
    virtual const math::float2& getFovScaleBias() const = 0;
    virtual PlatformType platform() const = 0;
    virtual OrientationType orientation() const = 0;
    virtual bool ready() const = 0;
    virtual const std::string& shaderPath() const = 0;

    virtual void setRenderState2D(const RenderState2D& state) = 0;
    virtual void setViewport(const Rect& viewport) = 0;
    virtual void setClipRect(const Rect& clip) = 0;
    virtual void setRenderTarget(Texture* target) = 0;
    virtual void setWireframeEnabled(bool enabled) = 0;
    virtual void setOrientation(OrientationType orientation) = 0;
    virtual void setFovScaleBias(const math::float2& scaleBias) = 0;
    virtual void setCustomModelTransform(const math::float3x4& transform) = 0;
    virtual void setCustomModelTransformEnabled(bool enabled) = 0;
    virtual void setPerspectiveProjection(float fov, float nearDistance, float farDistance, float aspect) = 0;
    virtual void setOrthographicProjection() = 0;
    virtual void setProjection(const math::float4x4& projection) = 0;
    virtual void setViewTransform(const math::float4x4& view) = 0;
    virtual void setTime(float time) = 0;
    virtual void setShaderPath(const std::string& path) = 0;

    virtual void reset(int width, int height) = 0;
    virtual void beginScene() = 0;
    virtual void endScene() = 0;
    virtual void reloadShaders() = 0;
    virtual void present() = 0;
    virtual void clear(unsigned int color, bool clearColor, bool clearDepth, bool clearStencil) = 0;
    virtual void capture(const std::string& path) = 0;
    virtual void capture(io::OutputStream& out, io::FileFormat format) = 0;
    // Into image, or into a new image of the target's size when image is null; returns it.
    virtual Image* capture(Image* image) = 0;
    virtual void flipWindingOrder() = 0;
    virtual void flush() = 0;

    // Context loss.
    virtual void hibernateContext() {}
    virtual void resumeContext() {}
    virtual void saveCachedState(const std::string&) {}
    virtual void restoreCachedState(const std::string&) {}
    virtual void resetCachedState() {}

    virtual void* getBackbuffer() const { return nullptr; }

    float aspect() const { return float(width()) / float(height()); }
    // Names of the platform table; "" for values outside it.
    static const char* getString(PlatformType platform);
    static const char* getDescription(PlatformType platform);
    const char* platformString() const { return getString(platform()); }
    // Rewrites a point for the current orientation.
    void transformPointToScreen(int& x, int& y) const;

    // While set, the implementation keeps CPU copies of textures to rebuild them after a
    // context loss.
    void enableTextureShadowing(bool enabled) { m_textureShadowing = enabled; }
    bool isTextureShadowingEnabled() const { return m_textureShadowing; }

    Image* createImagefromBundle(const std::string& name);
    Image* createImageFromAppData(const std::string& name);

    RenderBatcher* getBatcher() const { return m_batcher; }

    // Held by the objects this context makes; cleared when the context goes.
    const lang::Ptr<ContextLink>& link() const { return m_link; }

    Statistics statistics;

protected:
    // The first step of a concrete context's destructor: from here on the objects it
    // made no longer reach it.
    void unlink() noexcept { m_link->clear(); }

private:
    lang::Ptr<ContextLink> m_link;
    // The context's one batcher, owned through m_batcherOwner; the two point at the same
    // object, so this header needs no complete batcher type.
    RenderBatcher* m_batcher;
    lang::Ptr<lang::Object> m_batcherOwner;
    bool m_textureShadowing;
};

} // namespace gr
