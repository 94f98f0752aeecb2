/*
 * Checks how CloudConfiguration logs in on a background thread: when a login starts, what callers
 * see while it runs, and when a failed one is repeated. Polling isConfigurationLoaded() drives it
 * all: a call that finds nothing loaded may start the login and returns false, and later calls
 * pick up the result. The tests control timing with a reply that the fake server holds until it is
 * released and with a fixed cirrel::Clock. They count the requests on the access path to tell how
 * many logins were made.
 */
#include "services/cloud/CloudConfiguration.h"

#include "cloud/Clock.h"
#include "cloud/Cloud.h"

#include "support/Poll.h"
#include "support/cloud/FakeCloud.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <functional>
#include <memory>

namespace {

using testsupport::soon;

using testsupport::fakeCloud;

const char* const ACCESS = "/identity/2.0/access";

class CloudConfigurationTest : public testsupport::FakeCloudTest
{
protected:
    void SetUp() override
    {
        testsupport::FakeCloudTest::SetUp();
        cirrel::Cloud::setServerUrl(fakeCloud().url(""));
    }

    void TearDown() override
    {
        // The clock setting is global, so it is dropped here lest a time fixed by one test reach
        // the next.
        cirrel::Clock::setSeconds(std::nullopt);
        cirrel::Cloud::setServerUrl("");
        testsupport::FakeCloudTest::TearDown();
    }

    static std::unique_ptr<CloudConfiguration> make()
    {
        return std::make_unique<CloudConfiguration>(nullptr, "Catapax", "3.2.0", testsupport::FakeCloud::CLIENT_SECRET,
                                                    "generic_china", "");
    }

    // The next device login waits in the fake until released, then gets a token
    // the fake's other services accept.
    static void holdNextLogin()
    {
        // The held reply is fixed text, so the token it carries has to be entered in the fake's
        // identity state separately.
        util::JSON state = fakeCloud().state("identity");
        state["tokens"]["held-token"]["kind"] = "device";
        state["tokens"]["held-token"]["expires"] = 0.0;
        fakeCloud().seed("identity", state);
        fakeCloud().queue(
            {"POST", ACCESS, 200, {}, R"({"accessToken":"held-token","refreshToken":"r","expiresIn":0})", true});
    }

    static std::string accessState()
    {
        // The first journal entry for the path decides; "none" means that no login has arrived.
        for (const auto& e : fakeCloud().journal())
            if (e.path == ACCESS)
                return e.state;
        return "none";
    }
};

TEST_F(CloudConfigurationTest, OneLoginThreadAndTheFrameNeverWaitsForIt)
{
    auto configuration = make();
    holdNextLogin();
    EXPECT_FALSE(configuration->isConfigurationLoaded());
    ASSERT_TRUE(fakeCloud().waitUntilHeld(ACCESS));
    // The reply is released only after this loop, so any call that waited for the login would hang
    // here.
    for (int frame = 0; frame < 3; ++frame) {
        EXPECT_FALSE(configuration->isConfigurationLoaded());
        EXPECT_FALSE(configuration->isServiceAvailable(CloudConfiguration::identityLevel2()));
        EXPECT_EQ("", configuration->getIdentity()->getAccessTokenValue());
        EXPECT_TRUE(configuration->isLoginInProgress());
    }
    EXPECT_EQ("held", accessState());
    EXPECT_EQ(1u, fakeCloud().requests(ACCESS));

    EXPECT_EQ(1, fakeCloud().release("POST", ACCESS));
    ASSERT_TRUE(soon([&] { return configuration->isConfigurationLoaded(); }));
    EXPECT_FALSE(configuration->isLoginInProgress());
    EXPECT_TRUE(configuration->isServiceAvailable(CloudConfiguration::identityLevel2()));
    EXPECT_EQ(fakeCloud().url("/identityLevel2/"),
              configuration->getServiceConfiguration(CloudConfiguration::identityLevel2()).getUrl());
    EXPECT_EQ("held-token", configuration->getIdentity()->getAccessTokenValue());

    // The host clears the flag once; the logged-in identity sets it again at once.
    configuration->configurationLoaded() = false;
    EXPECT_TRUE(configuration->isConfigurationLoaded());
    EXPECT_FALSE(configuration->isLoginInProgress());
    EXPECT_EQ(1u, fakeCloud().requests(ACCESS));
    // The address must be the same on each call, so identityLevel2() has to return one lasting
    // object.
    EXPECT_EQ(&CloudConfiguration::identityLevel2(), &CloudConfiguration::identityLevel2());
}

TEST_F(CloudConfigurationTest, TheObjectMayGoWhileItsLoginRuns)
{
    auto configuration = make();
    holdNextLogin();
    EXPECT_FALSE(configuration->isConfigurationLoaded());
    ASSERT_TRUE(fakeCloud().waitUntilHeld(ACCESS));
    // This reference keeps the identity alive after the reset and lets the test watch its count
    // fall to one.
    const lang::Ptr<cirrel::Identity> identity = configuration->getIdentity();
    // The reply is still held when this returns, so destroying the configuration does not wait for
    // the login thread.
    configuration.reset();
    EXPECT_EQ("held", accessState());
    EXPECT_EQ(1, fakeCloud().release("POST", ACCESS));
    // The thread finishes on its own record and drops it with the identity's reference.
    ASSERT_TRUE(soon([&] { return identity->references() == 1; }));
    EXPECT_TRUE(identity->isLoggedIn());
    EXPECT_TRUE(identity->isServiceAvailable("identityLevel2"));
}

TEST_F(CloudConfigurationTest, AFailedLoginIsRetriedOnlyMoreThanAMinuteAfterItStarted)
{
    const time_t start = 1'800'000'000;
    // With the clock fixed, the age of the login changes only when the test sets a new time.
    cirrel::Clock::setSeconds(start);
    auto configuration = make();
    fakeCloud().queue({"POST", ACCESS, 500, {}, ""});
    EXPECT_FALSE(configuration->isConfigurationLoaded());
    // The failed login must have ended first, or the checks below would only see that it is still
    // running.
    ASSERT_TRUE(soon([&] { return !configuration->isLoginInProgress(); }));
    EXPECT_EQ(1u, fakeCloud().requests(ACCESS));

    // The limit is exclusive: 60 seconds after the start there is still no new login, and 61 is
    // the first age that allows one.
    for (time_t later : {start + 1, start + 60}) {
        cirrel::Clock::setSeconds(later);
        EXPECT_FALSE(configuration->isConfigurationLoaded());
        EXPECT_FALSE(configuration->isLoginInProgress()) << later - start;
    }
    EXPECT_EQ(1u, fakeCloud().requests(ACCESS));

    cirrel::Clock::setSeconds(start + 61);
    // This call starts the second login and so still returns false. The queued 500 is used up, and
    // the fake now answers normally.
    EXPECT_FALSE(configuration->isConfigurationLoaded());
    ASSERT_TRUE(soon([&] { return configuration->isConfigurationLoaded(); }));
    EXPECT_EQ(2u, fakeCloud().requests(ACCESS));
}

TEST_F(CloudConfigurationTest, ALoggedInIdentityNeedsNoThread)
{
    auto configuration = make();
    // This logs in before it returns, as the request count is checked without any polling.
    configuration->fetchCloudConfiguration();
    EXPECT_EQ(1u, fakeCloud().requests(ACCESS));
    configuration->configurationLoaded() = false;
    ASSERT_TRUE(configuration->getIdentity()->isLoggedIn());
    EXPECT_TRUE(configuration->isConfigurationLoaded());
    EXPECT_FALSE(configuration->isLoginInProgress());
    EXPECT_EQ(1u, fakeCloud().requests(ACCESS));
}

} // namespace
