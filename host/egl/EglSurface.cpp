/*
 * Sets up off-screen drawing through EGL: a display, a configuration with 8 bits a channel and 16
 * of depth, a pbuffer and an ES 2 context, made current on the calling thread. Each step needs the
 * result of the one before, and the first that fails throws with EGL's error code. The destructor
 * undoes them and should run on the same thread, as a context is current per thread.
 */
#include "EglSurface.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <cstdlib>
#include <stdexcept>
#include <string>

namespace host {

namespace {

[[noreturn]] void fail(const char* what)
{
    throw std::runtime_error(std::string(what) + " failed with EGL error " + std::to_string(eglGetError()));
}

EGLDisplay openDisplay()
{
    // Surfaceless needs no window system; the default display is the fallback.
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    // The lookup can succeed where the platform is not supported, so the display is tested as
    // well.
    if (getPlatformDisplay) {
        EGLDisplay d = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (d != EGL_NO_DISPLAY)
            return d;
    }
    return eglGetDisplay(EGL_DEFAULT_DISPLAY);
}

} // namespace

EglSurface::EglSurface(int width, int height) : m_width(width), m_height(height)
{
    // The same pixels on every machine: the software renderer, never a GPU.
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    // Set before the first EGL call so that Mesa sees it; the 0 keeps a value already in the
    // environment.
    setenv("GALLIUM_DRIVER", "llvmpipe", 0);

    EGLDisplay display = openDisplay();
    if (display == EGL_NO_DISPLAY)
        fail("eglGetDisplay");
    EGLint major = 0, minor = 0;
    if (!eglInitialize(display, &major, &minor))
        fail("eglInitialize");
    const EGLint configAttribs[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_ES2_BIT,
                                    EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_ALPHA_SIZE, 8,
                                    EGL_DEPTH_SIZE, 16, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    // EGL reports success even when no configuration matches, hence the count.
    if (!eglChooseConfig(display, configAttribs, &config, 1, &count) || count < 1)
        fail("eglChooseConfig");
    const EGLint surfaceAttribs[] = {EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE};
    EGLSurface surface = eglCreatePbufferSurface(display, config, surfaceAttribs);
    if (surface == EGL_NO_SURFACE)
        fail("eglCreatePbufferSurface");
    if (!eglBindAPI(EGL_OPENGL_ES_API))
        fail("eglBindAPI");
    const EGLint contextAttribs[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
    EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttribs);
    if (context == EGL_NO_CONTEXT)
        fail("eglCreateContext");
    if (!eglMakeCurrent(display, surface, surface, context))
        fail("eglMakeCurrent");
    m_display = display;
    m_surface = surface;
    m_context = context;
}

EglSurface::~EglSurface()
{
    // Released first, because EGL puts off destroying a context or surface that is still current.
    eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(m_display, m_context);
    eglDestroySurface(m_display, m_surface);
    eglTerminate(m_display);
}

} // namespace host
