#pragma once

#include "gr/BaseTexture.h"
#include "gr/Rect.h"

#include <string>

namespace gr {

class Texture : public BaseTexture
{
public:
    Texture() : BaseTexture(CLASSID_TEXTURE) {}

    // Copies width x height pixels of data (pitch bytes per row, in format) to (x, y) of a mipmap level.
    virtual void blt(int x, int y, const void* data, int pitch, int mipLevel, int width, int height,
                     const img::SurfaceFormat& format) = 0;
    virtual void clear() = 0;
    virtual Rect rect() const = 0;
    virtual void getData(void** data, int* pitch) const = 0;
    virtual const std::string& getName() const = 0;
    virtual void setName(const std::string& name) = 0;
};

} // namespace gr
