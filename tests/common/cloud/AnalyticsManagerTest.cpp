/*
 * Runs ZelvorAnalytics.logEvent from Lua scripts against an AnalyticsManager and checks where the
 * events end up. The first test listens on the lang::analytics hub through Recorder and compares
 * each event as text. The second lets a session queue events and then looks for them both in the
 * stored logs and in the uploads the fake collector received. The fixture points the cloud at the
 * fake server before it builds the configuration, and undoes this in the reverse order.
 */
#include "services/cloud/AnalyticsManager.h"

#include "cloud/Cloud.h"
#include "services/cloud/CloudConfiguration.h"
#include "cloud/analytics/EventDispatcher.h"
#include "cloud/analytics/EventQueue.h"
#include "lang/analytics.h"
#include "lua/LuaException.h"
#include "lua/LuaState.h"
#include "util/Base64.h"

#include "support/cloud/FakeCloud.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>

namespace {

using testsupport::fakeCloud;

// Every event of the hub as "name{k=v,...}".
class Recorder : public lang::analytics::Listener
{
public:
    // Registration lasts as long as the object, so events are recorded exactly while a Recorder is
    // in scope.
    Recorder() { lang::analytics::addListener(this); }
    ~Recorder() override { lang::analytics::removeListener(this); }
    void onAnalyticsEvent(const lang::analytics::Event& event) override
    {
        std::ostringstream text;
        text << event.name << "{";
        for (const auto& [k, v] : event.parameters)
            text << k << "=" << v << ",";
        text << "}";
        events.push_back(text.str());
    }
    void onAnalyticsCommonParameters(const lang::analytics::Event&) override {}
    std::vector<std::string> take()
    {
        std::vector<std::string> all;
        // The swap leaves the member empty, so each call returns only the events that came since
        // the last one.
        all.swap(events);
        return all;
    }
    std::vector<std::string> events;
};

void run(lua::LuaState& state, const std::string& script)
{
    state.compile(script.data(), static_cast<int>(script.size()), "case", nullptr);
}

class AnalyticsManagerTest : public testsupport::FakeCloudTest
{
protected:
    void SetUp() override
    {
        testsupport::FakeCloudTest::SetUp();
        cirrel::Cloud::setServerUrl(fakeCloud().url(""));
        configuration = std::make_unique<CloudConfiguration>(nullptr, "Catapax", "3.2.0",
                                                             testsupport::FakeCloud::CLIENT_SECRET, "", "");
    }

    void TearDown() override
    {
        // The configuration goes first, while the fake server and its address are still in place.
        configuration.reset();
        cirrel::Cloud::setServerUrl("");
        testsupport::FakeCloudTest::TearDown();
    }

    std::unique_ptr<CloudConfiguration> configuration;
};

TEST_F(AnalyticsManagerTest, TheScriptsFourFormsAndItsTypeErrors)
{
    lang::Ptr<lua::LuaState> state(new lua::LuaState);
    AnalyticsManager analytics(configuration.get(), state.ptr());
    Recorder recorder;
    // A key alone gets an empty value. From a table only string keys with string values survive,
    // so both n = 5 and [1] = 'y' are dropped. A fourth argument, or a number in second place,
    // yields the event without parameters.
    const struct
    {
        const char* script;
        const char* event;
    } cases[] = {
        {"ZelvorAnalytics.logEvent('a')", "a{}"},
        {"ZelvorAnalytics.logEvent('b', 'key')", "b{key=,}"},
        {"ZelvorAnalytics.logEvent('c', { s = 'x', n = 5, [1] = 'y' })", "c{s=x,}"},
        {"ZelvorAnalytics.logEvent('d', 'k', 'v')", "d{k=v,}"},
        {"ZelvorAnalytics.logEvent('e', 'k', 'v', 'w')", "e{}"},
        {"ZelvorAnalytics.logEvent('f', 7)", "f{}"},
    };
    for (const auto& c : cases) {
        run(*state, c.script);
        EXPECT_EQ(std::vector<std::string>{c.event}, recorder.take()) << c.script;
    }
    // A name or a value that is not a string raises a Lua error instead, and no event reaches the
    // hub.
    EXPECT_THROW(run(*state, "ZelvorAnalytics.logEvent(5)"), lua::LuaException);
    EXPECT_THROW(run(*state, "ZelvorAnalytics.logEvent('g', 'k', 4)"), lua::LuaException);
    EXPECT_TRUE(recorder.take().empty());
}

TEST_F(AnalyticsManagerTest, TheSessionQueuesTheScriptsEventsAndStoresThemWhenItEnds)
{
    configuration->fetchCloudConfiguration();
    ASSERT_TRUE(configuration->isConfigurationLoaded());
    lang::Ptr<lua::LuaState> state(new lua::LuaState);
    {
        // The block destroys the manager before the stored logs are read below.
        AnalyticsManager analytics(configuration.get(), state.ptr());
        run(*state, "ZelvorAnalytics.logEvent('before')");
        analytics.startSession();
        analytics.stopSession();
        // Stopped: the worker idles and nothing is uploaded.
        run(*state, "ZelvorAnalytics.logEvent('unheard')");
        analytics.startSession();
        run(*state, "ZelvorAnalytics.logEvent('heard', 'k', 'v')");
        analytics.stopSession();
    }
    // Whatever the worker did not upload is in the file.
    lang::Ptr<cirrel::analytics::EventQueue> queue(new cirrel::analytics::EventQueue(50));
    cirrel::analytics::EventDispatcher reader(configuration->getIdentity().ptr(), queue.ptr(), 10, 50);
    size_t uploaded = 0;
    for (const auto& e : fakeCloud().journal())
        uploaded += e.path == "/collector/events";
    cirrel::analytics::StoredLogs stored;
    reader.loadStoredLogs(stored);
    // Both sources add to the same counters, so "heard" must turn up exactly once in the file and
    // the uploads together. "before" and "unheard" were logged outside a session and would count
    // as others.
    int heard = 0, others = 0;
    for (const auto& log : stored.eventlogs())
        for (const auto& e : log.events())
            (e.type() == "heard" ? heard : others)++;
    // The worker's first cycle may have caught it instead.
    const util::JSON collector = fakeCloud().state("collector");
    for (const auto& item : collector.getArray("uploads")) {
        cirrel::analytics::EventLog log;
        // An upload is the Base64 text of one serialized EventLog.
        ASSERT_TRUE(log.ParseFromString(util::Base64::decode(item.getString())));
        for (const auto& e : log.events())
            (e.type() == "heard" ? heard : others)++;
    }
    EXPECT_EQ(1, heard);
    EXPECT_EQ(0, others);
    EXPECT_LE(uploaded, 1u);
}

} // namespace
