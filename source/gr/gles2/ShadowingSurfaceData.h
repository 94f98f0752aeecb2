#pragma once

#include "img/SurfaceFormat.h"
#include "lang/Object.h"

#include <memory>

namespace gr::gles2 {

// CPU copy of one texture upload, replayed when the GL context comes back.
class ShadowingSurfaceData : public lang::Object
{
public:
    // Copies the format's memory use for width x height bytes of data.
    ShadowingSurfaceData(int x, int y, const void* data, int pitch, int mipLevel, int width, int height,
                         img::SurfaceFormat format);

    int x, y;
    std::unique_ptr<unsigned char[]> data;
    int pitch;
    int mipLevel;
    int width, height;
    img::SurfaceFormat format;
};

} // namespace gr::gles2
