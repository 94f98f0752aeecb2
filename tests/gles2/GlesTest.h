#pragma once

#include "gr/BaseTexture.h"
#include "gr/gles2/GL_Shader_Platform.h"
#include "gr/gles2/GL_State.h"
#include "gr/gles2/GL_TextureObject.h"
#include "support/TempDir.h"
#include "support/gl/GlContext.h"
#include "support/jvm/Jvm.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace glestest {

// Every test starts from a fresh GL state that the shadow agrees with, and reads
// bundle files from its own folder.
class GlesTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes a bundle file; returns its bundle path (the name itself).
    std::string write(const std::string& name, const std::string& text);

    testsupport::TempDir bundle;
};

// The source text as the compile functions take it: NUL-terminated.
std::vector<char> source(const std::string& text);

// A linked program from vertex and fragment texts.
gr::gles2::GL_Shader_Platform* link(const std::string& vertex, const std::string& fragment);

// A GL texture of w x h pixels, all of one RGBA colour.
class SolidTexture : public gr::BaseTexture, public gr::gles2::GL_TextureObject
{
public:
    SolidTexture(uint8_t r, uint8_t g, uint8_t b, uint8_t a, int w = 4, int h = 4);
    ~SolidTexture() override;

    int width() const override { return m_width; }
    int height() const override { return m_height; }
    img::SurfaceFormat format() const override;
    GLuint textureObject() const override { return m_name; }

private:
    GLuint m_name;
    int m_width, m_height;
};

} // namespace glestest
