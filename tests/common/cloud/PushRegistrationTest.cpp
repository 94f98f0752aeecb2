/*
 * Checks that registerForNotificationService sends one register or unregister request to the push
 * service, and that a failed request ends in the log. SetUp seeds the services through offer()
 * before device() logs in, because the login hands them out. The tests then read the fake's
 * journal through pushTargets() to see which requests arrived, in order.
 */
#include "PushRegistration.h"

#include "cloud/ZelvorDeviceIdentity.h"

#include "support/LogCapture.h"
#include "support/cloud/FakeCloud.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using testsupport::fakeCloud;

class PushRegistrationTest : public testsupport::FakeCloudTest
{
protected:
    void SetUp() override
    {
        testsupport::FakeCloudTest::SetUp();
        offer({"push", "storage"});
    }

    // The services the fake's device logins are offered.
    static void offer(const std::vector<std::string>& names)
    {
        util::JSON state = fakeCloud().state("identity");
        util::JSON::ArrayType services;
        for (const std::string& name : names) {
            util::JSON service;
            service["name"] = name;
            service["url"] = "{base}/" + name + "/";
            services.push_back(service);
        }
        state["services"] = services;
        fakeCloud().seed("identity", state);
    }

    static lang::Ptr<cirrel::Identity> device()
    {
        lang::Ptr<cirrel::ZelvorDeviceIdentity> d(new cirrel::ZelvorDeviceIdentity(
            fakeCloud().url(""), "Catapax", "3.2.0", testsupport::FakeCloud::CLIENT_SECRET, "", "", "", ""));
        d->login();
        // The second pointer holds its own reference, so the identity outlives d.
        return lang::Ptr<cirrel::Identity>(d.ptr());
    }

    static std::vector<std::string> pushTargets()
    {
        std::vector<std::string> targets;
        // A search back from position 0 can match only at the start, so this keeps the paths that
        // begin with "/push/".
        for (const auto& e : fakeCloud().journal())
            if (e.path.rfind("/push/", 0) == 0)
                targets.push_back(e.target);
        return targets;
    }
};

TEST_F(PushRegistrationTest, RegistersAndUnregistersOnlyWithIdentityAndToken)
{
    const lang::Ptr<cirrel::Identity> identity = device();
    testsupport::LogCapture log;
    // The first field chooses between registering and unregistering. The last two calls lack a
    // token or an identity, so they must send nothing and log nothing.
    registerForNotificationService({true, "token-1", identity});
    registerForNotificationService({false, "token-1", identity});
    registerForNotificationService({true, "", identity});
    registerForNotificationService({true, "token-1", nullptr});
    EXPECT_EQ((std::vector<std::string>{"/push/register", "/push/unregister"}), pushTargets());
    EXPECT_TRUE(log.messages().empty());
}

TEST_F(PushRegistrationTest, FailuresAreLoggedNotThrown)
{
    const lang::Ptr<cirrel::Identity> identity = device();
    testsupport::LogCapture log;
    // The queued 500 answers the next matching request, so each call below meets its own failure.
    fakeCloud().queue({"POST", "/push/register", 500, {}, ""});
    EXPECT_NO_THROW(registerForNotificationService({true, "token-1", identity}));
    fakeCloud().queue({"POST", "/push/unregister", 500, {}, ""});
    EXPECT_NO_THROW(registerForNotificationService({false, "token-1", identity}));
    const auto lines = log.lines();
    ASSERT_EQ(2u, lines.size());
    for (const auto& line : lines) {
        EXPECT_EQ(2, line.priority);
        EXPECT_EQ("registerForNotificationService", line.function);
        // A failed unregister is logged with the same text as a failed register, so one prefix
        // fits both lines.
        EXPECT_EQ(0u, line.message.rfind("Can't registerDevice to Remote Notificaiton Service: ", 0)) << line.message;
    }
}

} // namespace
