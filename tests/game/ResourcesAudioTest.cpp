// Clips, the audio output and playback through res, with the Java audio track's
// stand-in pulling the mix into its capture; MP3s made by lame, measured by mpg123.
#include "ResourceFixture.h"

#include "audio/AudioClip.h"
#include "audio/AudioInput.h"
#include "audio/AudioOutputImpl.h"
#include "game/LuaResources.h"
#include "game/Resources.h"
#include "java/ClassRef.h"
#include "lang/Exception.h"
#include "lua/LuaState.h"
#include "support/Files.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <algorithm>
#include <cstdint>
#include <exception>
#include <functional>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace jni = java::jni;
using java::LocalRef;

// Plays clips through the resource registry, by Lua script or by direct call, and checks the mixed
// samples that a Java test track has captured. The fixture writes a known tone into a temporary
// bundle and builds a Lua state with the registry on top. In step mode the track pulls a buffer
// only when told to, so a test decides which plays fall into which mix; tests turn it on before
// they start an output and fetch the track afterwards. The recording test works without the track,
// using listeners that log their callbacks.
const char* const kTrack = "com/zelvor/morvane/AudioOutput";
// At 4 bytes a stereo frame the tone takes 4000 bytes, and it ends within one mix buffer of 2048
// frames.
constexpr int kFrames = 1000;

// Stereo, 16 bits: frame i is (i, -i).
std::vector<int16_t> toneSamples()
{
    // Left and right differ in sign, so swapped or merged channels would show in a comparison.
    std::vector<int16_t> s;
    for (int i = 0; i < kFrames; ++i) {
        s.push_back(static_cast<int16_t>(i));
        s.push_back(static_cast<int16_t>(-i));
    }
    return s;
}

// Builds a complete 16-bit PCM WAV file in memory from interleaved samples; their count should be
// a multiple of the channel count.
std::vector<uint8_t> wav(const std::vector<int16_t>& samples, int channels, int rate)
{
    std::vector<uint8_t> out;
    // Both helpers write the lowest byte first, as WAV requires, whatever the byte order of the
    // machine.
    auto u32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    auto u16 = [&](uint32_t v) {
        out.push_back(static_cast<uint8_t>(v));
        out.push_back(static_cast<uint8_t>(v >> 8));
    };
    const uint32_t bytes = static_cast<uint32_t>(samples.size() * 2);
    out.insert(out.end(), {'R', 'I', 'F', 'F'});
    // The RIFF size counts what follows it: 36 bytes of headers and then the samples.
    u32(36 + bytes);
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    u32(16);
    u16(1);
    u16(static_cast<uint32_t>(channels));
    u32(static_cast<uint32_t>(rate));
    // Bytes per second, so stereo at 8000 gives 32000; the next field is the size of one frame, 4
    // bytes for stereo.
    u32(static_cast<uint32_t>(rate * channels * 2));
    u16(static_cast<uint32_t>(channels * 2));
    u16(16);
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    u32(bytes);
    for (int16_t s : samples)
        u16(static_cast<uint16_t>(s));
    return out;
}

// The stand-in track of the output made last.
class Track
{
public:
    // A switch on the Java class, not on one track, so it can be set before an output exists and
    // stays set until it is turned off.
    static void setStepMode(bool on) { restest::callStatic<void>(kTrack, "setStepMode", "(Z)V", on); }

    // Bound to the track that is newest at the time of the call; after another output is created
    // it has to be called again.
    static Track latest()
    {
        return Track(LocalRef(
            restest::callStatic<jobject>(kTrack, "latest", "()Lcom/zelvor/morvane/AudioOutput;")));
    }

    // Lets the track pull that many more buffers and waits until it has.
    void pull(int buffers)
    {
        jni::CallMethod<void>(m_obj.get(), method("step", "(I)V"), static_cast<jint>(buffers));
        // The wait takes the total number of pulls since the track began, not the number just
        // added: after two calls of pull(1) it waits for 2. That is why the count is kept here,
        // and why a track should be stepped through one object only.
        m_pulls += buffers;
        jni::CallMethod<void>(m_obj.get(), method("awaitPulls", "(J)V"), static_cast<jlong>(m_pulls));
    }

    // Returns what the track has captured so far, not just the last buffer, so tests index it by
    // buffer number.
    std::vector<int16_t> captured()
    {
        LocalRef array = jni::CallMethod<jobject>(m_obj.get(), method("captured", "()[B"));
        JNIEnv* env = jni::getJNIEnv();
        const jsize n = env->GetArrayLength(static_cast<jbyteArray>(array.get()));
        std::vector<uint8_t> bytes(static_cast<size_t>(n));
        env->GetByteArrayRegion(static_cast<jbyteArray>(array.get()), 0, n, reinterpret_cast<jbyte*>(bytes.data()));
        // Two bytes make a sample, low byte first: 18 FC becomes 0xFC18, which is -1000.
        std::vector<int16_t> s(bytes.size() / 2);
        for (size_t i = 0; i < s.size(); ++i)
            s[i] = static_cast<int16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
        return s;
    }

private:
    explicit Track(LocalRef obj) : m_obj(std::move(obj)) {}

    // Looks the method up on each call. The id remains valid after the local class reference is
    // gone, because the track object keeps its class loaded.
    jmethodID method(const char* name, const char* signature)
    {
        java::ClassRef<LocalRef> cls(kTrack);
        return jni::GetMethodID(cls.get(), name, signature);
    }

    LocalRef m_obj;
    // Buffers requested through this object so far.
    long m_pulls = 0;
};

class ResourcesAudioTest : public restest::ResourceTest
{
protected:
    // Runs once for the suite, before the first output can ask Java for a mix.
    static void SetUpTestSuite()
    {
        // On a device the library's export is found when it loads; the test binary registers its own.
        java::ClassRef<LocalRef> cls(kTrack);
        // The signature stands for a long, a byte array and an int returning void, and has to
        // agree with the native function's parameters. The casts are there because the JNI struct
        // has non-const char pointers.
        const JNINativeMethod natives[] = {
            {const_cast<char*>("nativeMixData"), const_cast<char*>("(J[BI)V"),
             reinterpret_cast<void*>(&Java_com_zelvor_morvane_AudioOutput_nativeMixData)},
        };
        ASSERT_EQ(JNI_OK, jni::getJNIEnv()->RegisterNatives(cls.get(), natives, 1));
    }

    // The order matters: the base makes the graphics context, the tone has to exist before scripts
    // name it, and the registry is built on both the Lua state and the context.
    void SetUp() override
    {
        restest::ResourceTest::SetUp();
        testsupport::writeBytes(dir.file("tone.wav"), wav(toneSamples(), 2, 8000));
        testjvm::setBundleFolder(dir.path());
        state = new lua::LuaState();
        lua = new game::LuaResources(state.ptr(), context.ptr());
    }

    // Undoes the setup in reverse: the registry goes before the Lua state it was built on, and the
    // base follows last. Step mode is turned off here because it would otherwise carry over into
    // the next test.
    void TearDown() override
    {
        lua = nullptr;
        state = nullptr;
        Track::setStepMode(false);
        restest::ResourceTest::TearDown();
    }

    // Compiles and executes the code, returning the error text or an empty string on success.
    // Globals set by one call are still there for the next.
    std::string run(const std::string& code)
    {
        try {
            state->compile(code.data(), static_cast<int>(code.size()), "test", nullptr);
        } catch (const std::exception& e) {
            return e.what();
        }
        return "";
    }

    std::string result(const std::string& code)
    {
        // Clears the global first so that no earlier value can pass for this one; code that sets
        // nothing yields "nil". A failure comes back with "error: " in front, which keeps it apart
        // from ordinary results.
        const std::string error = run("out = nil\n" + code + "\nout = tostring(out)");
        return error.empty() ? state->globals().getString("out") : "error: " + error;
    }

    // The play id inside the handle held by the global name.
    int handle(const char* name)
    {
        lua_State* L = state->getLuaState();
        state->globals().pushMember(name);
        // The handle is a userdata whose address is the play id itself, with -1 for a sound that
        // was not played. A global that is no userdata would read as 0, which is also the id of an
        // output's first play.
        const int id = static_cast<int>(reinterpret_cast<intptr_t>(lua_touserdata(L, -1)));
        lua_pop(L, 1);
        return id;
    }

    game::Resources& res() { return lua->getResources(); }

    testsupport::TempDir dir;
    lang::Ptr<lua::LuaState> state;
    lang::Ptr<game::LuaResources> lua;
};

TEST_F(ResourcesAudioTest, WithoutAnOutput)
{
    ASSERT_EQ("", run("res.createAudio('tone.wav', 'tone')"));
    // The rows run in order on one registry, so the release has to come last: the rows before it
    // name the clip.
    struct Case
    {
        const char* code;
        const char* expected;
    } cases[] = {
        {"res.playAudio('tone')", "error: Trying to play audio clip but no audio output has been created"},
        {"res.stopAudio('tone')", "error: Trying to stop audio clip but no audio output has been created"},
        {"res.stopAllAudio()", "error: Trying to stop all audio clips but no audio output has been created"},
        {"res.startAudioOutput()", "error: Trying to start audio output but no audio output has been created"},
        {"res.startAudioInput()", "error: Trying to start audio input but no audio input has been created"},
        {"out = res.isAudioPlaying('tone')", "false"},
        {"res.stopAudioOutput() res.stopAudioInput() res.setMasterVolume(0.5) out = 'quiet'", "quiet"},
        {"res.setTrackVolume(1, 0) out = res.getTrackVolume(0)", "0"},
        {"res.releaseAudio('tone') out = 'quiet'", "quiet"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        const std::string got = result(c.code);
        // Errors are matched by their beginning only, so that whatever follows the message does
        // not matter; other results have to match in full.
        if (std::string(c.expected).rfind("error: ", 0) == 0)
            EXPECT_EQ(0u, got.rfind(c.expected, 0)) << got;
        else
            EXPECT_EQ(c.expected, got);
    }
    // The 0.5 set in the table was ignored without an error: with no output the master volume
    // reads 0.
    EXPECT_EQ(0.f, lua->getMasterVolume());
    EXPECT_EQ(nullptr, res().getAudioClip("tone"));
    // Returns the text of the exception a call throws. It takes a plain function pointer, which
    // the lambdas below convert to because they capture nothing.
    auto message = [](void (*f)(game::Resources&), game::Resources& r) {
        try {
            f(r);
        } catch (const lang::Exception& e) {
            return std::string(e.what());
        }
        return std::string("no exception");
    };
    EXPECT_EQ("Trying to pause all audio clips but no audio output has been created",
              message([](game::Resources& r) { r.pauseAllAudio(); }, res()));
    EXPECT_EQ("Trying to resume all audio clips but no audio output has been created",
              message([](game::Resources& r) { r.resumeAllAudio(); }, res()));
    EXPECT_EQ("Trying to stop audio clip but no audio output has been created",
              message([](game::Resources& r) { r.stopAudio(3); }, res()));
    // Asking about a sound is allowed without an output and answers false, while stopping one
    // throws.
    EXPECT_FALSE(res().isAudioPlaying(3));
}

TEST_F(ResourcesAudioTest, StreamedAndDecodedClipsArriveInTheCapture)
{
    // Has to come before the output starts, or the track could pull buffers on its own and the
    // captured count would not be predictable.
    Track::setStepMode(true);
    ASSERT_EQ("", run(R"(
        res.createAudioOutput(2, 16, 8000)
        res.startAudioOutput()
        res.createAudio("tone.wav", "streamed")
        res.createAudio("tone.wav", "decoded", false)
        h = res.playAudio("streamed")
        none = res.playAudio("nothing")
    )"));
    // Playing an unregistered name is no error; it gives the handle -1.
    EXPECT_EQ(-1, handle("none"));
    EXPECT_EQ(kFrames * 4, res().getAudioClip("decoded")->dataSize());
    Track track = Track::latest();
    track.pull(1);
    // The streamed clip has been mixed completely by the first pull, so the decoded one starts at
    // the beginning of the second buffer.
    ASSERT_EQ("", run("first = h h = res.playAudio('decoded', 1, false, 2)"));
    EXPECT_EQ("true", result("out = res.isAudioPlaying(h)"));
    track.pull(1);
    EXPECT_EQ("false", result("out = res.isAudioPlaying(first)")) << "an ended sound is dropped by the next mix";

    // One buffer is 2048 frames: the tone, then silence, twice.
    const std::vector<int16_t> tone = toneSamples();
    const std::vector<int16_t> got = track.captured();
    // Two buffers of 2048 frames with 2 samples each, 8192 in all.
    ASSERT_EQ(2u * 2048 * 2, got.size());
    for (size_t buffer = 0; buffer < 2; ++buffer) {
        // Buffers start 4096 samples apart. The tone fills the first 2000 and the other 2096 have
        // to be zero.
        const auto begin = got.begin() + static_cast<long>(buffer * 4096);
        EXPECT_EQ(tone, std::vector<int16_t>(begin, begin + static_cast<long>(tone.size()))) << buffer;
        EXPECT_EQ(std::vector<int16_t>(4096 - tone.size(), 0),
                  std::vector<int16_t>(begin + static_cast<long>(tone.size()), begin + 4096))
            << buffer;
    }
    ASSERT_EQ("", run("res.stopAudioOutput()"));
}

TEST_F(ResourcesAudioTest, ReleasingOrReplacingAPlayingClipStopsIt)
{
    Track::setStepMode(true);
    // Both sounds loop, so they cannot end by themselves and a stop can only come from the release
    // or the replacement.
    ASSERT_EQ("", run(R"(
        res.createAudioOutput(2, 16, 8000)
        res.startAudioOutput()
        res.createAudio("tone.wav", "a")
        res.createAudio("tone.wav", "b")
        ha = res.playAudio("a", 1, true)
        hb = res.playAudio("b", 1, true)
    )"));
    // Holding the old clip keeps its address in use, so the comparison after the replacement
    // really tells two clips apart.
    lang::Ptr<audio::AudioClip> first = res().getAudioClip("b");
    EXPECT_EQ("true true", result("out = tostring(res.isAudioPlaying(ha)) .. ' ' .. tostring(res.isAudioPlaying('b'))"));
    ASSERT_EQ("", run("res.releaseAudio('a')"));
    EXPECT_EQ("false", result("out = res.isAudioPlaying(ha)"));
    EXPECT_EQ(nullptr, res().getAudioClip("a"));

    ASSERT_EQ("", run("res.createAudio('tone.wav', 'b')"));
    EXPECT_EQ("false", result("out = res.isAudioPlaying(hb)"));
    EXPECT_NE(first.ptr(), res().getAudioClip("b"));
    // The name now stands for the new clip, which has not been played yet.
    EXPECT_EQ("false", result("out = res.isAudioPlaying('b')"));
    ASSERT_EQ("", run("hb = res.playAudio('b') res.stopAudio(hb) out = res.isAudioPlaying(hb)"));
    EXPECT_EQ("false", result("out = res.isAudioPlaying(hb)"));
    ASSERT_EQ("", run("res.stopAudioOutput()"));
}

// The volume is not capped: samples scale by it, and the sum saturates however large it is.
TEST_F(ResourcesAudioTest, LoudVolumesScaleAndSaturate)
{
    // Four stereo frames with small values, zero and both 16-bit limits, to show rounding as well
    // as saturation.
    const std::vector<int16_t> levels{100, -100, 1, -1, 0, 300, 32767, -32768};
    testsupport::writeBytes(dir.file("levels.wav"), wav(levels, 2, 8000));
    // Zero stays zero even at an infinite volume, where a plain multiplication would give NaN.
    const std::vector<int16_t> saturated{32767, -32768, 32767, -32768, 0, 32767, 32767, -32768};
    const std::vector<int16_t> silent(levels.size(), 0);
    struct Case
    {
        const char* volume;
        // Scaled samples round down, not towards zero: at 0.5, 1 becomes 0 but -1 becomes -1, and
        // 32767 becomes 16383. At 100, 300 still fits as 30000 while 32767 is held at the limit.
        // Negative and NaN volumes are silent.
        std::vector<int16_t> expected;
    } cases[] = {
        {"1", levels},
        {"0.5", {50, -50, 0, -1, 0, 150, 16383, -16384}},
        {"16", {1600, -1600, 16, -16, 0, 4800, 32767, -32768}},
        {"17", {1700, -1700, 17, -17, 0, 5100, 32767, -32768}},
        {"100", {10000, -10000, 100, -100, 0, 30000, 32767, -32768}},
        {"1e6", saturated},
        {"1e30", saturated},
        {"1e300", saturated},
        {"math.huge", saturated},
        {"0", silent},
        {"-5", silent},
        {"0/0", silent},
    };
    Track::setStepMode(true);
    ASSERT_EQ("", run("res.createAudioOutput(2, 16, 8000) res.startAudioOutput() res.createAudio('levels.wav', 'l')"));
    Track track = Track::latest();
    // One case a buffer of 4096 samples; the clip before has ended by then.
    for (const Case& c : cases) {
        // The volume is pasted in as Lua source, which lets a row use math.huge or 0/0.
        ASSERT_EQ("", run(std::string("res.playAudio('l', ") + c.volume + ")"));
        track.pull(1);
    }
    const std::vector<int16_t> got = track.captured();
    // One pull for each of the 12 cases, so buffer i belongs to case i.
    ASSERT_EQ(std::size(cases) * 4096, got.size());
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto begin = got.begin() + static_cast<long>(i * 4096);
        EXPECT_EQ(cases[i].expected, std::vector<int16_t>(begin, begin + static_cast<long>(levels.size())))
            << "volume " << cases[i].volume;
        // The other 4088 samples have to be silent, which also shows that nothing of a clip runs
        // on behind its end.
        EXPECT_EQ(std::vector<int16_t>(4096 - levels.size(), 0),
                  std::vector<int16_t>(begin + static_cast<long>(levels.size()), begin + 4096))
            << "volume " << cases[i].volume;
    }
    ASSERT_EQ("", run("res.stopAudioOutput()"));
}

// Loud plays of opposite sign cancel in the mix, in whichever order they were made.
TEST_F(ResourcesAudioTest, LoudPlaysOfOppositeSignCancel)
{
    testsupport::writeBytes(dir.file("up.wav"), wav({32767, 32767, 30000, 30000}, 2, 8000));
    testsupport::writeBytes(dir.file("down.wav"), wav({-32767, -32767, -29999, -29999}, 2, 8000));
    // 40 plays of each at volume 1000, then the reference: one exact sum, saturated.
    int64_t sums[2] = {40 * (int64_t(32767) - 32767) * 1000, 40 * (int64_t(30000) - 29999) * 1000};
    // The first sum is 0. The second is 40 * 1 * 1000 = 40000, held at 32767, so the expected
    // samples are 0, 0, 32767, 32767. Clamping after each play would lose the cancellation.
    std::vector<int16_t> expected;
    for (int64_t sum : sums)
        for (int channel = 0; channel < 2; ++channel)
            expected.push_back(static_cast<int16_t>(std::clamp<int64_t>(sum, -32768, 32767)));
    Track::setStepMode(true);
    ASSERT_EQ("", run("res.createAudioOutput(2, 16, 8000) res.startAudioOutput() "
                      "res.createAudio('up.wav', 'up') res.createAudio('down.wav', 'down')"));
    Track track = Track::latest();
    // The clips are two frames long, so the plays of the first order have ended within their
    // buffer and do not reach into the second.
    for (const char* order : {"'up', 'down'", "'down', 'up'"}) {
        ASSERT_EQ("", run(std::string("for _, name in ipairs({") + order +
                          "}) do for i = 1, 40 do res.playAudio(name, 1000) end end"));
        track.pull(1);
    }
    const std::vector<int16_t> got = track.captured();
    ASSERT_EQ(2u * 4096, got.size());
    for (size_t buffer = 0; buffer < 2; ++buffer) {
        const auto begin = got.begin() + static_cast<long>(buffer * 4096);
        EXPECT_EQ(expected, std::vector<int16_t>(begin, begin + 4)) << "buffer " << buffer;
    }
    ASSERT_EQ("", run("res.stopAudioOutput()"));
}

// Each output counts its plays from 0: a handle from the output before names no
// sound of the new one.
TEST_F(ResourcesAudioTest, HandlesOfAnEarlierOutputReachNothing)
{
    Track::setStepMode(true);
    // Each new output replaces the one before while its loops are still playing. All three pairs
    // are numbered alike within their own output, so the handles must be told apart by more than
    // that number.
    ASSERT_EQ("", run(R"(
        res.createAudio("tone.wav", "a")
        res.createAudio("tone.wav", "b")
        res.createAudioOutput(2, 16, 8000)
        res.startAudioOutput()
        first = {res.playAudio("a", 1, true), res.playAudio("a", 1, true)}
        res.createAudioOutput(2, 16, 8000)
        res.startAudioOutput()
        second = {res.playAudio("b", 1, true), res.playAudio("b", 1, true)}
        res.createAudioOutput(2, 16, 8000)
        res.startAudioOutput()
        third = {res.playAudio("a", 1, true), res.playAudio("b", 1, true)}
        function playing(list)
            local s = ''
            for _, h in ipairs(list) do s = s .. (res.isAudioPlaying(h) and '1' or '0') end
            return s
        end
    )"));
    EXPECT_EQ("00 00 11", result("out = playing(first) .. ' ' .. playing(second) .. ' ' .. playing(third)"));
    // Stopping a handle of an earlier output is neither an error nor a stop of the sound with the
    // same number in the current one.
    ASSERT_EQ("", run("for _, h in ipairs(first) do res.stopAudio(h) end for _, h in ipairs(second) do res.stopAudio(h) end"));
    EXPECT_EQ("11 true true", result("out = playing(third) .. ' ' .. tostring(res.isAudioPlaying('a')) .. ' ' .. "
                                     "tostring(res.isAudioPlaying('b'))"));
    Track track = Track::latest();
    track.pull(1);
    // Both sounds of the last output are still heard: the tone twice.
    const std::vector<int16_t> got = track.captured();
    ASSERT_LE(2u * kFrames, got.size());
    // The last frame of the tone is (999, -999); with both clips at volume 1 the mix holds 1998 on
    // the left and, in the next sample, -1998 on the right.
    EXPECT_EQ(2 * 999, got[2 * 999]);
    EXPECT_EQ(-2 * 999, got[2 * 999 + 1]);

    // The handles of the last output still work.
    ASSERT_EQ("", run("res.stopAudio(third[2])"));
    // The second handle belonged to "b", so "a" plays on and "b" is silent by name as well.
    EXPECT_EQ("10 false", result("out = playing(third) .. ' ' .. tostring(res.isAudioPlaying('b'))"));
    ASSERT_EQ("", run("res.stopAudioOutput()"));
}

// A capture listener that logs what it hears and acts on it.
class CaptureListener : public audio::AudioInputListener
{
public:
    using Log = std::vector<std::pair<int, int>>;

    // The log is held by reference and has to outlive the listener. Listeners sharing one log show
    // the order of calls between them. Without an action the listener only records.
    CaptureListener(Log& log, int name, std::function<void(int)> act = {})
        : m_log(log), m_name(name), m_act(std::move(act))
    {
    }

    void recordFinished(const void*, int, const audio::AudioConfiguration&, int id) override
    {
        // Logged before acting, so deliveries set off by the action come after this entry.
        m_log.emplace_back(m_name, id);
        // Bounded, so that a delivery that never ends shows as a long log.
        if (m_act && m_log.size() < 20)
            m_act(id);
    }

private:
    Log& m_log;
    int m_name;
    std::function<void(int)> m_act;
};

// A listener may let go of the input, replace it, or stop any recording from
// inside its callback; each listener still hears each recording once.
TEST_F(ResourcesAudioTest, CaptureListenersMayReleaseTheInputOrStopRecordings)
{
    using Log = CaptureListener::Log;
    // Used as indexes into the recording ids and, in the expected logs, in place of the ids
    // themselves.
    enum Recording { A, B };
    struct Case
    {
        const char* name;
        // Gets the registry, the input, both recording ids and the id just heard. After an action
        // releases the input its pointer must not be used again.
        std::function<void(game::Resources&, audio::AudioInput*, const int* ids, int heard)> act;
        Log expected; // (listener, recording)
    } cases[] = {
        {"releases the input", [](game::Resources& r, audio::AudioInput*, const int*, int) { r.releaseAudioInput(); },
         {{1, A}, {2, A}}},
        {"replaces the input",
         [](game::Resources& r, audio::AudioInput*, const int*, int) {
             r.createAudioInput(audio::AudioConfiguration{2, 8, 8000});
         },
         {{1, A}, {2, A}}},
        {"stops its own recording again",
         [](game::Resources&, audio::AudioInput* in, const int*, int heard) { in->stopRecord(heard); },
         {{1, A}, {2, A}}},
        {"stops the other recording",
         [](game::Resources&, audio::AudioInput* in, const int* ids, int) {
             in->stopRecord(ids[A]);
             in->stopRecord(ids[B]);
         },
         {{1, A}, {1, B}, {2, B}, {2, A}}},
        {"stops both and releases the input",
         [](game::Resources& r, audio::AudioInput* in, const int* ids, int) {
             in->stopRecord(ids[B]);
             in->stopRecord(ids[A]);
             r.releaseAudioInput();
         },
         {{1, A}, {1, B}, {2, B}, {2, A}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Log log;
        audio::AudioInput* input = res().createAudioInput(audio::AudioConfiguration{1, 16, 8000});
        int ids[2];
        // Only the first callback acts; those nested inside it just log, which keeps the expected
        // order easy to trace.
        bool acted = false;
        // The input is used only while the registry holds it.
        CaptureListener first(log, 1, [&](int heard) {
            if (acted)
                return;
            acted = true;
            c.act(res(), input, ids, heard);
        });
        CaptureListener second(log, 2);
        // Listeners are called in the order they were added.
        input->addListener(&first);
        input->addListener(&second);
        // Both ids have to be stored before the stop below, because the actions read them from
        // inside the callback.
        ids[A] = input->recordClip(0.01f);
        ids[B] = input->recordClip(0.02f);
        // Delivers to the listeners before it returns. When the action stops B, listener 1 has
        // logged A, then the nested delivery gives B to 1 and 2, and only then does listener 2
        // hear A: (1,A), (1,B), (2,B), (2,A).
        input->stopRecord(ids[A]);
        Log heard;
        // Replaces real ids by A or B; an id that is neither becomes -1 and matches no expected
        // entry.
        for (const auto& [listener, id] : log)
            heard.emplace_back(listener, id == ids[A] ? A : id == ids[B] ? B : -1);
        EXPECT_EQ(c.expected, heard);
        // Comes before the listeners go out of scope, because the input was given their addresses.
        // Where the action already released the input, this second call has to do nothing.
        res().releaseAudioInput();
    }
}

TEST_F(ResourcesAudioTest, ACompositeTakesTheRegisteredIdsBeforeTheFirstNonName)
{
    // "a" is taken, "unknown" is skipped, "b" is taken, and the boolean ends the list before "c":
    // two tones of 4000 bytes each.
    ASSERT_EQ("", run(R"(
        res.createAudio("tone.wav", "a")
        res.createAudio("tone.wav", "b")
        res.createAudio("tone.wav", "c")
        res.createCompositeAudio("mix", {"a", "unknown", "b", true, "c"})
    )"));
    EXPECT_EQ(2 * kFrames * 4, res().getAudioClip("mix")->dataSize());
    ASSERT_EQ("", run("res.createCompositeAudio('mix', {'c'})"));
    EXPECT_EQ(kFrames * 4, res().getAudioClip("mix")->dataSize()) << "no output: replaced without a stop";
}

TEST_F(ResourcesAudioTest, ANonStreamedMp3IsDecodedWhole)
{
    // Half a second of a stereo tone at 44100, long enough for several MP3 frames.
    std::vector<int16_t> samples;
    // The factors make the two channels differ, and the offsets keep them within -10000 to 9999
    // and -8000 to 7999.
    for (int i = 0; i < 22050; ++i) {
        samples.push_back(static_cast<int16_t>((i * 37) % 20000 - 10000));
        samples.push_back(static_cast<int16_t>((i * 53) % 16000 - 8000));
    }
    testsupport::writeBytes(dir.file("long.wav"), wav(samples, 2, 44100));
    ASSERT_EQ(0, testsupport::runCommand("lame --quiet -b 128 " + dir.file("long.wav") + " " + dir.file("long.mp3")));
    std::string pcm;
    // An independent decoder writes the raw samples to its standard output; their byte count is
    // the reference for the engine's own decoding.
    ASSERT_EQ(0, testsupport::runCommand("mpg123 -q -s " + dir.file("long.mp3"), &pcm));
    // Makes sure the decoded sound is long enough to be more than a block or two.
    ASSERT_GT(pcm.size(), 8192u);

    audio::AudioClip* decoded = res().createAudio("long.mp3", "whole", false);
    EXPECT_EQ(static_cast<int>(pcm.size()), decoded->dataSize());
    EXPECT_EQ(2, decoded->channels());
    EXPECT_EQ(44100, decoded->sampleRate());
    res().queueCreateAudio("long.mp3", "queued");
    res().loadQueued();
    // A streamed clip does not know its decoded size and reports -1, which tells it apart from the
    // clip decoded above.
    EXPECT_EQ(-1, res().getAudioClip("queued")->dataSize()) << "queued audio is streamed";
}

} // namespace
