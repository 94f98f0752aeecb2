/*
 * Defines the interface of a drawable 2D picture whose pixels can be replaced with blt, wiped with
 * clear and read with getData. The draw overloads go from a pixel rectangle to free corners with
 * texture coordinates, a shader and colours. RenderBatcher keeps such an image with its batch and
 * asks it for its texture only when the batch is drawn.
 */
#pragma once

#include "gr/ContextObject.h"
#include "img/SurfaceFormat.h"
#include "math/float2.h"
#include "math/float3.h"
#include "math/float4.h"

namespace gr {

class Context;
class Shader;
class Texture;

// A 2D picture over a texture, drawn as screen-space quads.
class Image : public ContextObject
{
public:
    Image() : ContextObject(CLASSID_IMAGE) {}

    // At (x, y), source rectangle (srcX, srcY, srcWidth, srcHeight), drawn width x height.
    virtual void draw(Context* context, float x, float y, int srcX, int srcY, int srcWidth, int srcHeight,
                      float width, float height) = 0;
    virtual void draw(Context* context, float x, float y, float width, float height,
                      const math::float2* textureCoordinates) = 0;
    virtual void draw(Context* context, const math::float3* corners, const math::float2* textureCoordinates,
                      Shader* shader) = 0;
    virtual void draw(Context* context, const math::float3* corners, const math::float2* textureCoordinates,
                      const math::float4* colors, Shader* shader) = 0;
    virtual void blt(int x, int y, const void* data, int pitch, int mipLevel, int width, int height,
                     const img::SurfaceFormat& format) = 0;
    virtual void clear() = 0;
    virtual int width() const = 0;
    virtual int height() const = 0;
    virtual img::SurfaceFormat format() const = 0;
    virtual void getData(void** data, int* pitch) const = 0;
    // Null unless a derived class overrides it; RenderBatcher::draw binds whatever this returns as
    // BASEMAP.
    virtual Texture* getTexture() const { return nullptr; }
};

} // namespace gr
