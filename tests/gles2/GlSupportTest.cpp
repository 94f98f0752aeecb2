/*
 * Tests the GL test helpers themselves: replacing the extension string for a scope, and recording
 * calls while still passing them on to GL. Both work by object lifetime, so the inner blocks
 * decide when an override or a recorder ends.
 */
#include "support/gl/GlCalls.h"
#include "support/gl/GlContext.h"

#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <string>

namespace {

std::string extensions()
{
    return reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
}

// The seams other GL tests rely on.
TEST(GlSupport, ExtensionOverridesNestAndRestoreTheDriversList)
{
    const std::string driver = extensions();
    // Makes sure the driver's own list is not empty; otherwise it could not be told apart from the
    // empty override below.
    ASSERT_NE(driver.find("GL_OES_texture_npot"), std::string::npos);
    {
        testgl::ExtensionOverride none("");
        EXPECT_EQ(extensions(), "");
        {
            testgl::ExtensionOverride one("GL_OES_vertex_buffer_object");
            EXPECT_EQ(extensions(), "GL_OES_vertex_buffer_object");
        }
        EXPECT_EQ(extensions(), "");
    }
    EXPECT_EQ(extensions(), driver);
}

TEST(GlSupport, CallsAreRecordedOnlyWhileARecorderLivesAndStillReachGL)
{
    testgl::restoreDefaults();
    {
        testgl::CallRecorder calls;
        glClearColor(0.f, 1.f, 0.f, 1.f);
        glClear(GL_COLOR_BUFFER_BIT);
        EXPECT_EQ(calls.calls(), (std::vector<testgl::Call>{{"glClearColor", {0, 1, 0, 1}},
                                                             {"glClear", {GL_COLOR_BUFFER_BIT}}}));
    }
    // Green in the framebuffer shows that the recorded clear was really carried out.
    EXPECT_EQ(testgl::readPixel(0, 0), (testgl::Rgba{0, 255, 0, 255}));
    testgl::CallRecorder later;
    EXPECT_TRUE(later.calls().empty());
    testgl::restoreDefaults();
}

TEST(GlSupport, GeneratedAndDeletedNamesAreRecorded)
{
    testgl::CallRecorder calls;
    GLuint names[2] = {};
    glGenBuffers(2, names);
    glDeleteBuffers(2, names);
    ASSERT_NE(names[0], 0u);
    // The names stand after the count, so the recorder must read them once GL has filled the
    // array.
    EXPECT_EQ(calls.calls(), (std::vector<testgl::Call>{{"glGenBuffers", {2, double(names[0]), double(names[1])}},
                                                         {"glDeleteBuffers", {2, double(names[0]), double(names[1])}}}));
}

} // namespace
