#pragma once

#include "audio/AudioConfiguration.h"
#include "audio/AudioInputListener.h"
#include "audio/RecordInfo.h"

#include "lang/Object.h"
#include "lang/Ptr.h"

#include <cstdint>
#include <vector>

namespace audio {

// Capture on a platform without it: recordings are silence buffers of the
// input's format, handed to the listeners when stopped.
class AudioInputImpl : public lang::Object
{
public:
    explicit AudioInputImpl(const AudioConfiguration& configuration);

    bool startInput() { return true; }
    void stopInput() {}
    bool isStarted() const { return m_started; }

    int recordClip(float seconds);
    // The caller holds this object for the call, since a listener may let go of the input.
    void stopRecord(int id);
    void addListener(AudioInputListener* listener);
    void removeListener(AudioInputListener* listener);

private:
    AudioConfiguration m_configuration;
    std::vector<AudioInputListener*> m_listeners;
    std::vector<lang::Ptr<RecordInfo>> m_records;
    bool m_started;

    // Shared by all inputs; game thread only.
    static int32_t m_nextAvailableHandle;
};

} // namespace audio
