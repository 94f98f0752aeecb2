/*
 * Checks timers, the task dispatcher and the text, number and display helpers used by the ads
 * code. Starting a timer queues an expiry, and the tests move time themselves by passing seconds
 * to lang::event::process, so no timer test waits on a real clock. The dispatcher runs its tasks
 * on another thread, so those tests share their records under a mutex and wait on a condition
 * variable. The display scale follows a density that the test first sets in a Java class.
 */
#include "cloud/ads/TaskDispatcher.h"
#include "cloud/ads/Timer.h"
#include "cloud/ads/utils.h"
#include "java/ClassRef.h"
#include "java/Jni.h"
#include "lang/event.h"
#include "support/jvm/Jvm.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using cirrel::ads::Timer;

class TimerTest : public ::testing::Test
{
protected:
    // The frame queue is shared by the whole process, so an entry left by one test would run in
    // the next one's process calls.
    void SetUp() override { lang::event::clearEvents(); }
    void TearDown() override { lang::event::clearEvents(); }
};

TEST_F(TimerTest, FiresOnlyInsideProcessAfterItsDelay)
{
    int fired = 0;
    Timer timer([&] { ++fired; });
    timer.start(0);
    EXPECT_TRUE(timer.isActive());
    EXPECT_EQ(fired, 0);
    lang::event::process(0.f);
    EXPECT_EQ(fired, 1);
    EXPECT_FALSE(timer.isActive());
    lang::event::process(1.f);
    EXPECT_EQ(fired, 1);
}

TEST_F(TimerTest, CancelAndRestartVoidTheEarlierExpiry)
{
    int fired = 0;
    Timer timer([&] { ++fired; });
    timer.start(5);
    timer.cancel();
    EXPECT_FALSE(timer.isActive());
    timer.start(10);
    // The steps add up to 9.9 seconds, just short of the second start's 10. The first one alone
    // reaches the 5 seconds of the cancelled start, which must stay silent.
    const float steps[] = {5.f, 4.5f, 0.4f};
    for (float dt : steps) {
        lang::event::process(dt);
        EXPECT_EQ(fired, 0) << "after " << dt;
    }
    lang::event::process(0.1f);
    EXPECT_EQ(fired, 1);
    lang::event::process(20.f);
    EXPECT_EQ(fired, 1);

    // Restarting while active voids the first start as well.
    timer.start(1);
    timer.start(3);
    // One second is when the voided start would have fired; the later one needs 2 more to reach
    // its 3.
    lang::event::process(1.f);
    EXPECT_EQ(fired, 1);
    lang::event::process(2.f);
    EXPECT_EQ(fired, 2);
}

TEST_F(TimerTest, ACopyHasItsOwnExpiry)
{
    int original = 0;
    Timer a([&] { ++original; });
    Timer b(a);
    int copied = 0;
    b.setHandler([&] { ++copied; });
    b.start(0);
    lang::event::process(0.f);
    EXPECT_EQ(original, 0);
    EXPECT_EQ(copied, 1);

    Timer c;
    c = a;
    EXPECT_FALSE(c.isActive());
    c.start(0);
    lang::event::process(0.f);
    EXPECT_EQ(original, 1) << "the assigned handler runs for c";
}

TEST_F(TimerTest, ADestroyedTimerIsNotReached)
{
    int fired = 0;
    {
        Timer timer([&] { ++fired; });
        // The timer ends with its entry still pending, while fired outlives it, so a stray call
        // would be counted.
        timer.start(0);
    }
    lang::event::process(0.f);
    EXPECT_EQ(fired, 0);
}

// The captured text lives on the heap with the closure, so a closure freed while it runs shows.
TEST_F(TimerTest, AHandlerMayReplaceItselfOrDestroyItsTimer)
{
    std::vector<std::string> calls;
    auto timer = std::make_unique<Timer>();
    timer->setHandler([&, text = std::string("the first handler, replaced while it runs")] {
        // Drops the closure that is running; the next line still reads its captured text, so the
        // timer has to keep the closure alive until the call returns.
        timer->setHandler([&] { calls.push_back("second"); });
        calls.push_back(text);
    });
    timer->start(0);
    lang::event::process(0.f);
    timer->start(0);
    lang::event::process(0.f);
    EXPECT_EQ((std::vector<std::string>{"the first handler, replaced while it runs", "second"}), calls);

    timer->setHandler([&, text = std::string("the last handler, its timer destroyed while it runs")] {
        // After this the timer itself is gone, and the call must return without touching it.
        timer.reset();
        calls.push_back(text);
    });
    timer->start(0);
    lang::event::process(0.f);
    EXPECT_EQ(nullptr, timer);
    EXPECT_EQ("the last handler, its timer destroyed while it runs", calls.back());
}

// A timer keeps at most one entry in the frame queue: a cancel, a new start and the
// timer's end each take the earlier one out, also from inside a pass.
TEST_F(TimerTest, AStoppedTimerLeavesTheQueue)
{
    using lang::event::detail::queueLength;
    int fired = 0;
    {
        Timer timer([&] { ++fired; });
        for (int i = 0; i < 1000; ++i) {
            timer.start(1000000);
            timer.cancel();
        }
        EXPECT_EQ(0u, queueLength());
        for (int i = 0; i < 1000; ++i)
            timer.start(1000000 + i);
        EXPECT_EQ(1u, queueLength());
        lang::event::process(1.f); // now among the entries a pass walks
        timer.start(5);
        EXPECT_EQ(1u, queueLength());
    }
    EXPECT_EQ(0u, queueLength());

    // One timer stops another from its handler, before or after the other's entry.
    for (const bool otherFirst : {true, false}) {
        SCOPED_TRACE(otherFirst);
        Timer other([&] { ++fired; });
        Timer stopper([&] { other.cancel(); });
        if (otherFirst) {
            // This entry comes first, so it gets a delay that the pass at 0 does not reach;
            // otherwise it would fire before the stopper ran.
            other.start(10);
            stopper.start(0);
        } else {
            stopper.start(0);
            other.start(0);
        }
        lang::event::process(0.f);
        EXPECT_EQ(0u, queueLength());
        lang::event::process(20.f);
    }
    EXPECT_EQ(0, fired);
}

TEST(TaskDispatcherTest, RunsTasksInOrderOneAtATimeAndAgainAfterIdle)
{
    lang::Ptr<cirrel::ads::TaskDispatcher> dispatcher(new cirrel::ads::TaskDispatcher);
    std::mutex mutex;
    std::condition_variable cv;
    std::vector<int> order;
    int concurrent = 0, maxConcurrent = 0;
    const std::thread::id self = std::this_thread::get_id();
    bool onCaller = false;

    auto task = [&](int n) {
        // n is captured by value because the parameter is gone once the outer lambda returns; the
        // rest are locals of the test.
        return [&, n] {
            std::unique_lock<std::mutex> lock(mutex);
            onCaller = onCaller || std::this_thread::get_id() == self;
            maxConcurrent = std::max(maxConcurrent, ++concurrent);
            order.push_back(n);
            --concurrent;
            cv.notify_all();
        };
    };
    for (int i = 0; i < 50; ++i)
        dispatcher->enqueue(task(i));
    {
        std::unique_lock<std::mutex> lock(mutex);
        cv.wait(lock, [&] { return order.size() == 50; });
    }
    // All 50 tasks have recorded themselves by now, so this one checks that a drained dispatcher
    // picks up work again.
    dispatcher->enqueue(task(50));
    {
        std::unique_lock<std::mutex> lock(mutex);
        cv.wait(lock, [&] { return order.size() == 51; });
    }
    for (int i = 0; i < 51; ++i)
        EXPECT_EQ(order[static_cast<size_t>(i)], i);
    EXPECT_EQ(maxConcurrent, 1);
    EXPECT_FALSE(onCaller);
}

TEST(TaskDispatcherTest, DestructionWaitsForTheRunningTask)
{
    std::mutex mutex;
    std::condition_variable cv;
    bool started = false, finished = false;
    {
        lang::Ptr<cirrel::ads::TaskDispatcher> dispatcher(new cirrel::ads::TaskDispatcher);
        dispatcher->enqueue([&] {
            {
                std::unique_lock<std::mutex> lock(mutex);
                started = true;
                cv.notify_all();
            }
            std::this_thread::yield();
            std::unique_lock<std::mutex> lock(mutex);
            finished = true;
        });
        // Declared after the dispatcher, so it is released first at the end of the scope. The task
        // needs the mutex to set finished, and a destructor waiting with the lock held would never
        // end.
        std::unique_lock<std::mutex> lock(mutex);
        cv.wait(lock, [&] { return started; });
    }
    std::unique_lock<std::mutex> lock(mutex);
    EXPECT_TRUE(finished);
}

TEST(AdUtilsTest, TextAndNumbers)
{
    using namespace cirrel::ads::utils;
    // Text with anything after the digits gives 0, not the leading number, and a value too large
    // stops at the greatest int.
    const std::pair<const char*, int> ints[] = {{"42", 42},  {" -7", -7}, {"+3", 3},    {"", 0},
                                                {"abc", 0},  {"12ab", 0}, {"1.5", 0},   {"0", 0},
                                                {"99999999999", 2147483647}};
    for (const auto& [text, value] : ints)
        EXPECT_EQ(stringToInt(text), value) << text;
    // Halves go up, not away from zero: 2.5 gives 3 but -2.5 gives -2.
    const std::pair<float, int> rounds[] = {{2.5f, 3}, {-2.5f, -2}, {2.49f, 2}, {-0.6f, -1}, {0.f, 0}};
    for (const auto& [x, value] : rounds)
        EXPECT_EQ(roundf(x), value) << x;
    EXPECT_TRUE(startsWith("zelvor://open", "zelvor://"));
    EXPECT_TRUE(startsWith("abc", ""));
    EXPECT_FALSE(startsWith("ab", "abc"));
    EXPECT_FALSE(startsWith("xabc", "abc"));
    EXPECT_EQ(intToString(-15), "-15");
    EXPECT_EQ(intToString(0), "0");
}

class DisplayScaleTest : public testjvm::JvmTest
{
};

TEST_F(DisplayScaleTest, NearestOf120And160And240)
{
    java::ClassRef<java::LocalRef> info{std::string("com/zelvor/morvane/DeviceInfoWrapper")};
    const jmethodID setPPI = java::jni::GetStaticMethodID(info.get(), "setPPI", "(I)V");
    // The scale is the nearest density divided by 160. At the midpoints 200 goes up to 240 and
    // gives 1.5, while 140 goes down to 120 and gives 0.75.
    const std::pair<int, float> cases[] = {{160, 1.f}, {240, 1.5f}, {200, 1.5f}, {140, 0.75f},
                                           {180, 1.f}, {120, 0.75f}, {320, 1.5f}};
    for (const auto& [ppi, scale] : cases) {
        java::jni::CallStaticMethod<void>(info.get(), setPPI, jint(ppi));
        EXPECT_EQ(cirrel::ads::utils::getDisplayScale(), scale) << ppi;
    }
    // Set through a static method, the value outlasts this test, so the last case's 320 is not
    // left behind.
    java::jni::CallStaticMethod<void>(info.get(), setPPI, jint(160));
}

} // namespace
