/*
 * Checks direct event calls and the links that hold subscriptions. listen() returns a link whose
 * lifetime is that of the subscription, and call() runs the connected handlers in order at once,
 * without a queue. An event is named by its id, together with a source where one is given, so
 * copies reach the same handlers. Further tests cover handlers that throw or change the list being
 * called, and the use of events before main and during exit.
 */
#include "lang/event.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using lang::Ptr;
using lang::event::Event;
using lang::event::Link;
using lang::event::SourcedEvent;
namespace ev = lang::event;

namespace {

using Journal = std::vector<std::string>;

auto record(Journal* j, std::string name)
{
    return [j, name](int v) { j->push_back(name + std::to_string(v)); };
}

template <class E>
size_t handlers(const E& e)
{
    auto* list = ev::detail::getStorage(e, false);
    // The largest size_t stands for "no list", which keeps it apart from a list that exists but is
    // empty.
    return list ? list->size() : static_cast<size_t>(-1);
}

// Events used from this unit's static initialisation, before main.
int g_earlyRunId = 0;
int g_earlyCalls = 0;
// Runs during static initialisation. The two ints above have constant initialisers, set before any
// such code runs, so their zeros cannot overwrite what is stored here.
const bool g_early = [] {
    g_earlyRunId = ev::RUN.id();
    static const Event<void(int)> e;
    static Ptr<Link> link = ev::listen(e, [](int v) { g_earlyCalls += v; });
    ev::call(e, 2);
    return true;
}();

TEST(Event, StaticInitialisersMayUseEvents)
{
    EXPECT_TRUE(g_early);
    EXPECT_NE(g_earlyRunId, 0);
    EXPECT_EQ(g_earlyRunId, ev::RUN.id());
    EXPECT_EQ(g_earlyCalls, 2);
}

TEST(Event, UnsubscribedEventGetsNoList)
{
    Event<void(int)> e;
    ev::call(e, 1);
    // Neither creating an event nor calling it makes a list for it.
    EXPECT_EQ(ev::detail::getStorage(e, false), nullptr);
}

TEST(Event, IdsAreDrawnInSequence)
{
    EXPECT_GE(ev::RUN.id(), 1);
    const Event<void()> a;
    const SourcedEvent<void()> b;
    const Event<void(int)> c;
    EXPECT_EQ(b.id(), a.id() + 1);
    EXPECT_EQ(c.id(), a.id() + 2);
    // Both event kinds draw from one counter, and getNextID() itself takes a number: if a got 10,
    // then b has 11, c has 12 and this call returns 13. Copying an event draws nothing.
    EXPECT_EQ(ev::detail::getNextID(), a.id() + 3);
    EXPECT_EQ(Event<void()>(a).id(), a.id());
}

TEST(Event, HandlersRunInConnectionOrderAndReconnectGoesLast)
{
    Journal j;
    Event<void(int)> e;
    Ptr<Link> a = ev::listen(e, record(&j, "a"));
    Ptr<Link> b = ev::listen(e, record(&j, "b"));
    EXPECT_EQ(a->status(), Link::CONNECTED);
    ev::call(e, 1);

    // Connecting a connected link adds no second entry, just as the second disconnect below does
    // nothing.
    a->connect();
    EXPECT_EQ(handlers(e), 2u);
    a->disconnect();
    a->disconnect();
    EXPECT_EQ(a->status(), Link::DISCONNECTED);
    ev::call(e, 2);
    // A link that reconnects joins at the end, so the third call gives b3 before a3.
    a->connect();
    ev::call(e, 3);
    EXPECT_EQ(j, (Journal{"a1", "b1", "b2", "b3", "a3"}));

    // Releasing the last reference ends the subscription; the list stays.
    a = nullptr;
    b = nullptr;
    ev::call(e, 4);
    EXPECT_EQ(j.size(), 5u);
    EXPECT_EQ(handlers(e), 0u);
}

TEST(Event, CopiesAndSourcesNameEvents)
{
    Journal j;
    Event<void(int)> original;
    Event<void(int)> copy = original;
    Ptr<Link> l = ev::listen(copy, record(&j, "copy"));
    ev::call(original, 1);

    int first = 0, second = 0;
    SourcedEvent<void(int)> changed;
    SourcedEvent<void(int)> ofFirst(changed, &first);
    SourcedEvent<void(int)> ofSecond(changed.id(), &second);
    Ptr<Link> l1 = ev::listen(ofFirst, record(&j, "first"));
    Ptr<Link> l2 = ev::listen(ofSecond, record(&j, "second"));
    ev::call(SourcedEvent<void(int)>(changed, &second), 2);
    // Without a source this matches neither subscription, although all share one id.
    ev::call(changed, 3);
    EXPECT_EQ(j, (Journal{"copy1", "second2"}));
}

TEST(Event, ArgumentsByValueAreFreshPerHandlerAndReferencesShared)
{
    Event<void(std::string, int&)> e;
    Journal seen;
    // Each handler gets its own copy of the string, so "-mine" reaches neither the next handler
    // nor the caller. The int is shared: 1 + 10 + 10 = 21.
    auto handler = [&seen](std::string s, int& total) {
        seen.push_back(s);
        s += "-mine";
        total += 10;
    };
    Ptr<Link> a = ev::listen(e, handler);
    Ptr<Link> b = ev::listen(e, handler);
    std::string text = "t";
    int total = 1;
    ev::call(e, text, total);
    EXPECT_EQ(seen, (Journal{"t", "t"}));
    EXPECT_EQ(text, "t");
    EXPECT_EQ(total, 21);
}

TEST(Event, FailingHandlerStopsTheCallAndLeavesTheList)
{
    Journal j;
    Event<void(int)> e;
    Ptr<Link> a = ev::listen(e, record(&j, "a"));
    // An empty function is accepted here and fails only when called. By then "a" has run, and "c"
    // is not reached.
    Ptr<Link> empty = ev::listen(e, std::function<void(int)>());
    Ptr<Link> c = ev::listen(e, record(&j, "c"));
    EXPECT_THROW(ev::call(e, 1), std::bad_function_call);
    empty = nullptr;
    Ptr<Link> thrower = ev::listen(e, [](int v) {
        if (v == 2)
            throw std::runtime_error("boom");
    });
    Ptr<Link> d = ev::listen(e, record(&j, "d"));
    EXPECT_THROW(ev::call(e, 2), std::runtime_error);
    ev::call(e, 3);
    EXPECT_EQ(j, (Journal{"a1", "a2", "c2", "a3", "c3", "d3"}));
    // A throw takes nobody off the list: a, c, thrower and d are all still connected.
    EXPECT_EQ(handlers(e), 4u);
}

TEST(Event, LinkWithoutStatusFunction)
{
    Ptr<Link> link(new Link(Link::StatusFunction()));
    // Both changes go through the status function, so without one they throw and the status stays
    // DISCONNECTED.
    EXPECT_THROW(link->connect(), std::bad_function_call);
    EXPECT_THROW(link->disconnect(), std::bad_function_call);
    EXPECT_EQ(link->status(), Link::DISCONNECTED);
    // Destroying it must neither throw nor end the process.
    link = nullptr;
}

// Handlers that change the very list being called.
TEST(Event, HandlersMayChangeTheListWhileItIsCalled)
{
    Event<void(int)> e;
    Journal j;
    Ptr<Link> late;
    Ptr<Link> self;
    Ptr<Link> added;

    Ptr<Link> first = ev::listen(e, [&](int v) {
        j.push_back("first" + std::to_string(v));
        if (v == 1) {
            late = nullptr; // a later handler leaves before its turn
            added = ev::listen(e, record(&j, "added"));
        }
    });
    // Releases the last reference to its own link while it runs, then uses its captures.
    auto text = std::make_shared<std::string>("self");
    self = ev::listen(e, [&j, &self, text](int v) {
        self = nullptr;
        j.push_back(*text + std::to_string(v));
    });
    text.reset();
    late = ev::listen(e, record(&j, "late"));
    // Fires the event again from inside, disconnecting the first handler there.
    Ptr<Link> nested = ev::listen(e, [&](int v) {
        if (v == 1) {
            first->disconnect();
            ev::call(e, 9);
        }
    });

    // "first" removes late and appends added, then "self" unlinks itself. The last handler
    // disconnects first and fires 9, which reaches added because that call began after it joined.
    // The outer call then ends without running added, since handlers that join during a call wait
    // for later ones.
    ev::call(e, 1);
    EXPECT_EQ(j, (Journal{"first1", "self1", "added9"}));
    ev::call(e, 2);
    EXPECT_EQ(j, (Journal{"first1", "self1", "added9", "added2"}));
    // The nested handler and added are the two that remain.
    EXPECT_EQ(handlers(e), 2u);
    EXPECT_EQ(first->status(), Link::DISCONNECTED);
}

// A type of its own, so that no other test here uses this event signature before the exit test
// does.
struct ExitProbe
{
};
Link* g_survivor = nullptr;

TEST(EventDeathTest, LinksConnectedAtExitEndDestructed)
{
    // This style runs the statement in a freshly started copy of the test program, so handlers
    // connected by earlier tests are not there.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            // Registered before the handler map exists, so it runs after the map is gone.
            std::atexit([] {
                // The link outlives the handler map, and its status must say so: exit code 3 means
                // DESTRUCTED was seen, 4 means any other status.
                const bool destructed = g_survivor->status() == Link::DESTRUCTED;
                g_survivor->release();
                std::_Exit(destructed ? 3 : 4);
            });
            Event<void(ExitProbe*)> e;
            Ptr<Link> link = ev::listen(e, [](ExitProbe*) {});
            g_survivor = link.ptr();
            g_survivor->addReference();
            std::exit(0);
        },
        ::testing::ExitedWithCode(3), "");
}

} // namespace
