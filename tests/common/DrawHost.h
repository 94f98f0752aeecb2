#pragma once

// A script host on a context without a device whose sprite images record where they
// are drawn, each with the 2D render state of that moment, in one list with the
// context's rectangle fills.
#include "core/GameLua.h"
#include "HostFixture.h"

#include "game/Resources.h"
#include "game/SpriteSheet.h"
#include "gr/Image.h"
#include "gr/RenderState2D.h"
#include "gr/gles2/GL_Context.h"
#include "gr/gles2/GL_Shader_Platform.h"
#include "support/gr/StubContext.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace drawhost {

struct Event
{
    // The image's name, or "fill" for a rectangle of the context.
    std::string what;
    float x, y, w, h;
    unsigned colour;
    gr::RenderState2D state;
    // The corners of a four-corner draw (else empty), with their texture coordinates.
    std::vector<math::float3> corners;
    std::vector<math::float2> uv;

    // Where the image's top-left corner lands on the screen (the state's rotation 0).
    float screenX() const { return state.scale.x * (x + state.translation.x); }
    float screenY() const { return state.scale.y * (y + state.translation.y); }
};

class DrawContext : public testgr::StubContext
{
public:
    using testgr::StubContext::StubContext;
    std::vector<Event> events;
    void fillRect2D(unsigned int colour, int x, int y, int w, int h) override
    {
        events.push_back({"fill", float(x), float(y), float(w), float(h), colour, m_state, {}, {}});
    }
    std::vector<Event> named(const std::string& what) const
    {
        std::vector<Event> out;
        for (const Event& e : events)
            if (e.what == what)
                out.push_back(e);
        return out;
    }
};

class PlacedImage : public gr::Image
{
public:
    PlacedImage(DrawContext* context_, std::string name_, int w, int h)
        : context(context_), name(std::move(name_)), m_w(w), m_h(h)
    {
    }
    void draw(gr::Context*, float, float, int, int, int, int, float, float) override {}
    void draw(gr::Context*, float x, float y, float w, float h, const math::float2*) override
    {
        context->events.push_back({name, x, y, w, h, 0u, context->getRenderState2D(), {}, {}});
    }
    void draw(gr::Context* c, const math::float3* corners, const math::float2* uv, gr::Shader* shader) override
    {
        draw(c, corners, uv, nullptr, shader);
    }
    void draw(gr::Context*, const math::float3* corners, const math::float2* uv, const math::float4*,
              gr::Shader*) override
    {
        context->events.push_back({name, 0.f, 0.f, 0.f, 0.f, 0u, context->getRenderState2D(),
                                   std::vector<math::float3>(corners, corners + 4),
                                   std::vector<math::float2>(uv, uv + 4)});
    }
    void blt(int, int, const void*, int, int, int, int, const img::SurfaceFormat&) override {}
    void clear() override {}
    int width() const override { return m_w; }
    int height() const override { return m_h; }
    img::SurfaceFormat format() const override { return img::SurfaceFormat(img::SurfaceFormat::A8B8G8R8); }
    void getData(void**, int*) const override {}

private:
    DrawContext* context;
    std::string name;
    int m_w, m_h;
};

class DrawHostTest : public hosttest::HostFixture
{
protected:
    DrawHostTest()
    {
        // The host draws on the recording context; context below is the same object
        // with its own type.
        HostFixture::context = context;
        options.width = 0;
        options.script = "function calculatePlaytime() end";
        config.scriptPath = "scripts";
    }

    // The host rebuilt on the tests' 64 x 64 Mesa surface; the caller ends with
    // dropMesaHost().
    lang::Ptr<gr::Context> makeMesaHost()
    {
        lang::Ptr<gr::Context> gl = gr::gles2::GL_createContext(64, 64, gr::Context::ORIENTATION_0);
        gl->setShaderPath("shaders/gles2");
        makeHost(gl.ptr());
        return gl;
    }

    // The sheets go with the resources, before the context they were made on.
    void dropMesaHost()
    {
        host.reset();
        res = nullptr;
        gr::gles2::GL_Shader_Platform::sm_currentPlatformShader = nullptr;
    }

    // A w x h sheet on the GL context, "first" where pick(x, y) is true, else "second"
    // (RGBA bytes packed little-endian), holding one sprite of the whole image.
    template <class Pick>
    void addTwoColourSheet(gr::Context* gl, const std::string& sheetName, const std::string& sprite, int w, int h,
                           int pivotX, int pivotY, uint32_t first, uint32_t second, Pick pick)
    {
        const img::SurfaceFormat format(img::SurfaceFormat::A8B8G8R8);
        lang::Ptr<gr::Image> image = gl->createImage(w, h, 1, format, gr::Context::USAGE_DEFAULT);
        std::vector<uint32_t> px(size_t(w) * size_t(h));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                px[size_t(y * w + x)] = pick(x, y) ? first : second;
        image->blt(0, 0, px.data(), w * 4, 0, w, h, format);
        lang::Ptr<game::SpriteSheet> sheet = new game::SpriteSheet(image.ptr());
        sheet->createSprite(sprite, 0, 0, w, h, pivotX, pivotY);
        resources().addSpriteSheet(sheetName, sheet.ptr());
    }

    // A sprite in a sheet of its own, whose image records under the sprite's name.
    void addSprite(const std::string& name, int w, int h, int pivotX, int pivotY, int sheetW = 0, int sheetH = 0,
                   int x = 0, int y = 0)
    {
        lang::Ptr<game::SpriteSheet> sheet =
            new game::SpriteSheet(new PlacedImage(context.ptr(), name, sheetW ? sheetW : w, sheetH ? sheetH : h));
        sheet->createSprite(name, x, y, w, h, pivotX, pivotY);
        resources().addSpriteSheet(name + "_sheet", sheet.ptr());
    }

    lang::Ptr<DrawContext> context = new DrawContext(480, 320);
};

} // namespace drawhost
