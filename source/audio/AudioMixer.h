#pragma once

#include "audio/AudioClip.h"
#include "audio/AudioClipInstance.h"
#include "audio/AudioConfiguration.h"

#include "lang/Mutex.h"
#include "lang/Object.h"

#include <atomic>
#include <cstdint>
#include <vector>

namespace audio {

// Mixes the playing clip instances on eight tracks. The game thread makes the
// requests; the audio thread mixes, holding the mutex only while it takes in
// queued instances and drops ended ones.
class AudioMixer : public lang::Object
{
public:
    static constexpr int TRACK_COUNT = 8;

    AudioMixer();
    ~AudioMixer() override;

    AudioMixer(const AudioMixer&) = delete;
    AudioMixer& operator=(const AudioMixer&) = delete;

    void start() { m_started = true; }
    void stop() { m_started = false; }

    // The new instance's id, or -1 when the mixer is stopped or the track full.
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
    // Clamped to [0, 1].
    void setTrackVolume(float volume, int track);
    float getTrackVolume(int track) const;
    // Below 0: no limit.
    void setClipCountLimit(int track, int limit);

    void flushQueueAndRemoveEndedClips();

    void mixUnlimited8(const AudioConfiguration& outputFormat, void* out, unsigned int bytes);
    void mixUnlimited16(const AudioConfiguration& outputFormat, void* out, unsigned int bytes);
    void mixUnlimited8to16(const AudioConfiguration& outputFormat, void* out, unsigned int bytes);

private:
    lang::Mutex m_mutex;
    std::atomic<float> m_trackVolumes[TRACK_COUNT];
    int32_t m_clipCountLimits[TRACK_COUNT];
    std::vector<uint8_t> m_mixBuffer;
    // Narrow instances sum in 32 bits; the sums move into the 64-bit ones before they
    // could overflow, and loud instances add there directly.
    std::vector<int32_t> m_accumulator;
    std::vector<int64_t> m_wideAccumulator;
    std::vector<AudioClipInstance> m_activeClips;
    std::vector<AudioClipInstance> m_queuedClips;
    int32_t m_nextId;
    bool m_started;

    static void checkTrack(int track);
    // volume × track volume × one in fixed point, truncated; at most limit.
    int64_t factor(const AudioClipInstance& instance, float one, int64_t limit) const;
    void prepare(size_t bufferBytes, size_t samples);

    struct Pcm8;
    struct Pcm16;
    template <class In, class Out, int OneBits, int Shift, bool Expand>
    void mix(const AudioConfiguration& outputFormat, void* out, unsigned int bytes);

    template <class F>
    void forEach(F f);
    // Sets flag of every instance that match accepts, under the mixer's mutex.
    template <class Match>
    void setFlag(std::atomic<bool> AudioClipInstance::*flag, bool value, Match match);
};

} // namespace audio
