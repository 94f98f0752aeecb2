/*
 * Produces audio test data in two ways: by running external tools (a Python script, lame and
 * mpg123) that leave files on disk, and by assembling RIFF bytes in memory. For the second way,
 * fmtBody makes a chunk body, putChunk puts a header before it, and riff wraps the finished
 * chunks.
 */
#include "AudioFixtures.h"

#include "support/Files.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace audiotest {

namespace {

std::string quote(const std::string& s)
{
    return "'" + s + "'";
}

void run(const std::string& command)
{
    // A non-zero exit status throws, so a missing tool stops the test here.
    if (testsupport::runCommand(command) != 0)
        throw std::runtime_error("fixture command failed: " + command);
}

} // namespace

void makeWav(const std::string& path, int channels, int width, int rate, int frames, bool sine)
{
    run("python3 " + quote(testsupport::sourceDir() + "/tests/audio/wavfixture.py") + " " + quote(path) + " " +
        std::to_string(channels) + " " + std::to_string(width) + " " + std::to_string(rate) + " " +
        std::to_string(frames) + (sine ? " sine" : ""));
}

Bytes makeMp3(const std::string& wavPath, const std::string& mp3Path, bool mono)
{
    return makeMp3(wavPath, mp3Path, std::string("-b 128 ") + (mono ? "-m m" : ""));
}

Bytes makeMp3(const std::string& wavPath, const std::string& mp3Path, const std::string& lameOptions)
{
    run("lame --quiet " + lameOptions + " " + quote(wavPath) + " " + quote(mp3Path));
    // The decoded samples go through a file beside the MP3, which stays there afterwards.
    const std::string pcm = mp3Path + ".pcm";
    run("mpg123 -q -s " + quote(mp3Path) + " > " + quote(pcm));
    return testsupport::readBytes(pcm);
}

lang::Ptr<io::InputStream> memoryStream(const Bytes& bytes)
{
    return lang::Ptr<io::InputStream>(new io::ByteArrayInputStream(bytes.data(), static_cast<int>(bytes.size())));
}

void put16(Bytes& b, uint32_t v)
{
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}

void put32(Bytes& b, uint32_t v)
{
    // Low half first: 0x12345678 is stored as 78 56 34 12.
    put16(b, v & 0xffff);
    put16(b, v >> 16);
}

void putId(Bytes& b, const char* id)
{
    b.insert(b.end(), id, id + 4);
}

Bytes fmtBody(uint32_t format, int channels, int rate, int bits, int size)
{
    Bytes b;
    // Bytes per frame: 2 channels of 16 bits give 4, hence 176400 bytes per second at 44100.
    const int align = channels * bits / 8;
    put16(b, format);
    put16(b, static_cast<uint32_t>(channels));
    put32(b, static_cast<uint32_t>(rate));
    put32(b, static_cast<uint32_t>(rate * align));
    put16(b, static_cast<uint32_t>(align));
    put16(b, static_cast<uint32_t>(bits));
    b.resize(static_cast<size_t>(size), 0xEE);
    return b;
}

// Writes size as given and does not compare it with body, so a header can disagree with its data.
void putChunk(Bytes& b, const char* id, const Bytes& body, uint32_t size)
{
    putId(b, id);
    put32(b, size);
    b.insert(b.end(), body.begin(), body.end());
}

Bytes riff(const Bytes& chunks)
{
    Bytes b;
    putId(b, "RIFF");
    // The size counts the "WAVE" tag as well as the chunks, but not the eight bytes before it.
    put32(b, static_cast<uint32_t>(chunks.size() + 4));
    putId(b, "WAVE");
    b.insert(b.end(), chunks.begin(), chunks.end());
    return b;
}

} // namespace audiotest
