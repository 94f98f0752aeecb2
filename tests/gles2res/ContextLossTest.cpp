/*
 * Checks what survives when the GL context is given up and taken back. Hibernating empties the
 * texture units and deletes the registered textures; resuming creates them again and replays their
 * recorded uploads in order. Only textures created while shadowing was on take part, so the tests
 * switch it on at a chosen moment. A separate test saves, restores and resets the shadow state,
 * which changes what the engine believes about GL without calling GL.
 */
#include "GlesResTest.h"

#include "gr/Image.h"
#include "gr/Texture.h"
#include "gr/gles2/GL_State.h"
#include "gr/gles2/GL_Texture.h"
#include "support/gl/GlCalls.h"

#include <algorithm>

namespace glrestest {
namespace {

using ContextLossTest = GlesResTest;
using gr::gles2::GL_State;
using gr::gles2::GL_Texture;
using testgl::Call;
using testgl::CallRecorder;
using testgl::Rgba;
using SF = img::SurfaceFormat;

GL_Texture* glTexture(gr::Texture* t)
{
    return dynamic_cast<GL_Texture*>(t);
}

// Repeats one pixel without padding, so the pitch for a blt is the width times four.
Bytes solid(int pixels, Bytes rgba)
{
    Bytes out;
    for (int i = 0; i < pixels; ++i)
        out.insert(out.end(), rgba.begin(), rgba.end());
    return out;
}

TEST_F(ContextLossTest, HibernateAndResumeRebuildEveryRegisteredTexture)
{
    // Created before shadowing starts, so it has no recorded uploads to rebuild from and must keep
    // its GL name throughout.
    lang::Ptr<gr::Texture> unregistered = context->createTexture(4, 4, 0, SF::A8B8G8R8, 0);
    context->enableTextureShadowing(true);

    // An image with an upload and a later one-pixel patch, and a texture with three levels.
    lang::Ptr<gr::Image> image = context->createImage(2, 2, 0, SF::A8B8G8R8, gr::Context::USAGE_STATIC);
    image->blt(0, 0, solid(4, {255, 0, 0, 255}).data(), 8, 0, 2, 2, image->format());
    image->blt(1, 0, solid(1, {0, 255, 0, 255}).data(), 4, 0, 1, 1, image->format());
    lang::Ptr<gr::Texture> mipped = context->createTexture(4, 4, 2, SF::A8B8G8R8, 0);
    // The sides are 4 >> 0 = 4, then 2, then 1. Every level gets its own upload, because the
    // replay can restore only what was recorded.
    for (int level = 0; level < 3; ++level) {
        const int side = 4 >> level;
        mipped->blt(0, 0, solid(side * side, {0, 0, 255, 255}).data(), side * 4, level, side, side, mipped->format());
    }
    GL_Texture* imageTexture = glTexture(image->getTexture());
    GL_Texture* mippedTexture = glTexture(mipped.ptr());
    // Read now, since hibernating sets the names to 0 and the deletions are checked against these
    // values.
    const GLuint names[] = {imageTexture->textureObject(), mippedTexture->textureObject()};
    const GLuint kept = glTexture(unregistered.ptr())->textureObject();
    // Puts a texture on a unit other than 0, so a release that clears only the active unit would
    // be noticed.
    GL_State::bindTexture(3, kept);

    {
        CallRecorder calls;
        context->hibernateContext();
        std::vector<Call> units;
        for (int unit = 0; unit < 8; ++unit)
            units.emplace_back("glActiveTexture", std::initializer_list<double>{double(GL_TEXTURE0 + unit)});
        units.emplace_back("glActiveTexture", std::initializer_list<double>{double(GL_TEXTURE0)});
        auto active = calls.calls("glActiveTexture");
        // Cuts off later glActiveTexture calls, which are not part of this check. The minimum
        // keeps resize from padding a list that is too short, so missing calls still fail the
        // comparison.
        active.resize(std::min(active.size(), units.size()));
        EXPECT_EQ(active, units) << "every unit emptied, then unit 0 active";
        const auto binds = calls.calls("glBindTexture");
        // Has to stop the test, because the loop below indexes the first eight entries.
        ASSERT_GE(binds.size(), 8u);
        for (int unit = 0; unit < 8; ++unit)
            EXPECT_EQ(binds[size_t(unit)], Call("glBindTexture", {GL_TEXTURE_2D, 0}));
        // Each texture is deleted by a call of its own, in the order of creation, and the
        // unregistered one is left alone.
        EXPECT_EQ(calls.calls("glDeleteTextures"),
                  (std::vector<Call>{{"glDeleteTextures", {1, double(names[0])}},
                                     {"glDeleteTextures", {1, double(names[1])}}}));
    }
    EXPECT_EQ(imageTexture->textureObject(), 0u);
    EXPECT_EQ(mippedTexture->textureObject(), 0u);
    EXPECT_EQ(glTexture(unregistered.ptr())->textureObject(), kept);
    EXPECT_EQ(GL_State::sm_current.activeTexture, GLenum(GL_TEXTURE0));
    for (GLuint bound : GL_State::sm_current.boundTextures)
        EXPECT_EQ(bound, 0u);

    {
        CallRecorder calls;
        context->resumeContext();
        EXPECT_EQ(calls.count("glGenTextures"), 2u);
        // One level for the image and three for the mipmapped texture.
        EXPECT_EQ(calls.calls("glTexImage2D").size(), 1u + 3u) << "every level allocated";
        const double rgba = GL_RGBA, bytes = GL_UNSIGNED_BYTE, t2d = GL_TEXTURE_2D;
        // The order matters: the image's one-pixel patch at 1, 0 has to follow the full upload,
        // which would otherwise paint over it.
        EXPECT_EQ(calls.calls("glTexSubImage2D"), (std::vector<Call>{
                                                      {"glTexSubImage2D", {t2d, 0, 0, 0, 2, 2, rgba, bytes}},
                                                      {"glTexSubImage2D", {t2d, 0, 1, 0, 1, 1, rgba, bytes}},
                                                      {"glTexSubImage2D", {t2d, 0, 0, 0, 4, 4, rgba, bytes}},
                                                      {"glTexSubImage2D", {t2d, 1, 0, 0, 2, 2, rgba, bytes}},
                                                      {"glTexSubImage2D", {t2d, 2, 0, 0, 1, 1, rgba, bytes}},
                                                  }));
    }
    EXPECT_NE(imageTexture->textureObject(), 0u);
    // Two entries before and two after. A replay that recorded itself would leave four, and the
    // next one would upload everything twice.
    EXPECT_EQ(imageTexture->shadows().size(), 2u) << "the replay is not recorded again";
    EXPECT_EQ(mippedTexture->shadows().size(), 3u);

    context->clear(0xff000000u, true, false, false);
    // Drawing proves that the new textures hold the pixels, beyond the right calls having been
    // made. The image covers the 2 x 2 pixels read below.
    image->draw(context.ptr(), 0.f, 0.f, 0, 0, 2, 2, 2.f, 2.f);
    context->flush();
    EXPECT_EQ(pixel(0, 0), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(pixel(1, 0), (Rgba{0, 255, 0, 255})) << "the patch comes after the upload";
    EXPECT_EQ(pixel(0, 1), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(pixel(1, 1), (Rgba{255, 0, 0, 255}));
}

TEST_F(ContextLossTest, WithoutShadowingNothingIsReleased)
{
    lang::Ptr<gr::Texture> t = context->createTexture(4, 4, 0, SF::A8B8G8R8, 0);
    const GLuint name = glTexture(t.ptr())->textureObject();
    CallRecorder calls;
    context->hibernateContext();
    context->resumeContext();
    // The message is evaluated only if the check fails, and then the list has a first element to
    // print.
    EXPECT_TRUE(calls.calls().empty()) << calls.calls().front();
    EXPECT_EQ(glTexture(t.ptr())->textureObject(), name);
}

// Compares field by field so that a failure names the part that differs.
void expectSameShadow(const GL_State& a, const GL_State& b)
{
    EXPECT_EQ(a.capabilities, b.capabilities);
    EXPECT_EQ(a.viewport, b.viewport);
    EXPECT_EQ(a.scissor, b.scissor);
    EXPECT_EQ(a.blendingEnabled, b.blendingEnabled);
    EXPECT_EQ(a.depthMask, b.depthMask);
    EXPECT_EQ(a.program, b.program);
    EXPECT_EQ(a.frontFace, b.frontFace);
    EXPECT_EQ(a.activeTexture, b.activeTexture);
    for (int unit = 0; unit < GL_State::TEXTURE_UNITS; ++unit)
        EXPECT_EQ(a.boundTextures[unit], b.boundTextures[unit]);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(a.clearColor[i], b.clearColor[i]);
}

TEST_F(ContextLossTest, SavedShadowsComeBackWholeAndAResetOneResendsState)
{
    context->saveCachedState("start");
    const GL_State start = GL_State::sm_current;

    // These calls change several fields of the shadow together with GL, so a restore that forgets
    // one of them is caught.
    context->setViewport(gr::Rect(1, 2, 30, 40));
    context->clear(0xff102030u, true, true, false);
    GL_State::setCapability(GL_BLEND, true);
    context->flipWindingOrder();
    const GL_State changed = GL_State::sm_current;

    // An unknown name must leave the shadow as it is, neither resetting it nor taking another
    // saved state.
    context->restoreCachedState("never saved");
    expectSameShadow(GL_State::sm_current, changed);

    CallRecorder calls;
    // GL itself keeps the changed state from here on. Restoring is meant for code that has already
    // put GL back to what the saved shadow describes.
    context->restoreCachedState("start");
    expectSameShadow(GL_State::sm_current, start);
    EXPECT_TRUE(calls.calls().empty()) << "only the shadow changes";

    // The same name can be saved and restored again after its first use.
    context->saveCachedState("start");
    GL_State::sm_current = changed;
    context->restoreCachedState("start");
    expectSameShadow(GL_State::sm_current, start);

    // GL still blends; after a reset the shadow does not know it and sends it again.
    GL_State::sm_current = changed;
    context->resetCachedState();
    expectSameShadow(GL_State::sm_current, GL_State());
    calls.clear();
    // The reset shadow says blending is off, so the call is not skipped as redundant, although GL
    // has it on.
    GL_State::setCapability(GL_BLEND, true);
    EXPECT_EQ(calls.calls(), (std::vector<Call>{{"glEnable", {GL_BLEND}}}));
    // Goes to GL directly to leave blending off for the tests that follow. The shadow no longer
    // matches, which the next SetUp repairs.
    glDisable(GL_BLEND);
}

} // namespace
} // namespace glrestest
