/*
 * Drives CloudSync saves and loads against the fake cloud's storage service and checks the bytes,
 * the hash and the error status. The setup logs in a device identity, then a user identity built
 * on it, and gives both to the CloudSync. Requests run in the background one at a time, so a test
 * starts one, waits in settled(), and only then reads the status or the loaded value.
 */
#include "services/cloud/CloudSync.h"

#include "cloud/Cloud.h"
#include "cloud/SecureStorage.h"
#include "cloud/ZelvorDeviceIdentity.h"
#include "cloud/ZelvorIdentity.h"
#include "io/ByteArrayOutputStream.h"
#include "lang/Thread.h"

#include "support/cloud/FakeCloud.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace {

using testsupport::fakeCloud;
const char* const STATE = "/storage/state";

class CloudSyncTest : public testsupport::FakeCloudTest
{
protected:
    void SetUp() override
    {
        testsupport::FakeCloudTest::SetUp();
        util::JSON state = fakeCloud().state("identity");
        util::JSON::ArrayType services;
        for (const char* name : {"identityLevel2", "storage"}) {
            util::JSON service;
            service["name"] = name;
            service["url"] = std::string("{base}/") + name + "/";
            services.push_back(service);
        }
        state["services"] = services;
        // The service list is seeded before the device logs in, because the login is what offers
        // it.
        fakeCloud().seed("identity", state);
        device = new cirrel::ZelvorDeviceIdentity(fakeCloud().url(""), "Catapax", "3.2.0",
                                                  testsupport::FakeCloud::CLIENT_SECRET, "", "", "", "");
        device->login();
        cirrel::SecureStorage().set("ZelvorIdentityRefreshToken", "test-user-refresh");
        user = std::make_unique<cirrel::ZelvorIdentity>(device.ptr(), cirrel::ZelvorIdentity::GUEST_MODE_DISABLED);
        user->login();
        sync = std::make_unique<CloudSync>(nullptr, device.ptr());
        sync->setIdentity(user.get());
    }
    void TearDown() override
    {
        // The sync object was given plain pointers to the user and the device, so it goes first,
        // while both still exist.
        sync.reset();
        cirrel::SecureStorage().set("ZelvorIdentityRefreshToken", "");
        // The timeout is global, and one of the tests changes it.
        cirrel::Cloud::setRequestTimeout(0);
        testsupport::FakeCloudTest::TearDown();
    }

    // Waits (bounded) for the running request to end.
    bool settled() const
    {
        // 500 rounds of 20 ms bound the wait to about ten seconds; a request still running then
        // makes the result false.
        for (int i = 0; i < 500 && !sync->isReady() && !sync->hasFailed(); ++i)
            lang::Thread::sleep(20);
        return sync->isReady() || sync->hasFailed();
    }

    bool save(const std::string& text)
    {
        io::ByteArrayOutputStream out;
        // The length is passed explicitly, so zero bytes inside the text are written too.
        out.write(text.data(), static_cast<int>(text.size()));
        return sync->cloudSaveValue(CloudSync::STATE_NAME, out);
    }

    // The hash field of the last posted save.
    static std::string postedHash()
    {
        // Later posts overwrite the value, so the last one wins. "none" tells a missing post or
        // field from a hash that was sent empty.
        std::string hash = "none";
        for (const auto& entry : fakeCloud().journal()) {
            if (entry.path != STATE || entry.method != "POST")
                continue;
            const size_t at = entry.body.find("hash=");
            // In "a=1&hash=xy&b=2" the field is at 4 and the next '&' at 11, so 11 - 4 - 5 = 2
            // characters are taken. Without a following '&' the count is huge and substr stops at
            // the end of the body.
            hash = at == std::string::npos ? "none" : entry.body.substr(at + 5, entry.body.find('&', at) - at - 5);
        }
        return hash;
    }

    // Members are destroyed in reverse order, so each object goes before the ones it was built on.
    lang::Ptr<cirrel::ZelvorDeviceIdentity> device;
    std::unique_ptr<cirrel::ZelvorIdentity> user;
    std::unique_ptr<CloudSync> sync;
};

TEST(CloudSyncKeys, KeysCarryTheNameAfterTheBracketedParts)
{
    EXPECT_EQ("[my]/[client]/CatapaxState", CloudSync::key(CloudSync::STATE_NAME));
    EXPECT_EQ("[my]/[client]/", CloudSync::key(""));
}

TEST_F(CloudSyncTest, SaveThenLoadGivesTheBytesBackAndKeepsTheHash)
{
    // The text holds an escaped zero as two characters and also a real zero byte, so handling it
    // as a C string would lose the tail.
    const std::string text = std::string("score = 1234567.25\nname = \"a\\0b\"\n") + '\0' + "tail";
    ASSERT_TRUE(save(text));
    // A request runs: the next is refused.
    EXPECT_FALSE(sync->cloudLoadValue(CloudSync::STATE_NAME));
    EXPECT_FALSE(save("other"));
    ASSERT_TRUE(settled());
    ASSERT_TRUE(sync->isReady()) << sync->getErrorId();
    // Nothing has been loaded yet, so the field is sent but empty.
    EXPECT_EQ("", postedHash());

    sync->clearState();
    EXPECT_THROW(sync->getLoadedValue(CloudSync::STATE_NAME), std::out_of_range);
    ASSERT_TRUE(sync->cloudLoadValue(CloudSync::STATE_NAME));
    ASSERT_TRUE(settled());
    ASSERT_TRUE(sync->isReady());
    EXPECT_EQ(text, sync->getLoadedValue(CloudSync::STATE_NAME));
    const util::JSON stored = fakeCloud().state("storage");
    const std::string hash = stored.get("accounts").get("test-user").get("[my]/[client]/CatapaxState").getString("hash");

    // The next save sends the loaded hash back.
    ASSERT_TRUE(save("score = 2"));
    ASSERT_TRUE(settled());
    EXPECT_TRUE(sync->isReady());
    EXPECT_EQ(hash, postedHash());
}

TEST_F(CloudSyncTest, FailuresKeepTheirStatusUntilCleared)
{
    ASSERT_TRUE(sync->cloudLoadValue("Nothing"));
    ASSERT_TRUE(settled());
    EXPECT_TRUE(sync->hasFailed());
    // The HTTP status of the failed request becomes the error id; clearState() puts it back to -1.
    EXPECT_EQ(404, sync->getErrorId());
    sync->clearState();
    EXPECT_TRUE(sync->isReady());
    EXPECT_EQ(-1, sync->getErrorId());

    // Zero selects the default of 30000 and does not reach the cloud as a zero timeout.
    sync->setRequestTimeout(0);
    EXPECT_EQ(30000, cirrel::Cloud::requestTimeout());
    sync->setRequestTimeout(1500);
    EXPECT_EQ(1500, cirrel::Cloud::requestTimeout());
}

} // namespace
