#pragma once

#include "img/SurfaceFormat.h"
#include "io/FileFormat.h"
#include "io/OutputStream.h"

namespace img {

// Writes one surface as PNG, JPEG (quality 100) or raw bytes. Rows of pixels are
// packed; the first row becomes the top of the picture.
class ImageWriter
{
public:
    // The last format is not consulted.
    static void write(io::OutputStream& out, io::FileFormat fileFormat, const void* pixels, int width, int height,
                      SurfaceFormat format, SurfaceFormat);
    static void writePNG(io::OutputStream& out, const void* pixels, int width, int height, SurfaceFormat format);
    static void writeJPG(io::OutputStream& out, const void* pixels, int width, int height, SurfaceFormat format,
                         int quality);
};

} // namespace img
