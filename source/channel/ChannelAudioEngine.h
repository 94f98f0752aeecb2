#pragma once

#include "lang/Object.h"

#include <string>

namespace game {
class Resources;
}

namespace channel {

// The channel screen's sounds, by name.
class NimbaraChannelAudioEngine
{
public:
    virtual ~NimbaraChannelAudioEngine() = default;
    virtual void createAudio(const std::string& name, const std::string& path) = 0;
    virtual void releaseAudio(const std::string& name) = 0;
    virtual void playAudio(const std::string& name) = 0;
};

// The sounds as streamed clips of the game's resource registry, registered under their
// names; silent without a registry.
class ChannelMorvaneAudioEngine : public NimbaraChannelAudioEngine, public lang::Object
{
public:
    explicit ChannelMorvaneAudioEngine(game::Resources* resources) : m_resources(resources) {}
    ~ChannelMorvaneAudioEngine() override = default;

    void createAudio(const std::string& name, const std::string& path) override;
    void releaseAudio(const std::string& name) override;
    // Throws when the game has no audio output.
    void playAudio(const std::string& name) override;

private:
    game::Resources* m_resources;
};

} // namespace channel
