/*
 * Takes a private copy of the uploaded pixels at construction, so src need not outlive the call.
 */
#include "gr/gles2/ShadowingSurfaceData.h"

#include <cstring>

namespace gr::gles2 {

ShadowingSurfaceData::ShadowingSurfaceData(int x0, int y0, const void* src, int rowPitch, int level, int w, int h,
                                           img::SurfaceFormat f)
    : x(x0), y(y0), pitch(rowPitch), mipLevel(level), width(w), height(h), format(f)
{
    // The format's size for w x h sets the copy length; rowPitch is stored but not used.
    const size_t bytes = size_t(f.getMemoryUsage(w, h));
    data.reset(new unsigned char[bytes]);
    std::memcpy(data.get(), src, bytes);
}

} // namespace gr::gles2
