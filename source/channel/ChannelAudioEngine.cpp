#include "channel/ChannelAudioEngine.h"

#include "game/Resources.h"

namespace channel {

void ChannelMorvaneAudioEngine::createAudio(const std::string& name, const std::string& path)
{
    if (!m_resources)
        return;
    // The registry takes the file first and the id second.
    m_resources->createAudio(path, name, true);
}

void ChannelMorvaneAudioEngine::releaseAudio(const std::string& name)
{
    if (m_resources)
        m_resources->releaseAudio(name);
}

void ChannelMorvaneAudioEngine::playAudio(const std::string& name)
{
    if (m_resources)
        m_resources->playAudio(name, 1.0f, false, 0);
}

} // namespace channel
