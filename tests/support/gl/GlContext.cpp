/*
 * Holds the test binary's single EGL surface together with its size. start() sets both,
 * restoreDefaults() uses the size for the viewport and scissor box, and the read functions copy
 * pixels back from the bound framebuffer. GL calls here need a current context, so they belong
 * between start() and stop().
 */
#include "support/gl/GlContext.h"

#include "EglSurface.h"

#include <GLES2/gl2.h>

#include <memory>

namespace testgl {

namespace {

std::unique_ptr<host::EglSurface> s_surface;
int s_width = 0;
int s_height = 0;

} // namespace

void start(int width, int height)
{
    s_surface = std::make_unique<host::EglSurface>(width, height);
    s_width = width;
    s_height = height;
}

void stop()
{
    // The size variables are left alone, so width() and height() still answer the last values.
    s_surface.reset();
}

int width()
{
    return s_width;
}

int height()
{
    return s_height;
}

void restoreDefaults()
{
    for (GLenum cap : {GL_CULL_FACE, GL_POLYGON_OFFSET_FILL, GL_SAMPLE_ALPHA_TO_COVERAGE, GL_SAMPLE_COVERAGE,
                       GL_SCISSOR_TEST, GL_STENCIL_TEST, GL_DEPTH_TEST, GL_BLEND})
        glDisable(cap);
    // Dithering is the one capability that a new ES 2 context has enabled.
    glEnable(GL_DITHER);
    glCullFace(GL_BACK);
    glFrontFace(GL_CCW);
    glDepthMask(GL_TRUE);
    glDepthFunc(GL_LESS);
    glBlendFunc(GL_ONE, GL_ZERO);
    glBlendEquation(GL_FUNC_ADD);
    glUseProgram(0);
    // Counts down so that unit 0 is the active one afterwards, as in a new context.
    for (int unit = 7; unit >= 0; --unit) {
        glActiveTexture(GL_TEXTURE0 + GLenum(unit));
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glClearColor(0.f, 0.f, 0.f, 0.f);
    glViewport(0, 0, s_width, s_height);
    glScissor(0, 0, s_width, s_height);
}

std::ostream& operator<<(std::ostream& out, const Rgba& c)
{
    return out << "rgba(" << int(c.r) << ", " << int(c.g) << ", " << int(c.b) << ", " << int(c.a) << ")";
}

std::vector<uint8_t> readPixels(int x, int y, int w, int h)
{
    std::vector<uint8_t> pixels(static_cast<size_t>(w) * static_cast<size_t>(h) * 4u);
    // Alignment 1 means rows without padding, so w * h * 4 bytes fit exactly: 3 by 2 pixels take
    // 24.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

Rgba readPixel(int x, int y)
{
    const std::vector<uint8_t> p = readPixels(x, y, 1, 1);
    return Rgba{p[0], p[1], p[2], p[3]};
}

} // namespace testgl
