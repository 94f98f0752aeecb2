#pragma once

#include "audio/AudioConfiguration.h"

#include "io/FileFormat.h"
#include "io/InputStream.h"
#include "lang/Object.h"
#include "lang/Ptr.h"

#include <cstdint>
#include <string>
#include <vector>

struct mpg123_handle_struct;

namespace audio {

// PCM source over a stream: RIFF/WAVE, raw PCM of a given format, or MP3
// decoded through mpg123's feed interface. Data can be read from any byte offset.
class AudioReader : public lang::Object
{
public:
    AudioReader();
    // Format 0 is raw PCM of 2 channels, 16 bits, 44100 frames per second.
    AudioReader(const lang::Ptr<io::InputStream>& stream, io::FileFormat format);
    // Raw PCM of the given format.
    AudioReader(const lang::Ptr<io::InputStream>& stream, const AudioConfiguration& configuration);
    ~AudioReader() override;

    AudioReader(const AudioReader&) = delete;
    AudioReader& operator=(const AudioReader&) = delete;

    void reset(const lang::Ptr<io::InputStream>& stream, io::FileFormat format, const AudioConfiguration& configuration);

    // Up to bytes bytes of decoded PCM from byte offset of the data; fewer at
    // the end, 0 at or past it. Read errors end the data instead of throwing.
    int readData(void* dst, int offset, int bytes);

    int audioFormat() const { return m_audioFormat; }
    int channels() const { return m_channels; }
    int sampleRate() const { return m_sampleRate; }
    int byteRate() const { return m_byteRate; }
    int blockAlign() const { return m_blockAlign; }
    int bitsPerSample() const { return m_bitsPerSample; }
    // -1 for MP3, whose size is known only after decoding it. A WAV's is at most
    // what its stream holds past the data chunk's header.
    int dataSize() const { return m_dataSize; }

    // One read call that must deliver exactly bytes bytes.
    static void readFully(io::InputStream* stream, void* dst, int bytes);
    static uint32_t getUInt16LE(const void* data, int offset);
    static uint32_t getUInt32LE(const void* data, int offset);

    // MP3 readers alive; the library is initialised while this is above 0.
    static int liveMP3Readers();

private:
    lang::Ptr<io::InputStream> m_stream;
    io::FileFormat m_fileFormat;
    int32_t m_audioFormat;
    int32_t m_channels;
    int32_t m_sampleRate;
    int32_t m_byteRate;
    int32_t m_blockAlign;
    int32_t m_bitsPerSample;
    int32_t m_dataSize;
    int32_t m_dataOffset;
    // One MP3 decoder with its own place in the file: instances of a streamed clip read
    // at different offsets, and the library cannot seek exactly, so each keeps going
    // forward on a decoder of its own.
    struct Mp3Decoder
    {
        mpg123_handle_struct* handle = nullptr;
        // Decoded PCM not handed out yet; position is the data offset of pcm[begin].
        std::vector<unsigned char> pcm;
        size_t begin = 0;
        size_t end = 0;
        int64_t position = 0;
        // Stream bytes fed so far.
        int64_t input = 0;
        uint64_t lastUse = 0;
    };
    std::vector<Mp3Decoder> m_decoders;
    int64_t m_streamPosition;
    uint64_t m_uses;

    static int sm_refCount;

    std::string streamName() const;
    void clear();
    void readHeader_wav();
    void readHeader_raw(const AudioConfiguration& configuration);
    int readData_wav(void* dst, int offset, int bytes);
    void init_mp3();
    void deinit_mp3();
    void readHeader_mp3();
    void openDecoder_mp3(Mp3Decoder& d);
    Mp3Decoder* decoderFor_mp3(int64_t offset);
    bool decode_mp3(Mp3Decoder& d);
    int readData_mp3(void* dst, int offset, int bytes);
};

} // namespace audio
