#pragma once

#include "game/Anchor.h"
#include "game/Sprite.h"
#include "game/SpriteSheet.h"
#include "lang/Object.h"
#include "lang/Ptr.h"

#include <string>
#include <vector>

namespace gr {
class Context;
}

namespace game {

// Several sprites placed around a common origin and drawn as one.
class CompoSprite : public lang::Object
{
public:
    struct Entry
    {
        std::string name;
        Sprite* sprite;
        // Where the sprite's pivot lies, relative to the origin.
        float x, y;
        // Keep the sprite and its sheet (with the image it draws from) alive while the
        // entry exists, so a sheet released or a sprite replaced under the composite
        // cannot leave it pointing at freed objects.
        lang::Ptr<Sprite> spriteRef;
        lang::Ptr<SpriteSheet> sheet;
    };

    CompoSprite();
    ~CompoSprite() override;

    void addSprite(const std::string& name, float x, float y, Sprite* sprite);
    // Does nothing for an index outside 0 to count - 1.
    void removeSprite(int index);
    // Null for an index outside 0 to count - 1.
    Entry* getSpriteEntry(int index);
    int getSpriteCount() const { return int(entries.size()); }

    int getWidth() const { return width; }
    int getHeight() const { return height; }
    int getPivotX() const { return pivotX; }
    int getPivotY() const { return pivotY; }

    // Bounding box of the entries (positions truncated toward zero); all 0 without entries.
    void calculateBounds();
    // The whole turns about its origin under the 2D state's rotation, each part about
    // its own pivot.
    void draw(gr::Context* context, float x, float y, Anchor anchor) const;

private:
    std::vector<Entry> entries;
    int width = 0;
    int height = 0;
    int pivotX = 0;
    int pivotY = 0;
};

} // namespace game
