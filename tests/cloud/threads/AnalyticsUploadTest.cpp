/*
 * Runs analytics events through the whole upload path against a fake cloud. Events enter a queue;
 * a dispatcher's cycle moves them into a compressed, encrypted file, grouped in batches by access
 * token, posts the batches to the collector and takes the delivered ones out of the file. A test
 * seeds the collector's answers, runs cycles by hand or on the dispatcher's worker, and then
 * compares what was uploaded, what the file holds and what still waits in the queue. The file
 * outlives a dispatcher, so a new one carries on with what the old one left. The registry key and
 * the clock are shared state that the fixture sets up and puts back.
 */
#include "cloud/Clock.h"
#include "cloud/analytics/AnalyticsLogListener.h"
#include "cloud/analytics/EventConverter.h"
#include "cloud/analytics/EventDispatcher.h"
#include "cloud/analytics/EventQueue.h"
#include "cloud/analytics/EventQueueListener.h"
#include "cloud/analytics/Gzip.h"
#include "cloud/analytics/SessionManager.h"
#include "lang/analytics.h"
#include "util/Base16.h"
#include "util/Base64.h"
#include "util/RegistryAccessor.h"

#include "../ServicesFixture.h"
#include "support/Poll.h"
#include "support/Files.h"
#include "support/SmallDevice.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <functional>
#include <random>
#include <regex>

namespace {

using testsupport::soon;

using testsupport::fakeCloud;
using cirrel::analytics::EventLog;
using cirrel::analytics::StoredLogs;

const char* const EVENTS = "/collector/events";

// The 32 bytes run from 0xA0 to 0xBF, the length AES-256 needs. They are all different, so a
// shortened or reordered key would show. decodedFile() passes the same bytes to openssl.
std::vector<uint8_t> testKey()
{
    std::vector<uint8_t> key(32);
    for (size_t i = 0; i < key.size(); ++i)
        key[i] = static_cast<uint8_t>(0xA0 + i);
    return key;
}

class AnalyticsUploadTest : public testsupport::FakeCloudThreadTest
{
protected:
    void SetUp() override
    {
        testsupport::FakeCloudThreadTest::SetUp();
        // Set before the dispatcher exists, so that it has the key from its first access to the
        // events file.
        util::RegistryAccessor::setRegistryKey(testKey());
        device = newDevice();
        device->login();
        queue = new cirrel::analytics::EventQueue(50);
        dispatcher = new cirrel::analytics::EventDispatcher(device.ptr(), queue.ptr(), 10, 50);
    }

    void TearDown() override
    {
        // Goes first, while the key, the clock and the fake cloud are still in place: a dispatcher
        // that ends may still flush the queue into the encrypted file.
        dispatcher = nullptr;
        cirrel::Clock::setSeconds(std::nullopt);
        util::RegistryAccessor::setRegistryKey({});
        testsupport::FakeCloudThreadTest::TearDown();
    }

    static lang::Ptr<cloudtest::TestDevice> newDevice() { return new cloudtest::TestDevice; }

    // The default time is 2013-05-01 12:34:56.042 UTC. Near midday the date stays the first of May
    // for zone offsets from -12 to +11 hours, which a test on the date relies on. The parameter i
    // numbers the events of one call from 0.
    void push(int count, const std::string& name = "e", int64_t time = 1367411696042LL)
    {
        for (int i = 0; i < count; ++i)
            queue->pushLoggedEvent({time, name, {{"i", std::to_string(i)}}});
    }

    // Each upload request takes the next status from the list; once the list is used up, the
    // answer is the one in then. Only these two fields of the state change, so uploads kept
    // earlier still count in uploads().
    static void collectorAnswers(const std::vector<int>& statuses, int then = 200)
    {
        util::JSON state = fakeCloud().state("collector");
        util::JSON::ArrayType list;
        for (int s : statuses)
            list.emplace_back(static_cast<double>(s));
        state["statuses"] = list;
        state["status"] = static_cast<double>(then);
        fakeCloud().seed("collector", state);
    }

    // The batches the collector kept (or refused), decoded.
    static std::vector<EventLog> uploads(const char* kind = "uploads")
    {
        std::vector<EventLog> logs;
        const util::JSON state = fakeCloud().state("collector");
        for (const util::JSON& item : state.getArray(kind)) {
            EventLog log;
            // EXPECT and not ASSERT: a fatal assertion returns without a value, which does not
            // compile in a function that returns one.
            EXPECT_TRUE(log.ParseFromString(util::Base64::decode(item.getString())));
            logs.push_back(log);
        }
        return logs;
    }

    static std::string logFile() { return fakeCloud().appdataFile("cirrel_analog.pb"); }

    // The file through the independent tools: openssl, gunzip, protoc.
    static std::string decodedFile(int* status = nullptr)
    {
        // Does not go through the dispatcher, so that a mistake shared by its writer and reader
        // cannot hide. openssl takes the key in hex, hence Base16. A shell pipeline ends with the
        // status of its last command, so status tells whether protoc could parse what reached it,
        // and 2>&1 adds protoc's messages to the output.
        const std::vector<uint8_t> key = testKey();
        const std::string command = "openssl enc -d -aes-256-cbc -K " +
                                    util::Base16::encode(std::string(key.begin(), key.end())) +
                                    " -iv 00000000000000000000000000000000 -in '" + logFile() +
                                    "' | gunzip | protoc --proto_path='" + testsupport::sourceDir() +
                                    "/source/cloud/analytics' --decode=cirrel.analytics.StoredLogs "
                                    "analyticsevents.proto 2>&1";
        std::string out;
        const int result = testsupport::runCommand(command, &out);
        if (status)
            *status = result;
        return out;
    }

    // The dispatcher is built from plain pointers to the device and the queue. Declared last, it
    // is also destroyed before them.
    lang::Ptr<cloudtest::TestDevice> device;
    lang::Ptr<cirrel::analytics::EventQueue> queue;
    lang::Ptr<cirrel::analytics::EventDispatcher> dispatcher;
};

TEST_F(AnalyticsUploadTest, TenEventsGoUpInOneBatchAndLeaveTheFileEmpty)
{
    cirrel::analytics::AnalyticsLogListener listener(nullptr, queue.ptr());
    listener.startListening();
    // The common parameters go into each event that follows. Both sides set i here: the event's
    // own value must win, which leaves two parameters per event and not three.
    lang::analytics::logCommon({{"build", "7"}, {"i", "common"}});
    for (int i = 0; i < 10; ++i)
        lang::analytics::log("tap", {{"i", std::to_string(i)}});
    listener.stopListening();
    // Logged after the listener stopped, so it must not arrive: the queue holds 10 events, not 11.
    lang::analytics::log("unheard", {});
    ASSERT_EQ(10u, queue->size());

    dispatcher->processPendingEvents(0.8f, 0);
    const auto batches = uploads();
    ASSERT_EQ(1u, batches.size());
    const EventLog& batch = batches[0];
    EXPECT_EQ(device->getAccessTokenValue(), batch.identitytoken());
    ASSERT_EQ(10, batch.events_size());
    // Checks the shape only: milliseconds with three digits and a zone offset without a colon,
    // whatever zone the test runs in.
    const std::regex stamp(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}[+-]\d{4})");
    for (int i = 0; i < 10; ++i) {
        const auto& e = batch.events(i);
        EXPECT_EQ("tap", e.type());
        EXPECT_TRUE(std::regex_match(e.timestamp(), stamp)) << e.timestamp();
        ASSERT_EQ(2, e.parameters_size());
        EXPECT_EQ("build", e.parameters(0).key());
        EXPECT_EQ("7", e.parameters(0).value());
        EXPECT_EQ(std::to_string(i), e.parameters(1).value());
    }
    EXPECT_TRUE(queue->isEmpty());
    // Delivery empties the file but does not delete it, and an empty file counts as no events.
    EXPECT_TRUE(testsupport::fileExists(logFile()));
    EXPECT_EQ("", testsupport::readText(logFile()));
    EXPECT_EQ(0, dispatcher->persistedEventCount());

    const auto journal = fakeCloud().journal();
    // The journal holds other requests too, such as the one for the server time, so the first one
    // to the collector is searched for. The assertion after it guards the iterator.
    const auto upload = std::find_if(journal.begin(), journal.end(), [](auto& e) { return e.path == EVENTS; });
    ASSERT_NE(journal.end(), upload);
    EXPECT_EQ(device->getAccessTokenValue(), upload->header("X-Access-Token"));
    EXPECT_EQ("gzip", upload->header("Content-Encoding"));
    EXPECT_EQ(1u, fakeCloud().requests("/identityLevel2/time"));
}

// A 400 drops the batch, since sending it again would not help; a 500 keeps it. A 401 or 403 is
// followed by a second try within the same cycle: {401, 200} is delivered at once, while {403,
// 403} uses up both tries and keeps the batch.
TEST_F(AnalyticsUploadTest, RefusedBatchesAreDroppedFailedOnesStayInTheEncryptedFile)
{
    const struct
    {
        std::vector<int> statuses;
        bool kept;
    } cases[] = {{{400}, false}, {{500}, true}, {{403, 403}, true}, {{401, 200}, false}};
    for (const auto& c : cases) {
        // Each case starts with an empty file. The uploads are not cleared, since the count at the
        // end covers all cases.
        dispatcher->clear();
        collectorAnswers(c.statuses);
        push(10);
        // Read before the cycle, because the events must stay in the file under the token they
        // were stored with, even when the upload was refused and tried again.
        const std::string token = device->getAccessTokenValue();
        dispatcher->processPendingEvents(0.8f, 0);
        EXPECT_EQ(c.kept ? 10 : 0, dispatcher->persistedEventCount()) << c.statuses[0];
        if (!c.kept)
            continue;
        int status = -1;
        const std::string text = decodedFile(&status);
        EXPECT_EQ(0, status) << text;
        EXPECT_NE(std::string::npos, text.find("identityToken: \"" + token + "\"")) << text;
        EXPECT_NE(std::string::npos, text.find("type: \"e\"")) << text;
        EXPECT_NE(std::string::npos, text.find("timeStamp: \"2013-05-01T")) << text;
        // The next cycle delivers it.
        dispatcher->processPendingEvents(0.8f, 0);
        EXPECT_EQ(0, dispatcher->persistedEventCount());
    }
    // One from the second try of the 401 case, and one each from the extra cycles after the 500
    // and 403 cases. The 400 case adds none.
    EXPECT_EQ(3u, uploads().size());
}

TEST_F(AnalyticsUploadTest, AStoredBacklogIsRetriedAloneUntilMoreThan800AreQueued)
{
    // One failure, then 200 again: the first cycle leaves the ten events in the file as the
    // backlog.
    collectorAnswers({500});
    push(10, "old");
    dispatcher->processPendingEvents(0.8f, 0);
    ASSERT_EQ(10, dispatcher->persistedEventCount());

    // With 100 events queued, a cycle called with 0.8 sends the stored ten and leaves the queue
    // alone. The 0 passed in other tests takes even a few queued events along with a backlog.
    push(100);
    dispatcher->processPendingEvents(0.8f, 0);
    auto batches = uploads();
    ASSERT_EQ(1u, batches.size());
    EXPECT_EQ(10, batches[0].events_size());
    EXPECT_EQ(100u, queue->size());

    // The file is empty by now, so nothing holds the queue back: the 100 waiting events and these
    // 10 go into the file together, and the failed upload leaves all 110 there.
    collectorAnswers({500});
    push(10, "old");
    dispatcher->processPendingEvents(0.8f, 0);
    ASSERT_EQ(110, dispatcher->persistedEventCount());
    queue->clear();
    // One more than the 800 in the test's name, which is enough to take the queue along with the
    // backlog: 110 + 801 = 911 events in one upload.
    push(801);
    dispatcher->processPendingEvents(0.8f, 0);
    batches = uploads();
    ASSERT_EQ(2u, batches.size());
    // Same token: the queued events joined the stored batch.
    EXPECT_EQ(110 + 801, batches[1].events_size());
    EXPECT_TRUE(queue->isEmpty());
}

TEST_F(AnalyticsUploadTest, ANewTokenStartsANewBatchAndAKnownOneIsAppendedTo)
{
    // The failed upload leaves five events in the file under the first token, before the second
    // login changes the token.
    collectorAnswers({500});
    push(5);
    dispatcher->processPendingEvents(0, 0);
    const std::string first = device->getAccessTokenValue();
    device->login();
    const std::string second = device->getAccessTokenValue();
    ASSERT_NE(first, second);

    // The statuses are used in file order. The 200 goes to the older batch with the first token,
    // the 500 to the new one, so only the three new events stay: a delivered batch leaves the file
    // even when a later one fails.
    collectorAnswers({200, 500});
    push(3);
    dispatcher->processPendingEvents(0, 0);
    auto batches = uploads();
    ASSERT_EQ(1u, batches.size());
    EXPECT_EQ(first, batches[0].identitytoken());
    EXPECT_EQ(5, batches[0].events_size());
    ASSERT_EQ(3, dispatcher->persistedEventCount());

    // These come under a token the file already has, so they join its batch: 3 + 2 = 5 events in
    // one upload, not two batches.
    push(2);
    dispatcher->processPendingEvents(0, 0);
    batches = uploads();
    ASSERT_EQ(2u, batches.size());
    EXPECT_EQ(second, batches[1].identitytoken());
    EXPECT_EQ(5, batches[1].events_size());
}

TEST_F(AnalyticsUploadTest, TheServerClockMovesTimeStampsOnlyWhenMoreThanAnHourOff)
{
    const time_t now = time(nullptr);
    // The clock stands still, so that the difference to the server is exact. A second passing
    // would make 3599 out of the 3600 that tests the limit itself: a full hour still counts as no
    // difference.
    cirrel::Clock::setSeconds(now);
    // The odd 42 milliseconds must survive the shift, which is made in whole seconds.
    const int64_t eventTime = static_cast<int64_t>(now) * 1000 + 42;
    const struct
    {
        long serverAhead;
        int offset;
    } cases[] = {{1800, 0}, {-1800, 0}, {3600, 0}, {7200, 7200}, {-7200, -7200}};
    for (const auto& c : cases) {
        util::JSON state = fakeCloud().state("identityLevel2");
        state["time"] = static_cast<double>(now + c.serverAhead);
        fakeCloud().seed("identityLevel2", state);
        // A fresh dispatcher starts without the offset of the case before. The event is pushed
        // after the swap, so the old dispatcher does not see it.
        dispatcher = new cirrel::analytics::EventDispatcher(device.ptr(), queue.ptr(), 10, 50);
        push(1, "e", eventTime);
        dispatcher->processPendingEvents(0, 0);
        EXPECT_EQ(c.offset, dispatcher->getServerTimeOffsetSeconds()) << c.serverAhead;
        // Uploads add up over the cases, so the last batch is the one this case sent.
        const auto batches = uploads();
        ASSERT_FALSE(batches.empty());
        EXPECT_EQ(cirrel::analytics::EventConverter::timeToString(eventTime + c.offset * 1000LL),
                  batches.back().events(0).timestamp())
            << c.serverAhead;
    }
}

// A server-time reply that holds no time in range (a cut body, a portal's page served
// with 200, a number no int holds) is no server time: the events keep the device's
// time, and the next cycle asks again.
TEST_F(AnalyticsUploadTest, AServerTimeReplyWithoutATimeInRangeIsAskedForAgain)
{
    const time_t now = time(nullptr);
    cirrel::Clock::setSeconds(now);
    const int64_t eventTime = static_cast<int64_t>(now) * 1000 + 42;
    const char* const TIME = "/identityLevel2/time";
    // 4294967296 is 2 to the power of 32, one more than 32 bits can hold. Zero, negative and
    // fractional numbers, a number in quotes and a missing key count as no time as well. Taken at
    // its word, a 0 would move the events back by decades.
    const char* const replies[] = {
        "<html><body>Sign in to the network</body></html>",
        R"({"ti)",
        R"({"time":4294967296})",
        R"({"time":1e300})",
        R"({"time":0})",
        R"({"time":-7200})",
        R"({"time":1367411696.5})",
        R"({"time":"1367411696"})",
        R"({"other":1})",
        "",
    };
    for (const char* reply : replies) {
        SCOPED_TRACE(reply);
        dispatcher = new cirrel::analytics::EventDispatcher(device.ptr(), queue.ptr(), 10, 50);
        // Answers a single request for the time. After that the fake answers from its state, which
        // is what the second cycle below meets.
        fakeCloud().queue({"GET", TIME, 200, {}, reply});
        // Counted before the cycle: the tests below look for one request more after the bad reply
        // and two more after the good one.
        const size_t asked = fakeCloud().requests(TIME);
        push(1, "e", eventTime);
        dispatcher->processPendingEvents(0, 0);
        EXPECT_EQ(asked + 1, fakeCloud().requests(TIME));
        EXPECT_EQ(0, dispatcher->getServerTimeOffsetSeconds());
        auto batches = uploads();
        ASSERT_FALSE(batches.empty());
        EXPECT_EQ(cirrel::analytics::EventConverter::timeToString(eventTime), batches.back().events(0).timestamp());

        // The next cycle asks again, and a good reply counts.
        util::JSON state = fakeCloud().state("identityLevel2");
        state["time"] = static_cast<double>(now + 7200);
        fakeCloud().seed("identityLevel2", state);
        push(1, "e", eventTime);
        dispatcher->processPendingEvents(0, 0);
        EXPECT_EQ(asked + 2, fakeCloud().requests(TIME));
        EXPECT_EQ(7200, dispatcher->getServerTimeOffsetSeconds());
        batches = uploads();
        EXPECT_EQ(cirrel::analytics::EventConverter::timeToString(eventTime + 7200 * 1000LL),
                  batches.back().events(0).timestamp());
        // Takes the seeded time out again, so that the next reply's round does not start with it.
        state["time"] = util::JSON();
        fakeCloud().seed("identityLevel2", state);
    }
}

// Events taken from the queue stay somewhere until they are written or sent: a cycle
// or a flush whose write fails puts them back in the queue, ahead of the newer ones.
TEST_F(AnalyticsUploadTest, EventsThatCannotBeWrittenGoBackToTheQueue)
{
    // The file is replaced by a rename, which a folder in its place refuses.
    const std::string blocker = logFile();
    ASSERT_TRUE(std::filesystem::create_directory(blocker));
    // With no list and 500 as the lasting answer, no upload can succeed, so an event missing from
    // the queue would really be lost.
    collectorAnswers({}, 500);
    const auto pushNamed = [&](const std::string& name, int count) {
        for (int i = 0; i < count; ++i)
            queue->pushLoggedEvent({1367411696042LL, name, {{"i", std::to_string(i)}}});
    };
    // The three ways events leave the queue: a cycle called by hand, a flush, and a worker that
    // ends. They run in turn on the same queue without clearing it, so each must also put back
    // what the earlier steps left.
    const struct
    {
        const char* name;
        std::function<void()> step;
    } steps[] = {
        {"a cycle", [&] { dispatcher->processPendingEvents(0, 0); }},
        {"a flush", [&] { dispatcher->flushPendingEvents(); }},
        {"a worker's cycle and its flush at the end", [&] {
             const size_t asked = fakeCloud().requests("/identityLevel2/time");
             // The period of an hour leaves room for the first cycle only. What happens to the
             // events after it is up to that cycle and the flush at the end.
             dispatcher = new cirrel::analytics::EventDispatcher(device.ptr(), queue.ptr(), 10, 3600 * 1000);
             dispatcher->start();
             // Its first cycle asks for the time before it takes the events.
             ASSERT_TRUE(soon([&] { return fakeCloud().requests("/identityLevel2/time") > asked; }));
             // Ending the dispatcher runs its last flush, whose write fails like the others. The
             // pointer stays null, so the check after the step must allow for that.
             dispatcher = nullptr;
         }},
    };
    unsigned queued = 0;
    for (const auto& s : steps) {
        SCOPED_TRACE(s.name);
        pushNamed(s.name, 3);
        queued += 3;
        s.step();
        // Grows by three a step, 3, 6 and 9: a smaller number means lost events, a larger one that
        // some were put back twice.
        EXPECT_EQ(queued, queue->size());
        EXPECT_EQ(0, dispatcher ? dispatcher->persistedEventCount() : 0);
        EXPECT_TRUE(uploads().empty());
    }
    // Once the file can be written, each goes up once, in the order it was logged.
    std::filesystem::remove(blocker);
    collectorAnswers({});
    // The last step left no dispatcher. This one starts with an empty file and the nine events in
    // the queue.
    dispatcher = new cirrel::analytics::EventDispatcher(device.ptr(), queue.ptr(), 10, 50);
    dispatcher->processPendingEvents(0, 0);
    EXPECT_TRUE(queue->isEmpty());
    std::vector<std::string> sent;
    for (const EventLog& log : uploads())
        for (const auto& e : log.events())
            sent.push_back(e.type() + " " + e.parameters(0).value());
    std::vector<std::string> logged;
    for (const auto& s : steps)
        for (int i = 0; i < 3; ++i)
            logged.push_back(std::string(s.name) + " " + std::to_string(i));
    // Compares the order too: events put back must stand before those pushed later, so the names
    // come out step by step, each with 0, 1 and 2.
    EXPECT_EQ(logged, sent);
}

// On a device that is full (no file can be made, so neither the write nor the clear
// of the events file can replace it), every event still goes up once, and only once
// it is on disk.
TEST_F(AnalyticsUploadTest, OnAFullDeviceEachEventIsSentOnceAndOnlyOnceOnDisk)
{
    // Names each event by its type and number, such as "a0", so that one comparison shows loss,
    // repetition and order.
    const auto sent = [] {
        std::vector<std::string> names;
        for (const EventLog& log : uploads())
            for (const auto& e : log.events())
                names.push_back(e.type() + e.parameters(0).value());
        return names;
    };
    const auto pushNamed = [&](const std::string& name, int count) {
        for (int i = 0; i < count; ++i)
            queue->pushLoggedEvent({1367411696042LL, name, {{"i", std::to_string(i)}}});
    };
    const std::string folder = std::filesystem::path(logFile()).parent_path().string();
    // Runs the body with the file's folder on a small file system of its own. The result is empty
    // when that worked and otherwise says why it could not be set up, in which case the test is
    // skipped.
    const std::string failure = testsupport::onSmallDevice(folder, "1m", 64, [&] {
        // The one failure puts the three events on disk before the device is full.
        collectorAnswers({500});
        pushNamed("a", 3);
        dispatcher->processPendingEvents(0, 0);
        ASSERT_EQ(3, dispatcher->persistedEventCount());
        // From here on no new file can be made. The old events file stays in place and readable,
        // but can be neither replaced nor emptied. The fillers' paths are kept, to make room again
        // later.
        const std::vector<std::string> fillers = testsupport::takeEveryFile(folder);
        ASSERT_FALSE(fillers.empty());
        // The first of these cycles delivers the three events but cannot empty the file. The other
        // two find the same file again and must not send it a second time.
        for (int cycle = 0; cycle < 3; ++cycle)
            dispatcher->processPendingEvents(0, 0);
        EXPECT_EQ((std::vector<std::string>{"a0", "a1", "a2"}), sent());
        // The old file still holds the three events; the count leaves out what has gone up.
        EXPECT_EQ(0, dispatcher->persistedEventCount());
        // A new dispatcher, as a change of identity makes, knows they went up too.
        dispatcher = new cirrel::analytics::EventDispatcher(device.ptr(), queue.ptr(), 10, 50);
        dispatcher->processPendingEvents(0, 0);
        EXPECT_EQ(3u, sent().size());

        // New events that cannot be written wait in the queue, unsent.
        pushNamed("b", 2);
        // Neither a cycle nor a flush can write these two, so they stay in the queue. The
        // collector would accept them, but events that are not on disk are not sent.
        dispatcher->processPendingEvents(0, 0);
        dispatcher->flushPendingEvents();
        EXPECT_EQ(2u, queue->size());
        EXPECT_EQ(3u, sent().size());

        // With room again, the first cycle can write and send the waiting events. The second would
        // send again whatever the first left in the file, so the list must stay at five.
        for (const std::string& f : fillers)
            std::filesystem::remove(f);
        dispatcher->processPendingEvents(0, 0);
        dispatcher->processPendingEvents(0, 0);
        EXPECT_EQ((std::vector<std::string>{"a0", "a1", "a2", "b0", "b1"}), sent());
        EXPECT_TRUE(queue->isEmpty());
        EXPECT_EQ("", testsupport::readText(logFile()));
    });
    if (!failure.empty())
        GTEST_SKIP() << "no private tmpfs here: " << failure;
}

TEST_F(AnalyticsUploadTest, AStoppedWorkerUploadsNothingAndACycleDueMeanwhileRunsOnStart)
{
    dispatcher = new cirrel::analytics::EventDispatcher(device.ptr(), queue.ptr(), 5, 20);
    dispatcher->start();
    ASSERT_TRUE(soon([] { return fakeCloud().requests("/identityLevel2/time") > 0; }));
    dispatcher->stop();
    // Reading the count takes the dispatcher's mutex, so a cycle still under way ends before the
    // events below are pushed and cannot pick them up.
    EXPECT_EQ(0, dispatcher->persistedEventCount());
    // The wait that follows is 200 ms, about ten of this worker's periods of 20 ms.
    push(4);
    // Several periods fall due while stopped.
    usleep(200000);
    EXPECT_EQ(0u, fakeCloud().requests(EVENTS));
    EXPECT_EQ(4u, queue->size());
    dispatcher->start();
    // The worker picks up the overdue cycle once it runs again; the test calls none itself. The
    // four events must come as one batch.
    ASSERT_TRUE(soon([] { return uploads().size() == 1; }));
    EXPECT_EQ(4, uploads()[0].events_size());
}

TEST_F(AnalyticsUploadTest, EndingFlushesTheQueueWithoutLoggingInOrAskingTheTime)
{
    const time_t now = time(nullptr);
    // The second round lets the token expire before the end, which is when a dispatcher could be
    // tempted to log in again.
    for (const bool expired : {false, true}) {
        cirrel::Clock::setSeconds(now);
        dispatcher = new cirrel::analytics::EventDispatcher(device.ptr(), queue.ptr(), 10, 3600 * 1000);
        dispatcher->start();
        // The first cycle runs at once; taking the mutex waits for it to end.
        ASSERT_TRUE(soon([] { return fakeCloud().requests("/identityLevel2/time") > 0; }));
        EXPECT_EQ(0, dispatcher->persistedEventCount());
        // Stopped before the push, so that the worker cannot take the three events and only the
        // flush at the end is left to store them.
        dispatcher->stop();
        push(3);
        const std::string token = device->getAccessTokenValue();
        if (expired)
            cirrel::Clock::setSeconds(now + 4000);
        // Clears the journal, so that a request found below can only come from the dispatcher's
        // end.
        fakeCloud().reset();
        dispatcher = nullptr;
        EXPECT_TRUE(fakeCloud().journal().empty());
        // A new dispatcher reads what the old one left.
        cirrel::analytics::EventDispatcher reader(device.ptr(), queue.ptr(), 10, 50);
        StoredLogs stored;
        reader.loadStoredLogs(stored);
        ASSERT_EQ(1, stored.eventlogs_size());
        EXPECT_EQ(3, stored.eventlogs(0).events_size());
        // The flush does not store an expired token: the batch waits in the file without one.
        EXPECT_EQ(expired ? "" : token, stored.eventlogs(0).identitytoken());
        // The file outlives the dispatchers, so the three events would otherwise turn up in the
        // next round.
        reader.clear();
        device->login();
    }
}

TEST_F(AnalyticsUploadTest, APlainFileOfAnOlderVersionIsReadAndRewrittenEncrypted)
{
    StoredLogs old;
    EventLog* log = old.add_eventlogs();
    log->set_identitytoken("old-token");
    *log->add_events() = cirrel::analytics::EventConverter::eventToCollectorEvent({0, "before", {}}, 0);
    // Compressed but not encrypted, which is the older form of the file. The token differs from
    // the device's own, so the test also shows that a stored batch keeps its token through a
    // rewrite.
    const std::string plain = cirrel::analytics::Gzip::compress(old.SerializeAsString());
    testsupport::writeText(logFile(), plain);
    EXPECT_EQ(1, dispatcher->persistedEventCount());

    // The failed upload keeps the event, so there is something to read after the rewrite.
    collectorAnswers({500});
    dispatcher->processPendingEvents(0.8f, 0);
    const std::string now = testsupport::readText(logFile());
    // A gzip stream starts with two fixed bytes, so other ones here mean the file is no longer
    // plain. Its length must then be a multiple of 16, the block size of AES in CBC mode.
    EXPECT_NE(plain.substr(0, 2), now.substr(0, 2));
    EXPECT_EQ(0u, now.size() % 16);
    EXPECT_NE(std::string::npos, decodedFile().find("identityToken: \"old-token\""));
    EXPECT_EQ(1, dispatcher->persistedEventCount());

    // A file that is neither is logged and read as empty.
    testsupport::writeText(logFile(), "not a log file at all");
    EXPECT_EQ(0, dispatcher->persistedEventCount());
}

// A file that parses only partly leaves records as far as they were read: without
// their required fields, or with the start of an unknown field the damage cut off.
// They never cost the events that come after them.
TEST_F(AnalyticsUploadTest, ADamagedFileNeverSwallowsNewEvents)
{
    const struct
    {
        const char* what;
        // Built with explicit lengths, since zero bytes among the data would end a C string early.
        std::string stored;
    } cases[] = {
        // The fuzzers' files: a batch opened and cut off, without its token;
        {"cut-off batch", std::string("\x0a", 1)},
        // a batch whose unknown fields end in a group that never closes.
        {"open group", std::string("\x0a\x9d\x01\x19\x0a\xac\x66\x75\x7a\x7a\x2d\x61\x63\x63\x65\x23\x73\x12\x2e\x0a\x06\x65"
                                   "\x76\x65\x6e\x74\x30\x12\x1c\x32\x30\x32\x33\x2d\x31\x31\x2d\x31\x34\x54\x32\x32\x00\x1f"
                                   "\x8b\x08\x00\x00\x00\x00\x00\x3a\x31\x33\x3a\x32\x30\x2e\x30\x30\x30\x2b\x30\x30\x30\x30"
                                   "\x1a\x60\x0a\x01\x6b\x12\x01\x30\x12\x2e\x0a\x06\x65\x76\x65\x6e\x74\x31\x12\x1c\x32\x30"
                                   "\x32\x02\x03",
                                   91)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::writeText(logFile(), cirrel::analytics::Gzip::compress(c.stored));
        // How much of the damaged file can be read is left open. The test only asks that the
        // numbers after it grow from here.
        const int before = dispatcher->persistedEventCount();
        push(2);
        EXPECT_NO_THROW(dispatcher->flushPendingEvents());
        EXPECT_TRUE(queue->isEmpty());
        EXPECT_EQ(before + 2, dispatcher->persistedEventCount());

        collectorAnswers({});
        // Empties the list of kept uploads, so that the total below belongs to this case alone.
        fakeCloud().seed("collector", [] {
            util::JSON state = fakeCloud().state("collector");
            state["uploads"] = util::JSON::ArrayType();
            return state;
        }());
        push(1);
        // With 0 the queued event goes along with the backlog. What arrives is what the damaged
        // file gave, the two flushed events and this one: before + 3.
        EXPECT_NO_THROW(dispatcher->processPendingEvents(0.0f, 0));
        EXPECT_EQ(0, dispatcher->persistedEventCount());
        size_t events = 0;
        for (const EventLog& log : uploads())
            events += static_cast<size_t>(log.events_size());
        EXPECT_EQ(static_cast<size_t>(before + 3), events);
    }
}

// Until the first write there is no file: that is logged once, by all the dispatchers
// together, while a file that is there and cannot be read is logged at every read.
TEST_F(AnalyticsUploadTest, AMissingFileIsLoggedOnceAnUnreadableOneAtEveryRead)
{
    // A write first, after which a missing file is news again, whatever ran before.
    push(1);
    // This write goes through, which makes a missing file worth a notice again; the file is then
    // removed behind the dispatcher's back.
    dispatcher->flushPendingEvents();
    ASSERT_TRUE(testsupport::fileExists(logFile()));
    std::remove(logFile().c_str());
    // Reads the same file, so the single notice must hold across dispatchers and not for each one.
    const lang::Ptr<cirrel::analytics::EventDispatcher> second =
        new cirrel::analytics::EventDispatcher(device.ptr(), queue.ptr(), 10, 50);
    const auto notices = [](const testsupport::LogCapture& log) {
        size_t n = 0;
        // rfind with position 0 only matches at the start, so this tests for the prefix. The
        // result counts as 0 or 1.
        for (const std::string& m : log.messages())
            n += m.rfind("Could not read persisted events: ", 0) == 0;
        return n;
    };
    {
        // Captures in a scope of its own, so that these messages do not mix with those of the
        // second capture. Six reads, three by each dispatcher, may give one notice.
        testsupport::LogCapture log;
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(0, dispatcher->persistedEventCount());
            EXPECT_EQ(0, second->persistedEventCount());
        }
        EXPECT_EQ(1u, notices(log));
    }
    // A folder in the file's place.
    ASSERT_TRUE(std::filesystem::create_directory(logFile()));
    testsupport::LogCapture log;
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(0, dispatcher->persistedEventCount());
    EXPECT_EQ(3u, notices(log));
    // A folder left in this place would refuse the next write of the file, such as a flush when
    // the dispatcher ends.
    std::filesystem::remove(logFile());
}

// A file cut short, by damage or by a copy that stopped, keeps every event before the
// cut, whichever form the file has; the next write keeps them too.
TEST_F(AnalyticsUploadTest, AFileCutShortKeepsWhatComesBeforeTheCut)
{
    StoredLogs written;
    // The fixed seed gives the same data on each run. Random scores keep the events from
    // compressing unevenly, so that a share of the file's bytes holds about that share of the
    // events.
    std::mt19937 random(3);
    for (int b = 0; b < 3; ++b) {
        EventLog* log = written.add_eventlogs();
        log->set_identitytoken("token-" + std::to_string(b));
        for (int i = 0; i < 200; ++i)
            *log->add_events() = cirrel::analytics::EventConverter::eventToCollectorEvent(
                {1367411696042LL + i, "level", {{"i", std::to_string(i)}, {"score", std::to_string(random())}}}, 0);
    }
    // Three batches of 200 make 600 events. Ten bytes off the end may cost one, hence 599. A cut
    // at 70% would leave about 420, so 360 allows for compression that is not quite even.
    const struct
    {
        const char* name;
        bool encrypted;
        // The cut: the bytes dropped from the end, or the share kept.
        size_t dropped;
        // Used only when dropped is 0.
        double kept;
        // At most the event the cut went through is lost; a share of the file holds
        // about that share of the events.
        int atLeast;
    } cases[] = {
        {"plain, last 10 bytes", false, 10, 0, 599},
        {"plain, at 70%", false, 0, 0.7, 360},
        {"encrypted, last 10 bytes", true, 10, 0, 599},
        {"encrypted, at 70%", true, 0, 0.7, 360},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.encrypted) {
            // The writer may trim the logs it is given, so it gets a copy and the original stays
            // as the standard to compare with.
            StoredLogs copy = written;
            ASSERT_TRUE(dispatcher->writeRecentSerializedEventsToDisk(copy));
        } else {
            testsupport::writeText(logFile(), cirrel::analytics::Gzip::compress(written.SerializeAsString()));
        }
        const std::string whole = testsupport::readText(logFile());
        // Dropping 10 bytes from an encrypted file also leaves a length that is no multiple of 16,
        // so the reader must cope with a last block that is incomplete.
        const size_t size = c.dropped ? whole.size() - c.dropped : static_cast<size_t>(whole.size() * c.kept);
        testsupport::writeText(logFile(), whole.substr(0, size));

        StoredLogs read;
        dispatcher->loadStoredLogs(read);
        ASSERT_LE(read.eventlogs_size(), 3);
        int events = 0;
        // The batches that were read must be the first ones, in order: each is compared with the
        // written batch of the same index, event by event.
        for (int b = 0; b < read.eventlogs_size(); ++b) {
            const EventLog& log = read.eventlogs(b);
            EXPECT_EQ(written.eventlogs(b).identitytoken(), log.identitytoken());
            // Only the batch the cut went through may be short.
            if (b + 1 < read.eventlogs_size()) {
                EXPECT_EQ(200, log.events_size());
            }
            for (int e = 0; e < log.events_size(); ++e)
                EXPECT_EQ(written.eventlogs(b).events(e).SerializeAsString(), log.events(e).SerializeAsString());
            events += log.events_size();
        }
        EXPECT_GE(events, c.atLeast);

        // A flush reads the file, adds the event and writes everything anew. The sum shows that
        // the rewrite does not lose what was saved from the damaged file.
        push(1);
        dispatcher->flushPendingEvents();
        EXPECT_EQ(events + 1, dispatcher->persistedEventCount());
        dispatcher->clear();
    }
}

// The reader takes no more than 64 MiB inflated, and events compress well, so a file
// far below the compressed cap can hold more: the writer keeps within the reader's
// limit, dropping the oldest, and everything it writes reads back.
TEST_F(AnalyticsUploadTest, EverythingWrittenReadsBackAndTheOldestGoFirst)
{
    StoredLogs logs;
    std::string value;
    // A repeating pattern, so that it compresses well. 40 batches of 4 events with 450000 bytes
    // each come to over 72 million bytes, more than the 67108864 of the limit, while the
    // compressed file stays below its own cap.
    while (value.size() < 450000)
        value += "level-" + std::to_string(value.size() % 977) + ";";
    for (int b = 0; b < 40; ++b) {
        EventLog* log = logs.add_eventlogs();
        log->set_identitytoken("t" + std::to_string(b));
        for (int i = 0; i < 4; ++i)
            *log->add_events() = cirrel::analytics::EventConverter::eventToCollectorEvent(
                {i, "e", {{"i", std::to_string(i)}, {"v", value}}}, 0);
    }
    const size_t limit = 64u << 20;
    ASSERT_GT(logs.ByteSizeLong(), limit);
    // The writer trims this copy in place, which makes it the expected content of the file. The
    // full logs stay untouched, so the last check can add the size of one event and see that
    // keeping one more would have passed the limit.
    StoredLogs written = logs;
    ASSERT_TRUE(dispatcher->writeRecentSerializedEventsToDisk(written));
    // The compressed cap had nothing to do.
    ASSERT_LT(testsupport::readText(logFile()).size(), cirrel::analytics::EventDispatcher::MAXIMUM_FILE_SIZE);

    StoredLogs read;
    dispatcher->loadStoredLogs(read);
    // EXPECT_TRUE and not EXPECT_EQ, which on failure would print both strings of up to 64 MiB.
    EXPECT_TRUE(written.SerializeAsString() == read.SerializeAsString());
    EXPECT_LE(read.ByteSizeLong(), limit);
    ASSERT_GT(read.eventlogs_size(), 1);
    // Some batches must have gone and more than one must be left, or the checks of the batches
    // after the first would test nothing.
    ASSERT_LT(read.eventlogs_size(), 40);
    // The newest batches whole, in order; the oldest of them may have lost its first events.
    const int first = 40 - read.eventlogs_size();
    for (int b = 0; b < read.eventlogs_size(); ++b) {
        EXPECT_EQ("t" + std::to_string(first + b), read.eventlogs(b).identitytoken());
        // The first batch left is exempt, because the trim may have stopped in the middle of it.
        if (b > 0) {
            EXPECT_EQ(4, read.eventlogs(b).events_size());
        }
    }
    // Only as much went as had to.
    EXPECT_GT(read.ByteSizeLong() + logs.eventlogs(0).events(0).ByteSizeLong() + 16, limit);
}

// Fields the schema does not know are neither kept in the file nor sent again.
TEST_F(AnalyticsUploadTest, FieldsTheSchemaDoesNotKnowAreDropped)
{
    const std::string unknown("\x78\x01\x82\x01\x03" "odd", 8);
    StoredLogs stored;
    EventLog* log = stored.add_eventlogs();
    log->set_identitytoken("old-token");
    *log->add_events() = cirrel::analytics::EventConverter::eventToCollectorEvent({0, "e", {{"k", "v"}}}, 0);
    // Copied before the unknown bytes go in, so it is what must remain of the logs once they are
    // dropped.
    StoredLogs known = stored;
    // The same bytes go in at each level, in the file's message, a batch, an event and a
    // parameter, since cleaning the outer message alone would leave them in the nested ones.
    stored.mutable_unknown_fields()->append(unknown);
    log->mutable_unknown_fields()->append(unknown);
    log->mutable_events(0)->mutable_unknown_fields()->append(unknown);
    log->mutable_events(0)->mutable_parameters(0)->mutable_unknown_fields()->append(unknown);
    testsupport::writeText(logFile(), cirrel::analytics::Gzip::compress(stored.SerializeAsString()));

    StoredLogs read;
    dispatcher->loadStoredLogs(read);
    EXPECT_EQ(known.SerializeAsString(), read.SerializeAsString());
    // The load above showed that the reader drops the fields; this cycle checks that they do not
    // reach the collector either.
    dispatcher->processPendingEvents(0.8f, 0);
    const auto batches = uploads();
    ASSERT_EQ(1u, batches.size());
    EXPECT_EQ(known.eventlogs(0).SerializeAsString(), batches[0].SerializeAsString());
}

// Pushes as many events as the dispatcher takes out, as a game that logs fast keeps
// the queue full; up to a limit, so that a cycle that never ends still ends the test.
class KeepingUp : public cirrel::analytics::EventQueueListener
{
public:
    KeepingUp(cirrel::analytics::EventQueue& queue, unsigned limit) : m_queue(queue), m_limit(limit) {}

    void onEventQueueChanged(ChangeType change) override
    {
        // Adding events changes the queue as well, so reacting to removals alone keeps this
        // listener from answering its own pushes.
        if (change != EVENTS_REMOVED || m_pushed >= m_limit)
            return;
        for (unsigned i = 0; i < m_queue.getListenerWakeupThreshold(); ++i)
            m_queue.pushLoggedEvent({0, "more", {}});
        // The limit is checked before a whole round is pushed, so the total can pass it by less
        // than one round.
        m_pushed += m_queue.getListenerWakeupThreshold();
    }

private:
    cirrel::analytics::EventQueue& m_queue;
    const unsigned m_limit;
    unsigned m_pushed = 0;
};

TEST_F(AnalyticsUploadTest, ACycleTakesAtMostWhatWasQueuedWhenItBegan)
{
    // Named apart from the producer's "more", so that the first batch shows whether the cycle also
    // took events that came in while it ran.
    push(1000, "first");
    KeepingUp producer(*queue, 20000);
    queue->addListener(&producer);
    dispatcher->start();
    ASSERT_TRUE(soon([] { return !uploads().empty(); }));
    // Another thread's cycle gets its turn.
    dispatcher->processPendingEvents(0.0f, 0);
    dispatcher->stop();
    // The listener lives on this test's stack and the queue in the fixture, so it must be removed
    // before the test returns. The worker has been stopped by then.
    queue->removeListener(&producer);
    const auto batches = uploads();
    ASSERT_FALSE(batches.empty());
    // A cycle that ran until the queue was empty would have collected thousands of the producer's
    // events here as well.
    ASSERT_EQ(1000, batches[0].events_size());
    for (const auto& event : batches[0].events())
        EXPECT_EQ("first", event.type());
    EXPECT_GE(batches.size(), 2u);
    for (const EventLog& batch : batches)
        EXPECT_LE(batch.events_size(), 1000);
}

// Logs whose compressed form is exactly size bytes: incompressible parameter
// values, the last one's length tuned.
StoredLogs logsCompressingTo(size_t size, int events)
{
    // Random bytes do not compress, so the compressed size follows the length of the values almost
    // byte for byte and can be steered. The fixed seed makes the search the same on each run.
    std::mt19937 random(7);
    StoredLogs logs;
    EventLog* big = logs.add_eventlogs();
    big->set_identitytoken("old");
    // For 5000000 bytes and 50 events this gives values of 100000 bytes. The rest of each event
    // comes on top, which the loop below evens out.
    const size_t each = size / static_cast<size_t>(events);
    for (int i = 0; i < events; ++i) {
        std::string value(each, '\0');
        for (char& c : value)
            c = static_cast<char>(random());
        *big->add_events() = cirrel::analytics::EventConverter::eventToCollectorEvent({0, "e", {{"v", value}}}, 0);
    }
    // A small batch after the big one, so that a test can tell the newest batch from the one that
    // is trimmed.
    EventLog* recent = logs.add_eventlogs();
    recent->set_identitytoken("new");
    *recent->add_events() = cirrel::analytics::EventConverter::eventToCollectorEvent({0, "recent", {}}, 0);
    // Points into logs. It stays valid because the loop below changes only this string and adds no
    // events or parameters.
    std::string* last = big->mutable_events(events - 1)->mutable_parameters(0)->mutable_value();
    for (int attempt = 0; attempt < 40; ++attempt) {
        const long got = static_cast<long>(cirrel::analytics::Gzip::compress(logs.SerializeAsString()).size());
        // Positive when the result is too small. With 300 bytes too many the value is cut by 300
        // at once; with 5 missing it grows by a single byte, and the size is measured again.
        const long off = static_cast<long>(size) - got;
        if (off == 0)
            return logs;
        // Block headers make the size jump now and then: step by one near the goal.
        const long step = off > 8 || off < -8 ? off : (off > 0 ? 1 : -1);
        if (step > 0)
            for (long i = 0; i < step; ++i)
                last->push_back(static_cast<char>(random()));
        else
            last->resize(last->size() - static_cast<size_t>(-step));
    }
    // Records the failure without ending the test, and the logs returned then do not have the size
    // asked for.
    ADD_FAILURE() << "no logs compress to " << size;
    return logs;
}

TEST_F(AnalyticsUploadTest, AFileAboveTheCapLosesItsOldestEventsFirst)
{
    const int events = 50;
    StoredLogs whole = logsCompressingTo(5000000, events);
    // Exactly at the cap nothing may go, so all 50 events and the recent one are still there. The
    // logs built next are one byte larger, which is enough to start the trim.
    ASSERT_EQ(5000000u, cirrel::analytics::Gzip::compress(whole.SerializeAsString()).size());
    ASSERT_TRUE(dispatcher->writeRecentSerializedEventsToDisk(whole));
    EXPECT_EQ(events + 1, dispatcher->persistedEventCount());

    const StoredLogs over = logsCompressingTo(5000001, events);
    const size_t total = over.ByteSizeLong();
    StoredLogs written = over;
    ASSERT_TRUE(dispatcher->writeRecentSerializedEventsToDisk(written));
    StoredLogs kept;
    dispatcher->loadStoredLogs(kept);
    // The newest batch is whole; the oldest lost its first events, just enough.
    ASSERT_EQ(2, kept.eventlogs_size());
    EXPECT_EQ("new", kept.eventlogs(1).identitytoken());
    const int left = kept.eventlogs(0).events_size();
    EXPECT_LT(left, events);
    EXPECT_GT(left, 0);
    // Both batches end with the same event, so the missing ones went from the front.
    EXPECT_EQ(over.eventlogs(0).events(events - 1).parameters(0).value(),
              kept.eventlogs(0).events(left - 1).parameters(0).value());
    // The trim aims below the cap, at 4000000 compressed bytes. It works on uncompressed sizes and
    // so scales the total by the same ratio, about 0.8, which costs the old batch about a fifth of
    // its events.
    const float target = static_cast<float>(total) * (4000000.0f / 5000001.0f);
    // Together with the next check this pins the stopping point: what is left is above the target,
    // and taking one more event would have reached it.
    EXPECT_GT(static_cast<float>(kept.ByteSizeLong()), target);
    EXPECT_LE(static_cast<float>(kept.ByteSizeLong() - kept.eventlogs(0).events(0).ByteSizeLong()), target);
}

TEST(AnalyticsTrim, OldestBatchesThenOldestEventsGoWhileTheRestStaysAboveTheTarget)
{
    // Each batch has a token and a value length of its own, and the events' times count up from 0,
    // so it can be told which batches and events are left.
    auto logsOf = [](const std::vector<int>& batchEvents) {
        StoredLogs logs;
        for (size_t b = 0; b < batchEvents.size(); ++b) {
            EventLog* log = logs.add_eventlogs();
            log->set_identitytoken("t" + std::to_string(b));
            for (int i = 0; i < batchEvents[b]; ++i)
                *log->add_events() = cirrel::analytics::EventConverter::eventToCollectorEvent(
                    {i, "e", {{"v", std::string(100 + b, 'x')}}}, 0);
        }
        return logs;
    };
    // Each of three equal batches is about a third. At 0.5 one can go, leaving two thirds, but a
    // second would leave one third, so single events go next. At 0.9 not even one batch can go. At
    // 0.01 two go and the newest stays, and at 1.0 nothing goes. The empty batch in the last case
    // goes first.
    const struct
    {
        std::vector<int> batches;
        float fraction;
        size_t batchesLeft;
    } cases[] = {
        {{10, 10, 10}, 0.5f, 2}, {{10, 10, 10}, 0.9f, 3}, {{10, 10, 10}, 0.01f, 1},
        {{10, 10, 10}, 1.0f, 3}, {{3}, 0.5f, 1},          {{0, 10}, 0.5f, 1},
    };
    for (const auto& c : cases) {
        const StoredLogs before = logsOf(c.batches);
        StoredLogs logs = before;
        cirrel::analytics::EventDispatcher::removeOldEvents(logs, c.fraction);
        const float target = static_cast<float>(before.ByteSizeLong()) * c.fraction;
        ASSERT_EQ(c.batchesLeft, static_cast<size_t>(logs.eventlogs_size())) << c.fraction;
        // What the trim counts: the elements' own sizes.
        size_t counted = before.ByteSizeLong();
        // Subtracts whole batches first and then the single events gone from the first batch left.
        // Only their own sizes count, without the tag and length that the enclosing message adds,
        // so the sum can be a little above the real size.
        const int dropped = before.eventlogs_size() - logs.eventlogs_size();
        for (int b = 0; b < dropped; ++b)
            counted -= before.eventlogs(b).ByteSizeLong();
        const EventLog& first = logs.eventlogs(0);
        const EventLog& was = before.eventlogs(dropped);
        const int gone = was.events_size() - first.events_size();
        for (int e = 0; e < gone; ++e)
            counted -= was.events(e).ByteSizeLong();
        // At 1.0 nothing is removed, so the size equals the target and is not above it.
        if (c.fraction < 1.0f) {
            EXPECT_GT(static_cast<float>(counted), target);
        }
        // One more removal would have reached the target.
        if (first.events_size() > 0 && c.fraction < 1.0f) {
            EXPECT_LE(static_cast<float>(counted - first.events(0).ByteSizeLong()), target) << c.fraction;
        }
        // The newest are kept whole and in order.
        for (int e = 0; e < first.events_size(); ++e)
            EXPECT_EQ(was.events(gone + e).timestamp(), first.events(e).timestamp());
        for (int b = 1; b < logs.eventlogs_size(); ++b)
            EXPECT_EQ(before.eventlogs(dropped + b).SerializeAsString(), logs.eventlogs(b).SerializeAsString());
    }
    // Logs without a batch have no first one to trim and must come through unchanged.
    StoredLogs none;
    cirrel::analytics::EventDispatcher::removeOldEvents(none, 0.5f);
    EXPECT_EQ(0, none.eventlogs_size());
}

TEST_F(AnalyticsUploadTest, TheSessionUploadsOnItsWorkerAndHandsItsQueueToANewIdentity)
{
    cirrel::analytics::SessionManager session(device.ptr(), 10, 50);
    session.startListening();
    for (int i = 0; i < 3; ++i)
        lang::analytics::log("live", {{"i", std::to_string(i)}});
    // The test calls no cycle here: the upload must come from the session's own worker.
    ASSERT_TRUE(soon([] { return !uploads().empty(); }));
    EXPECT_EQ(3, uploads()[0].events_size());

    session.stopListening();
    lang::analytics::log("unheard", {});
    EXPECT_TRUE(session.queue()->isEmpty());
    // Pushed straight into the queue, past the stopped listener. Since the worker is stopped too,
    // the two events wait there until the identity changes.
    session.queue()->pushLoggedEvent({0, "queued", {}});
    session.queue()->pushLoggedEvent({0, "queued", {}});
    // Kept for later: the queued events belong to this identity and must go up under its token,
    // even though another device sends them.
    const std::string oldToken = device->getAccessTokenValue();

    auto other = newDevice();
    other->login();
    session.resetIdentity(other.ptr());
    // The old dispatcher moved them into the file under its token.
    EXPECT_TRUE(session.queue()->isEmpty());
    EXPECT_EQ(2, session.dispatcher()->persistedEventCount());

    session.startListening();
    ASSERT_TRUE(soon([] { return uploads().size() == 2; }));
    EXPECT_EQ(oldToken, uploads()[1].identitytoken());
    const auto journal = fakeCloud().journal();
    // The loop keeps the header of the last upload. That request is signed in with the new
    // device's token, while the batch inside it still names the old one.
    std::string header;
    for (const auto& e : journal)
        if (e.path == EVENTS)
            header = e.header("X-Access-Token");
    EXPECT_EQ(other->getAccessTokenValue(), header);
}

} // namespace
