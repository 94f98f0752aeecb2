/*
 * Reads the current surface's pixels with glReadPixels and copies the rows in reverse order, so
 * the image starts at its top.
 */
#include "BackBuffer.h"

#include <GLES2/gl2.h>

#include <cstring>

namespace host {

std::vector<uint8_t> readBackBuffer(int width, int height)
{
    const size_t row = static_cast<size_t>(width) * 4;
    std::vector<uint8_t> gl(row * static_cast<size_t>(height));
    // Replaces whatever alignment was set before: with 8, rows of 12 bytes would be padded to 16
    // and overrun the buffer.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, gl.data());
    // GL's first row is the bottom one.
    std::vector<uint8_t> top(gl.size());
    for (int y = 0; y < height; ++y)
        std::memcpy(&top[static_cast<size_t>(y) * row], &gl[static_cast<size_t>(height - 1 - y) * row], row);
    return top;
}

} // namespace host
