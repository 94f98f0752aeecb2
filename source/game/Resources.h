#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "audio/AudioConfiguration.h"
#include "game/Anchor.h"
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

    // One create request of the load queue.
    struct QueueEntry
    {
        enum Kind : int
        {
            SPRITE_SHEET = 0,
            COMPO_SPRITE_SET = 1,
            BITMAP_FONT = 2,
            TEXT_GROUP_SET = 3,
            AUDIO = 4
        };
        // As passed, not reduced to a base name.
        std::string file;
        // The clip id of an audio entry; empty for the others.
        std::string id;
        int kind;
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

    // Load queue: create requests carried out one per loadQueued, oldest first, each
    // without reload. A file (or, for audio, an id) already queued is not queued again.
    void queueCreateSpriteSheet(const std::string& file);
    void queueCreateCompoSpriteSet(const std::string& file);
    void queueCreateBitmapFont(const std::string& file);
    void queueCreateTextGroupSet(const std::string& file);
    void queueCreateAudio(const std::string& file, const std::string& id);
    int queueSize() const;
    // The entry leaves the queue before it runs: when it throws, the rest stay queued.
    void loadQueued();
    void loadAllQueued();

    // Locale: useLocale selects the texts getString reads; loadLocale loads them.
    void useLocale(const std::string& code);
    const std::string& getLocale() const;
    // For a set registered under exactly that key; drops the set's other locales first.
    void loadLocale(const std::string& setName, const std::string& code);

    // Current font. An unknown id keeps the current one. Releasing the current font
    // leaves no font; reloading its key makes the new font current.
    void useFont(const std::string& id);
    IFont* getFont() const;
    const std::string& getFontName() const;
    // Each throws lang::Exception without a current font.
    int getStringWidth(const std::string& text, int start, int count) const;
    int getFontMaxAscending() const;
    int getFontMaxDescending() const;
    int getFontLeading() const;
    int getFontTracking() const;
    // Max ascending plus max descending, not the font's own height.
    int getFontHeight() const;

    // The text of id in the current locale; the id itself for an unregistered set.
    std::string getString(const std::string& setName, const std::string& id) const;
    void drawString(const std::string& setName, const std::string& id, float x, float y, Anchor anchor) const;
    void drawString(const std::string& setName, const std::string& id, int start, int count, float x, float y,
                    Anchor anchor) const;
    // "%d" of the value truncated for decimals of 0 or less, "%.Nf" for 1 to 9, in the
    // "C" form whatever the process locale; more decimals throw.
    void drawNumber(float value, int decimals, float x, float y, Anchor anchor) const;

    // Sprites and composite sprites by name; an unknown name draws nothing and
    // measures 0. A composite is always drawn at its own size.
    void drawSprite(std::string_view name, float x, float y, Anchor anchor) const;
    void drawSprite(std::string_view name, float x, float y, float width, float height, Anchor anchor) const;
    // What a name names, for drawing it again without a search: the kind and object of
    // its entry, or kind 0. Valid while spriteNamesVersion stays the same.
    struct SpriteRef
    {
        int kind = 0;
        lang::Object* object = nullptr;
    };
    SpriteRef findSpriteRef(std::string_view name) const;
    // As drawing by the name that gave sprite does; kind 0 draws nothing.
    void drawSprite(SpriteRef sprite, float x, float y, Anchor anchor) const;
    void drawSprite(SpriteRef sprite, float x, float y, float width, float height, Anchor anchor) const;
    // Changes whenever a name enters or leaves the sprite-name registry: entries found
    // under an older value may be gone.
    unsigned spriteNamesVersion() const { return namesVersion; }
    int getSpriteWidth(std::string_view name) const;
    int getSpriteHeight(std::string_view name) const;
    int getSpritePivotX(std::string_view name) const;
    int getSpritePivotY(std::string_view name) const;

    // Also the clip rectangle of the context's 2D state, which drawing obeys.
    void setClipRect(const gr::Rect& rect);
    // The rectangle last set, not read back from the context.
    const gr::Rect& getClipRect() const;

    // Audio output and input: creating one drops the previous one first.
    audio::AudioOutput* createAudioOutput(const audio::AudioConfiguration& configuration);
    audio::AudioInput* createAudioInput(const audio::AudioConfiguration& configuration);
    void releaseAudioOutput();
    void releaseAudioInput();
    audio::AudioOutput* getAudioOutput() const;
    audio::AudioInput* getAudioInput() const;
    // Throws without an output.
    bool startAudioOutput();
    void stopAudioOutput();
    // Throws without an input.
    void startAudioInput();
    void stopAudioInput();
    // 0 without an output.
    float getMasterVolume() const;
    void setMasterVolume(float volume);

    // Clips under ids taken as given. Creating under an existing id stops the old
    // clip's sounds and replaces it; a failed create changes nothing.
    audio::AudioClip* createAudio(const std::string& file, const std::string& id, bool stream);
    audio::AudioClip* createAudio(const std::string& id, const void* data, int bytes,
                                  const audio::AudioConfiguration& configuration);
    audio::AudioClip* createCompositeAudio(const std::string& id, const std::vector<lang::Ptr<audio::AudioClip>>& clips);
    void releaseAudio(const std::string& id);
    audio::AudioClip* getAudioClip(const std::string& id) const;

    // The play id, or -1 for an unknown id; throws without an output, as do the stops.
    // Play ids run on from one output to the next, so that an id from an earlier
    // output names no sound of the current one.
    int playAudio(const std::string& id, float volume, bool loop, int track) const;
    void stopAudio(const std::string& id);
    void stopAudio(int playId);
    void stopAllAudio() const;
    void pauseAllAudio() const;
    void resumeAllAudio() const;
    // False without an output.
    bool isAudioPlaying(const std::string& id) const;
    bool isAudioPlaying(int playId) const;

private:
    template <class T>
    using Map = std::map<std::string, lang::Ptr<T>, std::less<>>;

    // The file read for file: the folder joined with it, normalised.
    std::string fullPath(const io::PathName& file) const;
    // Releasing the current font leaves no font.
    void forgetFont(const IFont* going);
    void replaceFont(lang::Ptr<IFont>& slot, const lang::Ptr<IFont>& made);
    const SpriteEntry* findEntry(std::string_view name) const;
    template <class Getter>
    int spriteMeasure(std::string_view name, Getter get) const;
    audio::AudioClip* registerClip(const std::string& id, const lang::Ptr<audio::AudioClip>& clip);
    void queueCreate(const std::string& file, int kind);

    gr::Context* context;
    gr::Rect clipRect;
    lang::Ptr<audio::AudioOutput> audioOutput;
    // Each output numbers its plays from 0; the registry's play id is the output's
    // plus the ids handed out before the output was made.
    int playIdBase = 0;
    mutable int playIdEnd = 0;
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
    unsigned namesVersion = 0;
    std::vector<QueueEntry> queue;
};

} // namespace game
