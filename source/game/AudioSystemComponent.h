#pragma once

#include "audio/AudioConfiguration.h"
#include "game/SystemComponent.h"
#include "lang/Ptr.h"
#include "lang/event.h"

#include <vector>

namespace audio {
class AudioOutput;
}

namespace game {

class AudioListenerComponent;
class AudioSourceComponent;

// Owns the scene's audio output, made on first use from its format, and starts and
// stops it as the platform switches audio on and off.
class AudioSystemComponent : public SystemComponent
{
public:
    static const char* TYPE;

    AudioSystemComponent();
    ~AudioSystemComponent() override;

    // A new, stopped output in place of the old one; throws for a format the output refuses.
    void createAudioOutput();
    audio::AudioOutput* getAudioOutput();
    void startAudioOutput();
    // Never makes an output.
    void stopAudioOutput();
    void activateAudio(bool active);
    // Dropped without an output.
    void setMasterVolume(float volume);
    // 0 without an output.
    float getMasterVolume() const;

    const audio::AudioConfiguration& format() const noexcept { return m_format; }
    AudioListenerComponent* getListener() const noexcept { return m_listener.ptr(); }
    const std::vector<lang::Ptr<AudioSourceComponent>>& getSources() const noexcept { return m_sources; }
    bool hasOutput() const noexcept { return m_output.ptr() != nullptr; }

    // Listeners and sources only.
    void add(Component* component) override;
    void remove(Component* component) override;
    void onAttach() override;
    void onDetach() override;
    util::JSON getDescription() const override;
    // {"channels", "bitsPerSample", "samplesPerSecond"}
    util::JSON serialize() const override;
    // Numbers only; an existing output keeps its format.
    void deserialize(const util::JSON& data) override;
    const char* type() const override;

private:
    audio::AudioConfiguration m_format;
    lang::Ptr<audio::AudioOutput> m_output;
    lang::Ptr<AudioListenerComponent> m_listener;
    std::vector<lang::Ptr<AudioSourceComponent>> m_sources;
    std::vector<lang::Ptr<lang::event::Link>> m_subscriptions;
};

} // namespace game
