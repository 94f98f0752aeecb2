#pragma once

#include <string>
#include <vector>

namespace host {

// An X11 window of a fixed size with an OpenGL ES 2 window surface (EGL on Mesa's
// software renderer), current on the thread that made it. Its mouse and keyboard come
// out as the Java driver's input lines; host::readBackBuffer reads a frame before swap().
class WindowSurface
{
public:
    // Throws std::runtime_error without an X display or when EGL fails.
    WindowSurface(int width, int height, const char* title);
    ~WindowSurface();
    WindowSurface(const WindowSurface&) = delete;
    WindowSurface& operator=(const WindowSurface&) = delete;

    int width() const { return m_width; }
    int height() const { return m_height; }

    // Appends the input since the last call, one line an event ("down 40 30",
    // "key 67 1 8"). False once the window was closed or Escape pressed.
    bool poll(std::vector<std::string>& lines);

    // Shows the frame drawn; nothing once the window is closed.
    void swap();

private:
    void* m_x = nullptr;
    unsigned long m_window = 0;
    unsigned long m_colormap = 0;
    unsigned long m_deleteWindow = 0;
    void* m_display = nullptr;
    void* m_surface = nullptr;
    void* m_context = nullptr;
    int m_width;
    int m_height;
    bool m_pressed = false;
    bool m_open = true;
    // Destroyed by someone else: nothing may touch it any more.
    bool m_destroyed = false;

    void close(const char* reason);
    void release();
};

} // namespace host
