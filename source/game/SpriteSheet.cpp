/*
 * Owns an image and the named sprites cut from it, read from a chunked definition file or added
 * one by one. The image has to be there before the sprites are made, because a sprite computes its
 * texture coordinates from the texture's size in its constructor. Sprites point back at the sheet
 * without owning it, so each path that drops one calls leaveSheet first.
 */
#include "game/SpriteSheet.h"

#include "game/AssetChunkFile.h"
#include "gr/Context.h"
#include "io/BundleInputStream.h"
#include "io/ByteArrayInputStream.h"
#include "io/PathName.h"

namespace game {

namespace {

// name resolved against the folder of file.
std::string resolve(const std::string& file, const std::string& name)
{
    const io::PathName folder = io::PathName(file).parent();
    return io::PathName(std::string(folder.toString()), name).toString();
}

} // namespace

SpriteSheet::SpriteSheet(gr::Image* image_) : image(image_) {}

SpriteSheet::SpriteSheet(gr::Context* context, const std::string& file, bool loadImage)
{
    io::BundleInputStream bundle(file);
    io::ByteArrayInputStream in(bundle);
    loadSpriteDefinitions(context, in, loadImage, file);
}

SpriteSheet::SpriteSheet(gr::Context* context, io::InputStream& definitions, io::InputStream& image_)
{
    // Loaded ahead of the definitions, which are then read with loading off so that this image is
    // not replaced.
    loadImage(context, image_);
    loadSpriteDefinitions(context, definitions, false, std::string());
}

// Sprites that others still hold keep drawing from the image.
SpriteSheet::~SpriteSheet()
{
    // The image member is still set while this body runs, so each sprite can take its reference
    // before the members are destroyed.
    for (auto& entry : sprites)
        entry.second->leaveSheet();
}

void SpriteSheet::loadSpriteDefinitions(gr::Context* context, io::InputStream& in, bool load, const std::string& file)
{
    AssetChunkFile chunks(in, in.toString());
    // A header that cannot be read leaves the sheet without sprites and reports nothing to the
    // caller.
    if (!chunks.readHeader(AssetChunkFile::LENGTH_UNSIGNED))
        return;
    io::DataInputStream& data = chunks.data();
    chunks.forEachChunk(AssetChunkFile::TAG_SPRT, {1}, [&](int) {
        // The reads follow the chunk's layout, so their order is fixed: image name, sprite count,
        // then a name and six shorts for each sprite.
        imageFile = resolve(file, data.readUTF());
        if (load)
            loadImage(context, imageFile);
        const int count = data.readShort();
        for (int i = 0; i < count; ++i) {
            const std::string name = data.readUTF();
            const int x = data.readShort();
            const int y = data.readShort();
            const int w = data.readShort();
            const int h = data.readShort();
            const int pivotX = data.readShort();
            const int pivotY = data.readShort();
            createSprite(name, x, y, w, h, pivotX, pivotY);
        }
        return true;
    });
}

void SpriteSheet::loadImage(gr::Context* context, io::InputStream& in)
{
    image = context->createImage(in, in.toString());
}

void SpriteSheet::loadImage(gr::Context* context, const std::string& file)
{
    io::BundleInputStream in(file);
    loadImage(context, in);
}

void SpriteSheet::unload()
{
    // Only the image goes; the sprites stay in the map with their texture coordinates and can draw
    // again once an image is loaded.
    image = nullptr;
}

int SpriteSheet::getWidth() const
{
    return image ? image->width() : 0;
}

int SpriteSheet::getHeight() const
{
    return image ? image->height() : 0;
}

Sprite* SpriteSheet::createSprite(const std::string& name, int x, int y, int w, int h, int pivotX, int pivotY)
{
    lang::Ptr<Sprite> sprite = new Sprite(this, name, x, y, w, h, pivotX, pivotY);
    lang::Ptr<Sprite>& slot = sprites[name];
    // A repeated name replaces the earlier sprite. Others may still hold that one, so it is
    // detached before the slot lets it go.
    if (slot)
        slot->leaveSheet();
    slot = sprite;
    return sprite.ptr();
}

Sprite* SpriteSheet::getSprite(const std::string& name) const
{
    const auto it = sprites.find(name);
    return it == sprites.end() ? nullptr : it->second.ptr();
}

void SpriteSheet::removeSprite(const std::string& name)
{
    const auto it = sprites.find(name);
    if (it == sprites.end())
        return;
    // Must come before the erase, which may free the sprite and makes the iterator invalid.
    it->second->leaveSheet();
    sprites.erase(it);
}

} // namespace game
