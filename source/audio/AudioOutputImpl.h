#pragma once

#include "audio/AudioConfiguration.h"
#include "audio/AudioMixer.h"

#include "java/GlobalRef.h"
#include "lang/Object.h"

#include <jni.h>

namespace audio {

// The output and its Java peer com/zelvor/morvane/AudioOutput, which pulls
// every buffer on its own audio thread through nativeMixData.
class AudioOutputImpl : public lang::Object
{
public:
    explicit AudioOutputImpl(const AudioConfiguration& configuration);
    ~AudioOutputImpl() override;

    AudioOutputImpl(const AudioOutputImpl&) = delete;
    AudioOutputImpl& operator=(const AudioOutputImpl&) = delete;

    bool startOutput();
    void stopOutput();
    bool isStarted() const { return m_started; }

    void setMasterVolume(float volume) { m_masterVolume = volume; }
    float getMasterVolume() const { return m_masterVolume; }

    const AudioConfiguration& configuration() const { return m_configuration; }
    AudioMixer& mixer() { return m_mixer; }

    // Bytes the peer is asked to buffer: a fifth of a second in whole frames,
    // raised to a power of two.
    static int bufferBytes(const AudioConfiguration& configuration);

    // The callback's work: mixes bytes bytes of the output format into out.
    void mixData(void* out, unsigned int bytes);

private:
    AudioConfiguration m_configuration;
    AudioMixer m_mixer;
    bool m_started;
    float m_masterVolume;
    java::GlobalRef m_javaClass;
    java::GlobalRef m_javaObject;
    jmethodID m_startOutputMethod;
    jmethodID m_stopOutputMethod;
};

} // namespace audio

extern "C" JNIEXPORT void JNICALL Java_com_zelvor_morvane_AudioOutput_nativeMixData(JNIEnv* env, jobject obj,
                                                                                     jlong handle,
                                                                                     jbyteArray buffer, jint bytes);
