/*
 * Drives the event queue through its frame passes: posts wait until process() runs them in queue
 * order, with the frame time counted off their delays. Most tests post functions through RUN and
 * compare the journal these fill with the expected order. The rest change the queue from inside a
 * running entry, let entries fail, post from several threads, or post while the process exits.
 * Within a pass the rule is that entries posted meanwhile wait for the next one.
 */
#include "lang/Object.h"
#include "lang/Ptr.h"
#include "lang/event.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using lang::Ptr;
using lang::event::Event;
using lang::event::Link;
namespace ev = lang::event;

namespace {

using Journal = std::vector<std::string>;

// Every test starts and ends with empty queues.
class EventQueue : public ::testing::Test
{
protected:
    EventQueue() { ev::clearEvents(); }
    ~EventQueue() override { ev::clearEvents(); }

    // Posts RUN with a function that notes name.
    void note(const std::string& name, float delay = 0)
    {
        // The queued function holds a pointer to the fixture, so it must not outlive the test; the
        // clear in the destructor sees to that.
        ev::postDelay(delay, ev::RUN, std::function<void()>([this, name] { journal.push_back(name); }));
    }

    Journal journal;
};

TEST_F(EventQueue, DueEntriesRunInQueueOrderWhateverTheirDelays)
{
    note("A", 0.5f);
    note("B");
    note("C", 0.25f);
    note("late", 0.75f);
    // B has no delay and runs. A is left with about 0.4, C with 0.15 and "late" with 0.65.
    ev::process(0.1f);
    EXPECT_EQ(journal, Journal{"B"});
    // A and C fall due in the same pass. A goes first because it was posted first, though C had
    // the shorter delay; "late" keeps about 0.25.
    ev::process(0.4f);
    EXPECT_EQ(journal, (Journal{"B", "A", "C"}));
    // Leaves "late" about 0.05, which the next pass uses up.
    ev::process(0.2f);
    EXPECT_EQ(journal, (Journal{"B", "A", "C"}));
    ev::process(0.05f);
    EXPECT_EQ(journal, (Journal{"B", "A", "C", "late"}));
    // Entries that have run are gone, so even a long frame adds nothing.
    ev::process(10);
    EXPECT_EQ(journal.size(), 4u);
}

TEST_F(EventQueue, ZeroFrameTimeRunsOnlyUndelayedEntries)
{
    note("zero");
    note("negative", -1);
    note("delayed", 0.25f);
    // A delay that is not a number never falls due here, not even after the huge frame time below,
    // whereas a negative delay counts as none.
    note("nan", std::numeric_limits<float>::quiet_NaN());
    for (int i = 0; i < 3; ++i)
        ev::process(0);
    EXPECT_EQ(journal, (Journal{"zero", "negative"}));
    ev::process(0.25f);
    EXPECT_EQ(journal, (Journal{"zero", "negative", "delayed"}));
    ev::process(1e30f);
    EXPECT_EQ(journal.size(), 3u);
}

// A frame time below 0 or not a number counts as none: a post still runs at the next
// pass, and delayed entries keep their remaining time.
TEST_F(EventQueue, APostRunsAtTheNextPassWhateverTheFrameTime)
{
    const float inf = std::numeric_limits<float>::infinity();
    for (const float dt : {-1.f, -16.f, -1e30f, -inf, std::numeric_limits<float>::quiet_NaN()}) {
        SCOPED_TRACE(dt);
        journal.clear();
        note("posted");
        note("delayed", 0.25f);
        // Were dt subtracted as it stands, -1 would raise the remaining 0.25 to 1.25, and the pass
        // of 0.25 below would not run "delayed".
        ev::process(dt);
        EXPECT_EQ(journal, Journal{"posted"});
        ev::process(0.25f);
        EXPECT_EQ(journal, (Journal{"posted", "delayed"}));
        EXPECT_EQ(ev::detail::queueLength(), 0u);
    }
}

TEST_F(EventQueue, EntriesPostedDuringAPassWaitForTheNext)
{
    Event<void(int)> e;
    Ptr<Link> l = ev::listen(e, [this](int v) {
        journal.push_back("handler" + std::to_string(v));
        if (v == 1)
            note("fromHandler");
    });
    ev::post(ev::RUN, std::function<void()>([this, e] {
        journal.push_back("action");
        note("fromAction");
        ev::post(e, 2);
    }));
    ev::post(e, 1);
    ev::process(0);
    // The first pass runs just the two entries posted before it. The three posts made meanwhile,
    // from the action and from the handler, run in the next pass in the order they were made.
    EXPECT_EQ(journal, (Journal{"action", "handler1"}));
    ev::process(0);
    EXPECT_EQ(journal, (Journal{"action", "handler1", "fromAction", "handler2", "fromHandler"}));
}

// Counts its destructions in an int outside, so a test can tell when the last reference to it is
// dropped.
struct Tracked : lang::Object
{
    explicit Tracked(int* deaths) : deaths(deaths) {}
    ~Tracked() override { ++*deaths; }
    int* deaths;
};

TEST_F(EventQueue, PostCopiesEventAndArgumentsWhenPosting)
{
    Event<void(const std::string&, Ptr<Tracked>, int*)> e;
    Journal seen;
    int deaths = 0;
    int target = 0;
    Ptr<Link> l = ev::listen(e, [&](const std::string& s, Ptr<Tracked> t, int* p) {
        seen.push_back(s);
        EXPECT_TRUE(t);
        *p = 7;
    });
    {
        std::string text = "posted";
        char buffer[] = "buffer";
        Ptr<Tracked> t(new Tracked(&deaths));
        ev::post(e, text, t, &target);
        // The char array must become a std::string at the time of posting; a stored pointer would
        // deliver "Xuffer" after the change below.
        ev::post(e, buffer, t, &target);
        text = "changed";
        buffer[0] = 'X';
    }
    // The local Ptr is gone, so the two queued entries alone keep the object alive.
    EXPECT_EQ(deaths, 0);
    // A new id for the event object does not redirect what is queued.
    const Event<void(const std::string&, Ptr<Tracked>, int*)> old = e;
    e = Event<void(const std::string&, Ptr<Tracked>, int*)>();
    ev::process(0);
    EXPECT_EQ(seen, (Journal{"posted", "buffer"}));
    EXPECT_EQ(target, 7);
    EXPECT_EQ(deaths, 1);

    // Queued entries hold their references until they are dropped.
    Ptr<Tracked> t(new Tracked(&deaths));
    ev::post(old, "x", t, &target);
    t = nullptr;
    EXPECT_EQ(deaths, 1);
    ev::clearEvents();
    EXPECT_EQ(deaths, 2);
}

TEST_F(EventQueue, RunHandlerExistsOnlyDuringAPass)
{
    const auto* runList = ev::detail::getStorage(ev::RUN, true);
    Journal other;
    Ptr<Link> l = ev::listen(ev::RUN, [&other](std::function<void()>) { other.push_back("other"); });
    const size_t before = runList->size();

    // Outside a pass nothing executes functions given to RUN: this call reaches the listener
    // above, but "outside" never enters the journal.
    ev::call(ev::RUN, std::function<void()>([this] { journal.push_back("outside"); }));
    ev::post(ev::RUN, std::function<void()>([this] {
        ev::call(ev::RUN, std::function<void()>([this] { journal.push_back("inside"); }));
    }));
    ev::process(0.016f);
    EXPECT_EQ(journal, Journal{"inside"});
    // One delivery each for the call outside, the posted entry and the call nested in it.
    EXPECT_EQ(other, (Journal{"other", "other", "other"}));
    // The handler that executes functions is present only while process() runs, so the list is
    // back to its earlier size.
    EXPECT_EQ(runList->size(), before);
    ev::process(0.016f);
    EXPECT_EQ(runList->size(), before);
}

TEST_F(EventQueue, ClearEventsDropsEverythingQueued)
{
    note("a");
    note("b", 1);
    ev::process(0);
    note("c");
    // Drops both kinds of waiting entry: "b", which a pass has already seen and kept for its
    // delay, and "c", which no pass has seen.
    ev::clearEvents();
    note("d");
    ev::process(5);
    EXPECT_EQ(journal, (Journal{"a", "d"}));
}

// cancel takes an event's deliveries out wherever they wait: posted, brought in, or
// before or after the running entry that cancels them, or in a pass that failed and
// resumes later; other events' entries stay and run in their turn.
TEST_F(EventQueue, CancelTakesAnEventsDeliveriesOut)
{
    const Event<void(int)> target;
    const Event<void(int)> other;
    Ptr<Link> l1 = ev::listen(target, [this](int n) { journal.push_back("target " + std::to_string(n)); });
    Ptr<Link> l2 = ev::listen(other, [this](int n) { journal.push_back("other " + std::to_string(n)); });
    const auto cancelling = [&] { ev::post(ev::RUN, std::function<void()>([&] { ev::cancel(target); })); };

    ev::postDelay(1, target, 1);
    // Brings delivery 1 into the queue with its full delay left, while 2 and 3 below are still
    // fresh posts when cancel runs. Of the three, only 3 remains.
    ev::process(0);
    ev::postDelay(1, target, 2);
    ev::postDelay(1, other, 3);
    EXPECT_EQ(3u, ev::detail::queueLength());
    ev::cancel(target);
    EXPECT_EQ(1u, ev::detail::queueLength());
    ev::process(1);
    EXPECT_EQ(journal, Journal{"other 3"});

    ev::postDelay(1, target, 4);
    // The cancelling entry runs between 4, which the pass has already gone by, and 5, which it has
    // yet to reach. Both go, and 6 still runs in the same pass.
    cancelling();
    ev::post(target, 5);
    ev::post(other, 6);
    ev::process(0);
    EXPECT_EQ(0u, ev::detail::queueLength());
    ev::process(1);
    EXPECT_EQ(journal, (Journal{"other 3", "other 6"}));

    ev::postDelay(1, target, 7);
    ev::post(ev::RUN, std::function<void()>([] { throw std::runtime_error("entry failed"); }));
    ev::post(other, 8);
    // The pass stops at the throwing entry, with 7 before it and 8 after it. The cancel that
    // follows takes out 7, and the next process() resumes with 8.
    EXPECT_THROW(ev::process(0), std::runtime_error);
    ev::cancel(target);
    ev::process(0);
    EXPECT_EQ(journal, (Journal{"other 3", "other 6", "other 8"}));
    EXPECT_EQ(0u, ev::detail::queueLength());
}

TEST_F(EventQueue, PassResumesAfterAFailedEntry)
{
    note("1");
    ev::post(ev::RUN, std::function<void()>([] { throw std::runtime_error("entry failed"); }));
    note("3");
    note("4", 1);
    const auto* runList = ev::detail::getStorage(ev::RUN, true);
    const size_t before = runList->size();

    // The exception leaves process() at the second entry, so "3" and "4" are not reached. The
    // handler that executes functions must be taken off the list on this path too.
    EXPECT_THROW(ev::process(0.5f), std::runtime_error);
    EXPECT_EQ(journal, Journal{"1"});
    EXPECT_EQ(runList->size(), before);

    // "4" was not counted down by the failed pass.
    note("5");
    // Finishes the stopped pass and takes in the new post: "3" runs, "4" goes from 1 to 0.5, then
    // "5" runs. The next pass of 0.5 brings "4" to 0.
    ev::process(0.5f);
    EXPECT_EQ(journal, (Journal{"1", "3", "5"}));
    ev::process(0.5f);
    EXPECT_EQ(journal, (Journal{"1", "3", "5", "4"}));
    ev::process(100);
    EXPECT_EQ(journal.size(), 4u);

    // An empty function fails the same way.
    ev::post(ev::RUN, std::function<void()>());
    note("6");
    // The failed entry itself is not tried again: the next pass goes straight on to "6".
    EXPECT_THROW(ev::process(0), std::bad_function_call);
    ev::process(0);
    EXPECT_EQ(journal.back(), "6");
}

TEST_F(EventQueue, ClearEventsFromARunningEntry)
{
    auto text = std::make_shared<std::string>("still here");
    ev::post(ev::RUN, std::function<void()>([this, text] {
        ev::clearEvents();
        note("postedAfterClear");
        journal.push_back(*text);
    }));
    // Leaves the queued function as the only owner of the string. Clearing the queue from inside
    // that function must therefore not destroy it while it runs, or the read of *text would touch
    // freed memory.
    text.reset();
    // These two wait behind the running entry and are dropped by its clear; what it posts after
    // clearing stays for the next pass.
    note("dropped");
    note("droppedToo", 1);
    ev::process(0);
    EXPECT_EQ(journal, Journal{"still here"});
    ev::process(0);
    EXPECT_EQ(journal, (Journal{"still here", "postedAfterClear"}));
}

TEST_F(EventQueue, ProcessFromARunningEntryFinishesThePass)
{
    ev::post(ev::RUN, std::function<void()>([this] {
        journal.push_back("outer");
        note("posted");
        // The nested call runs the rest of the current pass, "next" and the countdown of
        // "delayed", and then takes in "posted". When it returns, nothing is left for the outer
        // pass to run.
        ev::process(0.5f);
        journal.push_back("outer end");
    }));
    note("next");
    note("delayed", 1);
    // "delayed" goes from 1 to 0.5 here, so it takes two more passes of 0.25 to run it.
    ev::process(0.5f);
    EXPECT_EQ(journal, (Journal{"outer", "next", "posted", "outer end"}));
    // The delayed entry was counted down once in that pass, not twice.
    ev::process(0.25f);
    EXPECT_EQ(journal.size(), 4u);
    ev::process(0.25f);
    EXPECT_EQ(journal.back(), "delayed");
    ev::process(100);
    EXPECT_EQ(journal.size(), 5u);
}

// Stand-ins for the engine types the scripting layer's signatures name.
struct Input
{
    int x;
};
struct Box
{
};
struct Context
{
};
enum KeyType
{
    KEY_BACK = 4
};

// P is spelled out by the caller and forms the event's signature, while A is deduced from the
// arguments. This lets a value be passed where the signature takes a const reference. One direct
// call, one post and one post delayed by exactly the frame time give 3 hits.
template <class... P, class... A>
int fireAndPost(A... args)
{
    Event<void(P...)> e;
    int hits = 0;
    Ptr<Link> l = ev::listen(e, [&hits](P...) { ++hits; });
    ev::call(e, args...);
    ev::post(e, args...);
    ev::postDelay(0.5f, e, args...);
    ev::process(0.5f);
    return hits;
}

TEST_F(EventQueue, SignaturesOfTheScriptingLayer)
{
    Input input{3};
    Box box;
    Box* boxPtr = &box;
    Context ctx;
    bool found = false;
    const int expected[] = {
        fireAndPost<>(),
        fireAndPost<bool>(true),
        fireAndPost<float>(0.5f),
        fireAndPost<float, const Input&>(0.5f, input),
        fireAndPost<float, Context*>(0.5f, &ctx),
        fireAndPost<KeyType>(KEY_BACK),
        fireAndPost<const Input&>(input),
        fireAndPost<Box**>(&boxPtr),
        fireAndPost<Context*>(&ctx),
        fireAndPost<int>(1),
        fireAndPost<int, int>(1, 2),
        fireAndPost<int, int, int>(1, 2, 3),
        fireAndPost<int, int, int, int>(1, 2, 3, 4),
        fireAndPost<int, int, int, int, int>(1, 2, 3, 4, 5),
        fireAndPost<Box*, bool*>(&box, &found),
        fireAndPost<const std::string&>(std::string("url")),
    };
    for (int hits : expected)
        EXPECT_EQ(hits, 3);
}

TEST_F(EventQueue, PostsFromManyThreadsReachTheFrameInOrder)
{
    constexpr int PRODUCERS = 4;
    constexpr int EACH = 2000;
    Event<void(int, int)> e;
    const std::thread::id frame = std::this_thread::get_id();
    std::vector<std::vector<int>> got(PRODUCERS);
    // Atomic because a misdirected handler would count from another thread. The plain got and
    // received rely on the very rule under test, that handlers run on the thread calling
    // process().
    std::atomic<int> offFrame{0};
    int received = 0;
    Ptr<Link> l = ev::listen(e, [&](int producer, int seq) {
        if (std::this_thread::get_id() != frame)
            ++offFrame;
        got[producer].push_back(seq);
        ++received;
    });

    std::vector<std::thread> producers;
    for (int p = 0; p < PRODUCERS; ++p)
        producers.emplace_back([&e, &got, &received, frame, &offFrame, p] {
            // Mixes three ways of posting: odd i through post, i = 2, 6, 10 through postDelay with
            // no delay, and multiples of 4 through RUN. All must share one order for each
            // producer.
            for (int i = 0; i < EACH; ++i) {
                if (i % 2)
                    ev::post(e, p, i);
                else if (i % 4)
                    ev::postDelay(0, e, p, i);
                else
                    ev::post(ev::RUN, std::function<void()>([&got, &received, &offFrame, frame, p, i] {
                        if (std::this_thread::get_id() != frame)
                            ++offFrame;
                        got[p].push_back(i);
                        ++received;
                    }));
            }
        });
    // Passes run while the producers are still posting. The loop ends once all 8000 deliveries
    // have arrived, so a lost entry would show as a hang.
    while (received < PRODUCERS * EACH)
        ev::process(0.016f);
    for (auto& t : producers)
        t.join();
    // One more pass after the joins would deliver any duplicate and push received above 8000.
    ev::process(0.016f);

    EXPECT_EQ(received, PRODUCERS * EACH);
    EXPECT_EQ(offFrame.load(), 0);
    for (int p = 0; p < PRODUCERS; ++p) {
        ASSERT_EQ(got[p].size(), static_cast<size_t>(EACH));
        for (int i = 0; i < EACH; ++i)
            ASSERT_EQ(got[p][i], i) << "producer " << p;
    }
}

} // namespace

namespace {

// Set in a child that is about to exit: then the library's last destructor posts once
// more, after every static object is gone, as a detached worker may still do then.
std::atomic<bool> s_postAtTheVeryEnd{false};

__attribute__((destructor)) void postAfterEveryStaticObject()
{
    if (s_postAtTheVeryEnd)
        ev::post(ev::RUN, std::function<void()>([] {}));
}

} // namespace

// Workers that post while the process exits find the queue still there.
TEST(EventQueueAtExit, PostsWhileTheProcessExitsReachALiveQueue)
{
    // Repeated because the worker and the exit interleave differently from run to run.
    for (int run = 0; run < 3; ++run) {
        const pid_t pid = fork();
        if (pid == 0) {
            // Ends a child that hangs during exit, so that waitpid returns and the parent reports
            // the signal.
            alarm(30);
            s_postAtTheVeryEnd = true;
            // Entries wait in the queue, so that its storage is in use when the exit begins.
            ev::post(ev::RUN, std::function<void()>([] {}));
            std::atomic<int> posted{0};
            std::thread([&posted] {
                for (;;) {
                    ev::post(ev::RUN, std::function<void()>([] {}));
                    posted.fetch_add(1);
                }
            }).detach();
            // Makes sure the worker is well into its loop before the exit begins.
            while (posted.load() < 100)
                std::this_thread::yield();
            // Runs exit handlers and static destructors while the detached worker keeps posting.
            // The stack is not unwound, so the worker's reference to posted stays valid.
            std::exit(0);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << (WIFEXITED(status) ? "exit status " + std::to_string(WEXITSTATUS(status))
                                  : "signal " + std::to_string(WTERMSIG(status)));
    }
}
