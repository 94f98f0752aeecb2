/*
 * Holds the state of one playback and pulls its bytes out of the clip, rewinding the cursor when a
 * looping clip runs out. The end of the data shows only as a read of zero bytes, which either
 * restarts the clip or sets the stopped flag.
 */
#include "audio/AudioClipInstance.h"

#include <cstdint>

namespace audio {

AudioClipInstance::AudioClipInstance(const lang::Ptr<AudioClip>& clip_, float volume_, int32_t id_, int32_t track_,
                                     bool loop_)
    : clip(clip_)
    , cursor(new AudioClipCursor())
    , volume(volume_)
    , id(id_)
    , track(track_)
    , loop(loop_)
    , paused(false)
    , stopped(false)
{
}

// Atomics have no copy constructor, so each is loaded by hand; containers of instances depend on
// this. The cursor pointer is copied, not the position behind it, so a copy carries on from the
// same cursor.
AudioClipInstance::AudioClipInstance(const AudioClipInstance& other)
    : clip(other.clip)
    , cursor(other.cursor)
    , volume(other.volume.load(std::memory_order_relaxed))
    , id(other.id)
    , track(other.track)
    , loop(other.loop)
    , paused(other.paused.load(std::memory_order_relaxed))
    , stopped(other.stopped.load(std::memory_order_relaxed))
{
}

AudioClipInstance& AudioClipInstance::operator=(const AudioClipInstance& other)
{
    clip = other.clip;
    cursor = other.cursor;
    volume.store(other.volume.load(std::memory_order_relaxed), std::memory_order_relaxed);
    id = other.id;
    track = other.track;
    loop = other.loop;
    paused.store(other.paused.load(std::memory_order_relaxed), std::memory_order_relaxed);
    stopped.store(other.stopped.load(std::memory_order_relaxed), std::memory_order_relaxed);
    return *this;
}

int AudioClipInstance::fetchData(void* dst, int bytes)
{
    uint8_t* out = static_cast<uint8_t*>(dst);
    int total = 0;
    // True from a rewind until the next bytes arrive. A looping clip of 100 bytes asked for 250
    // delivers 100, rewinds, delivers 100, rewinds and delivers 50.
    bool atStart = false;
    while (total < bytes) {
        const int got = clip->getData(out + total, bytes - total, cursor.ptr());
        total += got;
        if (got > 0) {
            // A short piece is returned as it is; the end is noticed on the next call, which gets
            // nothing and sets stopped.
            if (!loop)
                return total;
            atStart = false;
            continue;
        }
        // Nothing even right after a rewind: an empty clip would spin forever.
        if (!loop || atStart) {
            stopped.store(true, std::memory_order_relaxed);
            return total;
        }
        cursor->position = 0;
        cursor->clipIndex = 0;
        atStart = true;
    }
    return total;
}

} // namespace audio
