/*
 * Exercises the log hub, which formats a printf-style message and hands it as an event to the
 * registered listeners. Many tests create a LogCapture, which listens while it exists, then log
 * and compare what it recorded. The listeners defined here instead journal the call order, throw,
 * run a scripted action or count calls, and they are added and removed by hand. The hub is shared
 * by the whole process, so a listener left registered would affect later tests.
 */
#include "lang/System.h"
#include "lang/log.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <clocale>
#include <cstdarg>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using testsupport::LogCapture;

namespace {

// Records into a shared journal which listener saw which message.
struct Journal : lang::log::Listener
{
    explicit Journal(std::vector<std::pair<const Journal*, std::string>>* out) : out(out) {}
    void onLogEvent(const lang::log::Event& e) override { out->push_back({this, e.message}); }
    // Owned by the test and shared by several journals. The stored pointer tells them apart, and
    // the order of entries is the order of calls; there is no lock, so they suit a single logging
    // thread.
    std::vector<std::pair<const Journal*, std::string>>* out;
};

// Turns an ellipsis into the va_list that logInternal takes. The attribute lets the compiler check
// the arguments, from the second parameter on, against the format in the first.
void logv(const char* format, ...) __attribute__((format(printf, 1, 2)));
void logv(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    lang::log::logInternal("T", __FILE__, __func__, __LINE__, 3, format, args);
    va_end(args);
}

TEST(Log, NothingIsFormattedWithoutListeners)
{
    // Formatting this would read through a wild pointer.
    lang::log::log("T", __FILE__, __func__, __LINE__, 3, "%s", reinterpret_cast<const char*>(16));
    // Registered after the message was sent, so an empty capture also shows that nothing was held
    // back for later listeners.
    LogCapture capture;
    EXPECT_EQ(capture.size(), 0u);
}

TEST(Log, RecordCarriesTheCallersFields)
{
    LogCapture capture;
    lang::log::log("Framework", "a/b.cpp", "doIt", 42, 2, "n=%d s=%s %%", 7, "x");
    ASSERT_EQ(capture.size(), 1u);
    const auto l = capture.lines()[0];
    EXPECT_EQ(l.tag, "Framework");
    EXPECT_EQ(l.file, "a/b.cpp");
    EXPECT_EQ(l.function, "doIt");
    EXPECT_EQ(l.line, 42);
    EXPECT_EQ(l.priority, 2);
    EXPECT_EQ(l.message, "n=7 s=x %");
}

TEST(Log, ListenersRunInAddressOrderAndOnceEach)
{
    std::vector<std::pair<const Journal*, std::string>> seen;
    // Array elements have rising addresses, which fixes the expected order as 0, 1, 2. They are
    // registered as 2, 0, 1 so that order of registration would give a different journal, and j[0]
    // is added twice to show that it is still called once.
    Journal j[3] = {Journal(&seen), Journal(&seen), Journal(&seen)};
    lang::log::addListener(&j[2]);
    lang::log::addListener(&j[0]);
    lang::log::addListener(&j[1]);
    lang::log::addListener(&j[0]);
    lang::log::log("", __FILE__, __func__, __LINE__, 3, "m");
    lang::log::removeListener(&j[1]);
    lang::log::log("", __FILE__, __func__, __LINE__, 3, "n");
    lang::log::removeListener(&j[0]);
    lang::log::removeListener(&j[2]);
    // Removing a listener that is no longer registered has to do nothing.
    lang::log::removeListener(&j[2]);
    lang::log::log("", __FILE__, __func__, __LINE__, 3, "gone");

    std::vector<std::pair<const Journal*, std::string>> expected = {
        {&j[0], "m"}, {&j[1], "m"}, {&j[2], "m"}, {&j[0], "n"}, {&j[2], "n"}};
    EXPECT_EQ(seen, expected);
}

TEST(Log, LongMessagesGrowTheBufferExactlyAndKeepIt)
{
    {
        LogCapture capture;
        EXPECT_EQ(lang::log::detail::formatBufferSize(), 512u);
        const std::string text600(600, 'a');
        lang::log::log("", __FILE__, __func__, __LINE__, 3, "%s", text600.c_str());
        // 600 characters and the terminator: the buffer grows to just what is needed and does not
        // shrink for the short message after it.
        EXPECT_EQ(lang::log::detail::formatBufferSize(), 601u);
        lang::log::log("", __FILE__, __func__, __LINE__, 3, "short");
        EXPECT_EQ(lang::log::detail::formatBufferSize(), 601u);
        const std::string big(70000, 'z');
        // The %d after the long text checks that arguments behind the oversized one still come out
        // right once the buffer has grown.
        lang::log::log("", __FILE__, __func__, __LINE__, 3, "<%s|%d>", big.c_str(), 5);

        auto m = capture.messages();
        ASSERT_EQ(m.size(), 3u);
        EXPECT_EQ(m[0], text600);
        EXPECT_EQ(m[1], "short");
        EXPECT_EQ(m[2], "<" + big + "|5>");
    }
    // The block's capture is gone, leaving no listener, and the size is back at 512 although the
    // last message needed 70005 bytes.
    LogCapture fresh;
    EXPECT_EQ(lang::log::detail::formatBufferSize(), 512u);
}

TEST(Log, UnprintableFormatDeliversEncodingError)
{
    LogCapture capture;
    // U+0100 has no form in the "C" locale the hub prints in.
    lang::log::log("", __FILE__, __func__, __LINE__, 1, "%ls", L"\u0100");
    // The printf family reports a failed conversion with a negative result and no usable text, so
    // listeners receive this fixed message in its place.
    EXPECT_EQ(capture.messages(), std::vector<std::string>{"encoding error"});
}

TEST(Log, InternalFormDropsOneTrailingNewline)
{
    LogCapture capture;
    logv("a\n");
    logv("a\n\n");
    logv("\n");
    // An empty message has no last character to look at and must come through as it is.
    logv("%s", "");
    logv("a\nb");
    // Calling log directly keeps the trailing newline; only logInternal strips it.
    lang::log::log("", __FILE__, __func__, __LINE__, 3, "kept\n");
    EXPECT_EQ(capture.messages(), (std::vector<std::string>{"a", "a\n", "", "", "a\nb", "kept\n"}));
}

TEST(Log, PriorityNames)
{
    // Names exist for 0 to 5, and values on either side, negative ones included, give UNKNOWN.
    const std::pair<int, std::string> cases[] = {{0, "AUDIT"},   {1, "ERROR"},   {2, "WARNING"}, {3, "INFO"},
                                                 {4, "DEBUG"},   {5, "VERBOSE"}, {6, "UNKNOWN"}, {-1, "UNKNOWN"},
                                                 {1000, "UNKNOWN"}};
    for (const auto& [priority, name] : cases)
        EXPECT_EQ(lang::log::priorityToString(priority), name) << priority;
}

TEST(Log, NumbersIgnoreTheProcessLocale)
{
    std::string saved = std::setlocale(LC_NUMERIC, nullptr);
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8") && !std::setlocale(LC_NUMERIC, "fr_FR.UTF-8"))
        GTEST_SKIP() << "no locale with a decimal comma";
    LogCapture capture;
    lang::log::log("", __FILE__, __func__, __LINE__, 3, "%.2f", 2.5);
    // The text was already recorded during the call, so the locale can go back before the
    // comparison.
    std::setlocale(LC_NUMERIC, saved.c_str());
    EXPECT_EQ(capture.messages(), std::vector<std::string>{"2.50"});
}

TEST(Log, TimeFollowsTheMonotonicClockFromAnEpochOffset)
{
    LogCapture capture;
    const int64_t before1 = lang::System::currentTimeMillis();
    lang::log::log("", __FILE__, __func__, __LINE__, 3, "one");
    const int64_t after1 = lang::System::currentTimeMillis();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const int64_t before2 = lang::System::currentTimeMillis();
    lang::log::log("", __FILE__, __func__, __LINE__, 3, "two");
    const int64_t after2 = lang::System::currentTimeMillis();
    // std::time counts whole seconds and may lag by almost one; the ten-second tolerance below
    // absorbs that.
    const int64_t wall = static_cast<int64_t>(std::time(nullptr)) * 1000;

    auto l = capture.lines();
    ASSERT_EQ(l.size(), 2u);
    // Each event time lies between the readings around its call, so the distance has firm bounds
    // whatever constant offset is added. Readings of 100, 101, 121 and 123 would allow 20 to 23.
    const int64_t apart = l[1].time - l[0].time;
    EXPECT_GE(apart, before2 - after1);
    EXPECT_LE(apart, after2 - before1);
    // Milliseconds since 1970, not since boot.
    EXPECT_LT(std::llabs(l[1].time - wall), 10000);
}

struct Throwing : lang::log::Listener
{
    void onLogEvent(const lang::log::Event&) override { throw std::runtime_error("disk full"); }
};

struct LogsWhenDestroyed
{
    // Destructors are noexcept by default, so an exception that escaped from log here would
    // terminate the program.
    ~LogsWhenDestroyed() { lang::log::log("", __FILE__, __func__, __LINE__, 2, "bye"); }
};

TEST(Log, ThrowingListenerCostsTheOthersNothing)
{
    // Two throwing listeners around the capture, whatever the addresses.
    Throwing t[2];
    LogCapture capture;
    lang::log::addListener(&t[0]);
    lang::log::addListener(&t[1]);
    EXPECT_NO_THROW(lang::log::log("", __FILE__, __func__, __LINE__, 3, "first"));
    {
        LogsWhenDestroyed d;
    }
    lang::log::removeListener(&t[0]);
    lang::log::removeListener(&t[1]);
    EXPECT_EQ(capture.messages(), (std::vector<std::string>{"first", "bye"}));
}

// Runs its action the first time it is called after the action was set.
struct Acting : lang::log::Listener
{
    void onLogEvent(const lang::log::Event& e) override
    {
        // Recorded before the action runs, so the message that triggers a removal still shows up
        // in seen.
        seen.push_back(e.message);
        // The exchange empties action before the call. A nested delivery therefore cannot run the
        // same action again, and the action may store a new one while it runs from the local a.
        if (auto a = std::exchange(action, nullptr))
            a();
    }
    std::function<void()> action;
    std::vector<std::string> seen;
};

void say(const char* text)
{
    // Going through %s prints a percent sign in text as it is.
    lang::log::log("", __FILE__, __func__, __LINE__, 3, "%s", text);
}

// Listeners may be destroyed, added or removed from inside a delivery; one that goes
// there is never called again.
TEST(Log, AListenerMayChangeTheListenersDuringADelivery)
{
    Acting actor;
    lang::log::addListener(&actor);

    auto destroyed = std::make_unique<LogCapture>();
    // The capture dies while the hub is in the middle of a delivery, whether or not its own turn
    // has come.
    actor.action = [&] { destroyed.reset(); };
    say("one");
    EXPECT_EQ(destroyed, nullptr);

    std::optional<LogCapture> added;
    actor.action = [&] { added.emplace(); };
    say("two");
    ASSERT_TRUE(added);
    say("three");
    // Whether a listener added during "two" also receives "two" is left open, so only the newest
    // message is checked.
    ASSERT_FALSE(added->messages().empty());
    EXPECT_EQ(added->messages().back(), "three");

    actor.action = [&] { lang::log::removeListener(&actor); };
    say("four");
    say("five");
    EXPECT_EQ(actor.seen, (std::vector<std::string>{"one", "two", "three", "four"}));
    EXPECT_EQ(added->messages().back(), "five");

    // A listener that logs from its callback, and removes itself while nested in it.
    Acting nested;
    lang::log::addListener(&nested);
    // "outer" runs this action, which stores a second one and logs "inner". That nested delivery
    // runs the second, removing the listener while two of its calls are still on the stack, and
    // "after" no longer reaches it.
    nested.action = [&] {
        nested.action = [&] { lang::log::removeListener(&nested); };
        say("inner");
    };
    say("outer");
    say("after");
    EXPECT_EQ(nested.seen, (std::vector<std::string>{"outer", "inner"}));
}

// Counts calls and flags any that arrive after its removal.
struct Watched : lang::log::Listener
{
    void onLogEvent(const lang::log::Event&) override
    {
        if (!registered.load())
            ++late;
        ++calls;
    }
    std::atomic<bool> registered{false};
    std::atomic<int> late{0};
    std::atomic<int> calls{0};
};

TEST(Log, ListenersComeAndGoWhileOtherThreadsLog)
{
    Watched w;
    std::atomic<bool> stop{false};
    std::vector<std::thread> loggers;
    // i is captured by value because the loop changes it while the threads run. The 700 x's exceed
    // the initial 512 bytes, so the buffer has to grow while listeners come and go.
    for (int i = 0; i < 3; ++i)
        loggers.emplace_back([&stop, i] {
            while (!stop.load())
                lang::log::log("W", __FILE__, __func__, __LINE__, 4, "worker %d %s", i, std::string(700, 'x').c_str());
        });
    for (int round = 0; round < 300; ++round) {
        // Set before adding, so an early call is not taken for a late one.
        w.registered = true;
        lang::log::addListener(&w);
        std::this_thread::yield();
        lang::log::removeListener(&w);
        // Cleared only once removeListener has returned. A call still running on another thread at
        // that point could see false and count as late, so the removal has to wait for calls in
        // progress.
        w.registered = false;
    }
    stop = true;
    for (auto& t : loggers)
        t.join();
    // The number of calls depends on scheduling, so it is not checked.
    EXPECT_EQ(w.late.load(), 0);
}

} // namespace
