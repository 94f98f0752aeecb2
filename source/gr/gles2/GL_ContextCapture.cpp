// Screen capture, and rebuilding textures and the GL shadow when the GL context is lost.
#include "gr/GraphicsException.h"
#include "gr/Image.h"
#include "gr/RenderBatcher.h"
#include "gr/gles2/GL_Context.h"
#include "gr/gles2/GL_Texture.h"
#include "img/ImageWriter.h"
#include "io/ByteArrayOutputStream.h"
#include "io/FileOutputStream.h"
#include "io/IOException.h"
#include "lang/Format.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace gr::gles2 {

namespace {

bool writable(io::FileFormat format)
{
    return format == io::FILEFORMAT_PNG || format == io::FILEFORMAT_JPG || format == io::FILEFORMAT_RAW;
}

// The pixels of a w x h target, refused with the standard length error when they do
// not fit the buffers: the writer and the image take their byte counts as ints.
size_t capturePixels(int w, int h)
{
    // Multiplied in 64 bits so the product cannot wrap. At 4 bytes a pixel the limit is 536870911
    // pixels: 32768x16384 is refused by a single pixel, while an empty target passes.
    if (w < 0 || h < 0 || int64_t(w) * int64_t(h) > int64_t(std::numeric_limits<int>::max() / 4))
        throw std::length_error("Capture of " + std::to_string(w) + "x" + std::to_string(h) +
                                " pixels does not fit the buffers");
    return size_t(w) * size_t(h);
}

} // namespace

void GL_Context::capture(io::OutputStream& out, io::FileFormat format)
{
    // Draws still queued in the batcher would otherwise be absent from the pixels read back.
    getBatcher()->flush();
    const int w = m_renderTarget ? m_renderTarget->width() : m_width;
    const int h = m_renderTarget ? m_renderTarget->height() : m_height;
    std::vector<uint32_t> bottomUp(capturePixels(w, h));
    std::vector<uint32_t> topDown(bottomUp.size());
    glReadPixels(m_viewport.left(), h - m_viewport.bottom(), w, h, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
    // GL returns the bottom row first, so row 0 of the output comes from row h - 1. Four-byte
    // pixels fill each row to a multiple of 4, so the default pack alignment adds no padding
    // between rows.
    for (int row = 0; row < h; ++row)
        std::copy_n(bottomUp.data() + size_t(h - 1 - row) * size_t(w), w, topDown.data() + size_t(row) * size_t(w));
    const img::SurfaceFormat rgba(img::SurfaceFormat::A8B8G8R8);
    img::ImageWriter::write(out, format, topDown.data(), w, h, rgba, rgba);
}

void GL_Context::capture(const std::string& path)
{
    // Refused before the file is opened, so an existing file is not emptied for nothing.
    const io::FileFormat format = io::guessFileFormat(path);
    if (!writable(format))
        throw io::IOException(lang::Format("Unsupported ImageWriter file format {0}", io::toString(format)));
    // Called only for its exception; the stream overload repeats the check when it sizes its
    // buffers.
    capturePixels(m_renderTarget ? m_renderTarget->width() : m_width,
                  m_renderTarget ? m_renderTarget->height() : m_height);
    io::FileOutputStream out(path);
    capture(out, format);
    out.close();
}

// The frame goes into the image's own format and size: the top-left part that both
// hold, converted from the frame's bytes.
Image* GL_Context::capture(Image* image)
{
    const int w = m_renderTarget ? m_renderTarget->width() : m_width;
    const int h = m_renderTarget ? m_renderTarget->height() : m_height;
    capturePixels(w, h);
    const img::SurfaceFormat rgba(img::SurfaceFormat::A8B8G8R8);
    if (image) {
        const img::SurfaceFormat format = image->format();
        GLenum glFormat, glType;
        // Only the verdict of toGL matters here. A compressed or unmappable image is refused
        // before the frame is read, and is left untouched.
        if (format.isCompressed() || !GL_Texture::toGL(format, &glFormat, &glType))
            throw GraphicsException(lang::Format(
                "gr::Context::capture: the frame cannot be converted into an image of format {0}", format.toString()));
    }
    io::ByteArrayOutputStream bytes;
    capture(bytes, io::FILEFORMAT_RAW);
    const bool made = image == nullptr;
    // Made only after the read has succeeded, so a failed capture leaves no new image behind.
    if (made)
        image = createImage(w, h, 0, rgba, USAGE_STATIC);
    try {
        const img::SurfaceFormat format = image->format();
        // The smaller of both sizes: an 800x600 frame into a 512x512 image fills all 512x512, and
        // into a 1024x1024 image only its top-left 800x600.
        const int cw = std::min(w, image->width());
        const int ch = std::min(h, image->height());
        const uint8_t* frame = reinterpret_cast<const uint8_t*>(bytes.data().data());
        // The frame can be handed over as it is only when its rows are exactly cw pixels long,
        // since the pitch passed is that of cw pixels. A narrower image needs its rows packed
        // first, even in the same format.
        if (format == rgba && cw == w) {
            image->blt(0, 0, frame, format.getMemoryUsage(cw, 1), 0, cw, ch, format);
        } else {
            const size_t row = size_t(format.getMemoryUsage(cw, 1));
            std::vector<uint8_t> converted(row * size_t(ch));
            // Source rows stay w * 4 bytes apart whatever part of them is used: for 512 of 800
            // pixels, each step is 3200 bytes.
            for (int y = 0; y < ch; ++y)
                format.copyPixels(converted.data() + row * size_t(y), img::SurfaceFormat(), nullptr, rgba,
                                  frame + size_t(y) * size_t(w) * 4, img::SurfaceFormat(), nullptr, cw, 0);
            image->blt(0, 0, converted.data(), int(row), 0, cw, ch, format);
        }
    } catch (...) {
        // A caller's own image stays the caller's on failure; only the one made here is deleted.
        if (made)
            delete image;
        throw;
    }
    return image;
}

void GL_Context::hibernateContext()
{
    // Made again by the next draw: buffer names do not outlive a lost context.
    releaseStreamBuffer();
    if (!isTextureShadowingEnabled())
        return;
    GL_State& shadow = GL_State::sm_current;
    // Clears GL and its shadow together, unit by unit, before the textures are deallocated, so
    // that the shadow keeps no old texture name. Unit 0 is left active in both.
    for (int unit = 0; unit < GL_State::TEXTURE_UNITS; ++unit) {
        shadow.activeTexture = GLenum(GL_TEXTURE0 + unit);
        glActiveTexture(shadow.activeTexture);
        shadow.boundTextures[unit] = 0;
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    shadow.activeTexture = GL_TEXTURE0;
    glActiveTexture(GL_TEXTURE0);
    // The textures stay registered, because resumeContext walks the same list to rebuild them.
    for (GL_Texture* texture : m_textures)
        texture->deallocate();
    releaseBackBuffer();
    glFinish();
}

// Counterpart of hibernateContext, under the same shadowing condition. Each texture object is
// filled again in place, so pointers to it stay valid: first storage with its creation parameters,
// then its kept uploads in the order they are stored.
void GL_Context::resumeContext()
{
    if (!isTextureShadowingEnabled())
        return;
    createBackBuffer();
    for (GL_Texture* texture : m_textures) {
        texture->allocate(this, texture->createdWidth(), texture->createdHeight(), texture->createdMipLevels(),
                          texture->createdFormat(), texture->createdUsage());
        for (const auto& s : texture->shadows()) {
            texture->setReplaying(true);
            try {
                texture->blt(s->x, s->y, s->data.get(), s->pitch, s->mipLevel, s->width, s->height, s->format);
            } catch (...) {
                // The flag is dropped on this path too, or a failed upload would leave the texture
                // marked as replaying.
                texture->setReplaying(false);
                throw;
            }
            texture->setReplaying(false);
        }
    }
    glFinish();
}

void GL_Context::saveCachedState(const std::string& name)
{
    // Copies the shadow only and makes no GL call; saving under a name already used replaces the
    // earlier copy.
    m_savedStates[name] = GL_State::sm_current;
}

// Puts back the shadow without touching GL, so it fits only when GL itself is already in the saved
// state; otherwise later changes would be compared with wrong values. An unknown name does
// nothing.
void GL_Context::restoreCachedState(const std::string& name)
{
    const auto it = m_savedStates.find(name);
    if (it != m_savedStates.end())
        GL_State::sm_current = it->second;
}

void GL_Context::resetCachedState()
{
    // The copies in m_savedStates are kept, so names saved earlier can still be restored.
    GL_State::reset();
}

} // namespace gr::gles2
