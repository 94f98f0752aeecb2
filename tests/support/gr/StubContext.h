/*
 * Gives tests a complete gr::Context that can be constructed without a device. Most setters drop
 * their argument and the matching getters answer fixed values, so code under test sees the same
 * context however it drives it. The 2D render state and the orientation are the exceptions: they
 * are stored and read back. A derived class changes an answer by overriding the getter or by
 * assigning the protected members.
 */
#pragma once

#include "gr/Context.h"
#include "gr/Rect.h"
#include "gr/RenderState2D.h"
#include "img/SurfaceFormat.h"

#include <string>

namespace testgr {

// A context without a device: every operation does nothing and every factory gives
// null. Tests derive from it and override what they look at.
class StubContext : public gr::Context
{
public:
    // The size is only what width() and height() report; nothing is allocated for it.
    explicit StubContext(int w = 480, int h = 320) : m_w(w), m_h(h) {}

    // Code that uses the result of a factory without a null check needs a derived class that
    // overrides that factory.
    gr::Shader* createShader(const std::string&, int) override { return nullptr; }
    gr::Texture* createTexture(const std::string&) override { return nullptr; }
    gr::Texture* createTexture(int, int, int, const img::SurfaceFormat&, int) override { return nullptr; }
    gr::BaseTexture* createCubeTexture(const std::string&) override { return nullptr; }
    gr::Image* createImage(io::InputStream&, const std::string&) override { return nullptr; }
    gr::Image* createImage(int, int, int, const img::SurfaceFormat&, UsageFlags) override { return nullptr; }
    gr::Primitive* createPrimitive(gr::Primitive::PrimType, const gr::VertexFormat&, int, int, UsageFlags) override
    {
        return nullptr;
    }
    gr::Primitive* getDynamicPrimitive(gr::Primitive::PrimType, const gr::VertexFormat&, int, int) override
    {
        return nullptr;
    }
    void begin2D() override {}
    void end2D() override {}
    void drawLine2D(unsigned int, int, int, int, int, int) override {}
    void drawLine2D(unsigned int, int*, int, int) override {}
    void drawCircle2D(unsigned int, int, int, int, int) override {}
    void fillTriangle2D(unsigned int, int, int, int, int, int, int) override {}
    void fillRect2D(unsigned int, int, int, int, int) override {}
    void fillCircle2D(unsigned int, int, int, int) override {}
    void texturizeTriangle2D(gr::Image*, const math::float4&, int, int, int, int, int, int) override {}
    void texturizeRect2D(gr::Image*, const math::float4&, int, int, int, int) override {}
    void texturizeCircle2D(gr::Image*, const math::float4&, int, int, int) override {}
    // Returns the stored state itself, so changes made through the reference persist just like
    // those made with setRenderState2D().
    gr::RenderState2D& getRenderState2D() override { return m_state; }
    // setViewport() does not change this; a derived class assigns m_viewport when its tests need a
    // certain area.
    const gr::Rect& viewport() const override { return m_viewport; }
    // The method has the same name as the type, so inside this class the type has to be written
    // with img:: in front.
    img::SurfaceFormat SurfaceFormat() const override { return img::SurfaceFormat(img::SurfaceFormat::B8G8R8); }
    int width() const override { return m_w; }
    int height() const override { return m_h; }
    // Time stands still, since setTime() is ignored too; animated code gets the same moment on
    // each call.
    float time() const override { return 0.f; }
    const math::float3x4& customModelTransform() const override { return m_custom; }
    bool customModelTransformEnabled() const override { return false; }
    // Projection and view share one matrix, which the projection and view setters leave unchanged.
    const math::float4x4& projectionTransform() const override { return m_identity; }
    const math::float4x4& viewTransform() const override { return m_identity; }
    const math::float2& getFovScaleBias() const override { return m_fov; }
    PlatformType platform() const override { return PLATFORM_GLES2; }
    OrientationType orientation() const override { return m_orientation; }
    bool ready() const override { return true; }
    const std::string& shaderPath() const override { return m_path; }
    void setRenderState2D(const gr::RenderState2D& s) override { m_state = s; }
    void setViewport(const gr::Rect&) override {}
    void setClipRect(const gr::Rect&) override {}
    void setRenderTarget(gr::Texture*) override {}
    void setWireframeEnabled(bool) override {}
    void setOrientation(OrientationType o) override { m_orientation = o; }
    void setFovScaleBias(const math::float2&) override {}
    void setCustomModelTransform(const math::float3x4&) override {}
    void setCustomModelTransformEnabled(bool) override {}
    void setPerspectiveProjection(float, float, float, float) override {}
    void setOrthographicProjection() override {}
    void setProjection(const math::float4x4&) override {}
    void setViewTransform(const math::float4x4&) override {}
    void setTime(float) override {}
    // Dropped, so shaderPath() keeps answering the empty m_path unless a derived class stores the
    // path.
    void setShaderPath(const std::string&) override {}
    void reset(int, int) override {}
    void beginScene() override {}
    void endScene() override {}
    void reloadShaders() override {}
    void present() override {}
    void clear(unsigned int, bool, bool, bool) override {}
    void capture(const std::string&) override {}
    void capture(io::OutputStream&, io::FileFormat) override {}
    // Hands the caller's image back with its content unchanged; a null argument comes back as
    // null.
    gr::Image* capture(gr::Image* image) override { return image; }
    void flipWindingOrder() override {}
    void flush() override {}

protected:
    // Protected so that derived classes can set the answers directly, without going through
    // setters that ignore their arguments.
    int m_w, m_h;
    OrientationType m_orientation = ORIENTATION_0;
    gr::RenderState2D m_state;
    gr::Rect m_viewport;
    math::float3x4 m_custom{1.f};
    math::float4x4 m_identity{1.f};
    math::float2 m_fov{1.f, 0.f};
    std::string m_path;
};

} // namespace testgr
