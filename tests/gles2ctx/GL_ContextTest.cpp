/*
 * Checks what a GLES2 context sends to GL and what ends up in the pixels. Tests use the fixture's
 * context, or a 480 x 320 one of their own where the flip needs a height unlike the width. A
 * CallRecorder collects the GL calls made while it is in scope; comparing its whole list shows
 * that repeated state is left out as well as that needed calls go out. Because the context leaves
 * out what it has already sent, the order of steps inside a test matters.
 */
#include "GlContextTest.h"

#include "gr/RenderBatcher.h"
#include "gr/gles2/GL_State.h"
#include "gr/gles2/GL_Texture.h"
#include "support/gl/GlCalls.h"

#include <functional>
#include <utility>

using gr::Rect;
using gr::gles2::GL_State;
using testgl::Call;
using testgl::CallRecorder;
using testgl::Rgba;

namespace glctxtest {
namespace {

using GL_ContextTest = GlContextTest;

TEST_F(GL_ContextTest, StartsCullingClockwiseBackFacesWithDepthAndNoBlending)
{
    // GL itself starts with counter-clockwise fronts and with culling and the depth test off, so
    // these values show that creating the context set them.
    GLint v = 0;
    glGetIntegerv(GL_FRONT_FACE, &v);
    EXPECT_EQ(v, GL_CW);
    glGetIntegerv(GL_CULL_FACE_MODE, &v);
    EXPECT_EQ(v, GL_BACK);
    glGetIntegerv(GL_DEPTH_FUNC, &v);
    EXPECT_EQ(v, GL_LESS);
    glGetIntegerv(GL_CURRENT_PROGRAM, &v);
    EXPECT_EQ(v, 0);
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(std::vector<GLint>(viewport, viewport + 4), (std::vector<GLint>{0, 0, kSize, kSize}));
    // GL reports x, y, width and height while a Rect holds edges; at the origin both come to the
    // same four numbers.
    EXPECT_EQ(context->viewport(), Rect(0, 0, kSize, kSize));
    EXPECT_STREQ(context->platformString(), "gles2");
    EXPECT_TRUE(context->ready());
}

// GL rectangles count from the bottom: both flip against the target height.
TEST_F(GL_ContextTest, ViewportAndScissorFlipY)
{
    lang::Ptr<gr::Context> wide = gr::gles2::GL_createContext(480, 320, gr::Context::ORIENTATION_0);
    // Recording starts after creation, so the context's own set-up calls stay out of the expected
    // list.
    CallRecorder calls;
    wide->setViewport(Rect(10, 20, 110, 70));
    wide->setViewport(Rect(10, 20, 110, 70));
    wide->setClipRect(Rect(10, 20, 110, 70));
    // The right edge 40 lies left of the left edge 50: the width becomes 0, not -10, which GL
    // would refuse with an error.
    wide->setClipRect(Rect(50, 20, 40, 70));
    wide->setClipRect(Rect(50, 20, 40, 70));
    // For Rect(10, 20, 110, 70) the GL origin is y = 320 - 70 = 250 and the size 100 x 50. The
    // repeated viewport and clip rectangles add nothing, and the scissor test is enabled once,
    // with the first clip.
    EXPECT_EQ(calls.calls(), (std::vector<Call>{
                                 {"glViewport", {10, 250, 100, 50}},
                                 {"glEnable", {GL_SCISSOR_TEST}},
                                 {"glScissor", {10, 250, 100, 50}},
                                 {"glScissor", {50, 250, 0, 50}},
                             }));
    calls.clear();
    // A reset to the size the context already has sends nothing, even though the viewport was
    // narrowed above; only a new size sets the full viewport again.
    wide->reset(480, 320);
    EXPECT_TRUE(calls.calls().empty());
    wide->reset(200, 100);
    EXPECT_EQ(calls.calls(), (std::vector<Call>{{"glViewport", {0, 0, 200, 100}}}));
}

TEST_F(GL_ContextTest, ClearTouchesOnlyTheClipRectangle)
{
    context->clear(0xff000000, true, false, false);
    // The rectangle is written straight into the 2D state, so clear() itself has to bring the
    // scissor up to date. Its right and bottom edges are exclusive: column 31 and row 15 are
    // cleared, column 32 and row 16 keep the black.
    context->getRenderState2D().clipRect = Rect(0, 0, 32, 16);
    context->clear(0xffff0000, true, false, false);
    EXPECT_EQ(pixel(5, 5), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(pixel(31, 15), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(pixel(32, 5), (Rgba{0, 0, 0, 255}));
    EXPECT_EQ(pixel(5, 16), (Rgba{0, 0, 0, 255}));
}

TEST_F(GL_ContextTest, ClearSendsOnlyWhatChanged)
{
    struct Case
    {
        const char* name;
        unsigned color;
        bool colour, depth, stencil;
        std::vector<Call> calls;
    };
    // The order matters: "green again" can leave out glClearColor only because "green" has just
    // set it. The depth case has to open the depth mask, as GL clears no depth while writes are
    // masked, and close it again afterwards.
    const Case cases[] = {
        {"green", 0xff00ff00, true, false, false,
         {{"glClearColor", {0, 1, 0, 1}}, {"glClear", {GL_COLOR_BUFFER_BIT}}}},
        {"green again", 0xff00ff00, true, false, false, {{"glClear", {GL_COLOR_BUFFER_BIT}}}},
        {"nothing", 0, false, false, false, {}},
        {"depth", 0, false, true, false,
         {{"glDepthMask", {GL_TRUE}}, {"glClear", {GL_DEPTH_BUFFER_BIT}}, {"glDepthMask", {GL_FALSE}}}},
        {"stencil", 0, false, false, true, {{"glClear", {GL_STENCIL_BUFFER_BIT}}}},
    };
    context->clear(0, false, false, false); // the first scissor
    // Only the shadow is changed here, with no GL call; the context goes by the shadow, so the
    // depth case finds writes switched off.
    GL_State::sm_current.depthMask = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CallRecorder calls;
        context->clear(c.color, c.colour, c.depth, c.stencil);
        EXPECT_EQ(calls.calls(), c.calls);
    }
    // The shadow must read as it did before the clears, or later draws would go by the wrong depth
    // mask.
    EXPECT_FALSE(GL_State::sm_current.depthMask);
}

TEST_F(GL_ContextTest, RenderTargetStartsMagentaAndClearsToItsColour)
{
    lang::Ptr<gr::Texture> target =
        context->createTexture(16, 8, 0, img::SurfaceFormat::A8B8G8R8, gr::Context::USAGE_RENDERTARGET);
    // createTexture() returns the general type; the framebuffer name is only reachable through the
    // GL class.
    auto* t = dynamic_cast<gr::gles2::GL_Texture*>(target.ptr());
    ASSERT_NE(t, nullptr);
    ASSERT_NE(t->framebuffer(), 0u);

    CallRecorder calls;
    context->setRenderTarget(target.ptr());
    EXPECT_EQ(calls.calls("glBindFramebuffer"), (std::vector<Call>{{"glBindFramebuffer", {GL_FRAMEBUFFER, double(t->framebuffer())}}}));
    EXPECT_EQ(calls.calls("glViewport"), (std::vector<Call>{{"glViewport", {0, 0, 16, 8}}}));
    EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
    // Nothing has been drawn yet, so this is the colour a new target starts with: magenta with
    // alpha 0.
    EXPECT_EQ(testgl::readPixel(3, 3), (Rgba{255, 0, 255, 0}));

    // The clip rectangle is top-down in the target's own height.
    context->getRenderState2D().clipRect = Rect(0, 0, 16, 2);
    // The top two rows of a target 8 high are GL rows 6 and 7. readPixel() counts from the bottom,
    // so row 7 turns blue and row 5 stays magenta.
    context->clear(0xff0000ff, true, false, false);
    EXPECT_EQ(testgl::readPixel(3, 7), (Rgba{0, 0, 255, 255}));
    EXPECT_EQ(testgl::readPixel(3, 5), (Rgba{255, 0, 255, 0}));

    calls.clear();
    // A null target means the screen: framebuffer 0 is bound and the viewport goes back to the
    // full screen size.
    context->setRenderTarget(nullptr);
    EXPECT_EQ(calls.calls("glBindFramebuffer"), (std::vector<Call>{{"glBindFramebuffer", {GL_FRAMEBUFFER, 0}}}));
    EXPECT_EQ(context->viewport(), Rect(0, 0, kSize, kSize));
}

TEST_F(GL_ContextTest, WindingFlipsAndComesBack)
{
    CallRecorder calls;
    context->flipWindingOrder();
    // The context's own record has to follow GL at each flip, as the next flip starts from it.
    EXPECT_EQ(gl().frontFace(), GLenum(GL_CCW));
    context->flipWindingOrder();
    EXPECT_EQ(gl().frontFace(), GLenum(GL_CW));
    EXPECT_EQ(calls.calls(), (std::vector<Call>{{"glFrontFace", {GL_CCW}}, {"glFrontFace", {GL_CW}}}));
}

TEST_F(GL_ContextTest, ProjectionsAndStoredValues)
{
    // A scaled matrix goes in first, so that the 1s read below can only come from the orthographic
    // call replacing it.
    context->setProjection(math::float4x4(2.f));
    context->setOrthographicProjection();
    EXPECT_EQ(context->projectionTransform().get(0, 0), 1.f);
    EXPECT_EQ(context->projectionTransform().get(3, 3), 1.f);
    context->setPerspectiveProjection(1.f, 1.f, 10.f, 1.5f);
    math::float4x4 expected;
    expected.setPerspectiveProjection(1.f, 1.f, 10.f, 1.5f);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(context->projectionTransform().get(i / 4, i % 4), expected.get(i / 4, i % 4)) << i;
    EXPECT_EQ(context->SurfaceFormat(), img::SurfaceFormat(img::SurfaceFormat::B8G8R8));
}

// Whatever changes where batched geometry lands draws the batch first.
TEST_F(GL_ContextTest, StateChangesFlushTheBatch)
{
    lang::Ptr<gr::Image> img = image(1, 1, img::SurfaceFormat::B8G8R8, {255, 255, 255});
    // Setting the target to null counts as a change here even though the screen is already the
    // target.
    const std::vector<std::pair<const char*, std::function<void()>>> changes = {
        {"viewport", [&] { context->setViewport(Rect(0, 0, 8, 8)); }},
        {"clip", [&] { context->setClipRect(Rect(0, 0, 8, 8)); }},
        {"target", [&] { context->setRenderTarget(nullptr); }},
        {"winding", [&] { context->flipWindingOrder(); }},
        {"present", [&] { context->present(); }},
    };
    for (const auto& c : changes) {
        SCOPED_TRACE(c.first);
        img->draw(context.ptr(), 0.f, 0.f, 0, 0, 1, 1, 8.f, 8.f);
        // Without something waiting in the batch, the check for an empty one below would pass for
        // nothing.
        ASSERT_GT(context->getBatcher()->size(), 0);
        c.second();
        EXPECT_EQ(context->getBatcher()->size(), 0);
    }
}

} // namespace
} // namespace glctxtest
