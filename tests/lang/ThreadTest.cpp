/*
 * Runs bodies on real threads and checks how a thread object's lifetime relates to its body:
 * joined on destruction, outlived by the body, destroyed from within it, or ended by an exception.
 * Promises and futures fix the order of events in the detached cases, so these do not rest on
 * sleeps. The last part calls functors directly, without threads, to show that bound arguments are
 * the functor's own copies.
 */
#include "lang/Exception.h"
#include "lang/Functor.h"
#include "lang/Ptr.h"
#include "lang/Thread.h"
#include "lang/ThreadInterruptedException.h"
#include "lang/log.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <future>
#include <memory>
#include <string>
#include <vector>

using lang::Functor;
using lang::Thread;

namespace {

struct Worker
{
    void finishLate(int ms)
    {
        Thread::sleep(static_cast<unsigned>(ms));
        done = true;
    }
    // Waits for the test's go, then reports what it was given.
    void waitAndReport(const std::string& text, std::shared_future<void> go, std::promise<std::string>* out)
    {
        // Holds the body here until the caller has destroyed its functor and string, so text is
        // read only after that.
        go.wait();
        out->set_value(text + "!");
    }
    // Atomic because the body's thread writes it and the test's thread reads it: if the destructor
    // failed to wait, the test would read false rather than race.
    std::atomic<bool> done{false};
};

TEST(Thread, JoiningDestructorWaitsForTheBody)
{
    Worker w;
    {
        // With true the destructor joins. The body sleeps 30 ms before it sets done, so a
        // destructor that returned at once would most likely leave done false at the check.
        Thread t(Functor(&Worker::finishLate, &w, 30), true);
    }
    EXPECT_TRUE(w.done.load());
}

TEST(Thread, DetachedBodyOutlivesThreadObjectAndCallersFunctor)
{
    Worker w;
    std::promise<void> go;
    std::promise<std::string> result;
    auto text = std::make_unique<std::string>("payload");
    // The string is bound by value, w and result by address; those two stay in the test's scope
    // until the result has arrived.
    auto body = std::make_unique<Functor>(&Worker::waitAndReport, &w, *text, go.get_future().share(), &result);
    {
        // With false the destructor must not wait: the body is blocked on go, which is set only
        // after this scope, so a join here would hang the test.
        lang::Ptr<Thread> t(new Thread(*body, false));
    }
    // Everything the caller bound through is gone before the body reads its copies.
    body.reset();
    text.reset();
    go.set_value();
    EXPECT_EQ(result.get_future().get(), "payload!");
}

void throwInterrupted(int)
{
    throw lang::ThreadInterruptedException();
}

TEST(Thread, InterruptedBodyEndsQuietly)
{
    testsupport::LogCapture capture;
    Thread t(Functor(&throwInterrupted, 0), false);
    t.join();
    // A second join on a finished thread has to return too, and, like the priority calls below,
    // must log nothing.
    t.join();
    EXPECT_EQ(t.priority(), 0);
    t.setPriority(5);
    EXPECT_EQ(capture.size(), 0u) << capture.dump();
}

// Takes the only reference to its own thread object and drops it, then reports
// whether its thread is now detached.
struct SelfEnding
{
    void run(std::shared_future<void> go, lang::Ptr<Thread>* own, std::promise<int>* detachState)
    {
        go.wait();
        lang::Ptr<Thread> last;
        // Empties the test's pointer, so last holds the only reference and clearing it destroys
        // the Thread object on the very thread it stands for.
        last.swap(*own);
        last = nullptr;
        pthread_attr_t attr;
        // Stays -1 if the attributes cannot be read, which makes the test's comparison fail.
        int state = -1;
        if (pthread_getattr_np(pthread_self(), &attr) == 0) {
            pthread_attr_getdetachstate(&attr, &state);
            pthread_attr_destroy(&attr);
        }
        detachState->set_value(state);
    }
};

// A joining thread cannot wait for itself: destroyed on its own thread, it is
// detached instead, so that its stack goes when it ends.
TEST(Thread, AJoiningThreadDestroyedOnItselfIsDetached)
{
    SelfEnding body;
    for (int round = 0; round < 3; ++round) {
        std::promise<void> go;
        std::promise<int> detachState;
        lang::Ptr<Thread> own;
        own = new Thread(Functor(&SelfEnding::run, &body, go.get_future().share(), &own, &detachState), true);
        // Released only after own is assigned; an earlier start could let the body swap out a
        // pointer that is still empty.
        go.set_value();
        EXPECT_EQ(detachState.get_future().get(), PTHREAD_CREATE_DETACHED) << round;
    }
}

// EXPECT_DEATH matches what the child process writes to stderr, so log events have to be printed
// there. An empty tag shows as "()".
struct StderrListener : lang::log::Listener
{
    void onLogEvent(const lang::log::Event& e) override
    {
        std::fprintf(stderr, "[%s] (%s) %s\n", lang::log::priorityToString(e.priority), e.tag.c_str(),
                     e.message.c_str());
    }
};

void throwEngineError(const char* text)
{
    throw lang::Exception(lang::Format(text));
}

void throwNumber(int n)
{
    throw n;
}

TEST(ThreadDeathTest, EscapingExceptionIsLoggedAndEndsTheProcess)
{
    // This style runs the test binary anew for the child instead of continuing from a bare fork,
    // which suits code that starts threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            StderrListener l;
            lang::log::addListener(&l);
            Thread t(Functor(&throwEngineError, "Creating thread failed"), true);
        },
        "\\[ERROR\\] \\(\\) Unhandled exception, terminating\\. Exception message: Creating thread failed\n");
    // A thrown int carries no message, so the line ends right after "terminating", without the
    // full stop and text of the case above.
    EXPECT_DEATH(
        {
            StderrListener l;
            lang::log::addListener(&l);
            Thread t(Functor(&throwNumber, 7), true);
        },
        "\\[ERROR\\] \\(\\) Unhandled exception, terminating\n");
}

TEST(Thread, ProcessorCountIsTheOnlineCount)
{
    EXPECT_EQ(Thread::hardwareConcurrency(), static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN)));
}

// Bound calls ------------------------------------------------------------

struct Target
{
    void seven(int a, const std::string& b, double c, char d, long e, const std::string& f)
    {
        log.push_back(std::to_string(a) + b + std::to_string(static_cast<int>(c)) + d + std::to_string(e) + f);
    }
    void bump(int& counter) { log.push_back(std::to_string(++counter)); }
    void show() const { log.push_back("const"); }
    mutable std::vector<std::string> log;
};

std::vector<std::string> g_plain;
void plain(const std::string& s)
{
    g_plain.push_back(s);
}

TEST(Functor, BindsCopiesOfTheValues)
{
    Target t;
    std::string b = "B";
    // 3.9 is logged through a cast to int, so the call gives "1" "B" "3" "D" "5" "F". The later
    // change to b must not show.
    Functor seven(&Target::seven, &t, 1, b, 3.9, 'D', 5L, "F");
    b = "changed";
    seven();
    EXPECT_EQ(t.log, std::vector<std::string>{"1B3D5F"});

    // A reference parameter refers to the functor's own stored value.
    int counter = 10;
    Functor bump(&Target::bump, &t, counter);
    bump();
    bump();
    // The copy takes the stored value as it is now, 12, and counts on by itself: both it and the
    // original log 13 next, while the local counter stays 10.
    Functor copy(bump);
    copy();
    bump();
    EXPECT_EQ(counter, 10);
    EXPECT_EQ(t.log, (std::vector<std::string>{"1B3D5F", "11", "12", "13", "13"}));

    const Target& ct = t;
    Functor(&Target::show, &ct)();
    EXPECT_EQ(t.log.back(), "const");

    g_plain.clear();
    auto heap = std::make_unique<Functor>(&plain, std::string("p"));
    Functor kept(seven);
    // Replaces a bound method with a bound plain function. The source is destroyed before the
    // call, so kept must own its copy of "p".
    kept = *heap;
    heap.reset();
    kept();
    EXPECT_EQ(g_plain, std::vector<std::string>{"p"});
}

} // namespace
