#pragma once

#include "io/ByteArrayInputStream.h"
#include "io/InputStream.h"
#include "lang/Ptr.h"

#include <cstdint>
#include <string>
#include <vector>

namespace audiotest {

using Bytes = std::vector<uint8_t>;

// Runs tests/audio/wavfixture.py: a WAV made by Python's wave module at path,
// and path + ".raw" with the frames it was given.
void makeWav(const std::string& path, int channels, int width, int rate, int frames, bool sine = false);

// Encodes a WAV with lame into path and decodes it with "mpg123 -s"; returns that PCM.
Bytes makeMp3(const std::string& wavPath, const std::string& mp3Path, bool mono);
Bytes makeMp3(const std::string& wavPath, const std::string& mp3Path, const std::string& lameOptions);

lang::Ptr<io::InputStream> memoryStream(const Bytes& bytes);

// Little-endian pieces of hand-made RIFF files.
void put16(Bytes& b, uint32_t v);
void put32(Bytes& b, uint32_t v);
void putId(Bytes& b, const char* id);
// A fmt chunk body of the given format tag, padded with zeros to size bytes.
Bytes fmtBody(uint32_t format, int channels, int rate, int bits, int size = 16);
void putChunk(Bytes& b, const char* id, const Bytes& body, uint32_t size);
// "RIFF", a size, "WAVE", then the chunks as given.
Bytes riff(const Bytes& chunks);

// Forwards to a stream and counts the seeks made through it.
class SeekCountingStream : public io::InputStream
{
public:
    explicit SeekCountingStream(const lang::Ptr<io::InputStream>& inner) : io::InputStream(inner) {}
    bool seek(int offset, SeekMode mode) override
    {
        ++seeks;
        return io::InputStream::seek(offset, mode);
    }
    int seeks = 0;
};

} // namespace audiotest
