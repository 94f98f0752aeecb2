/*
 * Forwards every call to one implementation object: starting, stopping and the master volume go to
 * the implementation itself, while clip and track requests go to the mixer it holds. No state is
 * kept here besides that object, so limits, ids and errors are those of the layer below.
 */
#include "audio/AudioOutput.h"

namespace audio {

AudioOutput::AudioOutput(const AudioConfiguration& configuration)
    : m_impl(new AudioOutputImpl(configuration))
{
}

AudioOutput::~AudioOutput() = default;

bool AudioOutput::startOutput()
{
    return m_impl->startOutput();
}

void AudioOutput::stopOutput()
{
    m_impl->stopOutput();
}

bool AudioOutput::isStarted() const
{
    return m_impl->isStarted();
}

// The id returned is what the id overloads below expect; -1 means that nothing was queued.
int AudioOutput::playClip(AudioClip* clip, float volume, bool loop, int track)
{
    return m_impl->mixer().playClip(clip, volume, loop, track);
}

void AudioOutput::pauseClip(AudioClip* clip)
{
    m_impl->mixer().pauseClip(clip);
}

void AudioOutput::pauseClip(int id)
{
    m_impl->mixer().pauseClip(id);
}

void AudioOutput::resumeClip(int id)
{
    m_impl->mixer().resumeClip(id);
}

void AudioOutput::stopClip(AudioClip* clip)
{
    m_impl->mixer().stopClip(clip);
}

// Only marks the playback as stopped; the mixer drops it at its next flush. An id that matches
// nothing has no effect.
void AudioOutput::stopClip(int id)
{
    m_impl->mixer().stopClip(id);
}

void AudioOutput::pauseClips()
{
    m_impl->mixer().pauseClips();
}

void AudioOutput::resumeClips()
{
    m_impl->mixer().resumeClips();
}

void AudioOutput::stopClips()
{
    m_impl->mixer().stopClips();
}

void AudioOutput::setClipVolume(AudioClip* clip, float volume)
{
    m_impl->mixer().setClipVolume(clip, volume);
}

void AudioOutput::setClipVolume(int id, float volume)
{
    m_impl->mixer().setClipVolume(id, volume);
}

bool AudioOutput::isClipPlaying(AudioClip* clip)
{
    return m_impl->mixer().isClipPlaying(clip);
}

bool AudioOutput::isClipPlaying(int id)
{
    return m_impl->mixer().isClipPlaying(id);
}

int AudioOutput::getPlayingClipCount(int track)
{
    return m_impl->mixer().getPlayingClipCount(track);
}

// Applies to playing clips from their next mix on, as the mixer multiplies it with each instance's
// own volume. A track outside 0 to 7 throws.
void AudioOutput::setTrackVolume(float volume, int track)
{
    m_impl->mixer().setTrackVolume(volume, track);
}

float AudioOutput::getTrackVolume(int track) const
{
    return m_impl->mixer().getTrackVolume(track);
}

void AudioOutput::setClipCountLimit(int track, int limit)
{
    m_impl->mixer().setClipCountLimit(track, limit);
}

void AudioOutput::setMasterVolume(float volume)
{
    m_impl->setMasterVolume(volume);
}

float AudioOutput::getMasterVolume() const
{
    return m_impl->getMasterVolume();
}

} // namespace audio
