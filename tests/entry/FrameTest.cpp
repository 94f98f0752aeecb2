/*
 * Checks what one update() does with elapsed time, with a context that is not ready, with no app,
 * and with an app that quits or throws. FrameTest installs a hand-driven clock and a context whose
 * readiness can be switched, so a test moves s_now, calls update() and compares the journal and
 * the context's time. Both hooks have to be in place before init().
 */
#include "entry/EntryTest.h"

#include "framework/App.h"
#include "framework/android/JNIMain.h"
#include "gr/gles2/GL_Context.h"
#include "lang/event.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace entrytest;
using framework::App;
using testing::ElementsAre;

namespace {

// The GL context, with a switch for whether it is ready to draw.
class SwitchedContext : public gr::gles2::GL_Context
{
public:
    // Static, so a test can flip it without reaching the context that the engine created.
    static inline bool s_ready = true;
    SwitchedContext(int w, int h, OrientationType o) : GL_Context(w, h, o, nullptr) {}
    bool ready() const override { return s_ready; }
};

gr::Context* makeSwitched(int w, int h, gr::Context::OrientationType o)
{
    return new SwitchedContext(w, h, o);
}

class FrameTest : public EntryTest
{
protected:
    // The base SetUp removes the clock and context factory, so it has to run before they are
    // installed. s_ready outlives each test and is set back here.
    void SetUp() override
    {
        EntryTest::SetUp();
        SwitchedContext::s_ready = true;
        framework::detail::setContextFactory(&makeSwitched);
        framework::detail::setClock(&fakeClock);
        s_now = 1'000'000'000;
    }

    // Works only between a successful init() and deinit(), since it uses the current app without a
    // null check.
    float contextTime() { return dynamic_cast<TestGame*>(App::get())->context->time(); }
};

TEST_F(FrameTest, DtIsClampedToATenthAndNeverNegative)
{
    ASSERT_TRUE(renderer.init(32, 32, "/tmp"));
    EventJournal events;
    takeJournal();
    struct Step
    {
        int64_t advance;
        float dt;
    };
    // The steps build on each other. After the clock jumps back, 20'000 gives 0.02 only because
    // the earlier reading became the new base; measured from the old one it would still be
    // negative and give 0. The expected values repeat the float multiplication so that their
    // printed text matches.
    const Step steps[] = {
        {50'000, 50'000 * 0.000001f}, // measured from the clock read at start-up
        {5'000'000, 0.1f},            // a long pause
        {100'000, 0.1f},
        {100'001, 0.1f},
        {-1'000'000, 0.f}, // a clock that reads earlier
        {0, 0.f},
        {20'000, 20'000 * 0.000001f},
    };
    float expectedTime = 0.f;
    for (const Step& s : steps) {
        s_now += s.advance;
        ASSERT_TRUE(renderer.update());
        EXPECT_THAT(takeJournal(), ElementsAre("update(" + text(s.dt) + ",3)", "EVENT_UPDATE"))
            << "after " << s.advance;
        expectedTime += s.dt;
        EXPECT_FLOAT_EQ(expectedTime, contextTime());
    }
}

TEST_F(FrameTest, AFrameWhileNotReadyRunsNothingAndItsTimeIsDropped)
{
    ASSERT_TRUE(renderer.init(32, 32, "/tmp"));
    int posted = 0;
    lang::event::post(lang::event::RUN, std::function<void()>([&] { ++posted; }));
    takeJournal();
    SwitchedContext::s_ready = false;
    s_now += 80'000;
    EXPECT_TRUE(renderer.update());
    EXPECT_THAT(takeJournal(), ElementsAre());
    EXPECT_EQ(0, posted) << "the timed queue waits for a drawn frame";
    SwitchedContext::s_ready = true;
    s_now += 30'000;
    EXPECT_TRUE(renderer.update());
    // The 80'000 spent while not ready are gone: the frame gets 0.03, not 0.11 cut to 0.1. No
    // EventJournal exists in this test, so EVENT_UPDATE does not appear.
    EXPECT_THAT(takeJournal(), ElementsAre("update(" + text(30'000 * 0.000001f) + ",3)"));
    EXPECT_EQ(1, posted);
    EXPECT_FLOAT_EQ(0.03f, contextTime());
}

TEST_F(FrameTest, WithoutAnApplicationAFrameOnlyMovesTheClock)
{
    // Covers a renderer that was never started; the second update() covers one that was shut down.
    EXPECT_TRUE(renderer.update());
    ASSERT_TRUE(renderer.init(32, 32, "/tmp"));
    renderer.deinit();
    takeJournal();
    EXPECT_TRUE(renderer.update());
    EXPECT_THAT(takeJournal(), ElementsAre());
}

TEST_F(FrameTest, AQuitRequestOrAFailedFrameAnswersFalse)
{
    ASSERT_TRUE(renderer.init(32, 32, "/tmp"));
    s_now += 10'000;
    EXPECT_TRUE(renderer.update());
    script().quitInUpdate = true;
    EXPECT_FALSE(renderer.update());
    EXPECT_FALSE(renderer.update()) << "the request stands";
    EXPECT_EQ(0u, log.count(1, "")) << log.dump();

    script().quitInUpdate = false;
    script().updateThrows = true;
    EXPECT_FALSE(renderer.update());
    // A quit and an exception both answer false, so only the log tells them apart. The assertion
    // also guards back() below against an empty list.
    ASSERT_EQ(1u, log.count(1, "")) << log.dump();
    const auto line = log.lines().back();
    EXPECT_EQ("Framework", line.tag);
    EXPECT_EQ("update", line.function);
    EXPECT_EQ("Exception from mainloop, exiting...\nMessage: frame broke", line.message);
}

} // namespace
