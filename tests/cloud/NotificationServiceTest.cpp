/*
 * Checks cirrel::NotificationService in two parts: registering a device with the push service, and
 * reading the service entry out of a remote notification's payload. The registration tests log a
 * device in against the fake cloud, then compare the requests it journalled or the exceptions
 * raised. The payload test needs no cloud; it runs a table through the two static parsers and also
 * checks what each of them logs.
 */
#include "cloud/CloudServiceException.h"
#include "cloud/Utils.h"
#include "cloud/notifications/NotificationService.h"

#include "ServicesFixture.h"
#include "support/LogCapture.h"
#include "support/cloud/FakeCloud.h"

#include <gtest/gtest.h>

namespace {

using testsupport::fakeCloud;

class NotificationServiceTest : public testsupport::FakeCloudTest
{
protected:
    void SetUp() override
    {
        testsupport::FakeCloudTest::SetUp();
        // The services must be offered before the device logs in, as the login is what makes the
        // device take up the list.
        cloudtest::offerServices({"storage", "push", "identityLevel2"});
        device = cloudtest::loggedInDevice();
    }

    lang::Ptr<cirrel::ZelvorDeviceIdentity> device;
};

TEST_F(NotificationServiceTest, RegisterAndUnregisterReachThePushService)
{
    cirrel::NotificationService service(device.ptr(), "tok/+= \xc3\xa9");
    service.registerDevice();
    service.unregisterDevice();

    std::vector<testsupport::FakeCloud::JournalEntry> journal;
    // The login's own requests are in the journal too, so just the paths that begin with /push/
    // are kept.
    for (auto& e : fakeCloud().journal())
        if (e.path.rfind("/push/", 0) == 0)
            journal.push_back(e);
    ASSERT_EQ(2u, journal.size());
    EXPECT_EQ("/push/register", journal[0].target);
    EXPECT_EQ("POST", journal[0].method);
    EXPECT_EQ(device->getAccessTokenValue(), journal[0].header("X-Access-Token"));
    // The token mixes reserved characters, a space and a two-byte UTF-8 letter, and each such byte
    // must be escaped: the space becomes %20, not a plus. The service ids come out in alphabetical
    // order, not in the order they were offered.
    EXPECT_EQ("messageToken=tok%2F%2B%3D%20%C3%A9&utcOffset=" + cirrel::Utils::getOffsetFromUTC() +
                  "&serviceIds=identityLevel2&serviceIds=push&serviceIds=storage",
              journal[0].body);
    EXPECT_EQ("/push/unregister", journal[1].target);
    EXPECT_EQ("POST", journal[1].method);
    EXPECT_EQ("", journal[1].body);
    EXPECT_EQ(device->getAccessTokenValue(), journal[1].header("X-Access-Token"));

    const util::JSON requests = fakeCloud().state("push").get("requests");
    ASSERT_EQ(2u, requests.getArray().size());
    // The fake service's decoded form gives back the original token, so the escaping survives a
    // round trip.
    EXPECT_EQ("tok/+= \xc3\xa9", requests[0u].get("form")[0u].getString(1u));
    EXPECT_EQ("unregister", requests[1u].getString("path"));
}

TEST_F(NotificationServiceTest, RefusalsAndAMissingServiceRaise)
{
    cirrel::NotificationService service(device.ptr(), "t1");
    fakeCloud().queue({"POST", "/push/register", 500, {}, ""});
    try {
        service.registerDevice();
        ADD_FAILURE() << "no failure";
    } catch (const cirrel::CloudServiceException& e) {
        EXPECT_STREQ("500 Internal Server Error", e.what());
        EXPECT_EQ(500, e.code);
    }
    cloudtest::offerServices({"storage"});
    // Without this login the device would still know the push service from its earlier one.
    device->login();
    // Counted after the login, so that any difference could come from the two refused calls alone.
    const size_t before = fakeCloud().journal().size();
    for (const bool reg : {true, false})
        try {
            reg ? service.registerDevice() : service.unregisterDevice();
            ADD_FAILURE() << "no failure";
        } catch (const cirrel::CloudServiceException& e) {
            EXPECT_EQ(-1, e.code);
        }
    EXPECT_EQ(before, fakeCloud().journal().size());
}

TEST(RemoteNotificationPayload, ServiceIdAndInfo)
{
    // The logged column is about the id parser. A payload without a service object gives empty
    // results silently, while broken JSON, or an id that is not a string such as 7, is logged and
    // gives an empty id.
    const struct
    {
        const char* payload;
        const char* id;
        std::vector<std::string> info;
        bool logged;
    } cases[] = {
        {R"({"service":{"id":"channel","episode":3},"aps":{}})", "channel", {"episode", "id"}, false},
        {R"({"service":{"episode":3}})", "", {"episode"}, false},
        {R"({"aps":{"alert":"hi"}})", "", {}, false},
        {R"({"service":"channel"})", "", {}, false},
        {"[1]", "", {}, false},
        {"", "", {}, false},
        {"{not json", "", {}, true},
        {R"({"service":{"id":7}})", "", {"id"}, true},
    };
    for (const auto& c : cases) {
        testsupport::LogCapture log;
        EXPECT_EQ(c.id, cirrel::NotificationService::serviceIdFromRemoteNotification(c.payload)) << c.payload;
        EXPECT_EQ(c.logged ? 1u : 0u, log.count(1, "Can't parse the JSON layload of a remote notification"))
            << c.payload << log.dump();
        // Separates the two parsers, so that the check below counts just the second one's
        // messages.
        log.clear();
        std::vector<std::string> keys;
        // The members come in key order, so "episode" precedes "id" although the first payload has
        // them the other way round.
        for (const auto& member : cirrel::NotificationService::serviceInfoFromRemoteNotification(c.payload))
            keys.push_back(member.first);
        EXPECT_EQ(c.info, keys) << c.payload;
        // Reading the members does not look at the type of the id, so {"id":7} is logged by the id
        // parser but not here.
        const bool infoLogs = std::string(c.payload) == "{not json";
        EXPECT_EQ(infoLogs ? 1u : 0u, log.size()) << c.payload << log.dump();
    }
    // Values keep their JSON type: the number 3 is read back as an int.
    EXPECT_EQ(3, cirrel::NotificationService::serviceInfoFromRemoteNotification(R"({"service":{"n":3}})").at("n").getInt());
}

} // namespace
