/*
 * Drives a storage service against the fake cloud and checks its status, data map and flags while
 * a request runs and after it ends. Answers can be queued in advance, and a queued answer can be
 * held back, so a test can look at the service while its worker is still waiting. The usual path
 * is to queue an answer, call load or save, wait until the request is held, release it, and poll
 * with settled() before reading the results. The fixture offers the cloud services and logs a
 * device in before each test, and that device is the identity the services work with.
 */
#include "cloud/Compression.h"
#include "cloud/storage/Storage.h"
#include "cloud/storage/StorageService.h"
#include "lang/Thread.h"
#include "util/Base64.h"

#include "../ServicesFixture.h"
#include "support/Poll.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>

namespace {

using testsupport::fakeCloud;
using Values = cirrel::StorageService::Values;
using cirrel::StorageService;
using cirrel::StoredValue;

const char* const STATE = "/storage/state";

// Polls until the worker has ended (bounded: the fake gives up on held requests too).
int settled(const StorageService& service)
{
    // 1000 rounds of 20 ms make about 20 seconds of sleep at most.
    for (int i = 0; i < 1000; ++i) {
        const int status = service.getStatus();
        // Failed ends the wait just as Ok does, so the caller has to compare the returned status
        // itself.
        if (status != StorageService::Updating && status != StorageService::Retrieving)
            return status;
        lang::Thread::sleep(20);
    }
    // After a timeout this is still Updating or Retrieving, so the caller's comparison fails
    // instead of the test hanging.
    return service.getStatus();
}

// Builds the form in which a value travels in the cloud's JSON: compressed first, then Base64.
// Queued answers need it, because a value that is not in this form makes the load fail, as the
// "a+b" case below shows.
std::string compressed(const std::string& text)
{
    return util::Base64::encode(cirrel::Compression::compress(text));
}

class StorageServiceTest : public testsupport::FakeCloudThreadTest
{
protected:
    void SetUp() override
    {
        testsupport::FakeCloudThreadTest::SetUp();
        // The services are offered before the device logs in; tests that reset the fake repeat the
        // same order.
        cloudtest::offerServices({"identityLevel2", "storage"});
        device = cloudtest::loggedInTestDevice();
    }

    // Compared before and after a step, this count shows whether the step sent anything to the
    // storage path.
    size_t storageRequests() const { return fakeCloud().requests(STATE); }

    lang::Ptr<cloudtest::TestDevice> device;
};

TEST_F(StorageServiceTest, ALoadRefusesOthersWhileItRunsAndLeavesTheMergedMap)
{
    Values saved{{"a", StoredValue("x = 1")}, {"b", StoredValue("y = 2")}};
    // Puts both values into the fake's own storage. The second load below finds them there, with
    // the hashes the fake gave them.
    cirrel::Storage::set(device.ptr(), saved);

    StorageService service(device.ptr());
    const Values asked{{"a", StoredValue("local", "", false, true)}};
    // The trailing true holds the answer until release(), which keeps the service in Retrieving
    // for the checks that follow. The answer names only "a", with a value and hash that differ
    // from the local ones.
    fakeCloud().queue({"GET", STATE, 200, {}, R"([{"hash":"h9","key":"a","value":")" + compressed("x = 9") + "\"}]", true});
    ASSERT_TRUE(service.load(asked, false));
    ASSERT_TRUE(fakeCloud().waitUntilHeld(STATE));
    EXPECT_EQ(StorageService::Retrieving, service.getStatus());
    EXPECT_EQ("Retrieving", service.getStatusString());
    // A refused request returns false at once, even a synchronous one, and changes neither the
    // status nor the map: getData() still gives asked, not saved.
    EXPECT_FALSE(service.save(saved, false));
    EXPECT_FALSE(service.load(saved, true));
    EXPECT_EQ(StorageService::Retrieving, service.getStatus());
    EXPECT_EQ(asked, service.getData());
    EXPECT_FALSE(service.isLoaded());
    EXPECT_EQ(1, fakeCloud().release());

    EXPECT_EQ(StorageService::Ok, settled(service));
    EXPECT_EQ("Ok", service.getStatusString());
    EXPECT_TRUE(service.isLoaded());
    EXPECT_FALSE(service.isSaved());
    // The value and the hash now come from the answer, "x = 9" and "h9", in place of "local" and
    // the empty hash.
    EXPECT_EQ((Values{{"a", StoredValue("x = 9", "h9", false, true)}}), service.getData());
    // -1 means that no HTTP failure is recorded; the 200 of a good answer is not reported here.
    EXPECT_EQ(-1, service.getHTTPStatus());

    // The service's own answer, synchronously: done when load returns.
    ASSERT_TRUE(service.load(saved, true));
    EXPECT_EQ(StorageService::Ok, service.getStatus());
    // The queued answer is used up, so this one comes from the fake's storage, and the map gets
    // both keys with hash-1 and hash-2.
    EXPECT_EQ((Values{{"a", StoredValue("x = 1", "hash-1", false, true)}, {"b", StoredValue("y = 2", "hash-2", false, true)}}),
              service.getData());
    EXPECT_FALSE(service.isSaved());
}

TEST_F(StorageServiceTest, FailuresKeepTheRequestedMapAndTheirStatusUntilCleared)
{
    // A null body queues nothing, so the fake answers by itself with 404 for a state that was not
    // stored. The two cases with status 200 fail while the answer is being read, which is why
    // their expected code stays at -1.
    const struct
    {
        const char* body;
        int status;
        int code;
        const char* message;
    } cases[] = {
        {nullptr, 0, 404, "404 Not Found"},
        {"{}", 200, -1, "JSON parse error when parsing storage"},
        {R"([{"hash":"h","key":"k","value":"a+b"}])", 200, -1, ""},
        {"", 500, 500, "500 Internal Server Error"},
    };
    for (const auto& c : cases) {
        if (c.body)
            fakeCloud().queue({"GET", STATE, c.status, {}, c.body});
        // A new service for each case, so that no status or exception is left from the case
        // before.
        StorageService service(device.ptr());
        const Values asked{{"k", StoredValue("mine")}};
        ASSERT_TRUE(service.load(asked, false));
        EXPECT_EQ(StorageService::Failed, settled(service)) << c.message;
        EXPECT_EQ("Failed", service.getStatusString());
        EXPECT_EQ(c.code, service.getHTTPStatus()) << c.message;
        EXPECT_STREQ(c.message, service.getException().what());
        EXPECT_EQ(asked, service.getData());
        EXPECT_FALSE(service.isLoaded());

        // A new request keeps the last failure's status until clear.
        ASSERT_TRUE(service.save(asked, true));
        // The save succeeds, so the status is Ok, yet getHTTPStatus() still gives the load's code,
        // for example 404 in the first case.
        EXPECT_EQ(StorageService::Ok, service.getStatus());
        EXPECT_TRUE(service.isSaved());
        EXPECT_EQ(c.code, service.getHTTPStatus());
        service.clear();
        EXPECT_EQ(StorageService::Ok, service.getStatus());
        EXPECT_TRUE(service.getData().empty());
        EXPECT_EQ(-1, service.getHTTPStatus());
        EXPECT_STREQ("", service.getException().what());
        EXPECT_FALSE(service.isSaved());
        // The save above went to the fake, so the next case begins with a reset cloud, services
        // offered again and a new login.
        fakeCloud().reset();
        cloudtest::offerServices({"identityLevel2", "storage"});
        device->login();
    }
}

// A clear during a running load cancels it: the next request starts at once, and the
// load's late answer is dropped, whether it ran on a worker or on a thread of the caller's.
TEST_F(StorageServiceTest, AClearCancelsTheRunningRequestWithoutWaitingForIt)
{
    // The load answers with key "a" and hash "h1", the save uses "b" and "h2", so a late load that
    // got through would show in the final map.
    const std::string loaded = R"([{"hash":"h1","key":"a","value":")" + compressed("from-load") + "\"}]";
    for (const bool synchronous : {false, true}) {
        SCOPED_TRACE(synchronous);
        fakeCloud().reset();
        cloudtest::offerServices({"identityLevel2", "storage"});
        device->login();
        StorageService service(device.ptr());
        fakeCloud().queue({"GET", STATE, 200, {}, loaded, true});
        fakeCloud().queue({"POST", STATE, 200, {}, R"([{"hash":"h2","key":"b"}])", true});
        // A synchronous load blocks its caller until the answer comes, so it needs a thread of its
        // own while this one clears and releases. It still returns true although it is cancelled.
        std::thread caller;
        if (synchronous)
            caller = std::thread([&] { EXPECT_TRUE(service.load({{"a", StoredValue()}}, true)); });
        else
            ASSERT_TRUE(service.load({{"a", StoredValue()}}, false));
        // Kept in a variable and asserted only after the join: an early return here would destroy
        // a joinable std::thread, which ends the program.
        const bool held = fakeCloud().waitUntilHeld(STATE);

        service.clear();
        EXPECT_EQ(StorageService::Ok, service.getStatus());
        EXPECT_TRUE(service.getData().empty());
        const Values saved{{"b", StoredValue("from-save")}};
        // Without the clear this save would be refused, as in the first test.
        EXPECT_TRUE(service.save(saved, false));
        // Neither clear nor save waited for the load.
        size_t stillHeld = 0;
        // A GET still marked as held at this point proves that both calls returned before the load
        // was answered.
        for (const auto& entry : fakeCloud().journal())
            stillHeld += entry.method == "GET" && entry.state == "held";
        EXPECT_EQ(StorageService::Updating, service.getStatus());
        EXPECT_EQ(saved, service.getData());

        // Releases by method, so the held POST stays held and the service stays in Updating for
        // the next checks.
        EXPECT_EQ(held ? 1 : 0, fakeCloud().release("GET"));
        if (caller.joinable()) {
            caller.join();
            // The load has ended: it changed nothing.
            EXPECT_EQ(StorageService::Updating, service.getStatus());
            EXPECT_EQ(saved, service.getData());
            EXPECT_FALSE(service.isLoaded());
        }
        // The answered load may still show as held: wait for the save itself.
        ASSERT_TRUE(testsupport::soon([] {
            // release("POST") can only count a request that has already arrived, and the save's
            // worker may not have sent it yet.
            for (const auto& entry : fakeCloud().journal())
                if (entry.method == "POST" && entry.state == "held")
                    return true;
            return false;
        }));
        EXPECT_EQ(1, fakeCloud().release("POST"));
        EXPECT_EQ(StorageService::Ok, settled(service));
        ASSERT_TRUE(held);
        EXPECT_EQ(1u, stillHeld);
        EXPECT_TRUE(service.isSaved());
        EXPECT_FALSE(service.isLoaded());
        // The value is the one given to save and the hash comes from the POST's answer; nothing of
        // "a" is left.
        EXPECT_EQ((Values{{"b", StoredValue("from-save", "h2", false, true)}}), service.getData());
    }
}

TEST_F(StorageServiceTest, SavesInARowCarryTheHashesForward)
{
    StorageService service(device.ptr());
    ASSERT_TRUE(service.save({{"s", StoredValue("v = 1")}}, false));
    EXPECT_EQ(StorageService::Ok, settled(service));
    EXPECT_TRUE(service.isSaved());
    // The map read back holds hash-1. Only the value is changed, so the hash goes along into the
    // second save.
    Values next = service.getData();
    EXPECT_EQ((Values{{"s", StoredValue("v = 1", "hash-1", false, true)}}), next);
    next["s"].value = "v = 2";
    // The first worker is joined as the second takes its place.
    ASSERT_TRUE(service.save(next, false));
    EXPECT_EQ(StorageService::Ok, settled(service));
    EXPECT_EQ((Values{{"s", StoredValue("v = 2", "hash-2", false, true)}}), service.getData());
    const auto journal = fakeCloud().journal();
    // The last journal entry is the second save, and its body must name the hash that the first
    // one received.
    EXPECT_NE(std::string::npos, journal.back().body.find("&hash=hash-1&force=false")) << journal.back().body;
}

TEST_F(StorageServiceTest, WithoutAnIdentityRequestsFailAndSendNothing)
{
    StorageService service(nullptr);
    const size_t before = storageRequests();
    for (const bool synchronous : {true, false}) {
        // True means only that the request was accepted; the missing identity shows up as the
        // Failed status, with no HTTP code.
        ASSERT_TRUE(service.load({{"k", StoredValue()}}, synchronous));
        EXPECT_EQ(StorageService::Failed, settled(service));
        EXPECT_EQ(-1, service.getHTTPStatus());
        ASSERT_TRUE(service.save({{"k", StoredValue("v")}}, synchronous));
        EXPECT_EQ(StorageService::Failed, settled(service));
        EXPECT_EQ((Values{{"k", StoredValue("v")}}), service.getData());
    }
    EXPECT_EQ(before, storageRequests());

    // The same service works once it has an identity; the four failed requests before do not block
    // it.
    service.setIdentity(device.ptr());
    ASSERT_TRUE(service.save({{"k", StoredValue("v")}}, true));
    EXPECT_EQ(StorageService::Ok, service.getStatus());
}

TEST_F(StorageServiceTest, DeletingTheServiceWaitsForItsWorker)
{
    // The held answer keeps the worker busy at the moment the service is destroyed.
    fakeCloud().queue({"POST", STATE, 200, {}, R"([{"hash":"h","key":"k"}])", true});
    auto service = std::make_unique<StorageService>(device.ptr());
    ASSERT_TRUE(service->save({{"k", StoredValue("v")}}, false));
    ASSERT_TRUE(fakeCloud().waitUntilHeld(STATE));
    // reset() blocks until the worker ends, so the release has to come from another thread; after
    // reset() on this thread it would come too late.
    std::thread releaser([] { fakeCloud().release(); });
    service.reset();
    releaser.join();
    const auto journal = fakeCloud().journal();
    EXPECT_EQ("released", journal.back().state);
}

} // namespace
