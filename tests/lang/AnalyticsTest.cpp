/*
 * Checks that logged events and common parameters reach the registered listeners through separate
 * callbacks, and that listeners may come and go, even in the middle of a delivery. Recorders share
 * one journal, which shows the order across listeners, while each keeps its own copies for
 * checking contents. Sessions register themselves for as long as they live and can run an action
 * from inside a callback.
 */
#include "lang/analytics.h"

#include <gtest/gtest.h>

#include <ctime>
#include <functional>
#include <memory>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

using Params = std::map<std::string, std::string>;

struct Recorder : lang::analytics::Listener
{
    explicit Recorder(std::vector<std::string>* journal) : journal(journal) {}
    void onAnalyticsEvent(const lang::analytics::Event& e) override
    {
        journal->push_back(tag + " event " + e.name);
        events.push_back(e);
    }
    void onAnalyticsCommonParameters(const lang::analytics::Event& e) override
    {
        journal->push_back(tag + " common " + e.name);
        common.push_back(e);
    }
    std::vector<std::string>* journal;
    std::string tag;
    std::vector<lang::analytics::Event> events;
    std::vector<lang::analytics::Event> common;
};

TEST(Analytics, EventsAndCommonParametersReachTheirOwnOperation)
{
    std::vector<std::string> journal;
    // An array gives the two listeners known relative addresses. The journal expects r[0] first
    // although r[1] is added before it, so delivery does not follow the order of registration.
    Recorder r[2] = {Recorder(&journal), Recorder(&journal)};
    r[0].tag = "low";
    r[1].tag = "high";

    // Nobody listens yet, and the journal shows that the event is not kept for listeners added
    // later.
    lang::analytics::log("before", Params{{"a", "1"}});
    lang::analytics::addListener(&r[1]);
    lang::analytics::addListener(&r[0]);
    // A repeated add has no effect: "high" gets LevelEnd once, and a single removal is enough to
    // end its deliveries.
    lang::analytics::addListener(&r[1]);

    Params p{{"level", "3"}, {"stars", "2"}};
    lang::analytics::log("LevelEnd", p);
    p["level"] = "changed";
    lang::analytics::logCommon(Params{{"user", "u1"}});
    lang::analytics::removeListener(&r[0]);
    lang::analytics::log("late", Params());
    lang::analytics::removeListener(&r[1]);
    lang::analytics::removeListener(&r[1]);
    lang::analytics::log("gone", Params());

    EXPECT_EQ(journal, (std::vector<std::string>{"low event LevelEnd", "high event LevelEnd", "low common ",
                                                 "high common ", "high event late"}));
    ASSERT_EQ(r[0].events.size(), 1u);
    EXPECT_EQ(r[0].events[0].parameters, (Params{{"level", "3"}, {"stars", "2"}}));
    ASSERT_EQ(r[0].common.size(), 1u);
    EXPECT_EQ(r[0].common[0].name, "");
    EXPECT_EQ(r[0].common[0].parameters, (Params{{"user", "u1"}}));
    const int64_t wall = static_cast<int64_t>(std::time(nullptr)) * 1000;
    // Event times are milliseconds since the epoch; the check allows ten seconds either way.
    EXPECT_LT(std::llabs(r[0].events[0].time - wall), 10000);
}

// Registered while it lives; runs its action at the first event after it was set.
struct Session : lang::analytics::Listener
{
    Session() { lang::analytics::addListener(this); }
    ~Session() override { lang::analytics::removeListener(this); }
    void onAnalyticsEvent(const lang::analytics::Event& e) override
    {
        seen.push_back(e.name);
        // The action is moved into a local before it runs. That makes it run once, and keeps the
        // function alive when it destroys this very session; no member may be touched after the
        // call.
        if (auto a = std::exchange(action, nullptr))
            a();
    }
    void onAnalyticsCommonParameters(const lang::analytics::Event&) override {}
    std::function<void()> action;
    std::vector<std::string> seen;
};

// A session that ends or starts another from inside a delivery neither hangs nor is
// called once it has gone.
TEST(Analytics, AListenerMayChangeTheListenersDuringADelivery)
{
    Session actor;
    auto other = std::make_unique<Session>();
    actor.action = [&] { other.reset(); };
    // Both sessions carry the same action, so the test holds whichever is called first: other is
    // either destroyed before its turn or destroys itself.
    other->action = [&] { other.reset(); };
    lang::analytics::log("one", Params());
    EXPECT_EQ(other, nullptr);

    std::unique_ptr<Session> added;
    actor.action = [&] { added = std::make_unique<Session>(); };
    lang::analytics::log("two", Params());
    ASSERT_NE(added, nullptr);
    lang::analytics::log("three", Params());
    ASSERT_FALSE(added->seen.empty());
    // Only the last name is checked, which leaves open whether a listener added during "two" still
    // receives "two".
    EXPECT_EQ(added->seen.back(), "three");
    EXPECT_EQ(actor.seen, (std::vector<std::string>{"one", "two", "three"}));
}

} // namespace
