#pragma once

#include "game/CompoSprite.h"
#include "lang/Object.h"
#include "lang/Ptr.h"

#include <map>
#include <string>

namespace io {
class InputStream;
}

namespace game {

class SpriteProvider;

// Named composite sprites, owned by the set.
class CompoSpriteSet : public lang::Object
{
public:
    using CompoSpriteMap = std::map<std::string, lang::Ptr<CompoSprite>>;

    CompoSpriteSet();
    // Reads every COMP chunk of version 1 or 2; entry sprites come from sprites, and
    // one it does not know throws lang::Exception "Sprite "{0}" not loaded while
    // loading {1}". Unlike the sheet and font readers, data without the container
    // magic is an error.
    CompoSpriteSet(io::InputStream& in, SpriteProvider* sprites);
    ~CompoSpriteSet() override;

    CompoSprite* getCompoSprite(const std::string& name) const;
    const CompoSpriteMap& getCompoSprites() const { return compoSprites; }
    // Replaces (and releases) a composite stored under the name before.
    void add(const std::string& name, CompoSprite* sprite);
    void removeSprite(const std::string& name);

private:
    CompoSpriteMap compoSprites;
};

} // namespace game
