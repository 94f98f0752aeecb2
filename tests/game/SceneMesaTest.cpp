// The component application on the GL ES 2 context: a frame is cleared to opaque
// blue and a renderable lands where its camera and entity put it.

#include "SceneGraphics.h"
#include "SpriteTestSupport.h"

#include "framework/android/AndroidOSInterface.h"
#include "game/App.h"
#include "game/CameraComponent.h"
#include "gr/Image.h"
#include "gr/Texture.h"
#include "gr/gles2/GL_Context.h"
#include "gr/gles2/GL_Shader_Platform.h"
#include "gr/gles2/GL_State.h"
#include "support/TempDir.h"
#include "support/gl/GlContext.h"
#include "support/jvm/Jvm.h"

#include <gtest/gtest.h>

#include <GLES2/gl2.h>

#include <cstdlib>
#include <fstream>
#include <memory>

namespace {

using gr::gles2::GL_State;
using lang::Ptr;

constexpr int kSize = 64;

TEST(SceneMesaTest, ClearedBlueRenderableWhereCameraAndEntityPutIt)
{
    testgl::restoreDefaults();
    GL_State::reset();
    gr::gles2::GL_Shader_Platform::sm_currentPlatformShader = nullptr;
    testsupport::TempDir dir;
    ASSERT_EQ(std::system(("mkdir -p " + dir.file("data/shaders") + " && cp -r " + gametest::bundle() +
                           "/shaders/gles2 " + dir.file("data/shaders/"))
                              .c_str()),
              0);
    std::ofstream(dir.file("data/main.json")) << R"({"name": "Game"})";
    testjvm::setBundleFolder(dir.path());

    {
        Ptr<gr::Context> context = gr::gles2::GL_createContext(kSize, kSize, gr::Context::ORIENTATION_0);
        framework::AndroidOSInterface os;
        auto app = std::make_unique<game::App>(&os, context.ptr());
        app->init();
        lang::event::process(0);

        // A red 8 x 8 square at (20, 30) in the scene. Drawing maps pixels to clip space
        // before the view applies, so the camera at (0.25, -0.25) moves the picture
        // left and up by a quarter of the half-size: 8 pixels each way.
        Ptr<game::Entity> e(new game::Entity("E"));
        e->setTransform(math::Transform(20, 30));
        host::getGameState()->addChild(e.ptr());
        Ptr<scenegraphics::TestRenderable> r(new scenegraphics::TestRenderable(nullptr, "r"));
        r->fill = true;
        e->addComponent(r.ptr());
        host::getEntityRoot()->firstChild()->setTransform(math::Transform(0.25f, -0.25f));
        lang::event::process(0);

        app->update(0.f, context.ptr(), framework::App::UPDATE_ALL);
        context->flush();
        const std::vector<uint8_t> px = testgl::readPixels(0, 0, kSize, kSize);
        int bad = 0;
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x) {
                const bool inside = x >= 12 && x < 20 && y >= 22 && y < 30;
                const testgl::Rgba want = inside ? testgl::Rgba{255, 0, 0, 255} : testgl::Rgba{0, 0, 255, 255};
                const uint8_t* p = &px[size_t(((kSize - 1 - y) * kSize + x) * 4)];
                const testgl::Rgba got{p[0], p[1], p[2], p[3]};
                if (!(got == want) && bad++ < 5)
                    ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << got << ", not " << want;
            }
        EXPECT_EQ(bad, 0);
        app.reset();
        lang::event::clearEvents();
    }
    gr::gles2::GL_Shader_Platform::sm_currentPlatformShader = nullptr;
    testjvm::setBundleFolder(gametest::bundle());
}

} // namespace

// A camera keeps the texture it renders into: whoever made it may let it go first.
TEST(SceneMesaTest, ACameraKeepsItsRenderTarget)
{
    testgl::restoreDefaults();
    GL_State::reset();
    Ptr<gr::Context> context = gr::gles2::GL_createContext(kSize, kSize, gr::Context::ORIENTATION_0);
    {
        Ptr<game::CameraComponent> camera(new game::CameraComponent());
        {
            Ptr<gr::Texture> target(
                context->createTexture(16, 8, 1, context->SurfaceFormat(), gr::Context::USAGE_RENDERTARGET));
            camera->setRenderTarget(target.ptr());
        }
        camera->apply(context.ptr());
        context->clear(0xFF00FF00u, true, true, true);
        // The capture takes the target's size.
        Ptr<gr::Image> shot(context->capture(nullptr));
        EXPECT_EQ(16, shot->width());
        EXPECT_EQ(8, shot->height());
        context->setRenderTarget(nullptr);
    }
}
