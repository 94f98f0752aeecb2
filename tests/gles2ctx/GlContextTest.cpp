/*
 * Gives each test GL defaults, a matching shadow state and a new context, and lets go of that
 * context afterwards.
 */
#include "GlContextTest.h"

#include "gr/gles2/GL_Shader_Platform.h"
#include "gr/gles2/GL_State.h"
#include "support/Files.h"
#include "support/jvm/Jvm.h"

namespace glctxtest {

using gr::gles2::GL_State;

void GlContextTest::SetUp()
{
    testgl::restoreDefaults();
    GL_State::reset();
    // GL starts with dithering enabled, so the freshly reset shadow has to be told.
    GL_State::sm_current.capabilities[GL_DITHER] = true;
    gr::gles2::GL_Shader_Platform::sm_currentPlatformShader = nullptr;
    testjvm::setBundleFolder(testsupport::sourceDir() + "/assets");
    context = gr::gles2::GL_createContext(kSize, kSize, gr::Context::ORIENTATION_0);
    context->setShaderPath("shaders/gles2");
}

void GlContextTest::TearDown()
{
    context = nullptr;
    gr::gles2::GL_Shader_Platform::sm_currentPlatformShader = nullptr;
}

gr::Image* GlContextTest::image(int w, int h, img::SurfaceFormat format, const std::vector<uint8_t>& pixels)
{
    gr::Image* i = context->createImage(w, h, 0, format, gr::Context::USAGE_STATIC);
    // The pitch is the size of one row, so pixels must be tightly packed and hold h rows.
    i->blt(0, 0, pixels.data(), format.getMemoryUsage(w, 1), 0, w, h, i->format());
    return i;
}

} // namespace glctxtest
