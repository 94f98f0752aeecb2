/*
 * Couples the C++ mixer to a Java peer that pulls the sound. The constructor checks the format and
 * creates the peer, handing it this object's address as a number; nativeMixData receives such a
 * number as its handle, turns it back into a pointer and has mixData fill the peer's byte array.
 * Start and stop mirror each other: the mixer starts before the peer and stops after it, so a
 * running peer finds a started mixer. The object must outlive the peer's last callback.
 */
#include "audio/AudioOutputImpl.h"

#include "java/Jni.h"
#include "java/LocalRef.h"
#include "lang/Exception.h"
#include "lang/Format.h"
#include "lang/log.h"

#include <exception>

namespace audio {

namespace {

const char* const kClassName = "com/zelvor/morvane/AudioOutput";

} // namespace

AudioOutputImpl::AudioOutputImpl(const AudioConfiguration& configuration)
    : m_configuration(configuration)
    , m_started(false)
    , m_masterVolume(1.0f)
    , m_startOutputMethod(nullptr)
    , m_stopOutputMethod(nullptr)
{
    m_javaClass = java::LocalRef(java::jni::FindClass(kClassName));
    const jclass cls = static_cast<jclass>(m_javaClass.get());
    m_startOutputMethod = java::jni::GetMethodID(cls, "startOutput", "()V");
    m_stopOutputMethod = java::jni::GetMethodID(cls, "stopOutput", "()V");

    if (configuration.channels != 1 && configuration.channels != 2)
        throw lang::Exception(lang::Format("Unsupported count of channels while creating AudioOutput"));
    if (configuration.bitsPerSample != 16 && configuration.bitsPerSample != 8)
        throw lang::Exception(lang::Format("Unsupported bits per sample while creating AudioOutput"));
    if (!isSupportedRate(configuration.samplesPerSecond))
        throw lang::Exception(lang::Format("Unsupported samples per second while creating AudioOutput"));

    // The signature has to match the arguments below in order and width: the address as a long,
    // then rate, channels, bits and buffer size as ints. NewObject takes them as varargs, which
    // are not converted to the Java types, hence the casts.
    const jmethodID init = java::jni::GetMethodID(cls, "<init>", "(JIIII)V");
    JNIEnv* env = java::jni::getJNIEnv();
    java::LocalRef peer(env->NewObject(cls, init, static_cast<jlong>(reinterpret_cast<intptr_t>(this)),
                                       static_cast<jint>(configuration.samplesPerSecond),
                                       static_cast<jint>(configuration.channels),
                                       static_cast<jint>(configuration.bitsPerSample),
                                       static_cast<jint>(bufferBytes(configuration))));
    if (!peer || env->ExceptionCheck())
        throw java::JavaException(lang::Format("NewObject failed"));
    m_javaObject = peer;
    if (!m_javaObject)
        throw lang::Exception(lang::Format("Failed to create com.zelvor.morvane.AudioOutput object"));
}

AudioOutputImpl::~AudioOutputImpl()
{
    if (m_started) {
        // The peer must stop calling back before the mixer goes; a failure is
        // logged, as nothing may leave a destructor.
        try {
            stopOutput();
        } catch (const std::exception& e) {
            lang::log::log("Audio", __FILE__, __func__, __LINE__, 1, "AudioOutput: stopOutput failed: %s", e.what());
        }
    }
}

int AudioOutputImpl::bufferBytes(const AudioConfiguration& configuration)
{
    // For 44100 frames per second, 2 channels and 16 bits, a frame is 4 bytes and a fifth of a
    // second is 35280 bytes, so the doubling below stops at 65536.
    const int frame = configuration.bitsPerSample / 8 * configuration.channels;
    int bytes = configuration.samplesPerSecond * frame / 5;
    if (bytes % frame != 0)
        bytes += frame - bytes % frame;
    int size = 1;
    while (size < bytes)
        size <<= 1;
    return size;
}

bool AudioOutputImpl::startOutput()
{
    if (m_started)
        return true;
    m_started = true;
    // Must come before the Java call, since the peer may ask for its first buffer as soon as it
    // starts.
    m_mixer.start();
    java::jni::CallMethod<void>(m_javaObject.get(), m_startOutputMethod);
    return true;
}

void AudioOutputImpl::stopOutput()
{
    if (!m_started)
        return;
    m_started = false;
    // The reverse of startOutput: the peer is told to stop pulling before its source of data
    // stops.
    java::jni::CallMethod<void>(m_javaObject.get(), m_stopOutputMethod);
    m_mixer.stop();
}

void AudioOutputImpl::mixData(void* out, unsigned int bytes)
{
    // The constructor admits only 8 and 16 bits, so the other branch is 16.
    if (m_configuration.bitsPerSample == 8)
        m_mixer.mixUnlimited8(m_configuration, out, bytes);
    else
        m_mixer.mixUnlimited16(m_configuration, out, bytes);
}

} // namespace audio

extern "C" JNIEXPORT void JNICALL Java_com_zelvor_morvane_AudioOutput_nativeMixData(JNIEnv* env, jobject,
                                                                                     jlong handle,
                                                                                     jbyteArray buffer, jint bytes)
{
    if (!buffer || bytes <= 0)
        return;
    // Never past the array the peer gave, whatever count came with it.
    const jsize length = env->GetArrayLength(buffer);
    const jint count = bytes < length ? bytes : length;
    jbyte* data = env->GetByteArrayElements(buffer, nullptr);
    if (!data)
        return;
    auto* impl = reinterpret_cast<audio::AudioOutputImpl*>(static_cast<intptr_t>(handle));
    // No C++ exception may unwind into the VM.
    try {
        impl->mixData(data, static_cast<unsigned int>(count));
    } catch (const std::exception& e) {
        lang::log::log("Audio", __FILE__, __func__, __LINE__, 1, "nativeMixData: %s", e.what());
    } catch (...) {
        lang::log::log("Audio", __FILE__, __func__, __LINE__, 1, "nativeMixData: unknown exception");
    }
    // Mode 0 copies the mixed bytes back into the Java array and frees the native copy if the VM
    // made one. It also runs after a caught exception, so the elements are given back either way.
    env->ReleaseByteArrayElements(buffer, data, 0);
}
