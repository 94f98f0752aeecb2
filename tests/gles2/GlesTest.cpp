/*
 * Shared ground for the GLES tests: a fixture that resets GL and the static state kept beside it,
 * helpers that write bundle files and link shaders, and a texture of one colour.
 */
#include "GlesTest.h"

#include "support/Files.h"

namespace glestest {

using gr::gles2::GL_Shader_Platform;
using gr::gles2::GL_State;

// Context and shadow are reset together, because begin() skips whatever the shadow claims GL
// already has.
void GlesTest::SetUp()
{
    testgl::restoreDefaults();
    GL_State::reset();
    GL_Shader_Platform::sm_currentPlatformShader = nullptr;
    testjvm::setBundleFolder(bundle.path());
}

void GlesTest::TearDown()
{
    GL_Shader_Platform::sm_currentPlatformShader = nullptr;
}

std::string GlesTest::write(const std::string& name, const std::string& text)
{
    const std::string path = bundle.file(name);
    const size_t slash = name.rfind('/');
    // A name such as "fx/a.vsh" needs its folder "fx" before the file can be written. The returned
    // name stays relative to the bundle.
    if (slash != std::string::npos)
        testsupport::runCommand("mkdir -p '" + bundle.file(name.substr(0, slash)) + "'");
    testsupport::writeText(path, text);
    return name;
}

std::vector<char> source(const std::string& text)
{
    std::vector<char> v(text.begin(), text.end());
    // The terminating zero is part of the source buffer and counts in its size.
    v.push_back('\0');
    return v;
}

// Returns a bare pointer, which the tests put straight into a lang::Ptr. Compile and link errors
// pass through as exceptions.
GL_Shader_Platform* link(const std::string& vertex, const std::string& fragment)
{
    auto* program = new GL_Shader_Platform();
    const GLuint vs = GL_Shader_Platform::compileVertexShader(source(vertex), "test.vsh");
    program->setVertexShader(vs);
    const GLuint fs = GL_Shader_Platform::compilePixelShader(source(fragment), "test.fsh");
    program->setPixelShader(fs);
    program->createShaderProgram(vs, fs);
    return program;
}

SolidTexture::SolidTexture(uint8_t r, uint8_t g, uint8_t b, uint8_t a, int w, int h)
    : gr::BaseTexture(CLASSID_TEXTURE), m_name(0), m_width(w), m_height(h)
{
    std::vector<uint8_t> pixels;
    for (int i = 0; i < w * h; ++i)
        pixels.insert(pixels.end(), {r, g, b, a});
    // These calls go to GL directly and bypass the shadow, so the binding and the active unit are
    // put back at the end.
    glGenTextures(1, &m_name);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, m_name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    // Back to what the shadow holds.
    const GL_State& s = GL_State::sm_current;
    // Unit 0 is still active here, so its binding must be restored before the active unit is
    // switched back.
    glBindTexture(GL_TEXTURE_2D, s.boundTextures[0]);
    glActiveTexture(s.activeTexture);
}

SolidTexture::~SolidTexture()
{
    glDeleteTextures(1, &m_name);
}

img::SurfaceFormat SolidTexture::format() const
{
    return img::SurfaceFormat(img::SurfaceFormat::A8B8G8R8);
}

} // namespace glestest
