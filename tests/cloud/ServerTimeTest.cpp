/*
 * Checks how the server time is fetched and parsed. One test goes through the fake cloud with a
 * logged-in device identity, whose access token must travel with the request; the other hands
 * reply texts straight to parseReply and needs no server.
 */
#include "cloud/CloudServiceException.h"
#include "cloud/Time.h"
#include "cloud/ZelvorDeviceIdentity.h"
#include "lang/Ptr.h"
#include "util/JSON.h"

#include "support/cloud/FakeCloud.h"

#include <gtest/gtest.h>

namespace {

using testsupport::fakeCloud;

using ServerTimeTest = testsupport::FakeCloudTest;

TEST_F(ServerTimeTest, AsksTheUserIdentityServiceWithTheIdentitysToken)
{
    lang::Ptr<cirrel::ZelvorDeviceIdentity> device(new cirrel::ZelvorDeviceIdentity(
        fakeCloud().url(""), "Catapax", "3.2.0", testsupport::FakeCloud::CLIENT_SECRET, "", "", "", ""));
    device->login();
    // The state is read, changed and seeded back as a whole, so its other members survive.
    util::JSON state = fakeCloud().state("identityLevel2");
    state["time"] = 1367411696.0;
    fakeCloud().seed("identityLevel2", state);
    EXPECT_EQ(1367411696, cirrel::Time(device.ptr()).get());
    const auto request = fakeCloud().journal().back();
    EXPECT_EQ("/identityLevel2/time", request.path);
    EXPECT_EQ(device->getAccessTokenValue(), request.header("X-Access-Token"));

    // The queued reply is used for the next request to this path, ahead of the seeded time.
    fakeCloud().queue({"GET", "/identityLevel2/time", 404, {}, ""});
    try {
        cirrel::Time(device.ptr()).get();
        ADD_FAILURE() << "no failure";
    } catch (const cirrel::CloudServiceException& e) {
        EXPECT_EQ(404, e.code);
    }
}

TEST(ServerTimeReply, TheTimeMemberOrMinusOneWhereThereIsNoTimeInRange)
{
    // Parsing does not need an identity, so null will do here.
    cirrel::Time time(nullptr);
    EXPECT_EQ(1367411696, time.parseReply(R"({"time":1367411696,"other":"x"})"));
    EXPECT_EQ(1, time.parseReply(R"({"time":1})"));
    // The largest time accepted; one more already gives -1, as do zero, negative numbers and
    // fractions.
    EXPECT_EQ(2147483647, time.parseReply(R"({"time":2147483647})"));
    for (const char* none : {"<html>", R"({"time":-5})", R"({"time":0})", R"({"time":2147483648})",
                             R"({"time":4294967296})", R"({"time":1e300})", R"({"time":-1e300})", R"({"time":1.5})"})
        EXPECT_EQ(-1, time.parseReply(none)) << none;
    // These replies throw instead of giving -1, so a caller has two kinds of failure to handle.
    for (const char* bad : {R"({"now":1})", R"({"time":"1"})", "", "[1]"})
        EXPECT_THROW(time.parseReply(bad), util::JSON::JSONException) << bad;
}

} // namespace
