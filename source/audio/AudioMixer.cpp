/*
 * Sums the playing clips into one output buffer and carries out the play, pause, stop and volume
 * requests made on them. A new instance waits in a queue until the next mix moves it to the active
 * list; a request on existing instances changes their atomic flags or volume and takes effect when
 * the mix next reads them. Each mix fetches bytes per instance, scales them by a fixed-point gain,
 * adds them to 32-bit or 64-bit sums and saturates only at the end, so that loud passages can
 * cancel out before clipping. Clips are not resampled.
 */
#include "audio/AudioMixer.h"

#include "lang/Exception.h"
#include "lang/Format.h"

#include <algorithm>
#include <cstdint>

namespace audio {

namespace {

// Up to this gain a sample times the factor fits 32 bits (-32768 × 16 × 4096 is
// the smallest product the 16-bit mix forms); louder instances mix in 64 bits.
constexpr int32_t kNarrowGain = 16;

// Every so many loud instances the 64-bit sums are clamped to ±kWideBound, far past
// the output's range, so that no count of instances overflows them; short of it the
// sum is exact.
constexpr int64_t kWideBound = int64_t(1) << 61;

inline int64_t clampWide(int64_t v)
{
    return v < -kWideBound ? -kWideBound : (v > kWideBound ? kWideBound : v);
}

void clampWide(int64_t* wide, size_t samples)
{
    for (size_t k = 0; k < samples; ++k)
        wide[k] = clampWide(wide[k]);
}

// Moves the 32-bit sums into the 64-bit ones.
void spill(int32_t* acc, int64_t* wide, size_t samples)
{
    for (size_t k = 0; k < samples; ++k) {
        // Clamping here as well keeps a spill from eating into the headroom that the loud
        // instances count on.
        wide[k] = clampWide(wide[k] + acc[k]);
        acc[k] = 0;
    }
}

inline int32_t saturate(int32_t v, int32_t lo, int32_t hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}

// The writers take 32 bits, so a wide sum is limited first; a plain cast could wrap a loud
// positive sum to a negative one.
inline int32_t saturate32(int64_t v)
{
    return static_cast<int32_t>(v < INT32_MIN ? INT32_MIN : (v > INT32_MAX ? INT32_MAX : v));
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

// Methods that index the per-track arrays with a caller's track go through this check first; valid
// tracks are 0 to 7.
void AudioMixer::checkTrack(int track)
{
    if (track < 0 || track >= TRACK_COUNT)
        throw lang::Exception(lang::Format("Track {0} out of bounds! Range [0-{1}]", track, TRACK_COUNT - 1));
}

template <class F>
void AudioMixer::forEach(F f)
{
    // Does not lock, so the caller holds the mutex. Both lists are visited, so that a request made
    // right after playClip also reaches an instance that is still queued.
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
    // This call also rejects a bad track, so it has to come before the limit is looked up. It
    // takes the mutex itself and releases it before the lock below.
    const int count = getPlayingClipCount(track);
    // As unsigned, the limit -1 becomes 4294967295, which no count reaches, so it means no limit.
    // A limit of 0 refuses every clip.
    if (static_cast<uint32_t>(count) >= static_cast<uint32_t>(m_clipCountLimits[track]))
        return -1;
    lang::MutexLock lock(m_mutex);
    const int32_t id = m_nextId++;
    m_queuedClips.emplace_back(lang::Ptr<AudioClip>(clip), volume, id, track, loop);
    return id;
}

// Given a clip, a request applies to all its instances; given an id, only to the one playback that
// playClip returned it for.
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

// Instance volumes are not clamped, unlike track volumes: values above 1 amplify, and factor deals
// with negative, NaN and huge ones.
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
        // Paused and still queued instances count too, so they take up places under the track's
        // limit.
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
    // Read only when a clip is about to play; lowering the limit stops nothing that already plays.
    m_clipCountLimits[track] = limit;
}

void AudioMixer::flushQueueAndRemoveEndedClips()
{
    lang::MutexLock lock(m_mutex);
    // Queued instances join before the ended ones are removed, so one stopped while still queued
    // is dropped without ever being mixed.
    m_activeClips.insert(m_activeClips.end(), m_queuedClips.begin(), m_queuedClips.end());
    m_activeClips.erase(std::remove_if(m_activeClips.begin(), m_activeClips.end(),
                                       [](const AudioClipInstance& i) {
                                           return i.stopped.load(std::memory_order_relaxed);
                                       }),
                        m_activeClips.end());
    m_queuedClips.clear();
}

int64_t AudioMixer::factor(const AudioClipInstance& instance, float one, int64_t limit) const
{
    const float gain = instance.volume.load(std::memory_order_relaxed) *
                       m_trackVolumes[instance.track].load(std::memory_order_relaxed);
    // NaN and negative gains are silent.
    if (!(gain > 0.0f))
        return 0;
    const float f = gain * one;
    // The comparison is made in float because converting a value beyond int64_t is undefined;
    // infinity ends up at the limit. With one = 4096, volume 0.5 on a track at 0.5 gives 1024.
    return f < static_cast<float>(limit) ? static_cast<int64_t>(f) : limit;
}

// Buffers only grow, so mixes of a steady size allocate nothing after the first. The 32-bit sums
// are cleared on each call, the 64-bit ones are left to the mix.
void AudioMixer::prepare(size_t bufferBytes, size_t samples)
{
    if (m_mixBuffer.size() < bufferBytes)
        m_mixBuffer.resize(bufferBytes);
    if (m_accumulator.size() < samples) {
        m_accumulator.resize(samples);
        m_wideAccumulator.resize(samples);
    }
    std::fill_n(m_accumulator.begin(), samples, 0);
}

// Sample formats of the mix: read gives the sample centred on 0, write stores a
// saturated accumulator value.
struct AudioMixer::Pcm16
{
    static constexpr size_t bytes = 2;
    static constexpr int32_t magnitude = 32768;
    // Little-endian whatever the host's byte order; the cast restores the sign, so the bytes 00 80
    // read as -32768.
    static int32_t read(const uint8_t* p, int k) { return static_cast<int16_t>(p[2 * k] | p[2 * k + 1] << 8); }
    static void write(uint8_t* p, size_t k, int32_t acc)
    {
        const int32_t v = saturate(acc, -32768, 32767);
        p[2 * k] = static_cast<uint8_t>(v & 0xff);
        p[2 * k + 1] = static_cast<uint8_t>((v >> 8) & 0xff);
    }
};

struct AudioMixer::Pcm8
{
    static constexpr size_t bytes = 1;
    static constexpr int32_t magnitude = 128;
    // 8-bit PCM is unsigned with silence at 128, so 128 is taken off here and added back on
    // writing.
    static int32_t read(const uint8_t* p, int k) { return static_cast<int32_t>(p[k]) - 128; }
    static void write(uint8_t* p, size_t k, int32_t acc) { p[k] = static_cast<uint8_t>(saturate(acc, -128, 127) + 128); }
};

// One mix loop for every format pair. The gain is fixed point with 2^OneBits as
// one; Shift brings sample × gain to the output's scale. Expand doubles mono
// clips into a stereo output.
template <class In, class Out, int OneBits, int Shift, bool Expand>
void AudioMixer::mix(const AudioConfiguration& outputFormat, void* out, unsigned int bytes)
{
    // Factors up to narrowLimit take the 32-bit loops. From wideLimit on, any sample
    // but 0 gives a term past every 32-bit sum, so that larger factors mix alike.
    constexpr int64_t narrowLimit = int64_t(kNarrowGain) << OneBits;
    constexpr int64_t wideLimit = int64_t(1) << (32 + Shift);
    // Equality is allowed because only the negative extreme has the full magnitude, and -2^31
    // still fits in 32 bits.
    static_assert(In::magnitude * narrowLimit <= int64_t(1) << 31);
    static_assert(In::magnitude * wideLimit < int64_t(1) << 62);
    // The largest term a narrow instance adds to a sample, and how many fit in 32 bits.
    constexpr int64_t maxTerm = (int64_t(In::magnitude) * narrowLimit) >> Shift;
    // For 16-bit clips maxTerm is 2^31 >> 12 = 524288, so 4095 instances fit before a spill is
    // due.
    constexpr int64_t spillEvery = INT32_MAX / maxTerm;
    static_assert(spillEvery > 0);
    // The largest term a loud instance adds, and how many fit on top of a clamped sum.
    constexpr int64_t maxWideTerm = int64_t(In::magnitude) * (wideLimit >> Shift);
    // For 16-bit clips maxWideTerm is 2^15 × 2^32 = 2^47, which leaves room for 49151 loud
    // instances between clamps.
    constexpr int64_t clampEvery = (INT64_MAX - kWideBound) / maxWideTerm;
    static_assert(clampEvery > 0);

    const size_t samples = bytes / Out::bytes;
    // Clip bytes needed for the whole output: 4096 bytes of 16-bit output are 2048 samples and
    // take 2048 bytes from an 8-bit clip.
    const size_t bufferBytes = In::bytes == Out::bytes ? bytes : samples * In::bytes;
    prepare(bufferBytes, samples);
    flushQueueAndRemoveEndedClips();

    // Taken after prepare, whose resizing may move the buffers.
    int32_t* acc = m_accumulator.data();
    int64_t* wide = m_wideAccumulator.data();
    // The 64-bit sums are cleared when first needed; most mixes never need them.
    bool wideUsed = false;
    const auto useWide = [&] {
        if (!wideUsed)
            std::fill_n(wide, samples, 0);
        wideUsed = true;
    };
    const uint8_t* src = m_mixBuffer.data();
    int64_t sinceSpill = 0;
    int64_t sinceClamp = 0;
    // Runs without the mutex: requests from other methods touch only the atomics of active
    // instances, and the list itself changes shape in the flush above.
    for (AudioClipInstance& instance : m_activeClips) {
        // Skipped before any fetch, so a paused instance keeps its cursor and resumes where it
        // left off.
        if (instance.paused.load(std::memory_order_relaxed) || instance.stopped.load(std::memory_order_relaxed))
            continue;
        const int64_t f = factor(instance, static_cast<float>(int32_t(1) << OneBits), wideLimit);
        const bool monoToStereo = Expand && outputFormat.channels == 2 && instance.clip->channels() == 1;
        // Fetched even when the gain is 0, so a muted clip moves on in time and still reaches its
        // end. A mono clip needs half the bytes, as each of its samples fills two output samples.
        const int got =
            instance.fetchData(m_mixBuffer.data(), static_cast<int>(monoToStereo ? bufferBytes / 2 : bufferBytes));
        if (f <= 0)
            continue;
        // May be less than the output holds when a clip ends; the remaining sums are left alone,
        // which amounts to silence from this instance.
        const int n = got / static_cast<int>(In::bytes);
        if (f > narrowLimit) {
            useWide();
            if (++sinceClamp > clampEvery) {
                clampWide(wide, samples);
                // Restarts at 1, not 0, because the current instance is added right after the
                // clamp.
                sinceClamp = 1;
            }
            if (monoToStereo) {
                for (int k = 0; k < n; ++k) {
                    // With OneBits and Shift both 12, sample 1000 at factor 1024 gives 1000 × 1024
                    // >> 12 = 250.
                    const int64_t v = (int64_t(In::read(src, k)) * f) >> Shift;
                    wide[2 * k] += v;
                    wide[2 * k + 1] += v;
                }
            } else {
                for (int k = 0; k < n; ++k)
                    wide[k] += (int64_t(In::read(src, k)) * f) >> Shift;
            }
            continue;
        }
        if (++sinceSpill > spillEvery) {
            // Has to come before the spill, which adds to the 64-bit sums and would otherwise pick
            // up values from an earlier mix.
            useWide();
            spill(acc, wide, samples);
            sinceSpill = 1;
        }
        const int32_t narrow = static_cast<int32_t>(f);
        if (monoToStereo) {
            for (int k = 0; k < n; ++k) {
                const int32_t v = (In::read(src, k) * narrow) >> Shift;
                acc[2 * k] += v;
                acc[2 * k + 1] += v;
            }
        } else {
            for (int k = 0; k < n; ++k)
                acc[k] += (In::read(src, k) * narrow) >> Shift;
        }
    }

    uint8_t* dst = static_cast<uint8_t*>(out);
    if (wideUsed) {
        // The 32-bit sums still hold what was added since the last spill, so both parts are
        // needed.
        for (size_t k = 0; k < samples; ++k)
            Out::write(dst, k, saturate32(wide[k] + acc[k]));
    } else {
        // With nothing playing the sums are 0, and this writes silence over the whole samples of
        // the buffer: 0 in 16 bits, 128 in 8 bits.
        for (size_t k = 0; k < samples; ++k)
            Out::write(dst, k, acc[k]);
    }
}

void AudioMixer::mixUnlimited16(const AudioConfiguration& outputFormat, void* out, unsigned int bytes)
{
    mix<Pcm16, Pcm16, 12, 12, true>(outputFormat, out, bytes);
}

// An 8-bit output takes every clip as it is, mono or not.
void AudioMixer::mixUnlimited8(const AudioConfiguration& outputFormat, void* out, unsigned int bytes)
{
    mix<Pcm8, Pcm8, 8, 8, false>(outputFormat, out, bytes);
}

void AudioMixer::mixUnlimited8to16(const AudioConfiguration& outputFormat, void* out, unsigned int bytes)
{
    // A shift of 0 leaves the factor's 256 in the result, which is just the step from 8 to 16
    // bits: sample 100 at full gain becomes 25600.
    mix<Pcm8, Pcm16, 8, 0, true>(outputFormat, out, bytes);
}

} // namespace audio
