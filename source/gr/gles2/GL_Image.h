#pragma once

#include "gr/Context.h"
#include "gr/Image.h"
#include "gr/Texture.h"
#include "lang/Ptr.h"

namespace gr::gles2 {

class GL_Context;

// A 2D image over one texture, drawn as screen-space quads through the context's
// batcher. Screen points are pixels with y growing downward.
class GL_Image : public Image
{
public:
    GL_Image(GL_Context* context, int width, int height, int mipLevels, img::SurfaceFormat format,
             Context::UsageFlags usage);
    ~GL_Image() override;
    GL_Image(const GL_Image&) = delete;
    GL_Image& operator=(const GL_Image&) = delete;

    // The context arguments are ignored: the image draws with its own context.
    void draw(Context* context, float x, float y, int srcX, int srcY, int srcWidth, int srcHeight, float width,
              float height) override;
    void draw(Context* context, float x, float y, float width, float height,
              const math::float2* textureCoordinates) override;
    void draw(Context* context, const math::float3* corners, const math::float2* textureCoordinates,
              Shader* shader) override;
    void draw(Context* context, const math::float3* corners, const math::float2* textureCoordinates,
              const math::float4* colors, Shader* shader) override;

    void blt(int x, int y, const void* data, int pitch, int mipLevel, int width, int height,
             const img::SurfaceFormat& format) override
    {
        m_texture->blt(x, y, data, pitch, mipLevel, width, height, format);
    }
    void lock(LockType type) override { m_texture->lock(type); }
    void unlock() override { m_texture->unlock(); }
    void getData(void** data, int* pitch) const override { m_texture->getData(data, pitch); }
    void clear() override {}
    int width() const override { return m_width; }
    int height() const override { return m_height; }
    img::SurfaceFormat format() const override { return m_texture->format(); }
    Texture* getTexture() const override { return m_texture.ptr(); }

private:
    // Places a width x height quad at (x, y) with the 2D state and queues it unless it
    // lies off screen; placeRotated does it under a rotated state.
    void place(float x, float y, float width, float height, const math::float2* textureCoordinates);
    void placeRotated(float x, float y, float width, float height, const math::float2* textureCoordinates);
    void queue(const math::float3* corners, const math::float2* textureCoordinates, const math::float4* colors,
               Shader* shader);
    static Shader* spriteShader(GL_Context& gl, bool alpha);
    // GraphicsException once the context is gone.
    GL_Context& context() const;

    lang::Ptr<ContextLink> m_link;
    lang::Ptr<Texture> m_texture;
    int m_width;
    int m_height;
    // Whether the texture's format has alpha: fixed with the texture.
    bool m_alpha;
};

} // namespace gr::gles2
