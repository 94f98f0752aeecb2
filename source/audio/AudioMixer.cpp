#include "audio/AudioMixer.h"

#include "lang/Exception.h"
#include "lang/Format.h"

#include <algorithm>

namespace audio {

namespace {

// volume × track volume is bounded to this gain: -32768 × 16 × 4096 is the
// smallest 32-bit product the 16-bit mix can form.
constexpr float kMaxGain = 16.0f;

inline int32_t saturate(int32_t v, int32_t lo, int32_t hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}

} // namespace

AudioMixer::AudioMixer()
    : m_nextId(0)
    , m_started(false)
{
    for (int i = 0; i < TRACK_COUNT; ++i) {
        m_trackVolumes[i].store(1.0f, std::memory_order_relaxed);
        m_clipCountLimits[i] = -1;
    }
}

AudioMixer::~AudioMixer()
{
    lang::MutexLock lock(m_mutex);
    m_started = false;
    m_activeClips.clear();
    m_queuedClips.clear();
}

void AudioMixer::checkTrack(int track)
{
    if (track < 0 || track >= TRACK_COUNT)
        throw lang::Exception(lang::Format("Track {0} out of bounds! Range [0-{1}]", track, TRACK_COUNT - 1));
}

template <class F>
void AudioMixer::forEach(F f)
{
    for (AudioClipInstance& instance : m_activeClips)
        f(instance);
    for (AudioClipInstance& instance : m_queuedClips)
        f(instance);
}

template <class Match>
void AudioMixer::setFlag(std::atomic<bool> AudioClipInstance::*flag, bool value, Match match)
{
    lang::MutexLock lock(m_mutex);
    forEach([&](AudioClipInstance& i) {
        if (match(i))
            (i.*flag).store(value, std::memory_order_relaxed);
    });
}

int AudioMixer::playClip(AudioClip* clip, float volume, bool loop, int track)
{
    if (!m_started)
        return -1;
    const int count = getPlayingClipCount(track);
    if (static_cast<uint32_t>(count) >= static_cast<uint32_t>(m_clipCountLimits[track]))
        return -1;
    lang::MutexLock lock(m_mutex);
    const int32_t id = m_nextId++;
    m_queuedClips.emplace_back(lang::Ptr<AudioClip>(clip), volume, id, track, loop);
    return id;
}

void AudioMixer::pauseClip(AudioClip* clip)
{
    setFlag(&AudioClipInstance::paused, true, [&](const AudioClipInstance& i) { return i.clip.ptr() == clip; });
}

void AudioMixer::pauseClip(int id)
{
    setFlag(&AudioClipInstance::paused, true, [&](const AudioClipInstance& i) { return i.id == id; });
}

void AudioMixer::resumeClip(int id)
{
    setFlag(&AudioClipInstance::paused, false, [&](const AudioClipInstance& i) { return i.id == id; });
}

void AudioMixer::stopClip(AudioClip* clip)
{
    setFlag(&AudioClipInstance::stopped, true, [&](const AudioClipInstance& i) { return i.clip.ptr() == clip; });
}

void AudioMixer::stopClip(int id)
{
    setFlag(&AudioClipInstance::stopped, true, [&](const AudioClipInstance& i) { return i.id == id; });
}

void AudioMixer::pauseClips()
{
    setFlag(&AudioClipInstance::paused, true, [](const AudioClipInstance&) { return true; });
}

void AudioMixer::resumeClips()
{
    setFlag(&AudioClipInstance::paused, false, [](const AudioClipInstance&) { return true; });
}

void AudioMixer::stopClips()
{
    setFlag(&AudioClipInstance::stopped, true, [](const AudioClipInstance&) { return true; });
}

void AudioMixer::setClipVolume(AudioClip* clip, float volume)
{
    lang::MutexLock lock(m_mutex);
    forEach([&](AudioClipInstance& i) {
        if (i.clip.ptr() == clip)
            i.volume.store(volume, std::memory_order_relaxed);
    });
}

void AudioMixer::setClipVolume(int id, float volume)
{
    lang::MutexLock lock(m_mutex);
    forEach([&](AudioClipInstance& i) {
        if (i.id == id)
            i.volume.store(volume, std::memory_order_relaxed);
    });
}

bool AudioMixer::isClipPlaying(AudioClip* clip)
{
    lang::MutexLock lock(m_mutex);
    bool playing = false;
    forEach([&](AudioClipInstance& i) {
        if (i.clip.ptr() == clip && !i.stopped.load(std::memory_order_relaxed))
            playing = true;
    });
    return playing;
}

bool AudioMixer::isClipPlaying(int id)
{
    lang::MutexLock lock(m_mutex);
    bool playing = false;
    forEach([&](AudioClipInstance& i) {
        if (i.id == id && !i.stopped.load(std::memory_order_relaxed))
            playing = true;
    });
    return playing;
}

int AudioMixer::getPlayingClipCount(int track)
{
    checkTrack(track);
    lang::MutexLock lock(m_mutex);
    int count = 0;
    forEach([&](AudioClipInstance& i) {
        if (i.track == track && !i.stopped.load(std::memory_order_relaxed))
            ++count;
    });
    return count;
}

void AudioMixer::setTrackVolume(float volume, int track)
{
    checkTrack(track);
    // NaN counts as below 0.
    const float v = volume > 1.0f ? 1.0f : (volume > 0.0f ? volume : 0.0f);
    m_trackVolumes[track].store(v, std::memory_order_relaxed);
}

float AudioMixer::getTrackVolume(int track) const
{
    checkTrack(track);
    return m_trackVolumes[track].load(std::memory_order_relaxed);
}

void AudioMixer::setClipCountLimit(int track, int limit)
{
    checkTrack(track);
    m_clipCountLimits[track] = limit;
}

void AudioMixer::flushQueueAndRemoveEndedClips()
{
    lang::MutexLock lock(m_mutex);
    m_activeClips.insert(m_activeClips.end(), m_queuedClips.begin(), m_queuedClips.end());
    m_activeClips.erase(std::remove_if(m_activeClips.begin(), m_activeClips.end(),
                                       [](const AudioClipInstance& i) {
                                           return i.stopped.load(std::memory_order_relaxed);
                                       }),
                        m_activeClips.end());
    m_queuedClips.clear();
}

int32_t AudioMixer::factor(const AudioClipInstance& instance, int32_t one) const
{
    float gain = instance.volume.load(std::memory_order_relaxed) *
                 m_trackVolumes[instance.track].load(std::memory_order_relaxed);
    // NaN and negative gains are silent.
    if (!(gain > 0.0f))
        return 0;
    if (gain > kMaxGain)
        gain = kMaxGain;
    return static_cast<int32_t>(gain * static_cast<float>(one));
}

void AudioMixer::prepare(size_t bufferBytes, size_t samples)
{
    if (m_mixBuffer.size() < bufferBytes)
        m_mixBuffer.resize(bufferBytes);
    if (m_accumulator.size() < samples)
        m_accumulator.resize(samples);
    std::fill_n(m_accumulator.begin(), samples, 0);
}

void AudioMixer::mixUnlimited16(const AudioConfiguration& outputFormat, void* out, unsigned int bytes)
{
    const size_t samples = bytes / 2;
    prepare(bytes, samples);
    flushQueueAndRemoveEndedClips();

    int32_t* acc = m_accumulator.data();
    const uint8_t* src = m_mixBuffer.data();
    for (AudioClipInstance& instance : m_activeClips) {
        if (instance.paused.load(std::memory_order_relaxed) || instance.stopped.load(std::memory_order_relaxed))
            continue;
        const int32_t f = factor(instance, 4096);
        const bool monoToStereo = outputFormat.channels == 2 && instance.clip->channels() == 1;
        const int got = instance.fetchData(m_mixBuffer.data(), static_cast<int>(monoToStereo ? bytes / 2 : bytes));
        if (f <= 0)
            continue;
        const int n = got / 2;
        if (monoToStereo) {
            for (int k = 0; k < n; ++k) {
                const int32_t s = static_cast<int16_t>(src[2 * k] | src[2 * k + 1] << 8);
                const int32_t v = (s * f) >> 12;
                acc[2 * k] += v;
                acc[2 * k + 1] += v;
            }
        } else {
            for (int k = 0; k < n; ++k) {
                const int32_t s = static_cast<int16_t>(src[2 * k] | src[2 * k + 1] << 8);
                acc[k] += (s * f) >> 12;
            }
        }
    }

    uint8_t* dst = static_cast<uint8_t*>(out);
    for (size_t k = 0; k < samples; ++k) {
        const int32_t v = saturate(acc[k], -32768, 32767);
        dst[2 * k] = static_cast<uint8_t>(v & 0xff);
        dst[2 * k + 1] = static_cast<uint8_t>((v >> 8) & 0xff);
    }
}

void AudioMixer::mixUnlimited8(const AudioConfiguration&, void* out, unsigned int bytes)
{
    prepare(bytes, bytes);
    flushQueueAndRemoveEndedClips();

    int32_t* acc = m_accumulator.data();
    const uint8_t* src = m_mixBuffer.data();
    for (AudioClipInstance& instance : m_activeClips) {
        if (instance.paused.load(std::memory_order_relaxed) || instance.stopped.load(std::memory_order_relaxed))
            continue;
        const int32_t f = factor(instance, 256);
        const int got = instance.fetchData(m_mixBuffer.data(), static_cast<int>(bytes));
        if (f <= 0)
            continue;
        for (int k = 0; k < got; ++k)
            acc[k] += ((static_cast<int32_t>(src[k]) - 128) * f) >> 8;
    }

    uint8_t* dst = static_cast<uint8_t*>(out);
    for (size_t k = 0; k < bytes; ++k)
        dst[k] = static_cast<uint8_t>(saturate(acc[k], -128, 127) + 128);
}

void AudioMixer::mixUnlimited8to16(const AudioConfiguration& outputFormat, void* out, unsigned int bytes)
{
    const size_t samples = bytes / 2;
    prepare(samples, samples);
    flushQueueAndRemoveEndedClips();

    int32_t* acc = m_accumulator.data();
    const uint8_t* src = m_mixBuffer.data();
    for (AudioClipInstance& instance : m_activeClips) {
        if (instance.paused.load(std::memory_order_relaxed) || instance.stopped.load(std::memory_order_relaxed))
            continue;
        const int32_t f = factor(instance, 256);
        const bool monoToStereo = outputFormat.channels == 2 && instance.clip->channels() == 1;
        const int got = instance.fetchData(m_mixBuffer.data(), static_cast<int>(monoToStereo ? samples / 2 : samples));
        if (f <= 0)
            continue;
        for (int k = 0; k < got; ++k) {
            const int32_t v = (static_cast<int32_t>(src[k]) - 128) * f;
            if (monoToStereo) {
                acc[2 * k] += v;
                acc[2 * k + 1] += v;
            } else {
                acc[k] += v;
            }
        }
    }

    uint8_t* dst = static_cast<uint8_t*>(out);
    for (size_t k = 0; k < samples; ++k) {
        const int32_t v = saturate(acc[k], -32768, 32767);
        dst[2 * k] = static_cast<uint8_t>(v & 0xff);
        dst[2 * k + 1] = static_cast<uint8_t>((v >> 8) & 0xff);
    }
}

} // namespace audio
