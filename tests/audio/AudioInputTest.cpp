/*
 * Checks which capture formats AudioInput accepts and how it hands finished recordings to its
 * listeners. recordClip returns an id, and stopRecord with that id delivers the data before it
 * returns. The listeners append to one shared log, so the tests can check the order of calls
 * across listeners as well as the content.
 */
#include "audio/AudioInput.h"

#include "lang/Exception.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using audio::AudioConfiguration;
using audio::AudioInput;
using audio::AudioInputListener;

struct Recording
{
    std::vector<uint8_t> data;
    AudioConfiguration format;
    int id;
    const void* listener;
};

class Recorder : public AudioInputListener
{
public:
    explicit Recorder(std::vector<Recording>& log) : m_log(log) {}
    void recordFinished(const void* data, int bytes, const AudioConfiguration& format, int id) override
    {
        const auto* p = static_cast<const uint8_t*>(data);
        // Copies the bytes, so the log does not depend on the buffer after the callback. A zero
        // length gives an empty vector.
        m_log.push_back({std::vector<uint8_t>(p, p + bytes), format, id, this});
    }

private:
    // Refers to the test's own log, which must outlive the recorder.
    std::vector<Recording>& m_log;
};

TEST(AudioInputTest, RefusesFormatsItCannotCapture)
{
    struct Case
    {
        AudioConfiguration config;
        const char* message;
    } cases[] = {
        {{3, 16, 44100}, "Unsupported count of channels while creating AudioInput"},
        {{0, 16, 44100}, "Unsupported count of channels while creating AudioInput"},
        {{1, 24, 44100}, "Unsupported bits per sample while creating AudioInput"},
        {{2, 8, 44101}, "Unsupported samples per second while creating AudioInput"},
        {{3, 24, 1}, "Unsupported count of channels while creating AudioInput"},
    };
    for (const Case& c : cases) {
        try {
            AudioInput input(c.config);
            ADD_FAILURE() << "accepted " << c.message;
        } catch (const lang::Exception& e) {
            EXPECT_EQ(std::string(c.message), e.what());
        }
    }
    for (int rate : {11025, 8000, 16000, 22050, 32000, 44100, 48000, 88200, 96000, 12000, 24000, 64000})
        EXPECT_NO_THROW(AudioInput(AudioConfiguration{1, 8, rate})) << rate;
}

// Recordings are silence of the asked length, handed to each listener once when
// stopped; ids run on across inputs.
TEST(AudioInputTest, HandsRecordingsToListenersWhenStopped)
{
    std::vector<Recording> log;
    Recorder first(log), second(log);
    const AudioConfiguration mono16{1, 16, 22050};
    AudioInput input(mono16);
    AudioInput other(AudioConfiguration{2, 8, 8000});

    input.stopRecord(0); // nothing recorded yet
    EXPECT_TRUE(input.startInput());
    EXPECT_FALSE(input.isStarted());
    input.addListener(&first);
    input.addListener(&second);
    // A repeated add must not lead to a second delivery.
    input.addListener(&first);

    const int a = input.recordClip(1.0f);
    const int b = other.recordClip(0.25f);
    const int c = input.recordClip(0.5f);
    const int negative = input.recordClip(-1.0f);
    // Ids come from one sequence shared by both inputs.
    EXPECT_EQ(b, a + 1);
    EXPECT_EQ(c, a + 2);
    EXPECT_TRUE(log.empty());

    // Stopping c before the older a shows that order is free. The second stop finds nothing left
    // to deliver, and an id belonging to the other input is ignored.
    input.stopRecord(c);
    input.stopRecord(c);
    input.stopRecord(b); // another input's recording
    ASSERT_EQ(2u, log.size());
    EXPECT_EQ(&first, log[0].listener);
    EXPECT_EQ(&second, log[1].listener);
    // Half a second at 22050 frames of 2 bytes is 22050 bytes; the full second checked further
    // down is 44100.
    EXPECT_EQ(std::vector<uint8_t>(22050, 0), log[0].data);
    EXPECT_EQ(c, log[0].id);
    EXPECT_EQ(22050, log[0].format.samplesPerSecond);
    EXPECT_EQ(16, log[0].format.bitsPerSample);

    // Only the listener named goes.
    input.removeListener(&first);
    input.stopRecord(a);
    ASSERT_EQ(3u, log.size());
    EXPECT_EQ(&second, log[2].listener);
    EXPECT_EQ(44100u, log[2].data.size());

    // A negative length still gets an id and a delivery, but with no data.
    input.stopRecord(negative);
    ASSERT_EQ(4u, log.size());
    EXPECT_TRUE(log[3].data.empty());
}

// A listener that, once called, leaves and brings in others in its place.
class Handover : public AudioInputListener
{
public:
    Handover(AudioInput& input, std::vector<AudioInputListener*> successors, std::vector<Recording>& log)
        : m_input(input), m_successors(std::move(successors)), m_log(log)
    {
    }
    void recordFinished(const void*, int, const AudioConfiguration& format, int id) override
    {
        m_log.push_back({{}, format, id, this});
        // Leaves before adding the others, so the list changes in both ways while the input is
        // still delivering.
        m_input.removeListener(this);
        for (AudioInputListener* l : m_successors)
            m_input.addListener(l);
    }

private:
    AudioInput& m_input;
    std::vector<AudioInputListener*> m_successors;
    std::vector<Recording>& m_log;
};

// Listeners added during a delivery hear the next one; one that leaves is not
// called again, and the others of this delivery still are.
TEST(AudioInputTest, ListenersMayComeAndGoWhileARecordingIsHandedOut)
{
    std::vector<Recording> log;
    AudioInput input(AudioConfiguration{1, 16, 8000});
    Recorder late1(log), late2(log), late3(log), stays(log);
    Handover leaves(input, {&late1, &late2, &late3}, log);
    input.addListener(&leaves);
    input.addListener(&stays);

    // At 8000 frames a second, 0.001 seconds is only 8 frames; these checks look at who is called,
    // not at the data.
    input.stopRecord(input.recordClip(0.001f));
    ASSERT_EQ(2u, log.size());
    EXPECT_EQ(&leaves, log[0].listener);
    EXPECT_EQ(&stays, log[1].listener);

    log.clear();
    input.stopRecord(input.recordClip(0.001f));
    ASSERT_EQ(4u, log.size());
    // The listener that stayed keeps its place, and the newcomers follow in the order they were
    // added.
    EXPECT_EQ(&stays, log[0].listener);
    EXPECT_EQ(&late1, log[1].listener);
    EXPECT_EQ(&late2, log[2].listener);
    EXPECT_EQ(&late3, log[3].listener);
}

} // namespace
