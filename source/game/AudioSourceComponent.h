#pragma once

#include "game/Component.h"
#include "lang/Property.h"
#include "lang/Ptr.h"

#include <string>

namespace audio {
class AudioClip;
}

namespace game {

// Plays a clip of the nearest resource scope on the audio system's output.
class AudioSourceComponent : public Component
{
public:
    static const char* TYPE;

    AudioSourceComponent();
    ~AudioSourceComponent() override;

    PropertyMap& getProperties() const override;
    util::JSON getDescription() const override;
    const char* type() const override;

    // Without a clip both do nothing; without an output both throw.
    // The id of the queued clip instance, -1 when none was queued.
    int play();
    void stop();

    audio::AudioClip* getClip() const noexcept { return m_clip.ptr(); }

    lang::Property<std::string>& audioClipName() noexcept { return m_audioClipName; }
    lang::Property<float>& volume() noexcept { return m_volume; }
    lang::Property<bool>& loop() noexcept { return m_loop; }
    lang::Property<int>& track() noexcept { return m_track; }

    void audioClipNameSet(lang::Property<std::string>& property);
    void volumeSet(lang::Property<float>&) {}
    void loopSet(lang::Property<bool>&) {}
    void trackSet(lang::Property<int>&) {}

private:
    lang::Property<std::string> m_audioClipName;
    lang::Property<float> m_volume;
    lang::Property<bool> m_loop;
    lang::Property<int> m_track;
    lang::Ptr<audio::AudioClip> m_clip;
};

// Marks where the scene listens from; the audio system keeps the last one.
class AudioListenerComponent : public Component
{
public:
    static const char* TYPE;

    AudioListenerComponent();

    util::JSON serialize() const override;
    void deserialize(const util::JSON& data) override;
    const char* type() const override;
};

} // namespace game
