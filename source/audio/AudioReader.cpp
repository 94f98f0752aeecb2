/*
 * Turns a stream into PCM that can be read from a byte offset. reset parses the header for the
 * chosen format and fills the format fields; readData then dispatches to the WAV or the MP3 path,
 * raw PCM being treated as a WAV whose data starts at byte 0. WAV reads seek straight to the
 * offset, while MP3 reads go forward on one of several decoders that share the single stream.
 * m_streamPosition records where the MP3 code left that stream, so that a decoder can tell when it
 * must seek back to its own place. The mpg123 library itself is counted across all readers under
 * one lock.
 */
#include "audio/AudioReader.h"

#include "io/IOException.h"
#include "lang/Exception.h"
#include "lang/Format.h"
#include "lang/Mutex.h"
#include "lang/log.h"

#include <mpg123.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

namespace audio {

namespace {

constexpr int kInputBufferBytes = 2048;
constexpr int kFmtBufferBytes = 128;
// The fields read from the chunk end at byte 16: the last one is two bytes at offset 14.
constexpr int kFmtMinimumBytes = 16;
// Decoders per MP3 reader: instances of one streamed clip playing at once.
constexpr size_t kMp3Decoders = 4;

// Guards sm_refCount and the library's init/exit: the last reference to a
// streamed clip may go on the audio thread.
lang::Mutex& libraryLock()
{
    // A function-local static is built on first use, so the lock exists even for a reader created
    // while other statics are still being set up.
    static lang::Mutex lock;
    return lock;
}

bool sameId(const uint8_t* bytes, const char* id)
{
    return std::memcmp(bytes, id, 4) == 0;
}

} // namespace

// Read and changed only with libraryLock held. It counts readers, not decoders: one reader with
// four decoders adds 1.
int AudioReader::sm_refCount = 0;

AudioReader::AudioReader()
    : m_fileFormat(io::FILEFORMAT_UNKNOWN)
{
    clear();
}

AudioReader::AudioReader(const lang::Ptr<io::InputStream>& stream, io::FileFormat format)
    : m_fileFormat(io::FILEFORMAT_UNKNOWN)
{
    clear();
    reset(stream, format, AudioConfiguration{2, 16, 44100});
}

AudioReader::AudioReader(const lang::Ptr<io::InputStream>& stream, const AudioConfiguration& configuration)
    : m_fileFormat(io::FILEFORMAT_UNKNOWN)
{
    clear();
    reset(stream, io::FILEFORMAT_UNKNOWN, configuration);
}

AudioReader::~AudioReader()
{
    // Only a reader in MP3 state owns a share of the library count, so the format field decides
    // whether there is one to give back.
    if (m_fileFormat == io::FILEFORMAT_MP3)
        deinit_mp3();
    m_stream = nullptr;
}

void AudioReader::clear()
{
    // Leaves m_stream and m_fileFormat alone, because reset sets both before calling this.
    // Emptying m_decoders does not delete their mpg123 handles, so deinit_mp3 must have run first
    // when the reader held any.
    m_audioFormat = 0;
    m_channels = 0;
    m_sampleRate = 0;
    m_byteRate = 0;
    m_blockAlign = 0;
    m_bitsPerSample = 0;
    m_dataSize = 0;
    m_dataOffset = 0;
    m_decoders.clear();
    m_streamPosition = 0;
    m_uses = 0;
}

std::string AudioReader::streamName() const
{
    return m_stream ? m_stream->toString() : std::string();
}

void AudioReader::reset(const lang::Ptr<io::InputStream>& stream, io::FileFormat format,
                        const AudioConfiguration& configuration)
{
    // A decoder of an earlier MP3 set-up would otherwise leak with its count.
    if (m_fileFormat == io::FILEFORMAT_MP3)
        deinit_mp3();
    m_stream = stream;
    m_fileFormat = format;
    clear();

    switch (format) {
    case io::FILEFORMAT_WAV:
        readHeader_wav();
        break;
    case io::FILEFORMAT_MP3:
        init_mp3();
        // The destructor does not run when a constructor throws, so undo here.
        try {
            readHeader_mp3();
        } catch (...) {
            deinit_mp3();
            // Leaving the MP3 state keeps a later reset or the destructor from giving the same
            // library count back a second time.
            m_fileFormat = io::FILEFORMAT_UNKNOWN;
            throw;
        }
        break;
    case io::FILEFORMAT_UNKNOWN:
        readHeader_raw(configuration);
        break;
    default:
        m_fileFormat = io::FILEFORMAT_UNKNOWN;
        throw io::IOException(lang::Format("Unsupported audio file format while reading {0}", streamName()));
    }
}

int AudioReader::readData(void* dst, int offset, int bytes)
{
    // A raw reader passes this test because readHeader_raw marks it as WAV. A default-constructed
    // reader does not, and throws until reset has set it up.
    if (m_fileFormat != io::FILEFORMAT_WAV && m_fileFormat != io::FILEFORMAT_MP3)
        throw io::IOException(lang::Format("Unsupported audio file format while reading {0}", streamName()));
    // The audio thread reads streamed clips inside the mix: a failing stream ends
    // the data there instead of unwinding out of it.
    try {
        return m_fileFormat == io::FILEFORMAT_WAV ? readData_wav(dst, offset, bytes)
                                                  : readData_mp3(dst, offset, bytes);
    } catch (const std::exception& e) {
        lang::log::log("Audio", __FILE__, __func__, __LINE__, 1, "AudioReader: read of %s failed: %s",
                       streamName().c_str(), e.what());
        return 0;
    }
}

void AudioReader::readFully(io::InputStream* stream, void* dst, int bytes)
{
    if (stream->read(dst, bytes) != bytes)
        throw io::IOException(lang::Format("Failed to read {0} bytes from {1}", bytes, stream->toString()));
}

uint32_t AudioReader::getUInt16LE(const void* data, int offset)
{
    const uint8_t* p = static_cast<const uint8_t*>(data) + offset;
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8;
}

uint32_t AudioReader::getUInt32LE(const void* data, int offset)
{
    // Built byte by byte, so neither the alignment of data nor the byte order of the machine
    // matters. The bytes 44 AC 00 00 in hex give 0xAC44, which is 44100.
    const uint8_t* p = static_cast<const uint8_t*>(data) + offset;
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

int AudioReader::liveMP3Readers()
{
    lang::MutexLock lock(libraryLock());
    return sm_refCount;
}

void AudioReader::readHeader_wav()
{
    io::InputStream* in = m_stream.ptr();
    // Taken before anything is read, so that the data offset can be found by subtraction below.
    // The stream has to stand at its start, as that offset is later used from the start.
    const int total = in->available();

    uint8_t riff[12];
    readFully(in, riff, sizeof riff);
    if (!sameId(riff, "RIFF") || !sameId(riff + 8, "WAVE"))
        throw lang::Exception(lang::Format("Only RIFF/WAVE sounds are currently supported"));

    bool fmtSeen = false;
    while (in->available() > 0) {
        uint8_t header[8];
        readFully(in, header, sizeof header);
        // Read as signed so that a size of 2 GiB or more turns negative and is refused: FF FF FF
        // FF gives -1.
        const int32_t size = static_cast<int32_t>(getUInt32LE(header, 4));
        if (size < 0)
            throw lang::Exception(lang::Format("Invalid chunk size {0} in wav file", std::to_string(size)));

        if (sameId(header, "fmt ")) {
            if (size < kFmtMinimumBytes)
                throw lang::Exception(lang::Format("Invalid fmt chunk size {0} in wav file", size));
            uint8_t fmt[kFmtBufferBytes];
            const int kept = size < kFmtBufferBytes ? size : kFmtBufferBytes;
            // Example: a chunk of 200 bytes keeps 128 and skips 72; one of 17 bytes keeps 17 and
            // skips the single pad byte.
            readFully(in, fmt, kept);
            // Extension bytes past the buffer and the pad byte of an odd size.
            const int rest = size - kept + (size & 1);
            if (rest > 0)
                in->skip(rest);

            const uint32_t format = getUInt16LE(fmt, 0);
            if (format != 1)
                throw lang::Exception(
                    lang::Format("WAV was not PCM! RIFF AudioEncoding TwoCC value: 0x{0,x}", format));
            m_audioFormat = 1;
            m_channels = static_cast<int32_t>(getUInt16LE(fmt, 2));
            m_sampleRate = static_cast<int32_t>(getUInt32LE(fmt, 4));
            m_byteRate = static_cast<int32_t>(getUInt32LE(fmt, 8));
            m_blockAlign = static_cast<int32_t>(getUInt16LE(fmt, 12));
            m_bitsPerSample = static_cast<int32_t>(getUInt16LE(fmt, 14));
            fmtSeen = true;
        } else if (sameId(header, "data")) {
            if (!fmtSeen)
                throw lang::Exception(lang::Format("Missing fmt chunk before data chunk in wav file"));
            // Callers size their buffers by dataSize: a claim past the stream's end
            // is cut to the bytes it holds.
            const int held = in->available();
            m_dataSize = size < held ? size : (held > 0 ? held : 0);
            // For the common 44-byte header in a file of 1044 bytes, total is 1044 and held is
            // 1000, so the data starts at 44.
            m_dataOffset = total - held;
            return;
        } else {
            // Chunks are word-aligned: an odd size is followed by a pad byte.
            const int64_t skip = static_cast<int64_t>(size) + (size & 1);
            // The sum is made in 64 bits because the largest odd size plus its pad byte no longer
            // fits an int; it is then cut to what skip can take.
            in->skip(static_cast<int>(skip > INT32_MAX ? INT32_MAX : skip));
        }
    }
}

void AudioReader::readHeader_raw(const AudioConfiguration& configuration)
{
    m_channels = configuration.channels;
    m_bitsPerSample = configuration.bitsPerSample;
    m_sampleRate = configuration.samplesPerSecond;
    m_audioFormat = 1;
    // For 2 channels of 16 bits at 44100 frames this gives 4 bytes per frame and 176400 bytes per
    // second.
    m_blockAlign = m_channels * m_bitsPerSample / 8;
    m_byteRate = m_blockAlign * m_sampleRate;
    m_dataSize = m_stream->available();
    m_dataOffset = 0;
    // From here on the data is read like a WAV's, with offset 0 in place of a header length.
    m_fileFormat = io::FILEFORMAT_WAV;
}

int AudioReader::readData_wav(void* dst, int offset, int bytes)
{
    if (offset < 0 || bytes <= 0 || offset >= m_dataSize)
        return 0;
    // Keeps chunks that follow the data from being read as sound: with 1000 bytes of data, a
    // request for 200 at offset 900 becomes 100.
    if (bytes > m_dataSize - offset)
        bytes = m_dataSize - offset;
    // Added in 64 bits and then checked, as offset plus header length can pass what seek takes.
    // Each read seeks anew, so readers at different offsets do not depend on where the last read
    // ended.
    const int64_t position = static_cast<int64_t>(offset) + m_dataOffset;
    if (position > INT32_MAX || !m_stream->seek(static_cast<int>(position), io::InputStream::SEEK_FROM_START))
        return 0;
    const int n = m_stream->read(dst, bytes);
    return n > 0 ? n : 0;
}

void AudioReader::init_mp3()
{
    lang::MutexLock lock(libraryLock());
    // The library starts with the first reader, and the count rises only after that has succeeded.
    if (sm_refCount == 0 && mpg123_init() != MPG123_OK)
        throw io::IOException(lang::Format("Failed to initialize MPG123 while reading {0}", streamName()));
    ++sm_refCount;
}

void AudioReader::deinit_mp3()
{
    lang::MutexLock lock(libraryLock());
    // Handles are deleted while the library is still up; the exit below comes only when the last
    // reader has gone.
    for (Mp3Decoder& d : m_decoders) {
        if (d.handle)
            mpg123_delete(d.handle);
        d.handle = nullptr;
    }
    m_decoders.clear();
    if (--sm_refCount == 0)
        mpg123_exit();
}

void AudioReader::openDecoder_mp3(Mp3Decoder& d)
{
    // A decoder taken over from another offset still has its old handle, which goes before a new
    // one is made.
    if (d.handle) {
        mpg123_delete(d.handle);
        d.handle = nullptr;
    }
    // Everything returns to byte 0, both of the decoded data and of the stream. The stream itself
    // is not moved here: decode_mp3 notices that d.input differs from m_streamPosition and seeks.
    d.begin = d.end = 0;
    d.position = 0;
    d.input = 0;
    int error = MPG123_OK;
    d.handle = mpg123_new(nullptr, &error);
    if (!d.handle || error != MPG123_OK)
        throw io::IOException(lang::Format("Failed to allocate MPG123 while reading {0}", streamName()));
    if (mpg123_open_feed(d.handle) != MPG123_OK)
        throw io::IOException(lang::Format("Failed to open MPG123 feed while reading {0}", streamName()));
    d.pcm.resize(16384);
}

void AudioReader::readHeader_mp3()
{
    // Room for the full number at once, so adding decoders later never moves the ones in use.
    m_decoders.reserve(kMp3Decoders);
    m_decoders.emplace_back();
    Mp3Decoder& d = m_decoders.back();
    openDecoder_mp3(d);

    unsigned char input[kInputBufferBytes];
    for (;;) {
        const int n = m_stream->read(input, sizeof input);
        if (n <= 0)
            throw io::IOException(lang::Format("Failed to read MP3 header while reading {0}", streamName()));
        d.input += n;
        m_streamPosition += n;
        size_t done = 0;
        // Without an output buffer the decoder only parses, until it reports the format. The bytes
        // fed stay inside it, which is why this first decoder can go on from here and the file is
        // not read again from its start.
        const int result = mpg123_decode(d.handle, input, static_cast<size_t>(n), nullptr, 0, &done);
        if (result == MPG123_NEW_FORMAT)
            break;
        if (result != MPG123_NEED_MORE)
            throw io::IOException(lang::Format("Failed to read MP3 header while reading {0}", streamName()));
    }

    long rate = 0;
    int channels = 0;
    int encoding = 0;
    if (mpg123_getformat(d.handle, &rate, &channels, &encoding) != MPG123_OK)
        throw io::IOException(lang::Format("Failed to read MP3 header while reading {0}", streamName()));
    m_sampleRate = static_cast<int32_t>(rate);
    m_channels = channels;
    // MPG123_ENC_8 is a mask of several bits and must match whole, while the 16 and 32 masks are
    // single bits. An encoding outside these three groups is refused.
    if ((encoding & MPG123_ENC_8) == MPG123_ENC_8)
        m_bitsPerSample = 8;
    else if (encoding & MPG123_ENC_16)
        m_bitsPerSample = 16;
    else if (encoding & MPG123_ENC_32)
        m_bitsPerSample = 32;
    else
        throw io::IOException(lang::Format("Invalid bits per sample while reading {0}", streamName()));
    m_dataSize = -1;
}

// The decoder that reaches offset soonest going forward. When every one is past it, a
// fresh decoder starts on byte 0 (the library's seek in a feed is not exact on every
// file: no Info tag, low rates), in place of the one used longest ago when all are in use.
AudioReader::Mp3Decoder* AudioReader::decoderFor_mp3(int64_t offset)
{
    Mp3Decoder* best = nullptr;
    Mp3Decoder* oldest = nullptr;
    for (Mp3Decoder& d : m_decoders) {
        // With decoders at 0, 8000 and 20000, offset 10000 picks the one at 8000, which has the
        // least to decode and throw away. The handle test passes over a slot that has no decoder
        // in it.
        if (d.handle && d.position <= offset && (!best || d.position > best->position))
            best = &d;
        if (!oldest || d.lastUse < oldest->lastUse)
            oldest = &d;
    }
    if (!best) {
        if (m_decoders.size() < kMp3Decoders) {
            m_decoders.emplace_back();
            best = &m_decoders.back();
        } else {
            best = oldest;
        }
        openDecoder_mp3(*best);
    }
    // A counter that only rises serves as the clock, so the smallest lastUse marks the decoder
    // idle for longest.
    best->lastUse = ++m_uses;
    return best;
}

// Decodes the next piece into the empty PCM buffer of d; false at the end of the data.
bool AudioReader::decode_mp3(Mp3Decoder& d)
{
    d.begin = d.end = 0;
    unsigned char input[kInputBufferBytes];
    size_t done = 0;
    // Called without input first, to drain what the decoder can still produce from bytes fed
    // earlier. Only when that gives nothing does the loop read more of the stream.
    int result = mpg123_decode(d.handle, nullptr, 0, d.pcm.data(), d.pcm.size(), &done);
    while (done == 0) {
        if (result == MPG123_NEW_FORMAT) {
            // A fresh decoder announces the format again; it is the one read at set-up.
            result = mpg123_decode(d.handle, nullptr, 0, d.pcm.data(), d.pcm.size(), &done);
            continue;
        }
        if (result != MPG123_NEED_MORE && result != MPG123_OK)
            break;
        // Another decoder has used the shared stream since this one's last read. Without the seek,
        // this decoder would be fed bytes from the wrong place in the file.
        if (m_streamPosition != d.input) {
            if (d.input > INT32_MAX || !m_stream->seek(static_cast<int>(d.input), io::InputStream::SEEK_FROM_START))
                break;
            m_streamPosition = d.input;
        }
        const int n = m_stream->read(input, sizeof input);
        if (n < 0)
            lang::log::log("Audio", __FILE__, __func__, __LINE__, 1,
                           "AudioReader::readData_mp3() ANOMALOUS BUFFER READ, returned len: %d", n);
        if (n <= 0)
            break;
        d.input += n;
        m_streamPosition += n;
        result = mpg123_decode(d.handle, input, static_cast<size_t>(n), d.pcm.data(), d.pcm.size(), &done);
    }
    d.end = done;
    return done > 0;
}

int AudioReader::readData_mp3(void* dst, int offset, int bytes)
{
    if (offset < 0 || bytes <= 0)
        return 0;
    // Successive reads of one playing instance find their decoder standing exactly at the offset,
    // so nothing is skipped. An offset past the end decodes all that remains and returns 0.
    Mp3Decoder& d = *decoderFor_mp3(offset);
    unsigned char* out = static_cast<unsigned char*>(dst);
    int produced = 0;
    while (produced < bytes) {
        if (d.begin == d.end && !decode_mp3(d))
            break;
        const size_t available = d.end - d.begin;
        // Forward to the offset by decoding: exact, where the library's seek is not.
        const bool skipping = d.position < offset;
        // Example: a decoder at 8000 asked for offset 10000 with 4096 bytes ready drops 2000 of
        // them, and the next turn copies from the remaining 2096.
        const size_t n = std::min<size_t>(available, skipping ? static_cast<size_t>(offset - d.position)
                                                               : static_cast<size_t>(bytes - produced));
        if (!skipping) {
            std::memcpy(out + produced, d.pcm.data() + d.begin, n);
            produced += static_cast<int>(n);
        }
        // Dropped and copied bytes advance the decoder alike. What is left in the buffer after the
        // last copy is kept for the next read.
        d.begin += n;
        d.position += static_cast<int64_t>(n);
    }
    return produced;
}

} // namespace audio
