/*
 * Drives an AudioMixer by hand and compares its output with exact sample values. Clips are built
 * from byte or sample lists, playClip turns them into instances on tracks, and each call to a
 * mixUnlimited function stands for one output buffer, so a test decides what happens between
 * buffers. Stop, pause and volume requests are made in that gap and show in the next buffer or
 * through isClipPlaying. The mixer must be started before it accepts a play. The last test mixes a
 * streamed MP3 and compares it with a separate decode of the same file.
 */
#include "AudioFixtures.h"

#include "audio/AudioClip.h"
#include "audio/AudioMixer.h"

#include "io/FileInputStream.h"
#include "lang/Exception.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

using audio::AudioClip;
using audio::AudioConfiguration;
using audio::AudioMixer;
using audiotest::Bytes;

const AudioConfiguration kMono8{1, 8, 8000};
const AudioConfiguration kMono16{1, 16, 8000};
const AudioConfiguration kStereo16{2, 16, 8000};

// Each byte is one mono frame, with its level measured from 128: 138 is +10 and 118 is -10.
lang::Ptr<AudioClip> clip8(const Bytes& bytes)
{
    return lang::Ptr<AudioClip>(new AudioClip(bytes.data(), static_cast<int>(bytes.size()), kMono8));
}

lang::Ptr<AudioClip> clip16(const std::vector<int16_t>& samples, int channels)
{
    Bytes b;
    for (int16_t s : samples)
        audiotest::put16(b, static_cast<uint16_t>(s));
    // b ends with this function while the clip is played later, so the helper works only if the
    // constructor keeps its own copy of the bytes.
    return lang::Ptr<AudioClip>(
        new AudioClip(b.data(), static_cast<int>(b.size()), AudioConfiguration{channels, 16, 8000}));
}

// Mixes one buffer. It is filled with 0x55 (85) first, which is not 8-bit silence, so a byte the
// mixer fails to write shows up in the comparison.
Bytes mix8(AudioMixer& m, unsigned bytes)
{
    Bytes out(bytes, 0x55);
    m.mixUnlimited8(kMono8, out.data(), bytes);
    return out;
}

// samples counts values over all channels, not frames: 8 in stereo are 4 frames and 16 bytes.
std::vector<int16_t> mix16(AudioMixer& m, const AudioConfiguration& format, unsigned samples)
{
    Bytes out(samples * 2, 0x55);
    m.mixUnlimited16(format, out.data(), samples * 2);
    std::vector<int16_t> s(samples);
    for (unsigned i = 0; i < samples; ++i)
        s[i] = static_cast<int16_t>(out[2 * i] | out[2 * i + 1] << 8);
    return s;
}

// Half-open run of byte values: range(28, 92) is 64 bytes, 28 to 91.
Bytes range(int from, int to)
{
    Bytes b;
    for (int i = from; i < to; ++i)
        b.push_back(static_cast<uint8_t>(i));
    return b;
}

Bytes concat(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Gives the text of a lang::Exception thrown by f, or a fixed text when nothing is thrown, so a
// missing exception fails as a plain string mismatch. Exceptions of other types pass through.
std::string messageOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const lang::Exception& e) {
        return e.what();
    }
    return "(no exception)";
}

TEST(AudioMixerTest, PlaysOnlyWhenStartedAndOnKnownTracks)
{
    AudioMixer m;
    lang::Ptr<AudioClip> c = clip8(Bytes(10, 128));
    // Track 20 does not exist, yet the result is -1 and not an exception: a mixer that is not
    // started refuses before it looks at the track.
    EXPECT_EQ(-1, m.playClip(c.ptr(), 1, false, 20));
    m.start();
    EXPECT_EQ("Track 8 out of bounds! Range [0-7]", messageOf([&] { m.playClip(c.ptr(), 1, false, 8); }));
    EXPECT_EQ("Track -1 out of bounds! Range [0-7]", messageOf([&] { m.playClip(c.ptr(), 1, false, -1); }));
    EXPECT_EQ("Track 9 out of bounds! Range [0-7]", messageOf([&] { m.setTrackVolume(1, 9); }));
    EXPECT_EQ(0, m.playClip(c.ptr(), 1, false, 0));
    EXPECT_EQ(1, m.playClip(c.ptr(), 1, false, 7));
}

// Paused instances count against a track's limit, stopped ones do not; a
// refused play takes no id.
TEST(AudioMixerTest, LimitsClipsPerTrack)
{
    AudioMixer m;
    m.start();
    lang::Ptr<AudioClip> c = clip8(Bytes(10, 128));
    m.setClipCountLimit(3, 2);
    const int a = m.playClip(c.ptr(), 1, true, 3);
    const int b = m.playClip(c.ptr(), 1, true, 3);
    EXPECT_EQ(-1, m.playClip(c.ptr(), 1, true, 3));
    m.pauseClip(a);
    EXPECT_EQ(-1, m.playClip(c.ptr(), 1, true, 3));
    EXPECT_EQ(2, m.getPlayingClipCount(3));
    // Stopping frees the slot at once, without a buffer in between. The next id is 2, as a and b
    // hold 0 and 1.
    m.stopClip(b);
    EXPECT_EQ(1, m.getPlayingClipCount(3));
    EXPECT_EQ(2, m.playClip(c.ptr(), 1, true, 3));

    // A limit of 0 refuses even the first play on the track, while a negative one lets all ten
    // below through. Their ids run from 3 to 12, since ids are shared by all tracks.
    m.setClipCountLimit(4, 0);
    EXPECT_EQ(-1, m.playClip(c.ptr(), 1, true, 4));
    m.setClipCountLimit(5, -5);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(3 + i, m.playClip(c.ptr(), 1, true, 5));
}

TEST(AudioMixerTest, ClampsTrackVolumes)
{
    struct Case
    {
        // NaN fails every ordered comparison, so a clamp written as plain comparisons can let it
        // through; the last row pins it to 0.
        float in, stored;
    } cases[] = {{1.5f, 1.0f}, {-0.2f, 0.0f}, {0.25f, 0.25f}, {std::nanf(""), 0.0f}};
    AudioMixer m;
    for (const Case& c : cases) {
        m.setTrackVolume(c.in, 2);
        EXPECT_EQ(c.stored, m.getTrackVolume(2)) << c.in;
    }
}

// 100 bytes in 64-byte buffers: 64, then 36 and silence; the third read finds
// the end and stops the instance, the fourth buffer drops it.
TEST(AudioMixerTest, EndsAClipThatDoesNotLoop)
{
    AudioMixer m;
    m.start();
    const Bytes data = range(28, 128);
    lang::Ptr<AudioClip> c = clip8(data);
    const int id = m.playClip(c.ptr(), 1, false, 0);
    EXPECT_TRUE(m.isClipPlaying(id));
    EXPECT_TRUE(m.isClipPlaying(c.ptr()));

    EXPECT_EQ(range(28, 92), mix8(m, 64));
    EXPECT_EQ(concat(range(92, 128), Bytes(28, 128)), mix8(m, 64));
    // The clip's data is used up, but the end is noticed only by a read that returns nothing, so
    // the instance still counts as playing.
    EXPECT_TRUE(m.isClipPlaying(id));
    EXPECT_EQ(Bytes(64, 128), mix8(m, 64));
    EXPECT_FALSE(m.isClipPlaying(id));
    // One reference is the test's own, the other is held by the instance, which is stopped but not
    // yet dropped.
    EXPECT_EQ(2, c->references());
    // The output is ignored here: the call is needed because the release happens during a mix.
    mix8(m, 64);
    EXPECT_EQ(1, c->references());
}

TEST(AudioMixerTest, LoopsWithoutAGap)
{
    AudioMixer m;
    m.start();
    const Bytes data = range(28, 128);
    lang::Ptr<AudioClip> c = clip8(data);
    m.playClip(c.ptr(), 1, true, 0);
    EXPECT_EQ(range(28, 92), mix8(m, 64));
    EXPECT_EQ(concat(range(92, 128), range(28, 56)), mix8(m, 64));
    EXPECT_EQ(range(56, 120), mix8(m, 64));
    // Shorter than the buffer: wraps more than once.
    lang::Ptr<AudioClip> shortClip = clip8(Bytes{130, 140, 150});
    m.stopClips();
    m.playClip(shortClip.ptr(), 1, true, 0);
    // Two whole passes of three bytes and one byte of a third.
    EXPECT_EQ((Bytes{130, 140, 150, 130, 140, 150, 130}), mix8(m, 7));
}

// An empty clip that loops would otherwise keep the audio thread in its fetch.
TEST(AudioMixerTest, StopsAnEmptyLoopingClip)
{
    AudioMixer m;
    m.start();
    lang::Ptr<AudioClip> empty = clip8(Bytes{});
    lang::Ptr<AudioClip> tone = clip8(Bytes(16, 138));
    const int id = m.playClip(empty.ptr(), 1, true, 0);
    m.playClip(tone.ptr(), 1, true, 1);
    EXPECT_EQ(Bytes(16, 138), mix8(m, 16));
    EXPECT_FALSE(m.isClipPlaying(id));
}

TEST(AudioMixerTest, RequestsReachQueuedAndActiveInstances)
{
    AudioMixer m;
    m.start();
    // A level of +20, so gains can be read off the output: 148 is full volume, 138 half and 128
    // silence.
    lang::Ptr<AudioClip> c = clip8(Bytes(8, 148));
    // Stopped before any buffer: never heard.
    const int early = m.playClip(c.ptr(), 1, true, 0);
    m.stopClip(early);
    EXPECT_FALSE(m.isClipPlaying(early));
    EXPECT_EQ(Bytes(8, 128), mix8(m, 8));

    const int a = m.playClip(c.ptr(), 1, true, 0);
    // Paused by clip while the instance is still waiting for its first buffer, then resumed by id:
    // both ways reach the same instance, and a paused one still counts as playing.
    m.pauseClip(c.ptr());
    EXPECT_EQ(Bytes(8, 128), mix8(m, 8));
    EXPECT_TRUE(m.isClipPlaying(a));
    m.resumeClip(a);
    EXPECT_EQ(Bytes(8, 148), mix8(m, 8));
    m.setClipVolume(c.ptr(), 0.5f);
    EXPECT_EQ(Bytes(8, 138), mix8(m, 8));
    m.pauseClips();
    EXPECT_EQ(Bytes(8, 128), mix8(m, 8));
    m.resumeClips();
    // Track and clip volume multiply: 20 * 2 * 0.25 = 10, giving 138. A clip volume cut to 1 would
    // give 133 instead.
    m.setTrackVolume(0.25f, 0);
    m.setClipVolume(a, 2.0f);
    EXPECT_EQ(Bytes(8, 138), mix8(m, 8));
    m.stopClip(c.ptr());
    EXPECT_FALSE(m.isClipPlaying(c.ptr()));
    EXPECT_EQ(Bytes(8, 128), mix8(m, 8));
}

// A paused instance keeps its place; a silent one moves on.
TEST(AudioMixerTest, SilentInstancesAdvancePausedOnesWait)
{
    AudioMixer m;
    m.start();
    lang::Ptr<AudioClip> c = clip8(range(130, 150));
    const int silent = m.playClip(c.ptr(), 0, false, 0);
    const int paused = m.playClip(c.ptr(), 1, false, 1);
    m.pauseClip(paused);
    EXPECT_EQ(Bytes(4, 128), mix8(m, 4));
    m.setClipVolume(silent, 1);
    m.resumeClip(paused);
    // The silent instance has moved on by four bytes and the paused one starts at 0. The midpoint
    // is subtracted once, as both values include it: 134 + 130 - 128 = 136.
    EXPECT_EQ((Bytes{134 + 130 - 128, 135 + 131 - 128, 136 + 132 - 128, 137 + 133 - 128}), mix8(m, 4));
}

TEST(AudioMixerTest, SaturatesSixteenBitSums)
{
    AudioMixer m;
    m.start();
    // Two plays double each sample: 65534 and -65536 are cut to the 16-bit limits, while 2000 and
    // -2000 pass unchanged.
    lang::Ptr<AudioClip> high = clip16({32767, -32768, 1000, -1000}, 1);
    m.playClip(high.ptr(), 1, false, 0);
    m.playClip(high.ptr(), 1, false, 1);
    EXPECT_EQ((std::vector<int16_t>{32767, -32768, 2000, -2000}), mix16(m, kMono16, 4));
}

// Volumes are not capped: past the gains whose products fit 32 bits the mix
// widens its arithmetic, in every format, and the sum still saturates; non-numbers
// and gains of 0 or below are silent.
TEST(AudioMixerTest, LoudVolumesScaleInEveryMix)
{
    const float inf = std::numeric_limits<float>::infinity();
    // The 0 matters at infinite volume, where a plain floating-point product would be NaN; the
    // expected result is still 0.
    const std::vector<int16_t> levels{100, -100, 1, -1, 0, 32767, -32768};
    // Levels +100, -100, +1, -1 and 0 around 128. At volume 0.5 the expected 128 for +1 and 127
    // for -1 show rounding downwards: 0.5 becomes 0 and -0.5 becomes -1.
    const Bytes levels8{228, 28, 129, 127, 128};
    using Mix = void (AudioMixer::*)(const AudioConfiguration&, void*, unsigned int);
    struct Case
    {
        const char* name;
        Mix mix;
        AudioConfiguration output;
        lang::Ptr<AudioClip> clip;
        float volume;
        std::vector<int> expected;
    } cases[] = {
        {"16-bit", &AudioMixer::mixUnlimited16, kMono16, clip16(levels, 1), 16.0f,
         {1600, -1600, 16, -16, 0, 32767, -32768}},
        {"16-bit", &AudioMixer::mixUnlimited16, kMono16, clip16(levels, 1), 17.0f,
         {1700, -1700, 17, -17, 0, 32767, -32768}},
        {"16-bit", &AudioMixer::mixUnlimited16, kMono16, clip16(levels, 1), 300.0f,
         {30000, -30000, 300, -300, 0, 32767, -32768}},
        {"16-bit", &AudioMixer::mixUnlimited16, kMono16, clip16(levels, 1), 1e6f,
         {32767, -32768, 32767, -32768, 0, 32767, -32768}},
        {"16-bit", &AudioMixer::mixUnlimited16, kMono16, clip16(levels, 1), inf,
         {32767, -32768, 32767, -32768, 0, 32767, -32768}},
        {"16-bit", &AudioMixer::mixUnlimited16, kMono16, clip16(levels, 1), std::nanf(""), {0, 0, 0, 0, 0, 0, 0}},
        {"16-bit", &AudioMixer::mixUnlimited16, kMono16, clip16(levels, 1), -3.0f, {0, 0, 0, 0, 0, 0, 0}},
        {"mono into stereo", &AudioMixer::mixUnlimited16, kStereo16, clip16({100, -1}, 1), 100.0f,
         {10000, 10000, -100, -100}},
        {"mono into stereo", &AudioMixer::mixUnlimited16, kStereo16, clip16({100, -1}, 1), 1e30f,
         {32767, 32767, -32768, -32768}},
        {"8-bit", &AudioMixer::mixUnlimited8, kMono8, clip8(levels8), 0.5f, {178, 78, 128, 127, 128}},
        {"8-bit", &AudioMixer::mixUnlimited8, kMono8, clip8(levels8), 100.0f, {255, 0, 228, 28, 128}},
        {"8-bit", &AudioMixer::mixUnlimited8, kMono8, clip8(levels8), inf, {255, 0, 255, 0, 128}},
        {"8 into 16", &AudioMixer::mixUnlimited8to16, kMono16, clip8(levels8), 1.0f, {25600, -25600, 256, -256, 0}},
        {"8 into 16", &AudioMixer::mixUnlimited8to16, kMono16, clip8(levels8), 17.0f,
         {32767, -32768, 4352, -4352, 0}},
        {"8 into 16", &AudioMixer::mixUnlimited8to16, kMono16, clip8(levels8), 1e30f,
         {32767, -32768, 32767, -32768, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(c.volume));
        AudioMixer m;
        m.start();
        m.playClip(c.clip.ptr(), c.volume, false, 0);
        // Only mixUnlimited8 writes one byte per sample; the other two functions write two, which
        // sets the buffer size and how it is read back.
        const bool wide = c.mix != &AudioMixer::mixUnlimited8;
        Bytes out(c.expected.size() * (wide ? 2 : 1), 0x55);
        (m.*c.mix)(c.output, out.data(), static_cast<unsigned>(out.size()));
        std::vector<int> got;
        for (size_t k = 0; k < c.expected.size(); ++k)
            got.push_back(wide ? static_cast<int16_t>(out[2 * k] | out[2 * k + 1] << 8) : out[k]);
        EXPECT_EQ(c.expected, got);
    }
}

// Thousands of full-scale instances at gain 16: the sum saturates and never
// overflows, in every mix. One more instance at an unbounded gain, of the other
// sign, still outweighs them all.
TEST(AudioMixerTest, ManyLoudInstancesSaturateTheSum)
{
    struct Case
    {
        const char* name;
        lang::Ptr<AudioClip> clip;
        void (AudioMixer::*mix)(const AudioConfiguration&, void*, unsigned int);
        AudioConfiguration output;
        int16_t expected;
        lang::Ptr<AudioClip> against;
    } cases[] = {
        {"16-bit high", clip16({32767, 32767}, 1), &AudioMixer::mixUnlimited16, kMono16, 32767, clip16({-1, -1}, 1)},
        {"16-bit low", clip16({-32768, -32768}, 1), &AudioMixer::mixUnlimited16, kMono16, -32768, clip16({1, 1}, 1)},
        {"mono into stereo", clip16({-32768}, 1), &AudioMixer::mixUnlimited16, kStereo16, -32768, clip16({1}, 1)},
        {"8 into 16 high", clip8(Bytes{255, 255}), &AudioMixer::mixUnlimited8to16, kMono16, 32767,
         clip8(Bytes{127, 127})},
        {"8 into 16 low", clip8(Bytes{0, 0}), &AudioMixer::mixUnlimited8to16, kMono16, -32768, clip8(Bytes{129, 129})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (bool overruled : {false, true}) {
            AudioMixer m;
            m.start();
            // 4096 instances at 16 * 32767 sum to 2147418112, which still fits a signed 32-bit
            // value; the 4097th takes the sum past 2147483647.
            for (int i = 0; i < 4097; ++i)
                ASSERT_GE(m.playClip(c.clip.ptr(), 16.0f, false, i % AudioMixer::TRACK_COUNT), 0);
            if (overruled)
                m.playClip(c.against.ptr(), std::numeric_limits<float>::infinity(), false, 0);
            // Four bytes are two 16-bit samples: two mono frames, or one stereo frame, which is
            // why the stereo row's clips hold one sample.
            Bytes out(4, 0x55);
            (m.*c.mix)(c.output, out.data(), 4);
            // With the opposing play the result lands on the other limit, so its infinite gain
            // must not be cut down to something the 4097 plays can outweigh.
            const int16_t expected = overruled ? (c.expected > 0 ? -32768 : 32767) : c.expected;
            for (size_t k = 0; k < 2; ++k)
                EXPECT_EQ(expected, static_cast<int16_t>(out[2 * k] | out[2 * k + 1] << 8)) << k << overruled;
        }
    }
}

// A mix is the sum of its plays, saturated once at the end, whatever their order:
// plays of opposite sign cancel however loud they are.
TEST(AudioMixerTest, LoudPlaysSumWhateverTheirOrder)
{
    struct Play
    {
        int16_t sample;
        // Must be a whole number, because the reference sum converts it to an integer.
        float volume;
        int count;
    };
    // The first three rows cancel to 0 and the fourth leaves 3 * 1000 = 3000. The last one sums to
    // -29640571888, far beyond 32 bits, and ends at -32768. Cutting a running sum on the way would
    // leave a remainder that depends on the order.
    const std::vector<std::vector<Play>> rows = {
        {{20000, 1e5f, 1}, {-20000, 1e5f, 1}},
        {{32767, 1000.0f, 40}, {-32767, 1000.0f, 40}},
        {{32767, 16.0f, 4096}, {-32767, 16.0f, 4096}},
        {{20000, 1e5f, 1}, {-20000, 1e5f, 1}, {3, 1000.0f, 1}},
        {{32767, 16.0f, 4096}, {-32768, 1e6f, 1}, {-1, 1e6f, 3}, {32767, 1000.0f, 30}},
    };
    for (size_t row = 0; row < rows.size(); ++row) {
        for (bool reversed : {false, true}) {
            SCOPED_TRACE("row " + std::to_string(row) + (reversed ? " reversed" : ""));
            std::vector<Play> plays = rows[row];
            if (reversed)
                std::reverse(plays.begin(), plays.end());
            // Every volume here is whole: the reference is exact.
            int64_t sum = 0;
            AudioMixer m;
            m.start();
            std::vector<lang::Ptr<AudioClip>> clips;
            int played = 0;
            for (const Play& p : plays) {
                clips.push_back(clip16({p.sample, p.sample}, 1));
                for (int i = 0; i < p.count; ++i, ++played)
                    ASSERT_GE(m.playClip(clips.back().ptr(), p.volume, false, played % AudioMixer::TRACK_COUNT), 0);
                sum += int64_t(p.sample) * int64_t(p.volume) * p.count;
            }
            const int16_t expected = static_cast<int16_t>(std::clamp<int64_t>(sum, -32768, 32767));
            EXPECT_EQ((std::vector<int16_t>{expected, expected}), mix16(m, kMono16, 2));
        }
    }
}

TEST(AudioMixerTest, EightBitOutputSaturatesAroundItsMidpoint)
{
    AudioMixer m;
    m.start();
    EXPECT_EQ(Bytes(3, 128), mix8(m, 3));
    // As levels the pairs are 72 + 72 = 144, cut to 127; -128 - 128 = -256, cut to -128; and 64 +
    // 63 = 127, which reaches 255 exactly without being cut.
    lang::Ptr<AudioClip> a = clip8(Bytes{200, 0, 192});
    lang::Ptr<AudioClip> b = clip8(Bytes{200, 0, 191});
    m.playClip(a.ptr(), 1, false, 0);
    m.playClip(b.ptr(), 1, false, 1);
    EXPECT_EQ((Bytes{255, 0, 255}), mix8(m, 3));
}

TEST(AudioMixerTest, MonoClipsFillBothStereoChannels)
{
    AudioMixer m;
    m.start();
    // Each mono sample goes to both channels: 100 joins the stereo frame {1, 2} as 101 and 102.
    // Both clips last three frames, so the fourth is silent.
    lang::Ptr<AudioClip> mono = clip16({100, -200, 300}, 1);
    lang::Ptr<AudioClip> stereo = clip16({1, 2, 3, 4, 5, 6}, 2);
    m.playClip(mono.ptr(), 1, false, 0);
    m.playClip(stereo.ptr(), 1, false, 1);
    EXPECT_EQ((std::vector<int16_t>{101, 102, -197, -196, 305, 306, 0, 0}), mix16(m, kStereo16, 8));

    // Eight-bit clips into sixteen-bit output, scaled by 256.
    AudioMixer m8;
    m8.start();
    lang::Ptr<AudioClip> bytes = clip8(Bytes{129, 126, 255});
    m8.playClip(bytes.ptr(), 1, false, 0);
    Bytes out(12);
    // Three mono bytes become three stereo frames of four bytes, so 12 bytes are needed. The level
    // 126 - 128 = -2 becomes -512 in both channels.
    m8.mixUnlimited8to16(kStereo16, out.data(), 12);
    const std::vector<int16_t> expected = {256, 256, -512, -512, 32512, 32512};
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(expected[i], static_cast<int16_t>(out[2 * i] | out[2 * i + 1] << 8)) << i;
}

// A streamed MP3 clip started again while it plays, and again after a stop, mixes the
// samples of mpg123's own decode: no instance disturbs where another one reads.
TEST(AudioMixerTest, AStreamedMp3PlayedTwiceMixesMpg123sSamples)
{
    // Without an Info tag, where the library's own seek is furthest off.
    const AudioConfiguration stereo32{2, 16, 32000};
    testsupport::TempDir dir;
    audiotest::makeWav(dir.file("s.wav"), 2, 2, 32000, 20000, true);
    const Bytes decoded = audiotest::makeMp3(dir.file("s.wav"), dir.file("s.mp3"), std::string("-b 128 -t"));
    std::vector<int32_t> pcm(decoded.size() / 2);
    for (size_t i = 0; i < pcm.size(); ++i)
        pcm[i] = static_cast<int16_t>(decoded[2 * i] | decoded[2 * i + 1] << 8);
    // Reads as silence before the first sample and past the last, which lets one formula cover the
    // times when only one instance sounds.
    auto at = [&](long i) { return i >= 0 && i < long(pcm.size()) ? pcm[size_t(i)] : 0; };

    lang::Ptr<AudioClip> clip(
        new AudioClip(lang::Ptr<io::InputStream>(new io::FileInputStream(dir.file("s.mp3"))), io::FILEFORMAT_MP3));
    AudioMixer m;
    m.start();
    ASSERT_GE(m.playClip(clip.ptr(), 1.0f, false, 0), 0);
    const unsigned block = 1000; // samples per mix, not a whole number of MP3 frames
    std::vector<int16_t> out;
    for (int i = 0; i < 7; ++i) {
        const std::vector<int16_t> piece = mix16(m, stereo32, block);
        out.insert(out.end(), piece.begin(), piece.end());
    }
    const long second = long(out.size());
    ASSERT_GE(m.playClip(clip.ptr(), 1.0f, false, 0), 0);
    while (out.size() < pcm.size() + size_t(second)) {
        const std::vector<int16_t> piece = mix16(m, stereo32, block);
        out.insert(out.end(), piece.begin(), piece.end());
    }
    // Mismatches are counted and asserted once, so a failure does not print a line per sample. At
    // index 7500 the expected value is sample 7500 plus sample 500, as the second play starts at
    // 7000.
    long wrong = 0;
    for (long k = 0; k < long(out.size()); ++k)
        wrong += out[size_t(k)] != std::clamp(at(k) + at(k - second), -32768, 32767);
    EXPECT_EQ(0, wrong);

    // Stopped in the middle and played again: from the first sample.
    ASSERT_GE(m.playClip(clip.ptr(), 1.0f, false, 0), 0);
    mix16(m, stereo32, 3 * block);
    m.stopClip(clip.ptr());
    // One buffer passes between the stop and the new play, and its output is not checked.
    mix16(m, stereo32, block);
    ASSERT_GE(m.playClip(clip.ptr(), 1.0f, false, 0), 0);
    const std::vector<int16_t> again = mix16(m, stereo32, 4 * block);
    EXPECT_TRUE(std::equal(again.begin(), again.end(), pcm.begin()));
}

} // namespace
