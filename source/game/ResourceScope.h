#pragma once

#include "game/Component.h"
#include "lang/Ptr.h"
#include "util/JSON.h"

#include <map>
#include <string>

namespace audio {
class AudioClip;
}

namespace game {

class IFont;
class Sprite;
class SpriteSheet;
class SystemComponent;

// Loads and owns the sheets, fonts and audio clips its data declares, and creates
// the scene's systems, which the host holds. Components find the scope nearest
// above them and ask it by name.
class ResourceScope : public Component
{
public:
    static const char* TYPE;

    ResourceScope();
    ~ResourceScope() override;

    util::JSON getDescription() const override;
    // A copy of the description: what was read and what was created since.
    util::JSON serialize() const override;
    // Stops at the first error; what was made before stays.
    void deserialize(const util::JSON& data) override;
    const char* type() const override;

    // The host's system of that name, else a new one from the factory; null when
    // the factory has none or makes no system.
    SystemComponent* createSystem(const std::string& type);
    // Null for a key whose load failed earlier.
    SpriteSheet* createSpriteSheet(const std::string& file);
    // Keyed by the file's base name.
    IFont* createBitmapFont(const std::string& file);
    // Replaces a clip of the same id.
    audio::AudioClip* createAudioClip(const std::string& file, const std::string& id, bool stream);

    // From the first sheet, in file-name order, that has one.
    Sprite* getSprite(const std::string& name) const;
    IFont* getFont(const std::string& id) const;
    audio::AudioClip* getAudioClip(const std::string& id) const;

    // The first scope among the components of entity, then of each ancestor.
    static ResourceScope* find(const Entity* entity);

private:
    // Appends to the description's array under key.
    void record(const std::string& key, const util::JSON& element);
    lang::Ptr<audio::AudioClip> loadClip(const std::string& file, bool stream) const;
    void storeClip(const std::string& id, const lang::Ptr<audio::AudioClip>& clip);

    std::map<std::string, lang::Ptr<SpriteSheet>> m_sheets;
    std::map<std::string, lang::Ptr<IFont>> m_fonts;
    std::map<std::string, lang::Ptr<audio::AudioClip>> m_audioClips;
    util::JSON m_description;
};

namespace detail {

// The packed 0xAARRGGBB of a system font's "color": [r, g, b] opaque, [a, r, g, b],
// each modulo 256; anything else opaque white.
unsigned int fontColour(const util::JSON& font);
// A "name" string as it is; of an array the first available name; else "".
std::string fontName(const util::JSON& font);

} // namespace detail

} // namespace game
