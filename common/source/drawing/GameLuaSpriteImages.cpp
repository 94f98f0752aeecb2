/*
 * Turns image data into sprites that can be found by name: a JPEG is decoded level by level, while
 * raw pixels with four bytes each are copied as they are. Both ways create an image through the
 * context, fill it, and end in registerSheet, which wraps it in a sheet with a single sprite and
 * adds that to the resources. hasSpriteImage tells whether such a pair of names is already there.
 */
#include "core/GameLua.h"

#include "game/Resources.h"
#include "game/SpriteSheet.h"
#include "gr/Context.h"
#include "gr/Image.h"
#include "gr/Texture.h"
#include "img/ImageReader.h"
#include "io/ByteArrayInputStream.h"
#include "lang/Exception.h"
#include "lang/log.h"

#include <climits>
#include <exception>
#include <vector>

namespace {

// The one sprite covers the whole image; its pivot is at the given fractions, truncated.
bool registerSheet(game::Resources& resources, gr::Image* image, const std::string& spriteName,
                   const std::string& sheetName, float pivotX, float pivotY)
{
    // The sheet reaches the resources only once its sprite exists, so a failure adds nothing. A
    // width of 65 with pivotX 0.5 puts the pivot at 32.
    lang::Ptr<game::SpriteSheet> sheet = new game::SpriteSheet(image);
    const int w = image->width(), h = image->height();
    const game::Sprite* sprite =
        sheet->createSprite(spriteName, 0, 0, w, h, static_cast<int>(static_cast<float>(w) * pivotX),
                            static_cast<int>(static_cast<float>(h) * pivotY));
    if (!sprite)
        return false;
    resources.addSpriteSheet(sheetName, sheet.ptr());
    return true;
}

} // namespace

bool GameLua::hasSpriteImage(const std::string& spriteName, const std::string& sheetName) const
{
    const game::SpriteSheet* sheet = resources->getSpriteSheet(sheetName);
    // Both must match: a sheet of that name without the sprite counts as missing.
    return sheet && sheet->getSprite(spriteName);
}

bool GameLua::createSpriteImage(const void* data, int size, io::FileFormat format, const std::string& spriteName,
                                const std::string& sheetName, float pivotX, float pivotY)
{
    // Other formats are turned down at once, without the log entry that a failed decoding writes.
    if (format != io::FILEFORMAT_JPG)
        return false;
    try {
        // Thrown so that bad input, decoder errors and failed creation share one exit: the catch
        // below logs and returns false.
        if (!data || size <= 0)
            throw lang::Exception(lang::Format("no image data"));
        lang::Ptr<io::InputStream> stream = new io::ByteArrayInputStream(data, size);
        lang::Ptr<img::ImageReader> reader = new img::ImageReader(stream, format);
        const int width = reader->surfaceWidth(), height = reader->surfaceHeight();
        const int levels = reader->mipLevels();
        // The context takes the number of levels beyond the base one, so an image with a single
        // level passes 0, as createSpriteFromData does.
        lang::Ptr<gr::Image> image =
            context->createImage(width, height, levels - 1, reader->format(), gr::Context::USAGE_DEFAULT);
        // A context that gives no image has failed as surely as one that throws.
        if (!image)
            throw lang::Exception(lang::Format("no image was created"));
        gr::Texture* texture = image->getTexture();
        if (texture)
            texture->setName(spriteName);
        // Pixels are read in the texture's own format, so the reader does any conversion and blt
        // gets matching data; without a texture the reader's format serves.
        const img::SurfaceFormat textureFormat = texture ? texture->format() : reader->format();
        std::vector<unsigned char> pixels;
        for (int level = 0; level < levels; ++level) {
            // readSurface takes no level number, so levels must be read in order, once each, and
            // the size asked for again on every pass.
            const int w = reader->surfaceWidth(), h = reader->surfaceHeight();
            // The whole level's bytes; the same call with a height of 1 gives the row pitch below.
            pixels.assign(static_cast<size_t>(textureFormat.getMemoryUsage(w, h)), 0);
            reader->readSurface(pixels.data(), textureFormat.getMemoryUsage(w, 1), w, h, textureFormat, nullptr,
                                img::SurfaceFormat(), 0);
            image->blt(0, 0, pixels.data(), textureFormat.getMemoryUsage(w, 1), level, w, h, textureFormat);
        }
        if (!registerSheet(*resources, image.ptr(), spriteName, sheetName, pivotX, pivotY))
            throw lang::Exception(lang::Format("no sprite was created"));
        return true;
    } catch (const std::exception&) {
        lang::log::log("", __FILE__, "createSpriteImage", __LINE__, 1, "Failed to create image %s for sheet %s!",
                       spriteName.c_str(), sheetName.c_str());
        return false;
    }
}

bool GameLua::createSpriteFromData(const void* pixels, unsigned width, unsigned height, const std::string& spriteName,
                                   const std::string& sheetName, float pivotX, float pivotY)
{
    // Sizes whose row pitch does not fit an int cannot be copied.
    if (!pixels || width == 0 || height == 0 || width > INT_MAX / 4 || height > INT_MAX / 4)
        return false;
    const int w = static_cast<int>(width), h = static_cast<int>(height);
    lang::Ptr<gr::Image> image;
    try {
        image = context->createImage(w, h, 0, img::SurfaceFormat::A8B8G8R8, gr::Context::USAGE_DEFAULT);
    } catch (const std::exception&) {
        return false;
    }
    if (!image)
        return false;
    // Rows must be packed without padding: a width of 100 means a pitch of 400 bytes, and the
    // caller must supply width * height * 4 bytes. The size check above keeps w * 4 within an int.
    image->blt(0, 0, pixels, w * 4, 0, w, h, img::SurfaceFormat::A8B8G8R8);
    return registerSheet(*resources, image.ptr(), spriteName, sheetName, pivotX, pivotY);
}
