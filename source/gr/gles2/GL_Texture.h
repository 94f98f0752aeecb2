#pragma once

#include "gr/ContextLink.h"
#include "gr/Texture.h"
#include "gr/gles2/GL_TextureObject.h"
#include "gr/gles2/ShadowingSurfaceData.h"
#include "img/SurfaceFormat.h"
#include "lang/Ptr.h"

#include <GLES2/gl2.h>

#include <string>
#include <vector>

namespace gr::gles2 {

class GL_Context;

// One GL texture with its mipmap chain; render targets also own a framebuffer with a
// 16-bit depth buffer. While the context shadows textures, the uploads are kept.
class GL_Texture : public Texture, public GL_TextureObject
{
public:
    // mipLevels counts the levels below the base level.
    GL_Texture(GL_Context* context, int width, int height, int mipLevels, img::SurfaceFormat format, int usage);
    ~GL_Texture() override;
    GL_Texture(const GL_Texture&) = delete;
    GL_Texture& operator=(const GL_Texture&) = delete;

    void allocate(GL_Context* context, int width, int height, int mipLevels, img::SurfaceFormat format, int usage);
    void deallocate();

    // Rows of data are read tightly packed; pitch is only kept with a shadow copy.
    void blt(int x, int y, const void* data, int pitch, int mipLevel, int width, int height,
             const img::SurfaceFormat& format) override;
    void lock(LockType type) override;
    void unlock() override { m_locked = false; }
    void getData(void** data, int* pitch) const override;
    void clear() override {}

    int width() const override { return m_width; }
    int height() const override { return m_height; }
    img::SurfaceFormat format() const override { return m_format; }
    Rect rect() const override { return Rect(0, 0, m_width, m_height); }
    int pitch() const { return m_format.getMemoryUsage(m_width, 1); }
    const std::string& getName() const override { return m_name; }
    void setName(const std::string& name) override { m_name = name; }

    GLuint textureObject() const override { return m_texture; }
    GLuint framebuffer() const { return m_framebuffer; }
    GLuint renderbuffer() const { return m_renderbuffer; }
    bool isLocked() const { return m_locked; }

    // Creation parameters, for rebuilding.
    int createdWidth() const { return m_createdWidth; }
    int createdHeight() const { return m_createdHeight; }
    int createdMipLevels() const { return m_createdMipLevels; }
    img::SurfaceFormat createdFormat() const { return m_createdFormat; }
    int createdUsage() const { return m_createdUsage; }

    const std::vector<lang::Ptr<ShadowingSurfaceData>>& shadows() const { return m_shadows; }
    // Set while the context replays the shadows, so they are not recorded again.
    void setReplaying(bool replaying) { m_replaying = replaying; }

    // GL format and type for a surface format (type 0 for compressed ones); false
    // when GL ES cannot hold it.
    static bool toGL(img::SurfaceFormat format, GLenum* glFormat, GLenum* glType);

private:
    // Keeps what a lost context needs to rebuild the texture, within about twice its size.
    void keepShadow(const lang::Ptr<ShadowingSurfaceData>& shadow);
    void mergeShadows(int level);

    // Null once the context is gone.
    GL_Context* liveContext() const;

    lang::Ptr<ContextLink> m_link;
    GLuint m_texture;
    GLuint m_framebuffer;
    GLuint m_renderbuffer;
    int m_width;
    int m_height;
    img::SurfaceFormat m_format;
    int m_createdWidth;
    int m_createdHeight;
    int m_createdMipLevels;
    img::SurfaceFormat m_createdFormat;
    int m_createdUsage;
    bool m_locked;
    std::vector<lang::Ptr<ShadowingSurfaceData>> m_shadows;
    bool m_replaying;
    std::string m_name;
};

} // namespace gr::gles2
