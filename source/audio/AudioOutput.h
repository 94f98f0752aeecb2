#pragma once

#include "audio/AudioClip.h"
#include "audio/AudioConfiguration.h"
#include "audio/AudioOutputImpl.h"

#include "lang/Object.h"
#include "lang/Ptr.h"

namespace audio {

// Plays clips on eight tracks through the platform's audio thread. Used by the
// game thread only.
class AudioOutput : public lang::Object
{
public:
    explicit AudioOutput(const AudioConfiguration& configuration);
    ~AudioOutput() override;

    // Always true.
    bool startOutput();
    void stopOutput();
    bool isStarted() const;

    // The new instance's id, or -1 when the output is stopped or the track full.
    int playClip(AudioClip* clip, float volume, bool loop, int track);
    void pauseClip(AudioClip* clip);
    void pauseClip(int id);
    void resumeClip(int id);
    void stopClip(AudioClip* clip);
    void stopClip(int id);
    void pauseClips();
    void resumeClips();
    void stopClips();
    void setClipVolume(AudioClip* clip, float volume);
    void setClipVolume(int id, float volume);
    bool isClipPlaying(AudioClip* clip);
    bool isClipPlaying(int id);
    int getPlayingClipCount(int track);
    void setTrackVolume(float volume, int track);
    float getTrackVolume(int track) const;
    void setClipCountLimit(int track, int limit);
    // Stored only; the mix does not use it.
    void setMasterVolume(float volume);
    float getMasterVolume() const;

private:
    lang::Ptr<AudioOutputImpl> m_impl;
};

} // namespace audio
