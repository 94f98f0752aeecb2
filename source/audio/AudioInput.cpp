#include "audio/AudioInput.h"

namespace audio {

AudioInput::AudioInput(const AudioConfiguration& configuration)
    : m_impl(new AudioInputImpl(configuration))
{
}

bool AudioInput::startInput()
{
    return m_impl->startInput();
}

void AudioInput::stopInput()
{
    m_impl->stopInput();
}

bool AudioInput::isStarted() const
{
    return m_impl->isStarted();
}

int AudioInput::recordClip(float seconds)
{
    return m_impl->recordClip(seconds);
}

void AudioInput::stopRecord(int id)
{
    // A listener may let go of this input; the implementation lives until its delivery ends.
    const lang::Ptr<AudioInputImpl> impl = m_impl;
    impl->stopRecord(id);
}

void AudioInput::addListener(AudioInputListener* listener)
{
    m_impl->addListener(listener);
}

void AudioInput::removeListener(AudioInputListener* listener)
{
    m_impl->removeListener(listener);
}

} // namespace audio
