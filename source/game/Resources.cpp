/*
 * Loads, looks up and releases sprite sheets, composite sprite sets, fonts and text group sets,
 * each held by a lang::Ptr in a map under its key. The create methods that read a file share one
 * path: reduce the file to its base name, return the held entry unless a reload is asked for,
 * otherwise build the new object and swap it in. Loaded sheets and composite sets also publish
 * their sprite names in one shared map whose entries point at objects the containers own, so names
 * are withdrawn before a container is replaced or erased. The current font is a plain pointer into
 * the font map and is adjusted whenever its entry goes or changes.
 */
#include "game/Resources.h"

#include "audio/AudioClip.h"
#include "audio/AudioInput.h"
#include "audio/AudioOutput.h"
#include "game/BitmapFont.h"
#include "game/CompoSprite.h"
#include "game/CompoSpriteSet.h"
#include "game/Sprite.h"
#include "game/SpriteSheet.h"
#include "game/SystemFont.h"
#include "game/TextGroupSet.h"
#include "gr/Context.h"
#include "gr/Image.h"
#include "io/BundleInputStream.h"
#include "io/ByteArrayInputStream.h"

namespace game {

// The initial clip rectangle is stored only here: the context's own state is untouched until
// setClipRect. No font is current until useFont picks one.
Resources::Resources(gr::Context* context_)
    : context(context_), clipRect(-10000, -10000, 10000, 10000), font(nullptr), locale("en_EN")
{
}

// Members go in reverse order: the name registry before any container, composite
// sets before the sheets whose sprites they use.
Resources::~Resources() = default;

// Keys hold only the base name, so after a change of folder a file already held under its key is
// still returned unless reload is given. A queued request reads from the folder in force when it
// runs, not when it was queued.
void Resources::setPath(const std::string& folder)
{
    path = io::PathName(folder);
}

std::string Resources::fullPath(const io::PathName& file) const
{
    return io::PathName(path, file).toString();
}

// Any other font leaves the current one alone. The name is cleared with the pointer, so
// getFontName never names a font that getFont no longer gives.
void Resources::forgetFont(const IFont* going)
{
    if (going && going == font) {
        font = nullptr;
        fontName.clear();
    }
}

// A reload of the current font's key makes the new font current.
void Resources::replaceFont(lang::Ptr<IFont>& slot, const lang::Ptr<IFont>& made)
{
    // Compared before the assignment, because afterwards the slot holds the new font and can no
    // longer tell whether the old one was current. The font name stays, as the key is the same.
    const bool current = slot.ptr() == font;
    slot = made;
    if (current)
        font = made.ptr();
}

// loadImage counts only when a sheet is made. A held sheet is returned whatever its state, so one
// released with unloadOnly needs a reload to get its names registered again.
SpriteSheet* Resources::createSpriteSheet(const std::string& file, bool reload, bool loadImage)
{
    const io::PathName name(file);
    const char* key = name.basename();
    auto it = spriteSheets.find(key);
    if (!reload && it != spriteSheets.end())
        return it->second.ptr();
    lang::Ptr<SpriteSheet> sheet = new SpriteSheet(context, fullPath(name), loadImage);
    // Old names go out before new ones come in. If the old sheet has a and b and the new one b and
    // c, this order leaves b and c; the reverse would erase b just after registering it.
    if (it != spriteSheets.end())
        removeSpritesFromRegistry(it->second.ptr());
    addSpritesToRegistry(sheet.ptr(), key);
    if (it != spriteSheets.end())
        it->second = sheet;
    else
        it = spriteSheets.emplace(key, sheet).first;
    return it->second.ptr();
}

// The name is the key as given, not reduced to a base name. Adding the sheet already held under
// that name takes its names out and registers them again.
void Resources::addSpriteSheet(const std::string& name, SpriteSheet* sheet)
{
    lang::Ptr<SpriteSheet> keep = sheet;
    const auto it = spriteSheets.find(name);
    if (it != spriteSheets.end())
        removeSpritesFromRegistry(it->second.ptr());
    addSpritesToRegistry(sheet, name);
    spriteSheets[name] = keep;
}

void Resources::captureSprite(const std::string& name)
{
    const auto it = spriteSheets.find(name);
    if (it != spriteSheets.end()) {
        // An unloaded sheet has no image to capture into: the new one is not kept.
        lang::Ptr<gr::Image> shot = context->capture(it->second->getImage());
        return;
    }
    lang::Ptr<gr::Image> image = context->capture(nullptr);
    lang::Ptr<SpriteSheet> sheet = new SpriteSheet(image.ptr());
    // The sprite is created before the sheet is added, because registering walks the sprites the
    // sheet has at that moment. A 640 by 480 frame gives one sprite at 0, 0 of that size.
    sheet->createSprite(name, 0, 0, image->width(), image->height(), 0, 0);
    addSpriteSheet(name, sheet.ptr());
}

void Resources::releaseSpriteSheet(const std::string& file, bool unloadOnly)
{
    const io::PathName name(file);
    const auto it = spriteSheets.find(name.basename());
    if (it == spriteSheets.end())
        return;
    // Names leave first in both modes: their entries point at sprites of this sheet, and an erased
    // sheet could no longer list them.
    removeSpritesFromRegistry(it->second.ptr());
    if (unloadOnly)
        it->second->unload();
    else
        spriteSheets.erase(it);
}

SpriteSheet* Resources::getSpriteSheet(const std::string& key) const
{
    const auto it = spriteSheets.find(key);
    return it == spriteSheets.end() ? nullptr : it->second.ptr();
}

// Goes from the sprite name to the owner key, then from the key to the sheet. A composite's name
// gives null, as the two kinds share one map.
SpriteSheet* Resources::findSpriteSheet(const std::string& spriteName) const
{
    const auto it = sprites.find(spriteName);
    if (it == sprites.end() || it->second.kind != SpriteEntry::SPRITE)
        return nullptr;
    return getSpriteSheet(it->second.owner);
}

CompoSpriteSet* Resources::createCompoSpriteSet(const std::string& file, bool reload)
{
    const io::PathName name(file);
    const char* key = name.basename();
    auto it = compoSpriteSets.find(key);
    if (!reload && it != compoSpriteSets.end())
        return it->second.ptr();
    lang::Ptr<CompoSpriteSet> set;
    {
        // The inner block ends the lifetime of both streams before the registry is touched.
        // Nothing is registered yet, so a set that fails to read leaves the old one in place.
        io::BundleInputStream bundle(fullPath(name), io::BundleInputStream::READ_MODE_WHOLE);
        io::ByteArrayInputStream in(bundle);
        set = new CompoSpriteSet(in, this);
    }
    if (it != compoSpriteSets.end())
        removeSpritesFromRegistry(it->second.ptr());
    addSpritesToRegistry(set.ptr(), key);
    if (it != compoSpriteSets.end())
        it->second = set;
    else
        it = compoSpriteSets.emplace(key, set).first;
    return it->second.ptr();
}

// Only the names of a replaced set are touched. The added set is found by getCompoSpriteSet, but
// not by its composite names unless addSpritesToRegistry is called for it.
void Resources::addCompoSpriteSet(const std::string& name, CompoSpriteSet* set)
{
    lang::Ptr<CompoSpriteSet> keep = set;
    const auto it = compoSpriteSets.find(name);
    if (it != compoSpriteSets.end())
        removeSpritesFromRegistry(it->second.ptr());
    compoSpriteSets[name] = keep;
}

void Resources::releaseCompoSpriteSet(const std::string& file)
{
    const io::PathName name(file);
    const auto it = compoSpriteSets.find(name.basename());
    if (it == compoSpriteSets.end())
        return;
    removeSpritesFromRegistry(it->second.ptr());
    compoSpriteSets.erase(it);
}

CompoSpriteSet* Resources::getCompoSpriteSet(const std::string& key) const
{
    const auto it = compoSpriteSets.find(key);
    return it == compoSpriteSets.end() ? nullptr : it->second.ptr();
}

CompoSpriteSet* Resources::findCompoSpriteSet(const std::string& compoSpriteName) const
{
    const auto it = sprites.find(compoSpriteName);
    if (it == sprites.end() || it->second.kind != SpriteEntry::COMPOSITE)
        return nullptr;
    return getCompoSpriteSet(it->second.owner);
}

// Making a font does not select it, not even the first one: that takes useFont. Only a reload of
// the current font changes what is current.
IFont* Resources::createBitmapFont(const std::string& file, bool reload)
{
    const io::PathName name(file);
    const char* key = name.basename();
    auto it = fonts.find(key);
    if (!reload && it != fonts.end())
        return it->second.ptr();
    lang::Ptr<IFont> made = new BitmapFont(context, fullPath(name));
    if (it == fonts.end())
        return fonts.emplace(key, made).first->second.ptr();
    replaceFont(it->second, made);
    return made.ptr();
}

// The id alone decides whether a font is already held: without reload, a different size, colour or
// style under the same id still returns the old font.
IFont* Resources::createSystemFont(const std::string& id, const std::string& fontName_, int size,
                                   const gr::Color& colour, int style, bool reload)
{
    auto it = fonts.find(id);
    if (!reload && it != fonts.end())
        return it->second.ptr();
    lang::Ptr<IFont> made = new SystemFont(context, fontName_, size, colour, style);
    if (it == fonts.end())
        return fonts.emplace(id, made).first->second.ptr();
    replaceFont(it->second, made);
    return made.ptr();
}

void Resources::releaseFont(const std::string& file)
{
    const io::PathName name(file);
    const auto it = fonts.find(name.basename());
    if (it == fonts.end())
        return;
    // Must precede the erase, which may destroy the font that the current pointer refers to.
    forgetFont(it->second.ptr());
    fonts.erase(it);
}

TextGroupSet* Resources::createTextGroupSet(const std::string& file, bool reload)
{
    const io::PathName name(file);
    const char* key = name.basename();
    auto it = textGroupSets.find(key);
    if (!reload && it != textGroupSets.end())
        return it->second.ptr();
    lang::Ptr<TextGroupSet> set = new TextGroupSet(fullPath(name));
    if (it != textGroupSets.end())
        it->second = set;
    else
        it = textGroupSets.emplace(key, set).first;
    // The map already holds the set here, so an exception while reading the codes would leave it
    // registered.
    set->loadLocaleCodes();
    return set.ptr();
}

void Resources::releaseTextGroupSet(const std::string& file)
{
    const io::PathName name(file);
    const auto it = textGroupSets.find(name.basename());
    if (it != textGroupSets.end())
        textGroupSets.erase(it);
}

TextGroupSet* Resources::getTextGroupSet(const std::string& key) const
{
    const auto it = textGroupSets.find(key);
    return it == textGroupSets.end() ? nullptr : it->second.ptr();
}

// The kind is tested before the cast, since the stored lang::Object pointer does not tell the
// class by itself. The result is borrowed from its container and must not outlive it.
Sprite* Resources::getSprite(const std::string& name)
{
    const auto it = sprites.find(name);
    if (it == sprites.end() || it->second.kind != SpriteEntry::SPRITE)
        return nullptr;
    return static_cast<Sprite*>(it->second.object);
}

CompoSprite* Resources::getCompoSprite(const std::string& name) const
{
    const auto it = sprites.find(name);
    if (it == sprites.end() || it->second.kind != SpriteEntry::COMPOSITE)
        return nullptr;
    return static_cast<CompoSprite*>(it->second.object);
}

// The owner must be the key the sheet is stored under, because findSpriteSheet looks the sheet up
// by it.
void Resources::addSpritesToRegistry(SpriteSheet* sheet, const std::string& owner)
{
    for (const auto& [name, sprite] : sheet->getSprites())
        sprites[name] = SpriteEntry{SpriteEntry::SPRITE, owner, sprite.ptr()};
    // A SpriteRef holds a bare object pointer, so its holders compare this number to learn that
    // they must search again.
    ++namesVersion;
}

// Composites share the map with plain sprites: a composite of the same name replaces the sprite's
// entry, and getSprite then gives null for it.
void Resources::addSpritesToRegistry(CompoSpriteSet* set, const std::string& owner)
{
    for (const auto& [name, compo] : set->getCompoSprites())
        sprites[name] = SpriteEntry{SpriteEntry::COMPOSITE, owner, compo.ptr()};
    ++namesVersion;
}

// Reads the names from the sheet, so the sheet must still be alive. Names that are not registered
// are passed over, as when a sheet unloaded earlier is released.
void Resources::removeSpritesFromRegistry(SpriteSheet* sheet)
{
    for (const auto& entry : sheet->getSprites())
        sprites.erase(entry.first);
    ++namesVersion;
}

void Resources::removeSpritesFromRegistry(CompoSpriteSet* set)
{
    for (const auto& entry : set->getCompoSprites())
        sprites.erase(entry.first);
    ++namesVersion;
}

} // namespace game
