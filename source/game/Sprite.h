#pragma once

#include "game/Anchor.h"
#include "gr/Image.h"
#include "lang/Object.h"
#include "lang/Ptr.h"
#include "math/float2.h"
#include "math/float4.h"

#include <cstdint>
#include <string>

namespace gr {
class Context;
class Shader;
} // namespace gr

namespace math {
class Transform;
}

namespace game {

class SpriteSheet;

// A named rectangle of its sheet's image with a pivot point. It does not keep the
// sheet alive, which owns it: when the sheet goes or drops it, the sprite keeps the
// sheet's image and draws from that, and it has no sheet any more.
class Sprite : public lang::Object
{
public:
    // What a draw at a position reads, in one piece. None of it changes after the
    // sprite is made and the image is the sheet's at each draw, so a copy draws as the
    // sprite does for as long as the sprite lives.
    struct DrawData
    {
        SpriteSheet* sheet;
        int16_t width, height;
        int16_t pivotX, pivotY;
        math::float2 texCoords[4];

        void draw(gr::Context* context, float x, float y, Anchor anchor) const
        {
            draw(context, x, y, float(width), float(height), anchor);
        }
        void draw(gr::Context* context, float x, float y, float width, float height, Anchor anchor) const;
        // The same from image, which may be null.
        void draw(gr::Image* image, gr::Context* context, float x, float y, float width, float height,
                  Anchor anchor) const;
    };

    // The integers are kept as 16-bit values. Texture coordinates come from the sheet's
    // texture as it is now; without one they are 0.
    Sprite(SpriteSheet* sheet, const std::string& name, int x, int y, int w, int h, int pivotX, int pivotY);
    ~Sprite() override;

    // At its own size, the anchored point at (x, y).
    void draw(gr::Context* context, float x, float y, Anchor anchor) const
    {
        data.draw(image(), context, x, y, float(data.width), float(data.height), anchor);
    }
    // Stretched to width x height; the anchor offset still uses the sprite's own size.
    void draw(gr::Context* context, float x, float y, float width, float height, Anchor anchor) const
    {
        data.draw(image(), context, x, y, width, height, anchor);
    }
    // The image rectangle on four corners (top-left, top-right, bottom-left,
    // bottom-right) under transform; colours and shader may be null.
    void draw(gr::Context* context, const math::Transform& transform, const math::float2* corners,
              gr::Shader* shader, math::float4* colours) const;
    void draw(gr::Context* context, const math::Transform& transform, const math::float2* corners,
              gr::Shader* shader) const;

    // Null once the sheet has gone or dropped the sprite.
    SpriteSheet* getSheet() const { return data.sheet; }
    const std::string& getName() const { return name; }
    int getWidth() const { return data.width; }
    int getHeight() const { return data.height; }
    int getPivotX() const { return data.pivotX; }
    int getPivotY() const { return data.pivotY; }
    int getPositionInSheetX() const { return x; }
    int getPositionInSheetY() const { return y; }
    // Top-left, top-right, bottom-left, bottom-right.
    const math::float2* getTextureCoordinates() const { return data.texCoords; }
    const DrawData& getDrawData() const { return data; }

private:
    friend class SpriteSheet;

    // What the sprite draws from: its sheet's image, or the one it kept.
    gr::Image* image() const;
    // The sheet lets go of the sprite; it keeps the image.
    void leaveSheet();

    // The sheet, size, pivot and texture coordinates, first so that they share as few
    // cache lines as they can.
    DrawData data;
    std::string name;
    int16_t x, y;
    // The image of the sheet that let the sprite go.
    lang::Ptr<gr::Image> kept;
};

} // namespace game
