/*
 * Checks the requested format, then keeps a list of zero-filled recordings, each found by its id.
 * A recording is created with its full length at once, stays in the list until it is stopped, and
 * is then passed to the registered listeners in the order they were added.
 */
#include "audio/AudioInputImpl.h"

#include "lang/Exception.h"
#include "lang/Format.h"

#include <algorithm>

namespace audio {

// One counter for all inputs, so ids differ between inputs too, and a listener registered with
// several can tell their recordings apart.
int32_t AudioInputImpl::m_nextAvailableHandle = 0;

AudioInputImpl::AudioInputImpl(const AudioConfiguration& configuration)
    : m_configuration(configuration)
    , m_started(false)
{
    if (configuration.channels != 1 && configuration.channels != 2)
        throw lang::Exception(lang::Format("Unsupported count of channels while creating AudioInput"));
    if (configuration.bitsPerSample != 16 && configuration.bitsPerSample != 8)
        throw lang::Exception(lang::Format("Unsupported bits per sample while creating AudioInput"));
    if (!isSupportedRate(configuration.samplesPerSecond))
        throw lang::Exception(lang::Format("Unsupported samples per second while creating AudioInput"));
}

int AudioInputImpl::recordClip(float seconds)
{
    // Half a second of 16-bit stereo at 44100 gives 2 × 0.5 × 2 × 44100 = 88200 bytes. The product
    // stays in float so that its range can be checked before the conversion to an integer, which
    // is undefined for values that do not fit.
    const float bytes = static_cast<float>(m_configuration.bitsPerSample / 8) * seconds *
                        static_cast<float>(m_configuration.channels) *
                        static_cast<float>(m_configuration.samplesPerSecond);
    lang::Ptr<RecordInfo> record(new RecordInfo());
    // A negative, NaN or oversized length gives an empty recording.
    if (bytes >= 1.0f && bytes < 2147483648.0f)
        record->data.resize(static_cast<size_t>(static_cast<int32_t>(bytes)));
    // An empty recording gets an id and is listed as well, so stopping it still reaches the
    // listeners, with a length of 0.
    record->id = m_nextAvailableHandle++;
    m_records.push_back(record);
    return record->id;
}

void AudioInputImpl::stopRecord(int id)
{
    auto it = std::find_if(m_records.begin(), m_records.end(),
                           [id](const lang::Ptr<RecordInfo>& r) { return r->id == id; });
    if (it == m_records.end())
        return;
    // Forgotten before it is handed out, so that a listener that stops it again
    // finds nothing.
    const lang::Ptr<RecordInfo> record = *it;
    // The local pointer was taken first, since erasing invalidates the iterator and the listeners
    // still read the record's buffer.
    m_records.erase(it);
    // On a copy, so listeners may add and remove listeners; one removed
    // meanwhile is not called.
    const std::vector<AudioInputListener*> listeners = m_listeners;
    // The current list is searched again before each call, as an earlier listener may have changed
    // it. Listeners added during the delivery do not get this recording.
    for (AudioInputListener* listener : listeners)
        if (std::find(m_listeners.begin(), m_listeners.end(), listener) != m_listeners.end())
            listener->recordFinished(record->data.data(), static_cast<int>(record->data.size()), m_configuration,
                                     id);
}

void AudioInputImpl::addListener(AudioInputListener* listener)
{
    if (std::find(m_listeners.begin(), m_listeners.end(), listener) == m_listeners.end())
        m_listeners.push_back(listener);
}

void AudioInputImpl::removeListener(AudioInputListener* listener)
{
    m_listeners.erase(std::remove(m_listeners.begin(), m_listeners.end(), listener), m_listeners.end());
}

} // namespace audio
