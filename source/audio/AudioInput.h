#pragma once

#include "audio/AudioConfiguration.h"
#include "audio/AudioInputImpl.h"
#include "audio/AudioInputListener.h"

#include "lang/Object.h"
#include "lang/Ptr.h"

namespace audio {

// Sound capture. On this platform nothing is captured: a recording is a buffer
// of zero bytes of the input's format, handed to the listeners when stopped.
class AudioInput : public lang::Object
{
public:
    explicit AudioInput(const AudioConfiguration& configuration);

    // Always true; the input never counts as started.
    bool startInput();
    void stopInput();
    bool isStarted() const;

    // The new recording's id.
    int recordClip(float seconds);
    // Forgets the recording and hands it to every listener; unknown ids do nothing.
    // A listener may stop recordings or let go of the input meanwhile.
    void stopRecord(int id);
    // Registering a listener twice changes nothing.
    void addListener(AudioInputListener* listener);
    void removeListener(AudioInputListener* listener);

private:
    lang::Ptr<AudioInputImpl> m_impl;
};

} // namespace audio
