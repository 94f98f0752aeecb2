/*
 * Prepares GL, the shadow state, the shader folder and the context for each resource test, and
 * runs the external commands that make or decode test files.
 */
#include "GlesResTest.h"

#include "gr/gles2/GL_Shader_Platform.h"
#include "gr/gles2/GL_State.h"
#include "support/Files.h"
#include "support/jvm/Jvm.h"

namespace glrestest {

using gr::gles2::GL_State;

void GlesResTest::SetUp()
{
    testgl::restoreDefaults();
    GL_State::reset();
    // Dithering is on by default in GL, and the reset shadow has to agree.
    GL_State::sm_current.capabilities[GL_DITHER] = true;
    gr::gles2::GL_Shader_Platform::sm_currentPlatformShader = nullptr;
    testjvm::setBundleFolder(testsupport::sourceDir() + "/assets");
    makeContext(kSize, kSize);
}

void GlesResTest::TearDown()
{
    context = nullptr;
    gr::gles2::GL_Shader_Platform::sm_currentPlatformShader = nullptr;
}

void GlesResTest::makeContext(int width, int height)
{
    // Assigning the new context directly would create it while the old one is still alive; this
    // releases the old one first.
    context = nullptr;
    context = gr::gles2::GL_createContext(width, height, gr::Context::ORIENTATION_0);
    context->setShaderPath("shaders/gles2");
}

void GlesResTest::clearBlack()
{
    context->clear(0xff000000u, true, false, false);
}

bool run(const std::string& dir, const std::string& command, std::string* out)
{
    std::string output;
    // Error output is merged in, so it reaches both the failure log and *out. A failing cd fails
    // the command.
    const int rc = testsupport::runCommand("cd '" + dir + "' && " + command + " 2>&1", &output);
    if (out)
        *out = output;
    if (rc != 0)
        ADD_FAILURE() << command << " failed with " << rc << ":\n" << output;
    return rc == 0;
}

std::string python()
{
    return testsupport::fileExists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
}

} // namespace glrestest
