#pragma once

#include "audio/AudioClip.h"

#include "lang/Ptr.h"

#include <vector>

namespace audio {

// Plays its parts one after the other; a part that is itself a composite plays
// whole in its place.
class CompositeAudioClip : public AudioClip
{
public:
    explicit CompositeAudioClip(const std::vector<lang::Ptr<AudioClip>>& clips);

    int getData(void* dst, int bytes, AudioClipCursor* cursor) override;

    // The first part's format; 0 for an empty composite.
    int audioFormat() const override;
    int channels() const override;
    int sampleRate() const override;
    int byteRate() const override;
    int blockAlign() const override;
    int bitsPerSample() const override;
    // Sum of the parts, or -1 when one part's size is unknown.
    int dataSize() const override;

private:
    std::vector<lang::Ptr<AudioClip>> m_clips;
};

} // namespace audio
