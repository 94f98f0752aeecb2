#pragma once

#include <functional>
#include <map>
#include <string>

#include "game/SpriteProvider.h"
#include "gr/Color.h"
#include "gr/Rect.h"
#include "io/PathName.h"
#include "lang/Object.h"
#include "lang/Ptr.h"

namespace audio {
class AudioClip;
class AudioInput;
class AudioOutput;
} // namespace audio

namespace gr {
class Context;
}

namespace game {

class CompoSprite;
class CompoSpriteSet;
class IFont;
class Sprite;
class SpriteSheet;
class TextGroupSet;

// The registry of loaded 2D resources, each under a key: a file's base name for what
// is read from a file, the given id otherwise. Beside them, every sprite and composite
// sprite of a registered container by name. Game thread only.
class Resources : public lang::Object, public SpriteProvider
{
public:
    // One name of the sprite-name registry.
    struct SpriteEntry
    {
        enum Kind : int
        {
            SPRITE = 1,
            COMPOSITE = 2
        };
        int kind;
        // Key of the container that registered the name.
        std::string owner;
        // The Sprite or CompoSprite, owned by its container.
        lang::Object* object;
    };

    explicit Resources(gr::Context* context);
    ~Resources() override;

    // The folder that later create operations read from.
    void setPath(const std::string& folder);

    // Without reload an entry already held under the file's base name is returned as it
    // is. With reload the new object is made first: when that fails nothing changes.
    SpriteSheet* createSpriteSheet(const std::string& file, bool reload, bool loadImage);
    void addSpriteSheet(const std::string& name, SpriteSheet* sheet);
    // The frame into the sheet of that name, or into a new sheet with one sprite of the
    // name covering the whole frame.
    void captureSprite(const std::string& name);
    // unloadOnly keeps the sheet and its definitions without its image and its names.
    void releaseSpriteSheet(const std::string& file, bool unloadOnly);
    SpriteSheet* getSpriteSheet(const std::string& key) const;
    // The sheet that registered the sprite name.
    SpriteSheet* findSpriteSheet(const std::string& spriteName) const;

    // Entry sprites resolve through getSprite, so their sheets come first.
    CompoSpriteSet* createCompoSpriteSet(const std::string& file, bool reload);
    // Its composite names are not registered.
    void addCompoSpriteSet(const std::string& name, CompoSpriteSet* set);
    void releaseCompoSpriteSet(const std::string& file);
    CompoSpriteSet* getCompoSpriteSet(const std::string& key) const;
    CompoSpriteSet* findCompoSpriteSet(const std::string& compoSpriteName) const;

    IFont* createBitmapFont(const std::string& file, bool reload);
    IFont* createSystemFont(const std::string& id, const std::string& fontName, int size, const gr::Color& colour,
                            int style, bool reload);
    // Erases the entry of the argument's base name, also for a font added under an id.
    void releaseFont(const std::string& file);

    // The new set is registered before its locale codes are read.
    TextGroupSet* createTextGroupSet(const std::string& file, bool reload);
    void releaseTextGroupSet(const std::string& file);
    TextGroupSet* getTextGroupSet(const std::string& key) const;

    // Only a plain sprite's name gives a sprite.
    Sprite* getSprite(const std::string& name) override;
    CompoSprite* getCompoSprite(const std::string& name) const;

    // Names are overwritten whatever registered them before: the last container wins.
    void addSpritesToRegistry(SpriteSheet* sheet, const std::string& owner);
    void addSpritesToRegistry(CompoSpriteSet* set, const std::string& owner);
    // Erases the container's names, whoever registered them last.
    void removeSpritesFromRegistry(SpriteSheet* sheet);
    void removeSpritesFromRegistry(CompoSpriteSet* set);

private:
    template <class T>
    using Map = std::map<std::string, lang::Ptr<T>, std::less<>>;

    // The file read for file: the folder joined with it, normalised.
    std::string fullPath(const io::PathName& file) const;
    // Drops the current font when it is the one going.
    void forgetFont(const IFont* going);

    gr::Context* context;
    gr::Rect clipRect;
    lang::Ptr<audio::AudioOutput> audioOutput;
    lang::Ptr<audio::AudioInput> audioInput;
    IFont* font;
    std::string fontName;
    io::PathName path;
    std::string locale;
    Map<TextGroupSet> textGroupSets;
    Map<SpriteSheet> spriteSheets;
    Map<CompoSpriteSet> compoSpriteSets;
    Map<IFont> fonts;
    Map<audio::AudioClip> audioClips;
    std::map<std::string, SpriteEntry, std::less<>> sprites;
};

} // namespace game
