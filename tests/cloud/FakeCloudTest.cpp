/*
 * Tests the controls of the fake cloud that other tests rely on: queued replies, held requests,
 * the journal and reset. Requests go through the real cloud client, and the results are checked
 * both in the client's answer and in the journal.
 */
#include "cloud/Cloud.h"
#include "cloud/HttpClient.h"
#include "cloud/Request.h"

#include "support/cloud/FakeCloud.h"

#include <gtest/gtest.h>

#include <thread>
#include <unistd.h>

namespace {

using testsupport::fakeCloud;

class FakeCloudControl : public testsupport::FakeCloudTest
{
protected:
    // Polls the journal (bounded) until the request to path is held.
    static bool heldSoon(const std::string& path)
    {
        // 400 rounds of 25 ms bound the wait at about ten seconds.
        for (int i = 0; i < 400; ++i) {
            for (const auto& e : fakeCloud().journal())
                if (e.path == path && e.state == "held")
                    return true;
            usleep(25000);
        }
        return false;
    }
};

TEST_F(FakeCloudControl, AReleasedRequestGetsItsQueuedReply)
{
    fakeCloud().queue({"POST", "/held", 201, {"X-Late: 1"}, "late", true});
    net::HttpResponse answer;
    std::thread caller([&] { answer = cirrel::Cloud::getClientInstance()->post(cirrel::Request(fakeCloud().url("/held"))); });
    // The result is kept and asserted only after the join, because leaving the test with a running
    // std::thread would end the process.
    const bool held = heldSoon("/held");
    EXPECT_EQ(held ? 1 : 0, fakeCloud().release("POST", "/held"));
    caller.join();
    ASSERT_TRUE(held);
    EXPECT_EQ(201, answer.statusCode);
    EXPECT_EQ("late", answer.body);
    const auto journal = fakeCloud().journal();
    ASSERT_EQ(1u, journal.size());
    EXPECT_EQ("released", journal[0].state);
    EXPECT_EQ(201, journal[0].status);
}

TEST_F(FakeCloudControl, QueuedRepliesAreTakenInOrderAndResetForgetsThem)
{
    fakeCloud().queue({"GET", "/q", 200, {}, "first"});
    fakeCloud().queue({"GET", "/q", 202, {}, "second"});
    fakeCloud().queue({"GET", "/r", 203, {}, "other"});
    cirrel::HttpClient& client = *cirrel::Cloud::getClientInstance();
    EXPECT_EQ("first", client.get(cirrel::Request(fakeCloud().url("/q"))).body);
    EXPECT_EQ(202, client.get(cirrel::Request(fakeCloud().url("/q"))).statusCode);
    // Both replies for this path are used up, and each serves one request, so the fake's own 404
    // returns.
    EXPECT_EQ(404, client.get(cirrel::Request(fakeCloud().url("/q"))).statusCode);
    // POST to a path queued for GET is not answered by it.
    EXPECT_EQ(404, client.post(cirrel::Request(fakeCloud().url("/r"))).statusCode);
    fakeCloud().reset();
    EXPECT_TRUE(fakeCloud().journal().empty());
    // The reply queued for GET on this path was still unused, so the 404 shows that reset dropped
    // it.
    EXPECT_EQ(404, client.get(cirrel::Request(fakeCloud().url("/r"))).statusCode);
    EXPECT_THROW(fakeCloud().state("no-such-service"), std::runtime_error);
}

} // namespace
