/*
 * Drives AudioOutput against a Java peer in a real JVM and checks what reaches the Java side. Peer
 * wraps the Java object through JNI: it finds the peer of the newest output, lets it pull a given
 * number of buffers, and reads the captured bytes back as 16-bit samples. The tests build clips
 * whose frames are all alike, so the expected mix is a plain sum for each stretch of frames. Step
 * mode is static state in the Java class, so it is set before an output is created and cleared
 * again after each test.
 */
#include "support/jvm/Jvm.h"

#include "audio/AudioClip.h"
#include "audio/AudioOutput.h"
#include "audio/AudioOutputImpl.h"

#include "java/ClassRef.h"
#include "java/Jni.h"
#include "lang/Exception.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace {

using audio::AudioClip;
using audio::AudioConfiguration;
using audio::AudioOutput;
using java::LocalRef;
namespace jni = java::jni;

const char* const kPeer = "com/zelvor/morvane/AudioOutput";

// The Java side of the stand-in audio track, reached through its test members.
class Peer
{
public:
    static void setStepMode(bool on)
    {
        java::ClassRef<LocalRef> cls(kPeer);
        jni::CallStaticMethod<void>(cls.get(), jni::GetStaticMethodID(cls.get(), "setStepMode", "(Z)V"), on);
    }

    // The peer of the output created last.
    static Peer latest()
    {
        java::ClassRef<LocalRef> cls(kPeer);
        // Has to be called before another output is created, because the Java side hands out only
        // the newest peer.
        LocalRef obj = jni::CallStaticMethod<jobject>(
            cls.get(), jni::GetStaticMethodID(cls.get(), "latest", "()Lcom/zelvor/morvane/AudioOutput;"));
        return Peer(std::move(obj));
    }

    void step(int buffers) { jni::CallMethod<void>(m_obj.get(), method("step", "(I)V"), static_cast<jint>(buffers)); }
    // The count is a running total and not the number of new pulls: after step(3) and then step(1)
    // the tests wait for 4.
    void awaitPulls(long count)
    {
        // The J in the signature is a 64-bit long, while a C++ long has only 32 bits on some
        // platforms, hence the cast.
        jni::CallMethod<void>(m_obj.get(), method("awaitPulls", "(J)V"), static_cast<jlong>(count));
    }
    bool isRunning() { return jni::CallMethod<bool>(m_obj.get(), method("isRunning", "()Z")); }
    int bufferBytes() { return jni::CallMethod<jint>(m_obj.get(), method("bufferBytes", "()I")); }

    std::vector<int16_t> captured()
    {
        LocalRef array = jni::CallMethod<jobject>(m_obj.get(), method("captured", "()[B"));
        return samples(static_cast<jbyteArray>(array.get()));
    }

    // Mixes into a Java array of arrayBytes bytes while claiming claimedBytes.
    std::vector<int16_t> mixInto(int arrayBytes, int claimedBytes)
    {
        JNIEnv* env = jni::getJNIEnv();
        // A new Java byte array is filled with zeros, so bytes the mix does not reach read back as
        // silence.
        LocalRef array(env->NewByteArray(arrayBytes));
        jni::CallMethod<void>(m_obj.get(), method("mixInto", "([BI)V"), array.get(),
                              static_cast<jint>(claimedBytes));
        return samples(static_cast<jbyteArray>(array.get()));
    }

private:
    explicit Peer(LocalRef obj) : m_obj(std::move(obj)) {}

    jmethodID method(const char* name, const char* signature)
    {
        java::ClassRef<LocalRef> cls(kPeer);
        return jni::GetMethodID(cls.get(), name, signature);
    }

    static std::vector<int16_t> samples(jbyteArray array)
    {
        JNIEnv* env = jni::getJNIEnv();
        const jsize n = env->GetArrayLength(array);
        std::vector<uint8_t> bytes(static_cast<size_t>(n));
        env->GetByteArrayRegion(array, 0, n, reinterpret_cast<jbyte*>(bytes.data()));
        std::vector<int16_t> s(bytes.size() / 2);
        // Samples are little-endian, low byte first. The bytes F8 FF give 0xFFF8, which the cast
        // to int16_t turns into -8; without the cast it would be 65528. A trailing odd byte is
        // ignored, since the sample count is the byte count halved.
        for (size_t i = 0; i < s.size(); ++i)
            s[i] = static_cast<int16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
        return s;
    }

    LocalRef m_obj;
};

lang::Ptr<AudioClip> constantClip(int frames, std::vector<int16_t> frame)
{
    // The size of frame sets the channel count: {100} makes a mono clip, {200, -200} a stereo one.
    // Samples are written low byte first, so -200 (0xFF38) becomes 38 FF.
    std::vector<uint8_t> b;
    for (int f = 0; f < frames; ++f)
        for (int16_t s : frame) {
            b.push_back(static_cast<uint8_t>(s & 0xff));
            b.push_back(static_cast<uint8_t>((s >> 8) & 0xff));
        }
    const int channels = static_cast<int>(frame.size());
    return lang::Ptr<AudioClip>(
        new AudioClip(b.data(), static_cast<int>(b.size()), AudioConfiguration{channels, 16, 8000}));
}

class AudioOutputJvmTest : public testjvm::JvmTest
{
protected:
    static void SetUpTestSuite()
    {
        // On a device the library's exports are found when it loads; the test binary registers its own.
        java::ClassRef<LocalRef> cls(kPeer);
        // Name and signature must match the native method declared in the Java class, or
        // RegisterNatives fails. (J[BI)V takes a long, a byte array and an int, and returns
        // nothing.
        const JNINativeMethod natives[] = {
            {const_cast<char*>("nativeMixData"), const_cast<char*>("(J[BI)V"),
             reinterpret_cast<void*>(&Java_com_zelvor_morvane_AudioOutput_nativeMixData)},
        };
        ASSERT_EQ(JNI_OK, jni::getJNIEnv()->RegisterNatives(cls.get(), natives, 1));
    }

    void TearDown() override
    {
        // Step mode belongs to the Java class and would otherwise carry over into the next test.
        // It is cleared while the base fixture is still set up.
        Peer::setStepMode(false);
        testjvm::JvmTest::TearDown();
    }
};

TEST_F(AudioOutputJvmTest, ChecksTheFormatAndSizesThePeersBuffer)
{
    // Each row breaks one field and keeps the other two at values the size table below accepts, so
    // the message shows which check refused it.
    struct Bad
    {
        AudioConfiguration config;
        const char* message;
    } bad[] = {
        {{3, 16, 44100}, "Unsupported count of channels while creating AudioOutput"},
        {{2, 24, 44100}, "Unsupported bits per sample while creating AudioOutput"},
        {{2, 16, 44000}, "Unsupported samples per second while creating AudioOutput"},
    };
    for (const Bad& b : bad) {
        try {
            AudioOutput out(b.config);
            ADD_FAILURE() << "accepted " << b.message;
        } catch (const lang::Exception& e) {
            EXPECT_EQ(std::string(b.message), e.what());
        }
    }

    // The expected sizes are a power of two in frames times the bytes of a frame: 16384 frames of
    // 4 bytes give 65536, and 2048 frames of 1 byte give 2048. In time they range from about 0.26
    // to 0.37 seconds.
    struct Size
    {
        AudioConfiguration config;
        int bytes;
    } sizes[] = {
        {{2, 16, 44100}, 65536}, {{1, 16, 22050}, 16384}, {{1, 8, 8000}, 2048}, {{2, 8, 11025}, 8192},
    };
    for (const Size& s : sizes) {
        AudioOutput out(s.config);
        EXPECT_EQ(s.bytes, Peer::latest().bufferBytes()) << s.config.samplesPerSecond;
    }
}

TEST_F(AudioOutputJvmTest, StartsAndStopsThePeer)
{
    // The lambda bounds the life of the output: out is destroyed when it returns, while the Peer
    // passed out still holds the Java object and can be asked whether it runs.
    Peer peer = [] {
        AudioOutput out(AudioConfiguration{1, 16, 8000});
        Peer p = Peer::latest();
        out.stopOutput();
        EXPECT_FALSE(out.isStarted());
        lang::Ptr<AudioClip> clip = constantClip(10, {1});
        EXPECT_EQ(-1, out.playClip(clip.ptr(), 1, false, 20));
        EXPECT_TRUE(out.startOutput());
        // Starting twice succeeds both times, and stopping twice below is just as harmless.
        EXPECT_TRUE(out.startOutput());
        EXPECT_TRUE(out.isStarted());
        EXPECT_TRUE(p.isRunning());
        out.stopOutput();
        out.stopOutput();
        EXPECT_FALSE(p.isRunning());
        // Track 0 takes clips in the other tests while the output runs, so -1 here comes from the
        // output being stopped.
        EXPECT_EQ(-1, out.playClip(clip.ptr(), 1, false, 0));
        out.startOutput();
        EXPECT_TRUE(p.isRunning());
        return p;
    }();
    // Destroying a started output stops its peer first.
    EXPECT_FALSE(peer.isRunning());
}

// Eight clips on eight tracks, mono and stereo, at several volumes, pulled by the
// peer's own thread into its capture buffer.
TEST_F(AudioOutputJvmTest, EightClipsArriveInTheCapture)
{
    Peer::setStepMode(true);
    AudioOutput out(AudioConfiguration{2, 16, 8000});
    Peer peer = Peer::latest();
    // 8192 bytes are 2048 stereo frames of 16 bits; the frame numbers below build on this.
    ASSERT_EQ(8192, peer.bufferBytes());
    ASSERT_TRUE(out.startOutput());

    struct Clip
    {
        std::vector<int16_t> frame;
        float volume;
        bool loop;
    } clips[] = {
        {{100}, 1.0f, false},      {{200, -200}, 1.0f, false}, {{300}, 0.5f, false}, {{400, 40}, 1.0f, false},
        {{-500}, 1.0f, false},     {{600, 6}, 0.25f, false},   {{700}, 1.0f, false}, {{800, -8}, 1.0f, true},
    };
    std::vector<lang::Ptr<AudioClip>> held;
    std::vector<int> ids;
    for (int i = 0; i < 8; ++i) {
        // Clip i lasts 256 * (i + 1) frames, so one clip ends at each multiple of 256. The eighth
        // fills exactly one buffer of 2048 frames and goes on only because it loops.
        held.push_back(constantClip(256 * (i + 1), clips[i].frame));
        ids.push_back(out.playClip(held.back().ptr(), clips[i].volume, clips[i].loop, i));
        EXPECT_EQ(i, ids.back());
    }
    // All eight clips are queued before the first pull, so they start together at frame 0.
    peer.step(3);
    peer.awaitPulls(3);

    // Frame ranges with the left and right sums as the clips end one by one.
    struct Segment
    {
        // Exclusive; a segment begins where the one before it ended.
        int end;
        // The first left sum is 100 + 200 + 150 + 400 - 500 + 150 + 700 + 800 = 2000. On the
        // right, 6 at volume 0.25 is 1.5 and counts as 1, which gives 283. Mono clips add the same
        // value to both sides.
        int16_t left, right;
    } expected[] = {
        {256, 2000, 283},  {512, 1900, 183},  {768, 1700, 383},  {1024, 1550, 233},
        {1280, 1150, 193}, {1536, 1650, 693}, {1792, 1500, 692}, {6144, 800, -8},
    };
    const std::vector<int16_t> capture = peer.captured();
    ASSERT_EQ(6144u * 2, capture.size());
    int frame = 0;
    for (const Segment& s : expected) {
        for (; frame < s.end; ++frame) {
            ASSERT_EQ(s.left, capture[2 * static_cast<size_t>(frame)]) << "frame " << frame;
            ASSERT_EQ(s.right, capture[2 * static_cast<size_t>(frame) + 1]) << "frame " << frame;
        }
    }
    for (int i = 0; i < 7; ++i)
        EXPECT_FALSE(out.isClipPlaying(ids[static_cast<size_t>(i)])) << i;
    EXPECT_TRUE(out.isClipPlaying(ids[7]));

    out.stopClip(held[7].ptr());
    peer.step(1);
    peer.awaitPulls(4);
    const std::vector<int16_t> after = peer.captured();
    ASSERT_EQ(8192u * 2, after.size());
    // The fourth buffer, 2048 frames or 4096 samples, is all silence once the looping clip has
    // been stopped.
    EXPECT_EQ(std::vector<int16_t>(4096, 0), std::vector<int16_t>(after.begin() + 6144 * 2, after.end()));
    out.stopOutput();
    // Only the reference in held is left, so the output has let go of every clip, ended or
    // stopped.
    for (const lang::Ptr<AudioClip>& clip : held)
        EXPECT_EQ(1, clip->references());
}

// The count that comes with the array never takes the mix past its end; the
// master volume is kept but not applied.
TEST_F(AudioOutputJvmTest, MixesNoFurtherThanTheJavaArray)
{
    Peer::setStepMode(true);
    AudioOutput out(AudioConfiguration{2, 16, 8000});
    Peer peer = Peer::latest();
    out.startOutput();
    lang::Ptr<AudioClip> mono = constantClip(100, {1234});
    out.playClip(mono.ptr(), 1, true, 0);
    out.setMasterVolume(0);
    EXPECT_EQ(0.0f, out.getMasterVolume());

    // Eight bytes hold two stereo frames, and the mix fills just those four samples whatever the
    // claim. A negative count mixes nothing, and a count of 4 fills one frame and leaves the
    // second at zero. The clip loops, so it cannot run out between the calls.
    EXPECT_EQ(std::vector<int16_t>(4, 1234), peer.mixInto(8, 65536));
    EXPECT_EQ(std::vector<int16_t>(4, 0), peer.mixInto(8, -4));
    EXPECT_EQ((std::vector<int16_t>{1234, 1234, 0, 0}), peer.mixInto(8, 4));
    out.stopOutput();
}

} // namespace
