#pragma once

#include "audio/AudioConfiguration.h"

namespace audio {

// Receives finished recordings. Implemented outside the engine; the input
// neither owns nor deletes its listeners.
class AudioInputListener
{
public:
    virtual ~AudioInputListener() = default;
    virtual void recordFinished(const void* data, int bytes, const AudioConfiguration& format, int id) = 0;
};

} // namespace audio
