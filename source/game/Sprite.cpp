/*
 * Draws a rectangle of an image, either at an anchored position or on four transformed corners.
 * The texture coordinates are worked out once, in the constructor, while the image is looked up at
 * each draw. That lookup goes through the sheet until leaveSheet cuts the link, and through the
 * sprite's own reference afterwards. Without an image, drawing does nothing.
 */
#include "game/Sprite.h"

#include "game/SpriteSheet.h"
#include "gr/Image.h"
#include "gr/Texture.h"
#include "math/Transform.h"
#include "math/float3.h"

namespace game {

Sprite::Sprite(SpriteSheet* sheet_, const std::string& name_, int x_, int y_, int w, int h, int pivotX_, int pivotY_)
    : name(name_), x(int16_t(x_)), y(int16_t(y_))
{
    data.sheet = sheet_;
    data.width = int16_t(w);
    data.height = int16_t(h);
    data.pivotX = int16_t(pivotX_);
    data.pivotY = int16_t(pivotY_);
    math::float2* texCoords = data.texCoords;
    // Zeroed first, since a sheet without a texture leaves the constructor early.
    for (int i = 0; i < 4; ++i)
        texCoords[i] = math::float2(0.f, 0.f);
    gr::Image* image = data.sheet ? data.sheet->getImage() : nullptr;
    gr::Texture* texture = image ? image->getTexture() : nullptr;
    if (!texture)
        return;
    const float texW = float(texture->width());
    const float texH = float(texture->height());
    // Pixels become fractions of the texture: x 64 and width 32 on a texture 256 wide give 0.25
    // and 0.375.
    const float uLeft = float(x) / texW, uRight = float(x + data.width) / texW;
    const float vTop = float(y) / texH, vBottom = float(y + data.height) / texH;
    texCoords[0] = math::float2(uLeft, vTop);
    texCoords[1] = math::float2(uRight, vTop);
    texCoords[2] = math::float2(uLeft, vBottom);
    texCoords[3] = math::float2(uRight, vBottom);
}

Sprite::~Sprite() = default;

gr::Image* Sprite::image() const
{
    return data.sheet ? data.sheet->getImage() : kept.ptr();
}

void Sprite::leaveSheet()
{
    // The image has to be taken before the sheet pointer is cleared. A second call finds no sheet
    // and leaves the kept image alone.
    if (data.sheet)
        kept = data.sheet->getImage();
    data.sheet = nullptr;
}

void Sprite::DrawData::draw(gr::Context* context, float px, float py, float w, float h, Anchor anchor) const
{
    // With a null sheet this draws nothing; Sprite's own draws pass image() instead, which also
    // covers a kept image.
    draw(sheet ? sheet->getImage() : nullptr, context, px, py, w, h, anchor);
}

void Sprite::DrawData::draw(gr::Image* image, gr::Context* context, float px, float py, float w, float h,
                            Anchor anchor) const
{
    // A sheet without its image (unloaded, or read without it) draws nothing.
    if (!image)
        return;
    // The anchored point of the unscaled sprite at (px, py).
    switch (anchor.v) {
    // The shift halves in whole pixels: a height of 5 moves py from 100 to 98, not 97.5.
    case Anchor::VCENTER: py -= float(height >> 1); break;
    case Anchor::BOTTOM: py -= float(height); break;
    case Anchor::BASELINE:
    case Anchor::VPIVOT: py -= float(pivotY); break;
    default: break;
    }
    switch (anchor.h) {
    case Anchor::HCENTER: px -= float(width >> 1); break;
    case Anchor::RIGHT: px -= float(width); break;
    case Anchor::HPIVOT: px -= float(pivotX); break;
    default: break;
    }
    image->draw(context, px, py, w, h, texCoords);
}

void Sprite::draw(gr::Context* context, const math::Transform& transform, const math::float2* corners,
                  gr::Shader* shader, math::float4* colours) const
{
    gr::Image* image = this->image();
    if (!image)
        return;
    math::float3 points[4];
    for (int i = 0; i < 4; ++i) {
        const math::float3 p(corners[i].x, corners[i].y, 0.f);
        // Only a 3D transform can move the corners out of the plane, so it goes through the full
        // matrix; other modes use the 2D path and keep z at 0.
        if (transform.getMode() == math::Transform::MODE_3D) {
            points[i] = transform.toFloat3x4().transform(p);
        } else {
            const math::float2 q = transform.transform(corners[i]);
            points[i] = math::float3(q.x, q.y, 0.f);
        }
    }
    image->draw(context, points, data.texCoords, colours, shader);
}

void Sprite::draw(gr::Context* context, const math::Transform& transform, const math::float2* corners,
                  gr::Shader* shader) const
{
    draw(context, transform, corners, shader, nullptr);
}

} // namespace game
