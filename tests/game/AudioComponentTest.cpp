// The audio system, sources and listeners; the played samples are read back from
// the Java audio track's capture.

#include "SceneProbe.h"

#include "audio/AudioClip.h"
#include "audio/AudioOutput.h"
#include "audio/AudioOutputImpl.h"
#include "framework/App.h"
#include "game/AudioSourceComponent.h"
#include "game/AudioSystemComponent.h"
#include "game/Entity.h"
#include "game/ResourceScope.h"
#include "game/PropertyTypes.h"
#include "game/host.h"
#include "java/ClassRef.h"
#include "java/Jni.h"
#include "lang/Exception.h"
#include "support/TempDir.h"
#include "support/jvm/Jvm.h"
#include "SpriteTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace {

using game::AudioSourceComponent;
using game::AudioSystemComponent;
using game::Entity;
using java::LocalRef;
using lang::Ptr;
namespace jni = java::jni;

// Slash-separated class name in the form JNI lookups take. The helpers below and the registration
// of the native method share it, so they address the same Java class.
const char* const kPeer = "com/zelvor/morvane/AudioOutput";

// Finds an instance method of the peer class by name and JNI signature. The class reference is
// local to this call, but a method ID does not depend on it and stays valid while the class is
// loaded.
jmethodID peerMethod(const char* name, const char* signature)
{
    java::ClassRef<LocalRef> cls(kPeer);
    return jni::GetMethodID(cls.get(), name, signature);
}

// Switches a static setting of the Java class, so it outlives any single output. SetUp turns it on
// before a test can make an output, and TearDown turns it off for whatever runs next in the same
// process.
void setStepMode(bool on)
{
    java::ClassRef<LocalRef> cls(kPeer);
    jni::CallStaticMethod<void>(cls.get(), jni::GetStaticMethodID(cls.get(), "setStepMode", "(Z)V"), on);
}

// The samples the track of the output made last has pulled, after n more buffers.
std::vector<int16_t> pullAndCapture(int buffers)
{
    java::ClassRef<LocalRef> cls(kPeer);
    LocalRef peer = jni::CallStaticMethod<jobject>(
        cls.get(), jni::GetStaticMethodID(cls.get(), "latest", "()Lcom/zelvor/morvane/AudioOutput;"));
    jni::CallMethod<void>(peer.get(), peerMethod("step", "(I)V"), static_cast<jint>(buffers));
    jni::CallMethod<void>(peer.get(), peerMethod("awaitPulls", "(J)V"), static_cast<jlong>(buffers));
    LocalRef array = jni::CallMethod<jobject>(peer.get(), peerMethod("captured", "()[B"));
    JNIEnv* env = jni::getJNIEnv();
    const auto bytes = static_cast<jbyteArray>(array.get());
    // The region call copies the Java bytes into this vector, so there is no pinned array to
    // release afterwards.
    std::vector<uint8_t> b(static_cast<size_t>(env->GetArrayLength(bytes)));
    env->GetByteArrayRegion(bytes, 0, static_cast<jsize>(b.size()), reinterpret_cast<jbyte*>(b.data()));
    // Two bytes make one sample; an odd byte at the end would be dropped by the division.
    std::vector<int16_t> s(b.size() / 2);
    // Low byte first: 0x69 and 0x02 give 0x0269, which is 617. The cast to int16_t brings back the
    // sign, so 0xF9 and 0xFF give -7.
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = static_cast<int16_t>(b[2 * i] | b[2 * i + 1] << 8);
    return s;
}

// Mono 16-bit PCM WAV of 16000 Hz, every sample the same.
void writeWav(const std::string& path, int frames, int16_t value)
{
    std::vector<char> b;
    // Appends the n low bytes of v, lowest first, as RIFF files store numbers. For example 16000,
    // which is 0x3E80, goes out in four bytes as 80 3E 00 00.
    auto put = [&b](uint32_t v, int n) {
        for (int i = 0; i < n; ++i)
            b.push_back(static_cast<char>(v >> (8 * i)));
    };
    // Bytes of sample data, two per mono frame: 1000 frames give 2000. The RIFF size written below
    // is 36 more, 2036, because it counts what follows its own field: 4 bytes of WAVE, 24 of the
    // format chunk and 8 of the data chunk's header.
    const uint32_t size = static_cast<uint32_t>(frames * 2);
    b.insert(b.end(), {'R', 'I', 'F', 'F'});
    put(36 + size, 4);
    b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    // The format chunk holds 16 bytes: PCM, one channel, 16000 frames per second, 32000 bytes per
    // second, 2 bytes per frame and 16 bits per sample. The byte rate is the frame rate times the
    // frame size, so these values have to change together.
    put(16, 4);
    put(1, 2);
    put(1, 2);
    put(16000, 4);
    put(32000, 4);
    put(2, 2);
    put(16, 2);
    b.insert(b.end(), {'d', 'a', 't', 'a'});
    put(size, 4);
    for (int i = 0; i < frames; ++i)
        put(static_cast<uint16_t>(value), 2);
    // The temporary stream closes at the end of this statement, so the file is complete before a
    // test loads it.
    std::ofstream(path, std::ios::binary).write(b.data(), static_cast<std::streamsize>(b.size()));
}

// Gives a test an audio system, a scope on the root that holds the clip "tone", and an entity to
// put sources on. No output exists yet and audio is not activated; a test that wants sound has to
// send the activation event itself.
class AudioTest : public sceneprobe::SceneFixture
{
protected:
    // Binds the Java method that fetches mixed samples to its C++ function. The binding belongs to
    // the class, so once per suite is enough, and it has to be there before a track pulls its
    // first buffer.
    static void SetUpTestSuite()
    {
        java::ClassRef<LocalRef> cls(kPeer);
        const JNINativeMethod natives[] = {
            {const_cast<char*>("nativeMixData"), const_cast<char*>("(J[BI)V"),
             reinterpret_cast<void*>(&Java_com_zelvor_morvane_AudioOutput_nativeMixData)},
        };
        ASSERT_EQ(JNI_OK, jni::getJNIEnv()->RegisterNatives(cls.get(), natives, 1));
    }

    // The order matters: the WAV files are written and the bundle folder points at them before the
    // scope loads "tone.wav" by its relative name. The last call processes queued events, so the
    // additions to the tree have been handled when the test body starts.
    void SetUp() override
    {
        SceneFixture::SetUp();
        game::initPropertyHandlers();
        setStepMode(true);
        writeWav(dir.file("tone.wav"), 1000, 1234);
        writeWav(dir.file("other.wav"), 10, -7);
        testjvm::setBundleFolder(dir.path());
        system = new AudioSystemComponent();
        host::addSystem("game::AudioSystemComponent", system.ptr());
        scope = new game::ResourceScope();
        scope->createAudioClip("tone.wav", "tone", false);
        root->addComponent(scope.ptr());
        entity = new Entity("E");
        root->addChild(entity.ptr());
        lang::event::process(0);
    }

    // The entity and the scope are let go before the base fixture tears down, while the system is
    // still held through that teardown. Step mode and the bundle folder are process-wide and are
    // put back for other tests.
    void TearDown() override
    {
        entity = nullptr;
        scope = nullptr;
        SceneFixture::TearDown();
        system = nullptr;
        setStepMode(false);
        testjvm::setBundleFolder(gametest::bundle());
    }

    // Sets the clip name before the component joins the entity, then processes events so that the
    // source is ready on return. The returned Ptr keeps the source alive for the caller.
    Ptr<AudioSourceComponent> sourceOn(Entity* e, const char* clip)
    {
        Ptr<AudioSourceComponent> s(new AudioSourceComponent());
        s->audioClipName().set(clip);
        e->addComponent(s.ptr());
        lang::event::process(0);
        return s;
    }

    // Declared first, so it is destroyed after the Ptr members below it.
    testsupport::TempDir dir;
    Ptr<AudioSystemComponent> system;
    Ptr<game::ResourceScope> scope;
    Ptr<Entity> entity;
};

TEST_F(AudioTest, DataDefaultsAndDescriptions)
{
    Ptr<AudioSystemComponent> s(new AudioSystemComponent());
    EXPECT_EQ(s->serialize().toString(false), R"({"bitsPerSample":16,"channels":1,"samplesPerSecond":16000})");
    util::JSON data;
    // Channels comes as the string "2" and leaves the default of 1, while the number 44100 is
    // taken.
    s->deserialize(data.parse(R"({"channels": "2", "samplesPerSecond": 44100})"));
    EXPECT_EQ(s->serialize().toString(false), R"({"bitsPerSample":16,"channels":1,"samplesPerSecond":44100})");
    EXPECT_EQ(s->getMasterVolume(), 0.f);
    s->setMasterVolume(0.5f);
    EXPECT_FALSE(s->hasOutput()) << "no output made for a volume";
    EXPECT_EQ(s->getDescription().get("bitsPerSample").toString(false),
              R"({"datatype":"Int","prettyname":"Bits Per Sample","type":"Int"})");

    Ptr<AudioSourceComponent> source(new AudioSourceComponent());
    EXPECT_EQ(source->serializeBase().toString(false), R"({"audioClipName":"","loop":false,"track":0,"volume":1})");
    EXPECT_EQ(source->getDescription().get("loop").toString(false),
              R"({"datatype":"Float","prettyname":"Loop","type":"Float"})");
    Ptr<game::AudioListenerComponent> listener(new game::AudioListenerComponent());
    EXPECT_TRUE(listener->serialize().isNull());
}

TEST_F(AudioTest, OutputFollowsActivationAndPlayReachesTheTrack)
{
    Ptr<AudioSourceComponent> source = sourceOn(entity.ptr(), "tone");
    ASSERT_EQ(source->getClip(), scope->getAudioClip("tone"));
    EXPECT_FALSE(system->hasOutput());
    source->play();
    ASSERT_TRUE(system->hasOutput()) << "made on first use";
    audio::AudioOutput* output = system->getAudioOutput();
    EXPECT_FALSE(output->isStarted());
    EXPECT_EQ(output->getPlayingClipCount(0), 0) << "refused while stopped";

    // The earlier play made the output but left no clip on it, so the sound captured below comes
    // from the second play.
    lang::event::call(framework::App::EVENT_ACTIVATE_AUDIO, true);
    EXPECT_TRUE(output->isStarted());
    source->volume().set(0.5f);
    source->play();
    const std::vector<int16_t> capture = pullAndCapture(1);
    ASSERT_FALSE(capture.empty());
    // 1234 x 0.5 = 617.
    EXPECT_EQ(capture[0], 617) << "the clip at half volume";
    lang::event::call(framework::App::EVENT_ACTIVATE_AUDIO, false);
    EXPECT_FALSE(output->isStarted());
    EXPECT_EQ(system->getAudioOutput(), output) << "stopping keeps the output";

    // Storing 8 raises nothing; the range is checked by play. Audio is activated again first, so a
    // stopped output cannot be what refuses the call.
    source->track().set(8);
    lang::event::call(framework::App::EVENT_ACTIVATE_AUDIO, true);
    try {
        source->play();
        FAIL() << "no exception";
    } catch (const lang::Exception& e) {
        EXPECT_STREQ(e.what(), "Track 8 out of bounds! Range [0-7]");
    }
}

TEST_F(AudioTest, WithoutOutputOrClip)
{
    Ptr<AudioSourceComponent> source = sourceOn(entity.ptr(), "tone");
    // The source keeps its clip, but the host no longer has an audio system to ask for an output.
    host::reset();
    struct Row
    {
        void (*op)(AudioSourceComponent*);
        const char* message;
    };
    const Row rows[] = {
        {[](AudioSourceComponent* s) { s->play(); }, "Trying to play audio but no audio output has been created"},
        {[](AudioSourceComponent* s) { s->stop(); }, "Trying to stop audio but no audio output has been created"},
    };
    for (const Row& row : rows) {
        try {
            row.op(source.ptr());
            ADD_FAILURE() << "no exception";
        } catch (const lang::Exception& e) {
            EXPECT_STREQ(e.what(), row.message);
        }
    }
    Ptr<AudioSourceComponent> empty(new AudioSourceComponent());
    empty->play();
    empty->stop();
    EXPECT_EQ(empty->getClip(), nullptr) << "no clip: nothing, not even the missing output";
}

TEST_F(AudioTest, NearestScopeAndListeners)
{
    // A scope on the source's own entity wins over the root's.
    Ptr<game::ResourceScope> near(new game::ResourceScope());
    // Both scopes use the name "tone" for different files, so comparing clip pointers shows which
    // scope answered.
    near->createAudioClip("other.wav", "tone", false);
    Ptr<Entity> child(new Entity("C"));
    child->addComponent(near.ptr());
    entity->addChild(child.ptr());
    lang::event::process(0);
    Ptr<AudioSourceComponent> a = sourceOn(child.ptr(), "tone");
    Ptr<AudioSourceComponent> b = sourceOn(entity.ptr(), "tone");
    EXPECT_EQ(a->getClip(), near->getAudioClip("tone"));
    EXPECT_EQ(b->getClip(), scope->getAudioClip("tone")) << "from the parent's scope";
    b->audioClipName().set("missing");
    EXPECT_EQ(b->getClip(), nullptr);
    // A source whose name finds no clip still counts as a source of the system.
    EXPECT_EQ(system->getSources().size(), 2u);

    Ptr<game::AudioListenerComponent> l1(new game::AudioListenerComponent()), l2(new game::AudioListenerComponent());
    entity->addComponent(l1.ptr());
    child->addComponent(l2.ptr());
    lang::event::process(0);
    EXPECT_EQ(system->getListener(), l2.ptr()) << "the last one";

    // Replacing a clip stops what plays of the old one.
    lang::event::call(framework::App::EVENT_ACTIVATE_AUDIO, true);
    audio::AudioClip* old = scope->getAudioClip("tone");
    b->audioClipName().set("tone");
    // Looping keeps the clip from ending by itself, so the change to not playing below comes from
    // the replacement.
    b->loop().set(true);
    b->play();
    EXPECT_TRUE(system->getAudioOutput()->isClipPlaying(old));
    scope->createAudioClip("other.wav", "tone", false);
    EXPECT_FALSE(system->getAudioOutput()->isClipPlaying(old));
}

} // namespace
