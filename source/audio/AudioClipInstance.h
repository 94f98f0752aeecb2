#pragma once

#include "audio/AudioClip.h"
#include "audio/AudioClipCursor.h"

#include "lang/Ptr.h"

#include <atomic>
#include <cstdint>

namespace audio {

// One playback of a clip. The single-word flags and the volume are shared with
// the audio thread and change with relaxed ordering.
class AudioClipInstance
{
public:
    AudioClipInstance(const lang::Ptr<AudioClip>& clip, float volume, int32_t id, int32_t track, bool loop);
    AudioClipInstance(const AudioClipInstance& other);
    AudioClipInstance& operator=(const AudioClipInstance& other);

    // Fills dst from the cursor on. A looping instance wraps to the start and
    // fills the request; one that does not loop stops at the clip's end. A
    // looping clip that yields nothing even from its start stops as well.
    int fetchData(void* dst, int bytes);

    lang::Ptr<AudioClip> clip;
    lang::Ptr<AudioClipCursor> cursor;
    std::atomic<float> volume;
    int32_t id;
    int32_t track;
    bool loop;
    std::atomic<bool> paused;
    std::atomic<bool> stopped;
};

} // namespace audio
