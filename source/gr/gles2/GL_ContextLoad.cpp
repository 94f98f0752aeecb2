// Textures and images from image files, with every mip level the file holds.
#include "gr/Image.h"
#include "gr/Texture.h"
#include "gr/gles2/GL_Context.h"
#include "img/ImageReader.h"
#include "io/BundleInputStream.h"
#include "io/FileFormat.h"

#include <cstdint>
#include <vector>

namespace gr::gles2 {

namespace {

// Reads every level of the reader into the surface, by blt. Returns the bytes of the
// levels after the first.
template <class Surface>
int32_t readLevels(img::ImageReader& reader, Surface* surface)
{
    const img::SurfaceFormat format = surface->format();
    int32_t extra = 0;
    for (int level = 0; level < reader.mipLevels(); ++level) {
        const int w = reader.surfaceWidth();
        const int h = reader.surfaceHeight();
        const int pitch = format.getMemoryUsage(w, 1);
        std::vector<uint8_t> buffer(size_t(format.getMemoryUsage(w, h)));
        reader.readSurface(buffer.data(), pitch, w, h, format, nullptr, img::SurfaceFormat(), 0);
        surface->blt(0, 0, buffer.data(), pitch, level, w, h, format);
        if (level > 0)
            extra += format.getMemoryUsage(w, h);
    }
    return extra;
}

} // namespace

Texture* GL_Context::createTexture(const std::string& name)
{
    lang::Ptr<io::InputStream> in = new io::BundleInputStream(name, io::BundleInputStream::READ_MODE_WHOLE);
    lang::Ptr<img::ImageReader> reader = new img::ImageReader(in, io::guessFileFormat(name));
    Texture* texture = createTexture(reader->surfaceWidth(), reader->surfaceHeight(), reader->mipLevels() - 1,
                                     reader->format(), USAGE_STATIC);
    try {
        texture->setName(name);
        statistics.textureMemory += readLevels(*reader, texture);
    } catch (...) {
        delete texture;
        throw;
    }
    return texture;
}

Image* GL_Context::createImage(io::InputStream& stream, const std::string& name)
{
    lang::Ptr<io::InputStream> in = new io::InputStream(stream);
    lang::Ptr<img::ImageReader> reader = new img::ImageReader(in, io::guessFileFormat(name));
    Image* image = createImage(reader->surfaceWidth(), reader->surfaceHeight(), reader->mipLevels() - 1,
                               reader->format(), USAGE_STATIC);
    try {
        image->getTexture()->setName(name);
        statistics.imageMemory += readLevels(*reader, image);
    } catch (...) {
        delete image;
        throw;
    }
    return image;
}

} // namespace gr::gles2
