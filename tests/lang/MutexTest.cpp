/*
 * Checks that a thread may lock a Mutex again while it holds it, that copies of a Mutex share one
 * lock, and that the System clocks follow the monotonic clock. Since the holder's own tryLock
 * succeeds, whether a mutex is held is probed from a second thread through tryLockElsewhere.
 */
#include "lang/Mutex.h"
#include "lang/System.h"

#include <gtest/gtest.h>

#include <thread>
#include <time.h>
#include <vector>

using lang::Mutex;
using lang::System;

namespace {

// tryLock from a thread of its own; releases what it got.
bool tryLockElsewhere(Mutex m)
{
    bool locked = false;
    std::thread t([&] {
        locked = m.tryLock();
        if (locked)
            m.unlock();
    });
    // The join orders the thread's write to locked before the read below, so a plain bool is
    // enough.
    t.join();
    return locked;
}

TEST(Mutex, RecursiveLockNeedsEveryUnlock)
{
    Mutex m;
    m.lock();
    m.lock();
    // This is the third hold by the same thread, so the mutex becomes free only at the third
    // unlock below.
    EXPECT_TRUE(m.tryLock());
    EXPECT_FALSE(tryLockElsewhere(m));
    m.unlock();
    EXPECT_FALSE(tryLockElsewhere(m));
    m.unlock();
    EXPECT_FALSE(tryLockElsewhere(m));
    m.unlock();
    EXPECT_TRUE(tryLockElsewhere(m));
}

TEST(Mutex, CopiesAreOneMutex)
{
    Mutex a;
    Mutex b = a;
    Mutex c;
    c = a;
    Mutex other;
    {
        lang::MutexLock hold(a);
        EXPECT_FALSE(tryLockElsewhere(b));
        EXPECT_FALSE(tryLockElsewhere(c));
        EXPECT_TRUE(tryLockElsewhere(other));
    }
    EXPECT_TRUE(tryLockElsewhere(b));
}

TEST(Mutex, CopiesGuardSharedData)
{
    Mutex m;
    long counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // Each thread locks its own copy, so the total is right only if the copies exclude each
        // other; mutable keeps that copy from being const.
        threads.emplace_back([&counter, copy = m]() mutable {
            for (int i = 0; i < 10000; ++i) {
                lang::MutexLock hold(copy);
                lang::MutexLock again(copy);
                ++counter;
            }
        });
    }
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(counter, 40000);
}

int64_t monotonicMicros()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

// Each reading is bracketed by readings of the monotonic clock, so scheduling
// between the calls cannot make the check fail.
TEST(System, ClocksReadTheMonotonicClock)
{
    for (int i = 0; i < 1000; ++i) {
        const int64_t before = monotonicMicros();
        const int64_t micros = System::currentTimeMicros();
        const int64_t millis = System::currentTimeMillis();
        const int64_t after = monotonicMicros();
        ASSERT_LE(before, micros);
        ASSERT_LE(micros, after);
        // The bounds are cut to whole milliseconds as well: with before at 1999, a reading of 1
        // passes.
        ASSERT_LE(before / 1000, millis);
        ASSERT_LE(millis, after / 1000);
        ASSERT_LE(micros / 1000 - millis, 1);
        ASSERT_LE(millis - micros / 1000, 1);
    }
}

} // namespace
