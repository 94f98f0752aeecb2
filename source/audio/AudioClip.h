#pragma once

#include "audio/AudioClipCursor.h"
#include "audio/AudioConfiguration.h"
#include "audio/AudioReader.h"

#include "io/FileFormat.h"
#include "io/InputStream.h"
#include "lang/Object.h"
#include "lang/Ptr.h"

namespace audio {

// A sound: PCM bytes in one format, read through a cursor that belongs to one
// playback, so one clip can play any number of times at once.
class AudioClip : public lang::Object
{
public:
    AudioClip();
    // Streamed clip, decoded while it plays.
    AudioClip(const lang::Ptr<io::InputStream>& stream, io::FileFormat format);
    // In-memory clip over a copy of the bytes.
    AudioClip(const void* data, int bytes, const AudioConfiguration& configuration);
    ~AudioClip() override;

    AudioClip(const AudioClip&) = delete;
    AudioClip& operator=(const AudioClip&) = delete;

    // Bytes written to dst from the cursor on, which moves past them; 0 once
    // the clip has no more data at this cursor.
    virtual int getData(void* dst, int bytes, AudioClipCursor* cursor);

    virtual int audioFormat() const;
    virtual int channels() const;
    virtual int sampleRate() const;
    virtual int byteRate() const;
    virtual int blockAlign() const;
    virtual int bitsPerSample() const;
    virtual int dataSize() const;

protected:
    lang::Ptr<io::InputStream> m_stream;
    lang::Ptr<AudioReader> m_reader;
};

} // namespace audio
