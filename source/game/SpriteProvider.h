#pragma once

#include <string>

namespace game {

class Sprite;

// Finds loaded sprites by name for readers that refer to them (composite sprites).
class SpriteProvider
{
public:
    virtual ~SpriteProvider() = default;
    // The loaded sprite of that name, or null.
    virtual Sprite* getSprite(const std::string& name) = 0;
};

} // namespace game
