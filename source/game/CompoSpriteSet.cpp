/*
 * Keeps composite sprites by name, added singly or read from the COMP chunks of a stream. While
 * loading, each part is looked up by name in the sprite provider, so the provider must already
 * have the sprites; a missing one ends the load with an exception.
 */
#include "game/CompoSpriteSet.h"

#include "game/AssetChunkFile.h"
#include "game/SpriteProvider.h"
#include "lang/Exception.h"

namespace game {

CompoSpriteSet::CompoSpriteSet() = default;

CompoSpriteSet::CompoSpriteSet(io::InputStream& in, SpriteProvider* sprites)
{
    const std::string streamName = in.toString();
    AssetChunkFile chunks(in, streamName);
    if (!chunks.readHeader(AssetChunkFile::LENGTH_UNSIGNED))
        chunks.malformed();
    io::DataInputStream& data = chunks.data();
    chunks.forEachChunk(AssetChunkFile::TAG_COMP, {1, 2}, [&](int version) {
        const int count = data.readShort();
        for (int i = 0; i < count; ++i) {
            // Held by a Ptr from the start, so an exception while reading the parts frees the
            // unfinished composite.
            lang::Ptr<CompoSprite> compo = new CompoSprite;
            const std::string name = data.readUTF();
            const int entries = data.readShort();
            for (int j = 0; j < entries; ++j) {
                const std::string spriteName = data.readUTF();
                // Without a provider the first part already throws; a composite with no parts
                // still loads.
                Sprite* sprite = sprites ? sprites->getSprite(spriteName) : nullptr;
                if (!sprite)
                    throw lang::Exception(
                        lang::Format("Sprite \"{0}\" not loaded while loading {1}", spriteName, streamName));
                const float x = float(data.readShort());
                const float y = float(data.readShort());
                compo->addSprite(spriteName, x, y, sprite);
            }
            // Version 2 has a further list after the parts. Its values are dropped, but must be
            // read to bring the stream to the next composite.
            if (version == 2) {
                const int extras = data.readShort();
                for (int k = 0; k < extras; ++k) {
                    data.readUTF();
                    data.readShort();
                    data.readShort();
                }
            }
            add(name, compo.ptr());
        }
        return true;
    });
}

CompoSpriteSet::~CompoSpriteSet() = default;

CompoSprite* CompoSpriteSet::getCompoSprite(const std::string& name) const
{
    const auto it = compoSprites.find(name);
    return it == compoSprites.end() ? nullptr : it->second.ptr();
}

void CompoSpriteSet::add(const std::string& name, CompoSprite* sprite)
{
    // A later composite of the same name replaces the earlier one and drops the set's reference to
    // it.
    compoSprites[name] = sprite;
}

void CompoSpriteSet::removeSprite(const std::string& name)
{
    compoSprites.erase(name);
}

} // namespace game
