/*
 * Checks how logged events become timestamped text records, how they wait in a bounded queue, and
 * how gzip data is inflated up to a limit. The conversion tests compare exact strings and
 * serialized bytes, so a change of format shows as a mismatch. The queue tests push, pop and
 * restore events and watch the queue through listeners registered by raw pointer. Formatted times
 * depend on the process-wide TZ variable, so tests with literal times hold a Zone object first.
 */
#include "cloud/analytics/AnalyticsLogListener.h"
#include "cloud/analytics/EventConverter.h"
#include "cloud/analytics/EventQueue.h"
#include "cloud/analytics/Gzip.h"
#include "cloud/CloudServiceException.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using cirrel::analytics::EventConverter;
using Map = std::map<std::string, std::string>;

// Sets TZ for its scope.
class Zone
{
public:
    explicit Zone(const char* zone)
    {
        // Copied into a string before setenv runs, because the pointer from getenv may no longer
        // be valid once the variable changes.
        const char* old = std::getenv("TZ");
        // Tells an unset TZ from an empty one, so that the destructor can put back the same state.
        m_had = old != nullptr;
        if (old)
            m_old = old;
        setenv("TZ", zone, 1);
        // Makes the C library reread TZ; changing the variable alone need not affect later local
        // time conversions.
        tzset();
    }
    ~Zone()
    {
        if (m_had)
            setenv("TZ", m_old.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    bool m_had = false;
    std::string m_old;
};

TEST(AnalyticsRecords, TimeStampsAreLocalTimeWithMillisecondsAndTheZoneOffset)
{
    const struct
    {
        // In POSIX TZ strings the number after the name counts hours west of Greenwich, so its
        // sign is reversed: "<+03>-3" is three hours ahead of UTC and turns 12:34:56 into 15:34:56
        // with +0300.
        const char* zone;
        long long ms;
        const char* text;
    } cases[] = {
        {"UTC0", 1367411696042LL, "2013-05-01T12:34:56.042+0000"},
        {"UTC0", 1367411696000LL, "2013-05-01T12:34:56.000+0000"},
        {"UTC0", 1367411696999LL, "2013-05-01T12:34:56.999+0000"},
        {"<+03>-3", 1367411696042LL, "2013-05-01T15:34:56.042+0300"},
        {"<-0530>5:30", 1367411696007LL, "2013-05-01T07:04:56.007-0530"},
        {"UTC0", 0, "1970-01-01T00:00:00.000+0000"},
        // Before 1970 the milliseconds count up from the second before.
        {"UTC0", -1, "1969-12-31T23:59:59.999+0000"},
        {"UTC0", -1000, "1969-12-31T23:59:59.000+0000"},
        {"UTC0", -1001, "1969-12-31T23:59:58.999+0000"},
        {"<+03>-3", -86400001LL, "1969-12-31T02:59:59.999+0300"},
    };
    for (const auto& c : cases) {
        // Destroyed at the end of each pass, so every case starts from the surrounding TZ setting.
        Zone zone(c.zone);
        EXPECT_EQ(c.text, EventConverter::timeToString(c.ms)) << c.zone << " " << c.ms;
    }
}

TEST(AnalyticsRecords, EventsConvertWithTheOffsetAndParametersInKeyOrder)
{
    Zone zone("UTC0");
    const lang::analytics::Event event{1367411696042LL, "levelDone", {{"z", "26"}, {"a", "1"}, {"m", "x y"}}};
    // The offset is in seconds and moves the time itself: 7200 turns 12:34:56 into 14:34:56, while
    // the zone suffix stays +0000.
    const auto record = EventConverter::eventToCollectorEvent(event, 7200);
    EXPECT_EQ("levelDone", record.type());
    EXPECT_EQ("2013-05-01T14:34:56.042+0000", record.timestamp());
    ASSERT_EQ(3, record.parameters_size());
    EXPECT_EQ("a", record.parameters(0).key());
    EXPECT_EQ("m", record.parameters(1).key());
    EXPECT_EQ("x y", record.parameters(1).value());
    EXPECT_EQ("z", record.parameters(2).key());
    EXPECT_EQ("[CONVERTED BRANTIX EVENT]: levelDone(2013-05-01T14:34:56.042+0000) {\n"
              "  \"a\" : \"1\"\n  \"m\" : \"x y\"\n  \"z\" : \"26\"\n}\n",
              EventConverter::eventToString(record));

    // An offset past either end of the range stops there.
    const struct
    {
        long long time;
        int offset;
        // The expected time in milliseconds. In the first two rows time plus offset times 1000
        // would leave the 64-bit range, so it sticks at the limit. The third stays in range and
        // must be exact; the cast keeps INT32_MIN * 1000 from overflowing an int.
        long long sum;
    } edges[] = {
        {INT64_MAX - 1000, 3600, INT64_MAX},
        {INT64_MIN + 1000, -3600, INT64_MIN},
        {INT64_MAX, INT32_MIN, INT64_MAX + static_cast<long long>(INT32_MIN) * 1000},
    };
    for (const auto& e : edges)
        EXPECT_EQ(EventConverter::timeToString(e.sum), EventConverter::eventToCollectorEvent({e.time, "t", {}}, e.offset).timestamp())
            << e.time << " " << e.offset;

    // Without parameters: exactly the two text fields.
    const auto bare = EventConverter::eventToCollectorEvent({1000, "t", {}}, 0);
    const std::string bytes = bare.SerializeAsString();
    // Protobuf wire format: 0x0A opens field 1 with length 1, 0x12 opens field 2, and 0x1C is 28,
    // the length of the timestamp. The explicit 5 is the byte count of this prefix.
    const std::string expected = std::string("\x0A\x01t\x12\x1C", 5) + "1970-01-01T00:00:01.000+0000";
    EXPECT_EQ(expected, bytes);
    EXPECT_EQ(0u, cirrel::analytics::StoredLogs().SerializeAsString().size());
}

TEST(AnalyticsRecords, ARecordWithoutARequiredFieldKeepsWhatWasRead)
{
    cirrel::analytics::Event partial;
    // Only "type" = "t": no timeStamp.
    EXPECT_FALSE(partial.ParseFromString(std::string("\x0A\x01t", 3)));
    EXPECT_EQ("t", partial.type());
    EXPECT_FALSE(partial.IsInitialized());
    // The event added here is complete, so the missing identity token is all that keeps the log
    // from being initialized.
    cirrel::analytics::EventLog log;
    *log.add_events() = EventConverter::eventToCollectorEvent({0, "t", {}}, 0);
    EXPECT_FALSE(log.IsInitialized());
    log.set_identitytoken("k");
    EXPECT_TRUE(log.IsInitialized());
}

// Records every change it is told of.
class Recorder : public cirrel::analytics::EventQueueListener
{
public:
    void onEventQueueChanged(ChangeType change) override { changes.push_back(change); }
    std::vector<ChangeType> changes;
};

TEST(AnalyticsQueue, HoldsTheLatestThousandAndTellsOfEveryFiftiethPushAndPop)
{
    cirrel::analytics::EventQueue queue(50);
    Recorder recorder;
    queue.addListener(&recorder);
    // Adding the same listener again must have no effect: the fiftieth push below leaves one
    // entry, not two.
    queue.addListener(&recorder);
    for (int i = 0; i < 49; ++i)
        queue.pushLoggedEvent({i, "e" + std::to_string(i), {}});
    EXPECT_TRUE(recorder.changes.empty());
    queue.pushLoggedEvent({49, "e49", {}});
    EXPECT_EQ(std::vector<Recorder::ChangeType>{Recorder::EVENTS_ADDED}, recorder.changes);
    for (int i = 50; i < 1001; ++i)
        queue.pushLoggedEvent({i, "e" + std::to_string(i), {}});
    // 1001 pushes make 20 full groups of 50. The last push also drops the oldest event, and that
    // drop is not reported as a removal.
    EXPECT_EQ(20u, recorder.changes.size());
    EXPECT_EQ(1000u, queue.size());
    EXPECT_TRUE(queue.isFull());
    // The first one was dropped.
    EXPECT_EQ("e1", queue.popLoggedEvent().name);
    EXPECT_EQ("e2", queue.popLoggedEvent().name);
    // With the two pops above this makes 49, one short of a report; the next pop is the fiftieth
    // and leaves 950 of the 1000.
    for (int i = 0; i < 47; ++i)
        queue.popLoggedEvent();
    EXPECT_EQ(Recorder::EVENTS_ADDED, recorder.changes.back());
    queue.popLoggedEvent();
    EXPECT_EQ(Recorder::EVENTS_REMOVED, recorder.changes.back());
    EXPECT_EQ(950u, queue.size());

    queue.removeListener(&recorder);
    queue.clear();
    EXPECT_TRUE(queue.isEmpty());
    try {
        queue.popLoggedEvent();
        ADD_FAILURE() << "popped an empty queue";
    } catch (const cirrel::CloudServiceException& e) {
        EXPECT_EQ(-1, e.code);
        EXPECT_STREQ("Tried to pop empty queue", e.what());
    }
}

TEST(AnalyticsQueue, EventsPutBackGoFirstAndTheOldestGoWhenThatOverfillsIt)
{
    cirrel::analytics::EventQueue queue(50);
    for (int i = 0; i < 998; ++i)
        queue.pushLoggedEvent({i, "new", {}});
    std::vector<lang::analytics::Event> back;
    for (int i = 0; i < 5; ++i)
        back.push_back({i, "back" + std::to_string(i), {}});
    // 5 + 998 is 1003, three over the limit, so back0 to back2 are dropped and back3 becomes the
    // front.
    queue.restoreLoggedEvents(std::move(back));
    EXPECT_EQ(1000u, queue.size());
    for (const char* name : {"back3", "back4", "new"})
        EXPECT_EQ(name, queue.popLoggedEvent().name);
}

// Leaves, or sends others away, from inside its call.
class Leaving : public cirrel::analytics::EventQueueListener
{
public:
    void onEventQueueChanged(ChangeType) override
    {
        ++calls;
        // Changes the queue's listener set while the queue is still going through it, so the queue
        // must not rely on that set staying the same during a notification.
        for (EventQueueListener* listener : removes)
            queue->removeListener(listener);
    }

    cirrel::analytics::EventQueue* queue = nullptr;
    std::vector<EventQueueListener*> removes;
    int calls = 0;
};

TEST(AnalyticsQueue, AListenerMayRemoveListenersFromItsCall)
{
    // An interval of 1 makes each push notify.
    cirrel::analytics::EventQueue queue(1);
    // In address order, as the queue calls them.
    Leaving listeners[3];
    for (Leaving& listener : listeners) {
        listener.queue = &queue;
        queue.addListener(&listener);
    }
    // On the first push, listener 0 removes itself and listener 1 before 1 has its turn, so 1 must
    // be skipped although it was registered when the round began. Listener 2 still gets both
    // pushes.
    listeners[0].removes = {&listeners[0], &listeners[1]};
    queue.pushLoggedEvent({0, "e", {}});
    queue.pushLoggedEvent({1, "e", {}});
    EXPECT_EQ(1, listeners[0].calls);
    EXPECT_EQ(0, listeners[1].calls);
    EXPECT_EQ(2, listeners[2].calls);
}

TEST(AnalyticsQueue, TheListenerAddsCommonParametersTheEventLacks)
{
    cirrel::analytics::EventQueue queue(50);
    cirrel::analytics::AnalyticsLogListener listener(nullptr, &queue);
    listener.onAnalyticsEvent({1, "plain", {{"a", "1"}}});
    listener.onAnalyticsCommonParameters({0, "", {{"a", "2"}, {"b", "3"}}});
    listener.onAnalyticsEvent({2, "merged", {{"a", "1"}}});
    // A replacement, not a merge.
    listener.onAnalyticsCommonParameters({0, "", {{"c", "4"}}});
    listener.onAnalyticsEvent({3, "replaced", {}});
    // The event's own value wins, so "a" stays 1 in the second event and only "b" is added. The
    // third has just "c", as the earlier common set is gone, and the first was queued before any
    // was set.
    const Map expected[] = {{{"a", "1"}}, {{"a", "1"}, {"b", "3"}}, {{"c", "4"}}};
    for (const Map& parameters : expected) {
        const auto e = queue.popLoggedEvent();
        EXPECT_EQ(parameters, e.parameters) << e.name;
    }
}

// The event log file is small, what it inflates to need not be: only what its
// reader takes is inflated.
TEST(AnalyticsGzip, InflatesNoFurtherThanTheLimit)
{
    const std::string content(8 << 20, 'x');
    const std::string stream = cirrel::analytics::Gzip::compress(content);
    ASSERT_LT(stream.size(), 64u << 10);
    // Reaching the limit is not an error: the first 1 MiB of the 8 MiB comes back.
    EXPECT_EQ(std::string(1 << 20, 'x'), cirrel::analytics::Gzip::decompress(stream, 1 << 20));
    EXPECT_EQ(content, cirrel::analytics::Gzip::decompress(stream, content.size()));
    EXPECT_EQ(content, cirrel::analytics::Gzip::decompress(stream));
    // A stream that ends before the limit must still be complete.
    EXPECT_THROW(cirrel::analytics::Gzip::decompress(stream.substr(0, stream.size() / 2), 16 << 20),
                 std::runtime_error);
}

} // namespace
