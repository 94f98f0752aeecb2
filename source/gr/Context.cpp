/*
 * Implements the parts of the context that need no particular device: batcher ownership, platform
 * names, point rotation and image loading from streams. The image helpers open a stream and hand
 * it to the concrete context's createImage.
 */
#include "gr/Context.h"

#include "gr/RenderBatcher.h"

#include "io/AppDataInputStream.h"
#include "io/BundleInputStream.h"

namespace gr {

namespace {

// Indexed by PlatformType, so the order must follow the enum.
const char* const kPlatformNames[Context::PLATFORM_COUNT] = {"gles1", "gles2", "gl1", "gl2", "dx11", "xna"};
const char* const kPlatformDescriptions[Context::PLATFORM_COUNT] = {
    "OpenGL ES 1.1", "OpenGL ES 2.0", "OpenGL 1.4", "OpenGL 2.0", "DirectX 11", "XNA (interop)",
};

} // namespace

Context::Context() : m_link(new ContextLink(this)), m_batcher(nullptr), m_textureShadowing(false)
{
    RenderBatcher* b = new RenderBatcher(this);
    m_batcher = b;
    m_batcherOwner = b;
}

Context::~Context()
{
    // Clearing again is harmless when a derived destructor has already unlinked.
    unlink();
}

const char* Context::getString(PlatformType p)
{
    // The unsigned cast turns a negative value into a large one, so one comparison rejects both
    // ends.
    return unsigned(p) < PLATFORM_COUNT ? kPlatformNames[p] : "";
}

const char* Context::getDescription(PlatformType p)
{
    return unsigned(p) < PLATFORM_COUNT ? kPlatformDescriptions[p] : "";
}

void Context::transformPointToScreen(int& x, int& y) const
{
    const int w = width();
    const int h = height();
    // Copies are needed because x is overwritten before y is computed.
    const int x0 = x;
    const int y0 = y;
    switch (orientation()) {
    case ORIENTATION_90:
        x = y0;
        y = h - x0;
        break;
    case ORIENTATION_180:
        x = w - x0;
        y = h - y0;
        break;
    case ORIENTATION_270:
        x = w - y0;
        y = x0;
        break;
    default:
        break;
    }
}

Image* Context::createImagefromBundle(const std::string& name)
{
    io::BundleInputStream in(name, io::BundleInputStream::READ_MODE_WHOLE);
    return createImage(in, name);
}

Image* Context::createImageFromAppData(const std::string& name)
{
    io::AppDataInputStream in(name);
    return createImage(in, name);
}

} // namespace gr
