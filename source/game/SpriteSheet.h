#pragma once

#include "game/Sprite.h"
#include "gr/Image.h"
#include "lang/Object.h"
#include "lang/Ptr.h"

#include <map>
#include <string>

namespace gr {
class Context;
}

namespace io {
class InputStream;
}

namespace game {

// One image and its named sprites. The sheet owns its sprites.
class SpriteSheet : public lang::Object
{
public:
    using SpriteMap = std::map<std::string, lang::Ptr<Sprite>>;

    // Around an existing image (null allowed), without sprites.
    explicit SpriteSheet(gr::Image* image);
    // Reads the definitions of the bundle file; its image too when loadImage is set.
    SpriteSheet(gr::Context* context, const std::string& file, bool loadImage);
    SpriteSheet(gr::Context* context, io::InputStream& definitions, io::InputStream& image);
    ~SpriteSheet() override;

    // Every SPRT chunk of the container in turn; a stream without the container magic
    // leaves the sheet unchanged. Image names are resolved against file's folder.
    void loadSpriteDefinitions(gr::Context* context, io::InputStream& in, bool loadImage, const std::string& file);
    void loadImage(gr::Context* context, io::InputStream& in);
    void loadImage(gr::Context* context, const std::string& file);
    // Drops the image; the sprites stay defined.
    void unload();

    gr::Image* getImage() const { return image.ptr(); }
    // The image's size; 0 without an image.
    int getWidth() const;
    int getHeight() const;
    const std::string& getImageFile() const { return imageFile; }
    const SpriteMap& getSprites() const { return sprites; }

    // Always a new sprite, stored under name in place of any earlier one.
    Sprite* createSprite(const std::string& name, int x, int y, int w, int h, int pivotX, int pivotY);
    Sprite* getSprite(const std::string& name) const;
    void removeSprite(const std::string& name);

private:
    std::string imageFile;
    lang::Ptr<gr::Image> image;
    SpriteMap sprites;
};

} // namespace game
