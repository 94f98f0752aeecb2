#pragma once

namespace host {

// A headless OpenGL ES 2 surface of a given size (an EGL pbuffer on Mesa's software
// renderer), current on the thread that made it. host::readBackBuffer reads it.
class EglSurface
{
public:
    // Throws std::runtime_error when EGL fails.
    EglSurface(int width, int height);
    ~EglSurface();
    EglSurface(const EglSurface&) = delete;
    EglSurface& operator=(const EglSurface&) = delete;

    int width() const { return m_width; }
    int height() const { return m_height; }

private:
    void* m_display;
    void* m_surface;
    void* m_context;
    int m_width;
    int m_height;
};

} // namespace host
