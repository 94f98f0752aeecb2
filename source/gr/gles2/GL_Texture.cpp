/*
 * Creates 2D textures, optionally with a framebuffer and depth buffer to render into, and uploads
 * pixels to them. While the context has shadowing enabled, blt also passes a record of the upload
 * to keepShadow, which drops records the new one covers and lets mergeShadows fold a level's
 * records into one image. The records stay in upload order, because later ones paint over earlier
 * ones. The GL names belong to the object and are freed in deallocate, which the destructor,
 * allocate and a failed construction share.
 */
#include "gr/gles2/GL_Texture.h"

#include "gr/Context.h"
#include "gr/GraphicsException.h"
#include "gr/gles2/GL_Context.h"
#include "gr/gles2/GL_State.h"
#include "lang/Exception.h"

#include <GLES2/gl2ext.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace gr::gles2 {

namespace {

bool isPowerOfTwo(int v)
{
    // Clearing the lowest set bit leaves 0 only for a single bit: 64 & 63 is 0, 96 & 95 is 64. The
    // sign test keeps 0 and negative sizes out.
    return v > 0 && (v & (v - 1)) == 0;
}


void mapFormat(img::SurfaceFormat format, GLenum* glFormat, GLenum* glType)
{
    if (!GL_Texture::toGL(format, glFormat, glType))
        throw GraphicsException(lang::Format("Unsupported texture format: {0}", format.toString()));
}

} // namespace

// Compressed formats have no pixel type, so glType becomes 0. On an unknown format both outputs
// keep their old values, so they may be read only after a true result.
bool GL_Texture::toGL(img::SurfaceFormat format, GLenum* glFormat, GLenum* glType)
{
    using SF = img::SurfaceFormat;
    GLenum f = 0, t = 0;
    switch (format.type()) {
    case SF::R8G8B8:
    case SF::B8G8R8:
        f = GL_RGB, t = GL_UNSIGNED_BYTE;
        break;
    case SF::A8R8G8B8:
    case SF::A8B8G8R8:
        f = GL_RGBA, t = GL_UNSIGNED_BYTE;
        break;
    case SF::R5G6B5:
        f = GL_RGB, t = GL_UNSIGNED_SHORT_5_6_5;
        break;
    case SF::R4G4B4A4:
        f = GL_RGBA, t = GL_UNSIGNED_SHORT_4_4_4_4;
        break;
    case SF::R5G5B5A1:
        f = GL_RGBA, t = GL_UNSIGNED_SHORT_5_5_5_1;
        break;
    case SF::L8:
        f = GL_LUMINANCE, t = GL_UNSIGNED_BYTE;
        break;
    case SF::A8L8:
        f = GL_LUMINANCE_ALPHA, t = GL_UNSIGNED_BYTE;
        break;
    case SF::A8:
        f = GL_ALPHA, t = GL_UNSIGNED_BYTE;
        break;
    case SF::RGB_PVRTC_GL_2BPP:
        f = GL_COMPRESSED_RGB_PVRTC_2BPPV1_IMG;
        break;
    case SF::RGBA_PVRTC_GL_2BPP:
        f = GL_COMPRESSED_RGBA_PVRTC_2BPPV1_IMG;
        break;
    case SF::RGB_PVRTC_GL_4BPP:
        f = GL_COMPRESSED_RGB_PVRTC_4BPPV1_IMG;
        break;
    case SF::RGBA_PVRTC_GL_4BPP:
        f = GL_COMPRESSED_RGBA_PVRTC_4BPPV1_IMG;
        break;
    case SF::ETC1_RGB_4BPP:
        f = GL_ETC1_RGB8_OES;
        break;
    default:
        return false;
    }
    *glFormat = f;
    *glType = t;
    return true;
}

GL_Texture::GL_Texture(GL_Context* context, int width, int height, int mipLevels, img::SurfaceFormat format,
                       int usage)
    : m_link(context->link()), m_texture(0), m_framebuffer(0), m_renderbuffer(0), m_width(width), m_height(height),
      m_format(format), m_createdWidth(width), m_createdHeight(height), m_createdMipLevels(mipLevels),
      m_createdFormat(format), m_createdUsage(usage), m_locked(false), m_replaying(false)
{
    // No destructor runs for a texture that fails here: free what GL made.
    try {
        // The GL names are set to 0 before this, so deallocate frees only what allocate got to
        // create.
        allocate(context, width, height, mipLevels, format, usage);
    } catch (...) {
        deallocate();
        throw;
    }
}

GL_Context* GL_Texture::liveContext() const
{
    return m_link ? static_cast<GL_Context*>(m_link->context()) : nullptr;
}

GL_Texture::~GL_Texture()
{
    // A texture that outlives its context has no registry to leave.
    if (GL_Context* context = liveContext())
        context->removeTexture(this);
    deallocate();
}

void GL_Texture::allocate(GL_Context* context, int width, int height, int mipLevels, img::SurfaceFormat format,
                          int usage)
{
    deallocate();
    m_link = context->link();
    m_width = width;
    m_height = height;
    m_format = format;

    // Counts the levels below the base: 256x64 halves from 256 to 1 in 8 steps. mipLevels is
    // counted the same way, without level 0.
    int chain = 0;
    for (int size = std::max(width, height); size > 1; size >>= 1)
        ++chain;

    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    if (width > maxSize || height > maxSize)
        throw GraphicsException(lang::Format("Texture is too large: {0}x{1}, maximum supported size: {2}x{3}",
                                             width, height, maxSize, maxSize));
    const bool renderTarget = (usage & (Context::USAGE_RENDERTARGET | Context::USAGE_RENDERTARGET_NO_ROTATE)) != 0;

    glGenTextures(1, &m_texture);
    GL_State::bindTexture(0, m_texture);

    GLenum glFormat, glType;
    mapFormat(format, &glFormat, &glType);

    // GL ES treats a texture with a mipmap filter and an incomplete chain as unusable, so only the
    // full count gets that filter.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, mipLevels == chain ? GL_LINEAR_MIPMAP_NEAREST : GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);

    if ((!isPowerOfTwo(width) || !isPowerOfTwo(height)) && !GL_Context::isExtensionSupported("GL_OES_texture_npot")) {
        if (mipLevels > 0)
            throw GraphicsException(lang::Format("Mipmapping is not supported with non power-of-two textures"));
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }

    // Reserves storage only. Level 7 of 256x64 is 2x1, as 64 >> 7 would be 0. Compressed levels
    // get their storage from glCompressedTexImage2D in blt.
    if (!format.isCompressed())
        for (int i = 0; i <= mipLevels; ++i)
            glTexImage2D(GL_TEXTURE_2D, i, GLint(glFormat), std::max(1, width >> i), std::max(1, height >> i), 0,
                         glFormat, glType, nullptr);

    if (renderTarget) {
        glGenFramebuffers(1, &m_framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_texture, 0);
        glGenRenderbuffers(1, &m_renderbuffer);
        glBindRenderbuffer(GL_RENDERBUFFER, m_renderbuffer);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT16, width, height);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, m_renderbuffer);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        // A new target starts transparent magenta with cleared depth.
        GL_State::setDepthMask(true);
        GL_State::setClearColor(1.f, 0.f, 1.f, 0.f);
        // glClear writes depth only while the depth mask is on, so the mask is switched on before
        // and left off afterwards.
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        GL_State::setDepthMask(false);
        glBindRenderbuffer(GL_RENDERBUFFER, 0);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }

    GL_State::bindTexture(0, 0);
}

void GL_Texture::deallocate()
{
    if (m_texture) {
        GLint units = 0;
        glGetIntegerv(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, &units);
        // Drops whatever texture each unit held, not just this one, and ends with unit 0 active.
        // If the record kept the deleted name and GL gave it to a new texture, binding that one
        // would be skipped.
        for (int unit = std::min(int(units), GL_State::TEXTURE_UNITS) - 1; unit >= 0; --unit)
            GL_State::bindTexture(unit, 0);
        glDeleteTextures(1, &m_texture);
        m_texture = 0;
    }
    if (m_renderbuffer) {
        glDeleteRenderbuffers(1, &m_renderbuffer);
        m_renderbuffer = 0;
    }
    if (m_framebuffer) {
        glDeleteFramebuffers(1, &m_framebuffer);
        m_framebuffer = 0;
    }
    glFinish();
}

void GL_Texture::blt(int x, int y, const void* data, int pitch, int mipLevel, int width, int height,
                     const img::SurfaceFormat& format)
{
    if (width < 0 || height < 0)
        throw GraphicsException(lang::Format("Cannot upload {0}x{1} pixels", width, height));
    if (width == 0 || height == 0)
        return;
    GL_Context* context = liveContext();
    // m_replaying keeps uploads made during a replay from being recorded a second time.
    if (context && context->isTextureShadowingEnabled() && !m_replaying)
        keepShadow(new ShadowingSurfaceData(x, y, data, pitch, mipLevel, width, height, format));

    GL_State::bindTexture(0, m_texture);
    GLenum glFormat, glType;
    mapFormat(format, &glFormat, &glType);
    if (format.isCompressed()) {
        glCompressedTexImage2D(GL_TEXTURE_2D, mipLevel, glFormat, width, height, 0,
                               format.getMemoryUsage(width, height), data);
    } else {
        // GL's default alignment of 4 would expect padded rows: three RGB pixels are 9 bytes, yet
        // it would step 12. With 1, rows in data must follow each other without gaps.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexSubImage2D(GL_TEXTURE_2D, mipLevel, x, y, width, height, glFormat, glType, data);
    }
    glFlush();
    GL_State::bindTexture(0, 0);
}

void GL_Texture::keepShadow(const lang::Ptr<ShadowingSurfaceData>& shadow)
{
    // A compressed upload defines its whole level; another one replaces what it covers.
    const auto covered = [&](const lang::Ptr<ShadowingSurfaceData>& s) {
        return s->mipLevel == shadow->mipLevel
               && (shadow->format.isCompressed()
                   || (s->x >= shadow->x && s->y >= shadow->y
                       && int64_t(s->x) + s->width <= int64_t(shadow->x) + shadow->width
                       && int64_t(s->y) + s->height <= int64_t(shadow->y) + shadow->height));
    };
    // Removal comes before the append so that the new record cannot match itself. A new 64x64 at
    // 0,0 drops an older 32x32 at 16,16, as 48 <= 64; one that only partly overlaps stays. The
    // 64-bit sums avoid overflow.
    std::erase_if(m_shadows, covered);
    m_shadows.push_back(shadow);
    mergeShadows(shadow->mipLevel);
}

void GL_Texture::mergeShadows(int level)
{
    if (m_format.isCompressed() || level < 0 || level >= 31)
        return;
    const int levelWidth = std::max(1, m_createdWidth >> level);
    const int levelHeight = std::max(1, m_createdHeight >> level);
    const int64_t levelBytes = m_format.getMemoryUsage(levelWidth, levelHeight);
    GLenum glFormat, glType;
    if (!toGL(m_format, &glFormat, &glType))
        return;
    // Kept as they came while they are small beside the level: a merge copies all of it.
    int64_t bytes = 0;
    size_t records = 0;
    for (const auto& s : m_shadows) {
        if (s->mipLevel != level)
            continue;
        bytes += s->format.getMemoryUsage(s->width, s->height);
        ++records;
        // GL format and type are compared rather than the surface formats, since GL reads equal
        // pairs the same way. The bounds test also keeps the memcpy below inside the merged
        // buffer.
        GLenum f, t;
        if (!toGL(s->format, &f, &t) || f != glFormat || t != glType || s->x < 0 || s->y < 0
            || int64_t(s->x) + s->width > levelWidth || int64_t(s->y) + s->height > levelHeight)
            return; // an upload GL ES does not take as it stands
    }
    constexpr size_t kMaxRecords = 256;
    // A 256x256 level at 4 bytes a pixel is 262144 bytes, so merging starts above 524288 bytes or
    // at the 257th record. The result weighs one level, so more than that much again must arrive
    // before size triggers the next merge.
    if (bytes <= 2 * levelBytes && records <= kMaxRecords)
        return;

    // Replayed in order into one copy of the level; pixels no upload gave stay 0, as GL left them.
    const size_t pixelBytes = size_t(m_format.getMemoryUsage(1, 1));
    const size_t levelPitch = size_t(m_format.getMemoryUsage(levelWidth, 1));
    std::vector<unsigned char> merged(size_t(levelBytes), 0);
    for (const auto& s : m_shadows) {
        if (s->mipLevel != level)
            continue;
        const size_t row = size_t(s->format.getMemoryUsage(s->width, 1));
        // With 4-byte pixels and a level 64 wide, the first row of an upload at x 8, y 2 lands at
        // 2 * 256 + 8 * 4 = 544. Later records overwrite earlier ones, as in GL.
        for (int r = 0; r < s->height; ++r)
            std::memcpy(merged.data() + size_t(s->y + r) * levelPitch + size_t(s->x) * pixelBytes,
                        s->data.get() + size_t(r) * row, row);
    }
    std::erase_if(m_shadows, [level](const lang::Ptr<ShadowingSurfaceData>& s) { return s->mipLevel == level; });
    m_shadows.emplace_back(new ShadowingSurfaceData(0, 0, merged.data(), int(levelPitch), level, levelWidth,
                                                    levelHeight, m_format));
}

void GL_Texture::lock(LockType type)
{
    if (type != LOCK_READ)
        throw lang::Exception(lang::Format("Only LOCK_READ is supported when locking texture"));
    // Only the flag changes; no pixels are fetched, and getData always throws.
    m_locked = true;
}

void GL_Texture::getData(void**, int*) const
{
    throw lang::Exception(lang::Format("Texture readback is not supported by OpenGL ES"));
}

} // namespace gr::gles2
