/*
 * Checks AudioReader on WAV, raw and MP3 input, then AudioClip and CompositeAudioClip. The tests
 * write a file or build its bytes in memory, wrap them in a stream and let the reader's
 * constructor parse the header; readData then copies decoded bytes from an offset the caller
 * names. Clips are read through getData and keep their place in an AudioClipCursor instead.
 * Expected bytes come from the known input or, for MP3, from the decode that makeMp3 returns.
 * Malformed headers must throw, whereas reads past the end or from a failing stream must return a
 * short count or 0.
 */
#include "AudioFixtures.h"

#include "audio/AudioClip.h"
#include "audio/AudioMixer.h"
#include "audio/AudioReader.h"
#include "audio/CompositeAudioClip.h"

#include "io/FileInputStream.h"
#include "io/IOException.h"
#include "lang/Exception.h"
#include "support/Files.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include <string>
#include <vector>

namespace {

using audio::AudioClip;
using audio::AudioClipCursor;
using audio::AudioConfiguration;
using audio::AudioReader;
using audio::CompositeAudioClip;
using namespace audiotest;

lang::Ptr<io::InputStream> fileStream(const std::string& path)
{
    return lang::Ptr<io::InputStream>(new io::FileInputStream(path));
}

// The bytes gathered so far give the next offset, and the first short read ends the loop. Data
// that is a whole multiple of step takes one more read, which returns 0.
Bytes readAll(AudioReader& reader, int step)
{
    Bytes out;
    Bytes buf(static_cast<size_t>(step));
    for (;;) {
        const int n = reader.readData(buf.data(), static_cast<int>(out.size()), step);
        out.insert(out.end(), buf.begin(), buf.begin() + n);
        if (n < step)
            return out;
    }
}

// Reader constructors are run inside f, so a header error ends up as text to compare; the fixed
// text stands for no exception at all.
std::string messageOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const lang::Exception& e) {
        return e.what();
    }
    return "(no exception)";
}

// Files written by Python's wave module: sizes and rates in and out of the
// output's list, odd frame counts, 8 and 16 bits.
TEST(AudioReaderTest, ReadsWavFilesOfPythonsWaveModule)
{
    struct Case
    {
        int channels, width, rate, frames;
    } cases[] = {
        {1, 1, 8000, 7}, {2, 1, 11025, 501}, {1, 2, 22050, 1000}, {2, 2, 44100, 3001}, {2, 2, 12345, 10},
    };
    testsupport::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.channels << "ch " << c.width * 8 << "bit " << c.rate);
        const std::string path = dir.file("t.wav");
        makeWav(path, c.channels, c.width, c.rate, c.frames);
        // makeWav leaves the bare sample bytes beside the WAV file under this name.
        const Bytes raw = testsupport::readBytes(path + ".raw");

        AudioReader reader(fileStream(path), io::FILEFORMAT_WAV);
        EXPECT_EQ(1, reader.audioFormat());
        EXPECT_EQ(c.channels, reader.channels());
        EXPECT_EQ(c.rate, reader.sampleRate());
        EXPECT_EQ(c.width * 8, reader.bitsPerSample());
        EXPECT_EQ(c.channels * c.width, reader.blockAlign());
        EXPECT_EQ(c.rate * c.channels * c.width, reader.byteRate());
        EXPECT_EQ(static_cast<int>(raw.size()), reader.dataSize());
        EXPECT_EQ(raw, readAll(reader, 333));
    }
}

// Chunks around the data: an odd-sized chunk with its pad byte, a long fmt
// chunk, an fmt chunk with extension bytes.
TEST(AudioReaderTest, WalksChunksByTheirAlignedSizes)
{
    const Bytes pcm = {1, 2, 3, 4, 5, 6, 7, 8};
    Bytes data;
    // The last argument is the size written in the chunk header. It is separate from the body, so
    // tests can claim a size the body does not have.
    putChunk(data, "data", pcm, 8);

    struct Case
    {
        const char* name;
        Bytes file;
    };
    std::vector<Case> cases;
    {
        Bytes c;
        putChunk(c, "fmt ", fmtBody(1, 2, 8000, 16), 16);
        // A walk that skipped only the 3 claimed bytes would read the pad byte as the start of the
        // next tag.
        putChunk(c, "LIST", Bytes{'a', 'b', 'c', 0}, 3); // 3 bytes and a pad byte
        c.insert(c.end(), data.begin(), data.end());
        cases.push_back({"odd LIST chunk", riff(c)});
    }
    {
        Bytes c;
        putChunk(c, "fmt ", fmtBody(1, 2, 8000, 16, 201), 201); // past the fmt buffer, odd
        // The pad byte that an odd chunk of 201 bytes needs to keep the next header on an even
        // offset.
        c.push_back(0);
        c.insert(c.end(), data.begin(), data.end());
        cases.push_back({"fmt of 201 bytes", riff(c)});
    }
    {
        Bytes c;
        putChunk(c, "fmt ", fmtBody(1, 2, 8000, 16, 18), 18);
        putChunk(c, "fact", Bytes{0, 0, 0, 0}, 4);
        c.insert(c.end(), data.begin(), data.end());
        cases.push_back({"fmt with extension", riff(c)});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AudioReader reader(memoryStream(c.file), io::FILEFORMAT_WAV);
        EXPECT_EQ(2, reader.channels());
        EXPECT_EQ(8000, reader.sampleRate());
        EXPECT_EQ(16, reader.bitsPerSample());
        ASSERT_EQ(8, reader.dataSize());
        Bytes got(8);
        EXPECT_EQ(8, reader.readData(got.data(), 0, 8));
        EXPECT_EQ(pcm, got);
    }
}

TEST(AudioReaderTest, RefusesMalformedWavFiles)
{
    testsupport::TempDir dir;
    const std::string path = dir.file("bad.wav");
    testsupport::writeBytes(path, Bytes{});
    // Taken from a stream on the same path because the messages quote the stream's toString. The
    // empty file written above lets it be opened, and each case then overwrites the file.
    const std::string name = fileStream(path)->toString();
    Bytes fmt;
    putChunk(fmt, "fmt ", fmtBody(1, 1, 8000, 16), 16);

    struct Case
    {
        const char* name;
        Bytes file;
        std::string message;
    };
    std::vector<Case> cases;
    {
        Bytes b = riff(fmt);
        // Offset 8 follows the RIFF tag and the size field, four bytes each, and holds the W of
        // WAVE.
        b[8] = 'X';
        cases.push_back({"no WAVE tag", b, "Only RIFF/WAVE sounds are currently supported"});
    }
    {
        Bytes c;
        putChunk(c, "fmt ", fmtBody(3, 1, 8000, 32), 16);
        cases.push_back({"float format", riff(c), "WAV was not PCM! RIFF AudioEncoding TwoCC value: 0x3"});
    }
    {
        Bytes c;
        putChunk(c, "data", Bytes{0, 0}, 2);
        cases.push_back({"data first", riff(c), "Missing fmt chunk before data chunk in wav file"});
    }
    {
        Bytes c = fmt;
        c.insert(c.end(), {'d', 'a', 't'});
        cases.push_back({"cut chunk header", riff(c), "Failed to read 8 bytes from " + name});
    }
    {
        Bytes c;
        // Holds only format 1, one channel and the rate, 0x1f40 = 8000; a PCM fmt chunk needs at
        // least 16 bytes.
        putChunk(c, "fmt ", Bytes{1, 0, 1, 0, 0x40, 0x1f, 0, 0}, 8);
        cases.push_back({"fmt of 8 bytes", riff(c), "Invalid fmt chunk size 8 in wav file"});
    }
    {
        Bytes c = fmt;
        // Sizes are taken as signed 32-bit values: 0xFFFFFFF0 is -16, and the message prints it
        // that way. Skipping by a negative size would move backwards through the file.
        putChunk(c, "junk", Bytes{0, 0, 0, 0}, 0xFFFFFFF0u);
        cases.push_back({"negative chunk size", riff(c), "Invalid chunk size -16 in wav file"});
    }
    {
        Bytes c = fmt;
        // The lowest signed 32-bit value; a data chunk is held to the same rule as one that is
        // skipped.
        putChunk(c, "data", Bytes{}, 0x80000000u);
        cases.push_back({"negative data size", riff(c), "Invalid chunk size -2147483648 in wav file"});
    }
    {
        Bytes c;
        putChunk(c, "fmt ", fmtBody(1, 1, 8000, 16, 40), 60); // claims more than the file holds
        cases.push_back({"cut fmt chunk", riff(c), "Failed to read 60 bytes from " + name});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::writeBytes(path, c.file);
        EXPECT_EQ(c.message, messageOf([&] { AudioReader reader(fileStream(path), io::FILEFORMAT_WAV); }));
    }
}

TEST(AudioReaderTest, ClampsReadsToTheData)
{
    Bytes fmt;
    putChunk(fmt, "fmt ", fmtBody(1, 1, 8000, 8), 16);

    Bytes pcm(100);
    // Each byte equals its offset, so a read can be checked from its position alone.
    for (size_t i = 0; i < pcm.size(); ++i)
        pcm[i] = static_cast<uint8_t>(i);
    Bytes full = fmt;
    putChunk(full, "data", pcm, 100);
    Bytes claimsMore = fmt;
    putChunk(claimsMore, "data", pcm, 160); // the file ends after 100
    Bytes empty = fmt;
    putChunk(empty, "data", Bytes{}, 0);

    struct Case
    {
        const char* name;
        Bytes file;
        // expected is the count readData must return: 10 for 100 bytes asked at offset 90, and 40
        // at offset 60 when the data ends at 100 whatever the header claims.
        int offset, bytes, expected;
    } cases[] = {
        {"at the end", riff(full), 100, 10, 0},
        {"past the end", riff(full), 150, 10, 0},
        {"across the end", riff(full), 90, 100, 10},
        {"negative offset", riff(full), -5, 10, 0},
        {"data cut short", riff(claimsMore), 60, 100, 40},
        {"after a cut", riff(claimsMore), 100, 50, 0},
        {"empty data", riff(empty), 0, 10, 0},
        {"no data chunk", riff(fmt), 0, 10, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AudioReader reader(memoryStream(c.file), io::FILEFORMAT_WAV);
        Bytes got(static_cast<size_t>(c.bytes), 0xAA);
        ASSERT_EQ(c.expected, reader.readData(got.data(), c.offset, c.bytes));
        for (int i = 0; i < c.expected; ++i)
            EXPECT_EQ(c.offset + i, got[static_cast<size_t>(i)]);
    }
}

// Decoding a clip whole sizes its buffer by dataSize: a claim beyond the file is
// cut to the bytes the file holds.
TEST(AudioReaderTest, ADataChunkClaimingMoreThanTheFileHoldsIsCutToIt)
{
    Bytes pcm(100);
    for (size_t i = 0; i < pcm.size(); ++i)
        pcm[i] = static_cast<uint8_t>(i);
    // The claims run from the true size through 192 MiB to the largest positive 32-bit value, and
    // each must come out as 100.
    for (uint32_t claim : {100u, 160u, 201326592u, 0x7FFFFFFFu}) {
        SCOPED_TRACE(claim);
        Bytes chunks;
        putChunk(chunks, "fmt ", fmtBody(1, 1, 8000, 8), 16);
        putChunk(chunks, "data", pcm, claim);
        AudioReader reader(memoryStream(riff(chunks)), io::FILEFORMAT_WAV);
        // Asserted, because the buffer below is sized by this value and a wrong one could ask for
        // gigabytes.
        ASSERT_EQ(100, reader.dataSize());
        Bytes got(static_cast<size_t>(reader.dataSize()));
        EXPECT_EQ(100, reader.readData(got.data(), 0, reader.dataSize()));
        EXPECT_EQ(pcm, got);
    }
}

TEST(AudioReaderTest, RawStreamsTakeTheirFormatFromTheConfiguration)
{
    const Bytes pcm(48, 7);
    struct Case
    {
        AudioConfiguration config;
        // blockAlign is channels * bits / 8 and byteRate is that times the rate: 2 * 16 / 8 = 4,
        // and 4 * 22050 = 88200.
        int blockAlign, byteRate;
    } cases[] = {
        {{1, 8, 11025}, 1, 11025},
        {{2, 16, 22050}, 4, 88200},
        {{2, 8, 8000}, 2, 16000},
    };
    for (const Case& c : cases) {
        AudioReader reader(memoryStream(pcm), c.config);
        EXPECT_EQ(1, reader.audioFormat());
        EXPECT_EQ(c.blockAlign, reader.blockAlign());
        EXPECT_EQ(c.byteRate, reader.byteRate());
        EXPECT_EQ(48, reader.dataSize());
    }

    // FILEFORMAT_UNKNOWN is read as raw data in 16-bit stereo at 44100 Hz, unlike FILEFORMAT_RAW,
    // which is refused below when no configuration comes with it.
    AudioReader unknown(memoryStream(pcm), io::FILEFORMAT_UNKNOWN);
    EXPECT_EQ(2, unknown.channels());
    EXPECT_EQ(16, unknown.bitsPerSample());
    EXPECT_EQ(44100, unknown.sampleRate());
    Bytes got(64);
    EXPECT_EQ(48, unknown.readData(got.data(), 0, 64));

    testsupport::TempDir dir;
    testsupport::writeBytes(dir.file("x.raw"), pcm);
    const std::string name = fileStream(dir.file("x.raw"))->toString();
    for (io::FileFormat f : {io::FILEFORMAT_RAW, io::FILEFORMAT_PNG}) {
        EXPECT_EQ("Unsupported audio file format while reading " + name,
                  messageOf([&] { AudioReader reader(fileStream(dir.file("x.raw")), f); }));
    }
    // A default reader can be built; the error comes with the first read, and the name in the
    // message is empty as there is no stream.
    AudioReader none;
    EXPECT_EQ("Unsupported audio file format while reading ",
              messageOf([&] { none.readData(got.data(), 0, 4); }));
}

// An MP3 made by lame: the WAV it comes from and lame's options.
struct Mp3Case
{
    // Becomes the test's name suffix, so it must be unique and hold only letters, digits or
    // underscores.
    const char* name;
    int channels;
    int rate;
    const char* lame;
};

// GoogleTest finds this by argument-dependent lookup and prints the name; without it, a failure
// would dump the struct's raw bytes.
void PrintTo(const Mp3Case& c, std::ostream* os)
{
    *os << c.name;
}

class Mp3Test : public testing::TestWithParam<Mp3Case>
{
};

// Reads in any step match mpg123's own decode and never seek; reading again from an
// earlier offset, the start among them, gives the same bytes again.
TEST_P(Mp3Test, DecodesAsMpg123Does)
{
    const Mp3Case& c = GetParam();
    testsupport::TempDir dir;
    makeWav(dir.file("s.wav"), c.channels, 2, c.rate, 20000, true);
    // Keep the explicit std::string: makeMp3 also accepts true as its third argument, and a bare
    // const char* converts to bool sooner than to std::string.
    const Bytes expected = makeMp3(dir.file("s.wav"), dir.file("s.mp3"), std::string(c.lame));
    // Encoding may add samples but must not lose any, and the offsets used below, up to 30003 +
    // 4097, need this much data.
    ASSERT_GE(expected.size(), 20000u * 2 * c.channels);

    // The raw pointer is kept to read the seek count; the Ptr below owns the object and outlives
    // every use.
    auto* counting = new SeekCountingStream(fileStream(dir.file("s.mp3")));
    lang::Ptr<io::InputStream> stream(counting);
    const int before = AudioReader::liveMP3Readers();
    {
        // Scoped, so the reader is destroyed before the live count is checked again.
        AudioReader reader(stream, io::FILEFORMAT_MP3);
        EXPECT_EQ(before + 1, AudioReader::liveMP3Readers());
        EXPECT_EQ(c.channels, reader.channels());
        EXPECT_EQ(c.rate, reader.sampleRate());
        EXPECT_EQ(16, reader.bitsPerSample());
        // The decoded length is not known up front, so -1 is given in place of a size.
        EXPECT_EQ(-1, reader.dataSize());
        EXPECT_EQ(0, reader.audioFormat());

        // Steps that end inside a sample frame.
        for (int step : {4097, 4096, 333}) {
            SCOPED_TRACE(step);
            const Bytes decoded = readAll(reader, step);
            EXPECT_EQ(expected.size(), decoded.size());
            EXPECT_TRUE(expected == decoded);
        }
        // The first pass starts on a fresh reader and needs no seek; the passes with 4096 and 333
        // each go back once.
        EXPECT_EQ(2, counting->seeks); // back to the start twice

        // Again from the start after 8 kB, then back to an odd offset and forward past a gap.
        Bytes head(8192);
        ASSERT_EQ(8192, reader.readData(head.data(), 0, 8192));
        EXPECT_TRUE(std::equal(head.begin(), head.end(), expected.begin()));
        const Bytes whole = readAll(reader, 4097);
        EXPECT_TRUE(expected == whole);
        // After a read to the end, 5001 goes back, 9098 continues where that piece ended, 30003
        // skips 16808 bytes ahead and 7 goes back again.
        for (int offset : {5001, 5001 + 4097, 30003, 7}) {
            SCOPED_TRACE(offset);
            Bytes piece(4097);
            ASSERT_EQ(4097, reader.readData(piece.data(), offset, 4097));
            EXPECT_TRUE(std::equal(piece.begin(), piece.end(), expected.begin() + offset));
        }
        Bytes tail(100);
        EXPECT_EQ(0, reader.readData(tail.data(), static_cast<int>(expected.size()), 100));
    }
    EXPECT_EQ(before, AudioReader::liveMP3Readers());
}

INSTANTIATE_TEST_SUITE_P(Lame, Mp3Test,
                         testing::Values(Mp3Case{"Tagged44kStereo", 2, 44100, "-b 128"},
                                         Mp3Case{"Tagged44kMono", 1, 44100, "-b 128 -m m"},
                                         Mp3Case{"Untagged32k", 2, 32000, "-b 128 -t"},
                                         Mp3Case{"Mono22k", 1, 22050, "-b 64 -m m"}),
                         [](const testing::TestParamInfo<Mp3Case>& p) { return std::string(p.param.name); });

// A failed set-up gives its decoder and library reference back.
TEST(AudioReaderTest, RefusesStreamsWithoutMp3Frames)
{
    testsupport::TempDir dir;
    testsupport::writeBytes(dir.file("x.mp3"), Bytes{});
    const std::string name = fileStream(dir.file("x.mp3"))->toString();
    Bytes noise(5000);
    // Values stay between 0 and 12, so no 0xFF byte can look like the start of an MP3 frame.
    for (size_t i = 0; i < noise.size(); ++i)
        noise[i] = static_cast<uint8_t>(i * 7 % 13);
    for (const Bytes& file : {Bytes{}, noise}) {
        testsupport::writeBytes(dir.file("x.mp3"), file);
        const int before = AudioReader::liveMP3Readers();
        EXPECT_EQ("Failed to read MP3 header while reading " + name,
                  messageOf([&] { AudioReader reader(fileStream(dir.file("x.mp3")), io::FILEFORMAT_MP3); }));
        // An object whose constructor throws does not get its destructor run, so the set-up itself
        // has to release the decoder for the count to match.
        EXPECT_EQ(before, AudioReader::liveMP3Readers());
    }
}

// Forwards to a stream until told to fail, then throws from every read and seek,
// as a file or archive stream does on a device error.
class FailingStream : public io::InputStream
{
public:
    // Reads and seeks go to inner through the base class while failing is false.
    explicit FailingStream(const lang::Ptr<io::InputStream>& inner) : io::InputStream(inner) {}
    int read(void* buffer, int size) override
    {
        if (failing)
            throw io::IOException(lang::Format("device gone"));
        return io::InputStream::read(buffer, size);
    }
    bool seek(int offset, SeekMode mode) override
    {
        if (failing)
            throw io::IOException(lang::Format("device gone"));
        return io::InputStream::seek(offset, mode);
    }
    bool failing = false;
};

// The audio thread reads streamed clips: a failing stream ends the clip's data
// instead of throwing out of the mix, and the other clips play on.
TEST(AudioReaderTest, ReadErrorsEndTheDataInsteadOfThrowing)
{
    testsupport::TempDir dir;
    makeWav(dir.file("s.wav"), 1, 2, 8000, 2000, true);
    makeMp3(dir.file("s.wav"), dir.file("s.mp3"), true);
    // Hands back the raw stream through the reference parameter so the test can switch it to
    // failing. The Ptr given to the clip owns it, so use it only while the clip lives.
    auto failingClip = [](const std::string& path, io::FileFormat format, FailingStream*& stream) {
        stream = new FailingStream(memoryStream(testsupport::readBytes(path)));
        return lang::Ptr<AudioClip>(new AudioClip(lang::Ptr<io::InputStream>(stream), format));
    };
    struct Case
    {
        const char* name;
        std::string path;
        io::FileFormat format;
        // Reads that need the stream; an MP3 decoder may still hold input for others.
        std::vector<int> offsets;
    } cases[] = {
        {"wav", dir.file("s.wav"), io::FILEFORMAT_WAV, {0, 1000, 3000}},
        {"mp3", dir.file("s.mp3"), io::FILEFORMAT_MP3, {100000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FailingStream* stream = nullptr;
        lang::Ptr<AudioClip> clip = failingClip(c.path, c.format, stream);
        Bytes buf(1000);
        lang::Ptr<AudioClipCursor> cursor(new AudioClipCursor());
        // The stream still works here, so the format is known and the failure hits a clip already
        // in use.
        ASSERT_EQ(1000, clip->getData(buf.data(), 1000, cursor.ptr()));
        stream->failing = true;
        for (int offset : c.offsets) {
            cursor->position = offset;
            // Starts at -1 so that a skipped assignment cannot pass for the expected 0.
            int n = -1;
            EXPECT_NO_THROW(n = clip->getData(buf.data(), 1000, cursor.ptr())) << offset;
            EXPECT_EQ(0, n) << offset;
        }
    }

    FailingStream* stream = nullptr;
    lang::Ptr<AudioClip> broken = failingClip(dir.file("s.wav"), io::FILEFORMAT_WAV, stream);
    stream->failing = true;
    const Bytes tone = {0x10, 0x00, 0x10, 0x00};
    lang::Ptr<AudioClip> other(new AudioClip(tone.data(), 4, AudioConfiguration{1, 16, 8000}));
    audio::AudioMixer mixer;
    mixer.start();
    // Asked to loop, yet it must stop: starting over yields no bytes either, and retrying would
    // never fill the buffer.
    const int id = mixer.playClip(broken.ptr(), 1, true, 0);
    mixer.playClip(other.ptr(), 1, true, 1);
    Bytes out(8);
    EXPECT_NO_THROW(mixer.mixUnlimited16(AudioConfiguration{1, 16, 8000}, out.data(), 8));
    EXPECT_EQ((Bytes{0x10, 0, 0x10, 0, 0x10, 0, 0x10, 0}), out);
    EXPECT_FALSE(mixer.isClipPlaying(id));
}

// Lists what each getData call returns, the closing 0 included. The cap of 20 reads makes a clip
// that never ends fail the comparison instead of hanging.
std::vector<int> readSizes(AudioClip& clip, int step)
{
    lang::Ptr<AudioClipCursor> cursor(new AudioClipCursor());
    std::vector<int> sizes;
    Bytes buf(static_cast<size_t>(step));
    for (int i = 0; i < 20; ++i) {
        const int n = clip.getData(buf.data(), step, cursor.ptr());
        sizes.push_back(n);
        if (n == 0)
            break;
    }
    return sizes;
}

TEST(AudioClipTest, CompositePlaysItsPartsInTurn)
{
    const AudioConfiguration mono8{1, 8, 8000};
    Bytes a(10), b(20);
    for (size_t i = 0; i < a.size(); ++i)
        a[i] = static_cast<uint8_t>(i);
    for (size_t i = 0; i < b.size(); ++i)
        b[i] = static_cast<uint8_t>(100 + i);
    lang::Ptr<AudioClip> first(new AudioClip(a.data(), 10, mono8));
    lang::Ptr<AudioClip> second(new AudioClip(b.data(), 20, mono8));
    CompositeAudioClip composite({first, second});

    // A read stops at the end of a part and does not reach into the next: 10 bytes come as 8 and
    // 2, 20 as 8, 8 and 4.
    EXPECT_EQ((std::vector<int>{8, 2, 8, 8, 4, 0}), readSizes(composite, 8));
    EXPECT_EQ((std::vector<int>{10, 10, 10, 0}), readSizes(composite, 10));
    EXPECT_EQ(30, composite.dataSize());
    EXPECT_EQ(1, composite.channels());

    // The bytes come in order across the seam.
    lang::Ptr<AudioClipCursor> cursor(new AudioClipCursor());
    Bytes all;
    Bytes buf(7);
    // Only 0 ends this loop, as a short read also occurs at the seam between parts.
    while (int n = composite.getData(buf.data(), 7, cursor.ptr()))
        all.insert(all.end(), buf.begin(), buf.begin() + n);
    Bytes expected = a;
    expected.insert(expected.end(), b.begin(), b.end());
    EXPECT_EQ(expected, all);

    CompositeAudioClip empty({});
    EXPECT_EQ((std::vector<int>{0}), readSizes(empty, 8));
    EXPECT_EQ(0, empty.dataSize());
    EXPECT_EQ(0, empty.channels());
}

// Unlike the reader version above, it goes on after short reads, because a composite gives one at
// the end of a part.
Bytes readAll(AudioClip& clip, int step)
{
    lang::Ptr<AudioClipCursor> cursor(new AudioClipCursor());
    Bytes all;
    Bytes buf(static_cast<size_t>(step));
    while (int n = clip.getData(buf.data(), step, cursor.ptr()))
        all.insert(all.end(), buf.begin(), buf.begin() + n);
    return all;
}

// A composite among the parts plays whole, in its place.
TEST(AudioClipTest, ACompositePartPlaysWhole)
{
    const AudioConfiguration mono8{1, 8, 8000};
    // The value ranges used below, 0 to 9, 100 to 119 and 200 to 229, do not overlap, so a wrong
    // order shows in the bytes.
    auto clip = [&](uint8_t first, size_t size) {
        Bytes b(size);
        for (size_t i = 0; i < size; ++i)
            b[i] = static_cast<uint8_t>(first + i);
        return lang::Ptr<AudioClip>(new AudioClip(b.data(), static_cast<int>(size), mono8));
    };
    const lang::Ptr<AudioClip> a = clip(0, 10), b = clip(100, 20), c = clip(200, 30);
    const lang::Ptr<AudioClip> inner(new CompositeAudioClip({a, b}));
    const lang::Ptr<AudioClip> empty(new CompositeAudioClip({}));
    struct Case
    {
        const char* name;
        std::vector<lang::Ptr<AudioClip>> parts;
        std::vector<lang::Ptr<AudioClip>> played;
    } cases[] = {
        {"inner then c", {inner, c}, {a, b, c}},
        {"c then inner", {c, inner}, {c, a, b}},
        {"inner twice around c", {inner, c, inner}, {a, b, c, a, b}},
        {"nested twice", {lang::Ptr<AudioClip>(new CompositeAudioClip({c, inner}))}, {c, a, b}},
        {"an empty one", {a, empty, c}, {a, c}},
    };
    // The row with inner twice needs the nested position to begin afresh the second time: 30 + 30
    // + 30 = 90 bytes.
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        CompositeAudioClip composite(t.parts);
        Bytes expected;
        for (const lang::Ptr<AudioClip>& part : t.played) {
            const Bytes bytes = readAll(*part, 64);
            expected.insert(expected.end(), bytes.begin(), bytes.end());
        }
        // 7 divides none of the part sizes, 10 divides all of them and 64 is larger than each.
        for (int step : {7, 10, 64})
            EXPECT_EQ(expected, readAll(composite, step)) << step;
        EXPECT_EQ(static_cast<int>(expected.size()), composite.dataSize());
        EXPECT_EQ(1, composite.channels());
    }
}

TEST(AudioClipTest, CompositeWithAnMp3PartHasNoKnownSize)
{
    testsupport::TempDir dir;
    makeWav(dir.file("s.wav"), 1, 2, 44100, 3000, true);
    makeMp3(dir.file("s.wav"), dir.file("s.mp3"), true);
    lang::Ptr<AudioClip> mp3(new AudioClip(fileStream(dir.file("s.mp3")), io::FILEFORMAT_MP3));
    const Bytes pcm(10);
    lang::Ptr<AudioClip> raw(new AudioClip(pcm.data(), 10, AudioConfiguration{1, 16, 44100}));
    // One part of unknown size makes the total unknown; adding the -1 would give 9.
    EXPECT_EQ(-1, CompositeAudioClip({raw, mp3}).dataSize());
    // The same clip listed twice counts twice, 10 + 10.
    EXPECT_EQ(20, CompositeAudioClip({raw, raw}).dataSize());
}

} // namespace
