/*
 * Serves PCM bytes and format values by forwarding to the reader, which the constructors build
 * over the given stream or over a stream made from a byte buffer. The place in the data is kept in
 * the caller's cursor and not in the clip, so playbacks differ only in the cursor they pass.
 */
#include "audio/AudioClip.h"

#include "io/ByteArrayInputStream.h"

namespace audio {

AudioClip::AudioClip() = default;

AudioClip::AudioClip(const lang::Ptr<io::InputStream>& stream, io::FileFormat format)
    : m_stream(stream)
    , m_reader(new AudioReader(stream, format))
{
}

// m_stream is declared before m_reader, so it is already set when the reader takes it; the
// declaration order in the class has to stay that way.
AudioClip::AudioClip(const void* data, int bytes, const AudioConfiguration& configuration)
    : m_stream(new io::ByteArrayInputStream(data, bytes))
    , m_reader(new AudioReader(m_stream, configuration))
{
}

AudioClip::~AudioClip() = default;

int AudioClip::getData(void* dst, int bytes, AudioClipCursor* cursor)
{
    const int n = m_reader->readData(dst, cursor->position, bytes);
    // Advances by the bytes delivered, not by those requested, so a short read leaves the cursor
    // exactly at the next unread byte.
    cursor->position += n;
    return n;
}

int AudioClip::audioFormat() const
{
    return m_reader->audioFormat();
}

int AudioClip::channels() const
{
    return m_reader->channels();
}

int AudioClip::sampleRate() const
{
    return m_reader->sampleRate();
}

int AudioClip::byteRate() const
{
    return m_reader->byteRate();
}

int AudioClip::blockAlign() const
{
    return m_reader->blockAlign();
}

int AudioClip::bitsPerSample() const
{
    return m_reader->bitsPerSample();
}

int AudioClip::dataSize() const
{
    return m_reader->dataSize();
}

} // namespace audio
