#include "support/gl/GlContext.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES2/gl2.h>

#include <cstdlib>
#include <iomanip>
#include <stdexcept>
#include <string>

namespace testgl {

namespace {

EGLDisplay s_display = EGL_NO_DISPLAY;
EGLSurface s_surface = EGL_NO_SURFACE;
EGLContext s_context = EGL_NO_CONTEXT;
int s_width = 0;
int s_height = 0;

[[noreturn]] void fail(const char* what)
{
    throw std::runtime_error(std::string(what) + " failed with EGL error " + std::to_string(eglGetError()));
}

EGLDisplay openDisplay()
{
    // Surfaceless needs no window system; the default display is the fallback.
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (getPlatformDisplay) {
        EGLDisplay d = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (d != EGL_NO_DISPLAY)
            return d;
    }
    return eglGetDisplay(EGL_DEFAULT_DISPLAY);
}

} // namespace

void start(int width, int height)
{
    // Same pixels on every machine: the software renderer, never a GPU.
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    setenv("GALLIUM_DRIVER", "llvmpipe", 0);

    s_display = openDisplay();
    if (s_display == EGL_NO_DISPLAY)
        fail("eglGetDisplay");
    EGLint major = 0, minor = 0;
    if (!eglInitialize(s_display, &major, &minor))
        fail("eglInitialize");

    const EGLint configAttribs[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_ES2_BIT,
                                    EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_ALPHA_SIZE, 8,
                                    EGL_DEPTH_SIZE, 16, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    if (!eglChooseConfig(s_display, configAttribs, &config, 1, &count) || count < 1)
        fail("eglChooseConfig");

    const EGLint surfaceAttribs[] = {EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE};
    s_surface = eglCreatePbufferSurface(s_display, config, surfaceAttribs);
    if (s_surface == EGL_NO_SURFACE)
        fail("eglCreatePbufferSurface");
    if (!eglBindAPI(EGL_OPENGL_ES_API))
        fail("eglBindAPI");
    const EGLint contextAttribs[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
    s_context = eglCreateContext(s_display, config, EGL_NO_CONTEXT, contextAttribs);
    if (s_context == EGL_NO_CONTEXT)
        fail("eglCreateContext");
    if (!eglMakeCurrent(s_display, s_surface, s_surface, s_context))
        fail("eglMakeCurrent");
    s_width = width;
    s_height = height;
}

void stop()
{
    if (s_display == EGL_NO_DISPLAY)
        return;
    eglMakeCurrent(s_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (s_context != EGL_NO_CONTEXT)
        eglDestroyContext(s_display, s_context);
    if (s_surface != EGL_NO_SURFACE)
        eglDestroySurface(s_display, s_surface);
    eglTerminate(s_display);
    s_display = EGL_NO_DISPLAY;
    s_surface = EGL_NO_SURFACE;
    s_context = EGL_NO_CONTEXT;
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
    glEnable(GL_DITHER);
    glCullFace(GL_BACK);
    glFrontFace(GL_CCW);
    glDepthMask(GL_TRUE);
    glDepthFunc(GL_LESS);
    glBlendFunc(GL_ONE, GL_ZERO);
    glBlendEquation(GL_FUNC_ADD);
    glUseProgram(0);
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
