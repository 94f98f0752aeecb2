/*
 * Opens an X11 window, puts an OpenGL ES 2 context on it through EGL and turns X events into text
 * lines. The constructor builds everything in dependency order, and release() takes it down again,
 * either from the destructor or after a failed construction. In between, the caller alternates
 * poll(), which reads input and notices a close, with swap(), which shows the frame. Closing only
 * clears m_open; the X and EGL objects live until release(). The X error handler is process-wide
 * and shares two statics with the class, so they describe one window at a time.
 */
#include "WindowSurface.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace host {

namespace {

// Once the window is destroyed from outside, EGL's requests on it fail, some of
// them before its DestroyNotify is read.
::Window s_window = 0;
// Set when poll() or swap() finds the DestroyNotify, and cleared by the next constructor.
bool s_windowGone = false;

// Xlib's default handler ends the process on a protocol error. This one returns instead, so the
// program goes on; Xlib ignores the returned value.
int onXError(Display* display, XErrorEvent* error)
{
    if (s_windowGone || (s_window != 0 && error->resourceid == s_window))
        return 0;
    char text[128];
    XGetErrorText(display, error->error_code, text, sizeof text);
    std::fprintf(stderr, "catapax-host: X error: %s (request %d)\n", text, error->request_code);
    return 0;
}

// eglGetError reports the latest EGL call on this thread and resets the code, so call this before
// making another EGL call.
[[noreturn]] void fail(const char* what)
{
    throw std::runtime_error(std::string(what) + " failed with EGL error " + std::to_string(eglGetError()));
}

// A window's pixels are opaque: a config without alpha, with an X visual.
EGLConfig chooseConfig(EGLDisplay display)
{
    // The sizes are minimums and alpha is not mentioned, so configs with alpha can come back too;
    // the loop below sorts them out.
    const EGLint attribs[] = {EGL_SURFACE_TYPE, EGL_WINDOW_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_ES2_BIT,
                              EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_DEPTH_SIZE, 16, EGL_NONE};
    EGLConfig configs[64];
    EGLint count = 0;
    if (!eglChooseConfig(display, attribs, configs, 64, &count) || count < 1)
        fail("eglChooseConfig");
    EGLConfig chosen = nullptr;
    for (EGLint i = 0; i < count; ++i) {
        EGLint visual = 0, alpha = 0;
        eglGetConfigAttrib(display, configs[i], EGL_NATIVE_VISUAL_ID, &visual);
        eglGetConfigAttrib(display, configs[i], EGL_ALPHA_SIZE, &alpha);
        if (visual == 0)
            continue;
        if (alpha == 0)
            return configs[i];
        // Keeps the first config that has a visual but also alpha, as a fallback if no opaque one
        // turns up.
        if (!chosen)
            chosen = configs[i];
    }
    if (!chosen)
        throw std::runtime_error("no EGL window config has an X visual");
    return chosen;
}

std::string keyLine(int code, bool down, int character)
{
    return "key " + std::to_string(code) + " " + (down ? "1 " : "0 ") + std::to_string(character);
}

// Latin-1 keysyms are their code points; Unicode ones are 0x01000000 plus it.
unsigned codePoint(KeySym sym)
{
    // The two ranges leave out the control codes 0x00-0x1f and 0x7f-0x9f.
    if ((sym >= 0x20 && sym <= 0x7e) || (sym >= 0xa0 && sym <= 0xff))
        return static_cast<unsigned>(sym);
    // For example 0x010020ac gives 0x20ac. Surrogate values are refused because they are not
    // characters by themselves; like other keysyms without a character they give 0.
    if (sym >= 0x010000a0 && sym <= 0x0110ffff) {
        const auto c = static_cast<unsigned>(sym - 0x01000000);
        if (c < 0xd800 || c > 0xdfff)
            return c;
    }
    return 0;
}

void key(XKeyEvent& event, std::vector<std::string>& lines, bool& escape)
{
    const bool down = event.type == KeyPress;
    KeySym sym = NoSymbol;
    char typed[16];
    // The keysym returned already reflects Shift, so Shift+a gives XK_A. The text in typed is not
    // used.
    XLookupString(&event, typed, sizeof typed, &sym, nullptr);
    switch (sym) {
    case XK_Escape:
        escape = escape || down;
        return;
    case XK_BackSpace:
        lines.push_back(keyLine(67, down, 8));
        return;
    case XK_Return:
        lines.push_back(keyLine(66, down, 10));
        return;
    case XK_F1:
        lines.push_back(keyLine(4, down, 0));
        return;
    case XK_F2:
        lines.push_back(keyLine(82, down, 0));
        return;
    default:
        break;
    }
    const unsigned c = codePoint(sym);
    // A character is sent on the press alone, while the special keys above send a line for press
    // and release.
    if (!down || c == 0)
        return;
    if (c <= 0xffff) {
        lines.push_back(keyLine(0, true, static_cast<int>(c)));
    } else {
        // Above 0xffff the character goes out as a UTF-16 surrogate pair, high half first. For
        // 0x1f600 the rest is 0xf600, which gives 0xd83d and then 0xde00.
        lines.push_back(keyLine(0, true, static_cast<int>(0xd800 + ((c - 0x10000) >> 10))));
        lines.push_back(keyLine(0, true, static_cast<int>(0xdc00 + ((c - 0x10000) & 0x3ff))));
    }
}

std::string touchLine(const char* action, int x, int y)
{
    return std::string(action) + " " + std::to_string(x) + " " + std::to_string(y);
}

} // namespace

WindowSurface::WindowSurface(int width, int height, const char* title) : m_width(width), m_height(height)
{
    // The same pixels as headless: the software renderer, never a GPU.
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    // The final 0 keeps a value already set in the environment. Both are set before the first EGL
    // call, so they are in place when the driver is loaded.
    setenv("GALLIUM_DRIVER", "llvmpipe", 0);

    Display* x = XOpenDisplay(nullptr);
    if (!x)
        throw std::runtime_error("cannot open the X display (is DISPLAY set?)");
    m_x = x;
    s_windowGone = false;
    XSetErrorHandler(&onXError);
    try {
        EGLDisplay display = eglGetPlatformDisplay(EGL_PLATFORM_X11_KHR, x, nullptr);
        if (display == EGL_NO_DISPLAY)
            fail("eglGetPlatformDisplay");
        if (!eglInitialize(display, nullptr, nullptr))
            fail("eglInitialize");
        // Stored only after eglInitialize succeeded, because release() takes a non-null m_display
        // as one to terminate.
        m_display = display;
        EGLConfig config = chooseConfig(display);

        EGLint visualId = 0;
        eglGetConfigAttrib(display, config, EGL_NATIVE_VISUAL_ID, &visualId);
        XVisualInfo want{};
        want.visualid = static_cast<VisualID>(visualId);
        int found = 0;
        XVisualInfo* visual = XGetVisualInfo(x, VisualIDMask, &want, &found);
        if (!visual || found < 1)
            throw std::runtime_error("the EGL config's X visual is missing");
        const ::Window root = RootWindow(x, visual->screen);
        // A visual other than the root's needs its own colormap and an explicit border pixel;
        // otherwise XCreateWindow can fail with BadMatch.
        m_colormap = XCreateColormap(x, root, visual->visual, AllocNone);
        XSetWindowAttributes attributes{};
        attributes.colormap = m_colormap;
        attributes.background_pixmap = None;
        attributes.border_pixel = 0;
        // Motion is reported only while button 1 is held. StructureNotifyMask is what brings the
        // DestroyNotify.
        attributes.event_mask = KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask |
                                Button1MotionMask | StructureNotifyMask;
        m_window = XCreateWindow(x, root, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height), 0,
                                 visual->depth, InputOutput, visual->visual,
                                 CWColormap | CWBackPixmap | CWBorderPixel | CWEventMask, &attributes);
        XFree(visual);
        s_window = m_window;

        XStoreName(x, m_window, title);
        // The surface keeps the size the engine was started with.
        XSizeHints* hints = XAllocSizeHints();
        hints->flags = PSize | PMinSize | PMaxSize;
        hints->width = hints->min_width = hints->max_width = width;
        hints->height = hints->min_height = hints->max_height = height;
        XSetWMNormalHints(x, m_window, hints);
        XFree(hints);
        // With this protocol set, the window manager's close button arrives as a ClientMessage
        // that poll() can read, instead of the connection being cut.
        Atom deleteWindow = XInternAtom(x, "WM_DELETE_WINDOW", False);
        XSetWMProtocols(x, m_window, &deleteWindow, 1);
        m_deleteWindow = deleteWindow;
        XMapWindow(x, m_window);

        ::Window native = m_window;
        // The platform call for X11 takes a pointer to the Window, not the Window itself.
        EGLSurface surface = eglCreatePlatformWindowSurface(display, config, &native, nullptr);
        if (surface == EGL_NO_SURFACE)
            fail("eglCreatePlatformWindowSurface");
        m_surface = surface;
        if (!eglBindAPI(EGL_OPENGL_ES_API))
            fail("eglBindAPI");
        const EGLint contextAttribs[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
        EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttribs);
        if (context == EGL_NO_CONTEXT)
            fail("eglCreateContext");
        m_context = context;
        if (!eglMakeCurrent(display, surface, surface, context))
            fail("eglMakeCurrent");
        // The host paces the frames itself.
        eglSwapInterval(display, 0);
    } catch (...) {
        // The destructor does not run when a constructor throws, so what exists so far is released
        // here.
        release();
        throw;
    }
}

WindowSurface::~WindowSurface()
{
    release();
}

// EGL goes first because it still uses the X connection. The context is unbound before it is
// destroyed, since EGL delays the destruction of a current one. The error handler stays until
// after XCloseDisplay, which can still deliver late errors.
void WindowSurface::release()
{
    auto* x = static_cast<Display*>(m_x);
    if (m_display) {
        eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        if (m_context)
            eglDestroyContext(m_display, m_context);
        if (m_surface)
            eglDestroySurface(m_display, m_surface);
        eglTerminate(m_display);
    }
    if (m_window && !m_destroyed)
        XDestroyWindow(x, m_window);
    if (m_colormap)
        XFreeColormap(x, m_colormap);
    XCloseDisplay(x);
    XSetErrorHandler(nullptr);
    s_window = 0;
}

bool WindowSurface::poll(std::vector<std::string>& lines)
{
    auto* x = static_cast<Display*>(m_x);
    // Stops at a close, so events queued behind it are left unread.
    while (m_open && XPending(x) > 0) {
        XEvent event;
        XNextEvent(x, &event);
        switch (event.type) {
        case ButtonPress:
            if (event.xbutton.button == Button1 && !m_pressed) {
                m_pressed = true;
                lines.push_back(touchLine("down", event.xbutton.x, event.xbutton.y));
            }
            break;
        case MotionNotify:
            if (!m_pressed)
                break;
            // The last position of a frame is enough.
            if (!lines.empty() && lines.back().rfind("move ", 0) == 0)
                lines.pop_back();
            // Only a move at the very end of the list is replaced: down, move, move, up becomes
            // down, move, up, while a key line between two moves keeps both.
            lines.push_back(touchLine("move", event.xmotion.x, event.xmotion.y));
            break;
        case ButtonRelease:
            if (event.xbutton.button == Button1 && m_pressed) {
                m_pressed = false;
                lines.push_back(touchLine("up", event.xbutton.x, event.xbutton.y));
            }
            break;
        case KeyPress:
        case KeyRelease: {
            bool escape = false;
            key(event.xkey, lines, escape);
            if (escape)
                close("Escape pressed");
            break;
        }
        case MappingNotify:
            // Xlib caches the keyboard map; without this, XLookupString would go on using the old
            // layout.
            XRefreshKeyboardMapping(&event.xmapping);
            break;
        case ClientMessage:
            if (static_cast<unsigned long>(event.xclient.data.l[0]) == m_deleteWindow)
                close("the window was closed");
            break;
        case DestroyNotify:
            if (event.xdestroywindow.window == m_window) {
                m_destroyed = true;
                s_windowGone = true;
                close("the window was destroyed");
            }
            break;
        default:
            break;
        }
    }
    return m_open;
}

void WindowSurface::swap()
{
    if (!m_open || eglSwapBuffers(m_display, m_surface))
        return;
    // Destroyed since the last poll: a close, not a failure.
    auto* x = static_cast<Display*>(m_x);
    // Waits until the server has handled all requests, so a DestroyNotify already sent is in the
    // queue for the check below. That check also removes it, and without one the swap failure is
    // real and throws.
    XSync(x, False);
    XEvent event;
    if (!XCheckTypedWindowEvent(x, m_window, DestroyNotify, &event))
        fail("eglSwapBuffers");
    m_destroyed = true;
    s_windowGone = true;
    close("the window was destroyed");
}

// Only the first reason is printed; later calls return at once.
void WindowSurface::close(const char* reason)
{
    if (!m_open)
        return;
    m_open = false;
    std::printf("catapax-host: %s\n", reason);
}

} // namespace host
