/*
 * Stresses one AudioMixer from two threads: the test body plays, pauses, re-levels and stops 300
 * clips while a second thread keeps mixing buffers. Clips are reference counted and count
 * themselves in a global atomic, so the end of the test can tell whether they were all destroyed,
 * whichever thread let go last. The closing checks depend on their order: stop all clips, join the
 * mixing thread, mix one last buffer, and only then compare the counters.
 */
#include "AudioFixtures.h"

#include "audio/AudioClip.h"
#include "audio/AudioMixer.h"
#include "audio/AudioReader.h"

#include "io/ByteArrayInputStream.h"
#include "support/Files.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

using audio::AudioClip;
using audio::AudioConfiguration;
using audio::AudioMixer;
using audiotest::Bytes;

std::atomic<int> g_clipsAlive{0};

// Counts itself, so a clip dropped twice or never shows.
class CountedClip : public AudioClip
{
public:
    CountedClip(const void* data, int bytes, const AudioConfiguration& config) : AudioClip(data, bytes, config)
    {
        // Runs only once the base constructor has returned. If the base throws, neither this line
        // nor the destructor runs, so the count stays balanced.
        ++g_clipsAlive;
    }
    CountedClip(const lang::Ptr<io::InputStream>& stream, io::FileFormat format) : AudioClip(stream, format)
    {
        ++g_clipsAlive;
    }
    ~CountedClip() override { --g_clipsAlive; }
};

// The frame plays, re-levels, pauses and stops clips while a pull thread mixes,
// and drops its own references at once, so clips (streamed MP3 ones among them)
// die on whichever thread lets go last.
TEST(AudioThreadTest, GameThreadRequestsWhileTheAudioThreadMixes)
{
    testsupport::TempDir dir;
    audiotest::makeWav(dir.file("s.wav"), 2, 2, 8000, 4000, true);
    audiotest::makeMp3(dir.file("s.wav"), dir.file("s.mp3"), false);
    const Bytes mp3 = testsupport::readBytes(dir.file("s.mp3"));
    const AudioConfiguration stereo16{2, 16, 8000};
    std::vector<uint8_t> pcm(3000);
    for (size_t i = 0; i < pcm.size(); ++i)
        pcm[i] = static_cast<uint8_t>(i * 31);

    AudioMixer mixer;
    mixer.start();
    // Taken before the first MP3 clip exists, since the closing check compares with this baseline
    // and not with zero.
    const int mp3Before = audio::AudioReader::liveMP3Readers();

    std::atomic<bool> running{true};
    std::atomic<int> buffers{0};
    std::thread audioThread([&] {
        std::vector<uint8_t> out(1024);
        while (running.load()) {
            mixer.mixUnlimited16(stereo16, out.data(), static_cast<unsigned>(out.size()));
            buffers.fetch_add(1);
        }
    });

    std::vector<int> ids;
    for (int i = 0; i < 300; ++i) {
        lang::Ptr<AudioClip> clip;
        // Twelve of the 300 clips stream MP3 (i = 0, 25, up to 275). The others are 3000 - i bytes
        // of PCM, a whole number of 4-byte stereo frames only when i is a multiple of 4.
        if (i % 25 == 0)
            clip = new CountedClip(lang::Ptr<io::InputStream>(new io::ByteArrayInputStream(
                                       mp3.data(), static_cast<int>(mp3.size()))),
                                   io::FILEFORMAT_MP3);
        else
            clip = new CountedClip(pcm.data(), static_cast<int>(pcm.size()) - i, stereo16);
        const int id = mixer.playClip(clip.ptr(), 0.5f, i % 3 == 0, i % 8);
        ASSERT_GE(id, 0);
        ids.push_back(id);
        mixer.setClipVolume(id, 0.8f);
        mixer.setTrackVolume(0.1f * static_cast<float>(i % 10), i % 8);
        if (i % 4 == 0)
            mixer.pauseClip(clip.ptr());
        if (i % 4 == 2)
            mixer.resumeClips();
        // i / 2 never exceeds i, so the id exists, but its clip may have ended by then: at i = 10
        // this stops ids[5].
        if (i % 5 == 0)
            mixer.stopClip(ids[static_cast<size_t>(i / 2)]);
        mixer.isClipPlaying(ids[static_cast<size_t>(i / 3)]);
        mixer.getPlayingClipCount(i % 8);
    }
    mixer.stopClips();
    for (int id : ids)
        EXPECT_FALSE(mixer.isClipPlaying(id));

    running.store(false);
    // Joined before the last mix, so that one thread alone uses the mixer and the counters stand
    // still when they are read.
    audioThread.join();
    // Whatever the audio thread has not dropped yet goes at the next buffer.
    std::vector<uint8_t> out(1024);
    mixer.mixUnlimited16(stereo16, out.data(), static_cast<unsigned>(out.size()));
    EXPECT_EQ(0, g_clipsAlive.load());
    EXPECT_EQ(mp3Before, audio::AudioReader::liveMP3Readers());
    EXPECT_EQ(std::vector<uint8_t>(1024, 0), out);
}

} // namespace
