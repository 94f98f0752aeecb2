/*
 * Drives ZelvorChannel from both of its sides, Lua scripts and direct C++ calls, against a fake
 * cloud server. The fixture builds a fresh Lua state and cloud configuration for each test, and a
 * test then calls offerChannel() before make() if it wants the channel service to exist. Callbacks
 * reach Lua functions that append to the global "events" table, which the tests read back as one
 * joined string. Stored data is checked independently by decrypting the file with the openssl
 * command line tool.
 */
#include "services/cloud/ZelvorChannel.h"

#include "channel/ChannelUtils.h"
#include "cloud/Cloud.h"
#include "services/cloud/CloudConfiguration.h"
#include "lang/event.h"
#include "lua/LuaException.h"
#include "lua/LuaState.h"
#include "util/Base16.h"

#include "support/Files.h"
#include "support/cloud/FakeCloud.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

using testsupport::fakeCloud;

// 32 bytes, the key length AES-256 needs. The cast wraps modulo 256: index 13 gives 251, index 14
// gives 258, stored as 2.
const std::vector<uint8_t> KEY = [] {
    std::vector<uint8_t> key(32);
    for (size_t i = 0; i < key.size(); ++i)
        key[i] = static_cast<uint8_t>(0xA0 + i * 7);
    return key;
}();

// The script side: every member notes its call in "events".
const char* const SCRIPT = R"(
events = {}
local function note(...) local t = {...} events[#events + 1] = table.concat(t, ",") end
ZelvorChannel.onServiceAvailabilityChanged = function() note("available") end
ZelvorChannel.onChannelLoadingFailed = function() note("failed") end
ZelvorChannel.onChannelShown = function() note("shown") end
ZelvorChannel.onChannelClosed = function() note("closed") end
ZelvorChannel.onNewChannelContentUpdated = function(n) note("count", n) end
ZelvorChannel.onRemoteNotificationReceived = function(p) note("notification", p) end
)";

class ZelvorChannelTest : public testsupport::FakeCloudTest
{
protected:
    void SetUp() override
    {
        testsupport::FakeCloudTest::SetUp();
        lang::event::clearEvents();
        cirrel::Cloud::setServerUrl(fakeCloud().url(""));
        // Values such as BASE_URL and videoAdsRatio sit at namespace scope and outlive a fixture,
        // so they are reset both here and in TearDown().
        channel::resetDefaults();
        std::remove(file().c_str());
        // A leftover ".bad" file could satisfy the bad-length test without the channel having set
        // anything aside.
        std::remove((file() + ".bad").c_str());
        state = new lua::LuaState;
        configuration = std::make_unique<CloudConfiguration>(nullptr, "Catapax", "3.2.0",
                                                             testsupport::FakeCloud::CLIENT_SECRET, "", "");
    }
    void TearDown() override
    {
        // The channel was built with a raw pointer to the configuration, so its reference is
        // dropped before the configuration is destroyed.
        object = nullptr;
        configuration.reset();
        lang::event::clearEvents();
        cirrel::Cloud::setServerUrl("");
        channel::resetDefaults();
        testsupport::FakeCloudTest::TearDown();
    }

    // The identity service offers the channel at the fake's channel service.
    void offerChannel()
    {
        util::JSON identity = fakeCloud().state("identity");
        // Replaces the whole service list, so the channel is the only service offered. The ratio
        // is sent as the string "4" and is expected to arrive as the number 4.
        identity["services"] = util::JSON::ArrayType{util::JSON(util::JSON::ObjectType{
            {"name", util::JSON("channel")},
            {"url", util::JSON("{base}/channel/1.0/")},
            {"parameters", util::JSON(util::JSON::ObjectType{{"front", util::JSON("{base}/front/channel")},
                                                             {"videoAdsRatio", util::JSON("4")}})}})};
        fakeCloud().seed("identity", identity);
        configuration->fetchCloudConfiguration();
        ASSERT_TRUE(configuration->isConfigurationLoaded());
    }

    void make()
    {
        object = new ZelvorChannel(configuration.get(), state.ptr(), nullptr, nullptr, "assets", KEY);
        // Must follow the constructor, because the script assigns to fields of the ZelvorChannel
        // table. It also empties "events", so callbacks fired during construction are not
        // recorded.
        run(SCRIPT);
    }

    void run(const std::string& chunk) { state->compile(chunk.data(), static_cast<int>(chunk.size()), "case", nullptr); }
    std::string eval(const std::string& expression)
    {
        // The value passes through the global "result", and tostring() lets booleans and numbers
        // be compared as text, such as "false" or "3".
        run("result = tostring(" + expression + ")");
        return state->globals().getString("result");
    }

    static std::string file() { return fakeCloud().appdataFile("channel.json"); }

    // The file through openssl.
    static std::string decrypted(int* status)
    {
        // Error output is merged into the returned text, so a failed decryption shows its reason
        // in the assertion message.
        std::string out;
        *status = testsupport::runCommand(
            "openssl enc -d -aes-256-cbc -K " + util::Base16::encode(std::string(KEY.begin(), KEY.end())) +
                " -iv 00000000000000000000000000000000 -in '" + file() + "' 2>&1",
            &out);
        return out;
    }

    lang::Ptr<lua::LuaState> state;
    std::unique_ptr<CloudConfiguration> configuration;
    lang::Ptr<ZelvorChannel> object;
};

TEST_F(ZelvorChannelTest, BeforeTheServiceEveryMethodIsANoOpAndNotificationsGoToTheScript)
{
    // offerChannel() is deliberately not called, so the configuration has not been fetched.
    make();
    EXPECT_EQ("false", eval("ZelvorChannel.isAvailable()"));
    EXPECT_EQ("false", eval("ZelvorChannel.updateNewContent()"));
    EXPECT_EQ("0", eval("ZelvorChannel.numOfNewContent()"));
    EXPECT_EQ("false", eval("ZelvorChannel.isChannelViewOpened()"));
    run("ZelvorChannel.openChannelView('p', 'a', '', 10, 10, '', 'menu')");
    run("ZelvorChannel.onMenuInitialised()");
    object->onRemoteNotificationReceived("{\"x\":1}");
    EXPECT_EQ("notification,{\"x\":1}", eval("table.concat(events, ';')"));
    // The fourth argument is numeric in the accepted call above; a word there must raise an error
    // even though the method otherwise does nothing.
    EXPECT_THROW(run("ZelvorChannel.openChannelView('p', 'a', '', 'w', 10, '', 'menu')"), lua::LuaException);
    EXPECT_FALSE(testsupport::fileExists(file()));
}

TEST_F(ZelvorChannelTest, TheServiceMakesTheControllerWhoseDataIsKeptEncrypted)
{
    offerChannel();
    make();
    // The constructor made the controller before the script was there; a later call does nothing more.
    object->initialize();
    EXPECT_EQ("true", eval("ZelvorChannel.isAvailable()"));
    EXPECT_EQ(fakeCloud().url("/channel/1.0/"), channel::BASE_URL);
    EXPECT_EQ(4, channel::videoAdsRatio);

    object->getChannel()->updateNewVideos(3, false);
    EXPECT_EQ("count,3", eval("table.concat(events, ';')"));
    EXPECT_EQ("3", eval("ZelvorChannel.numOfNewContent()"));
    object->activate(false);
    int status = -1;
    const std::string plain = decrypted(&status);
    EXPECT_EQ(0, status) << plain;
    EXPECT_EQ(object->getChannel()->getChannelData().toString(false), plain);
    EXPECT_EQ("{\"newVideos\":{\"num\":3}}", plain);
    // With no match the shell passes the pattern on literally and ls fails, so a non-zero status
    // means that no such file exists.
    EXPECT_NE(0, testsupport::runCommand("ls " + file() + ".tmp* 2>/dev/null")) << "no temporary file left";

    // A new object reads it back.
    object = nullptr;
    make();
    EXPECT_EQ("3", eval("ZelvorChannel.numOfNewContent()"));
}

TEST_F(ZelvorChannelTest, AFileOfBadLengthGivesEmptyDataAndIsKeptAside)
{
    // AES-CBC ciphertext comes in 16-byte blocks, so 17 bytes can't be a valid file.
    const std::vector<uint8_t> bad(17, 0x5A);
    testsupport::writeBytes(file(), bad);
    offerChannel();
    make();
    EXPECT_EQ("0", eval("ZelvorChannel.numOfNewContent()"));
    EXPECT_EQ("{}", object->getChannel()->getChannelData().toString(false));
    object->getChannel()->updateNewVideos(1, false);
    object->activate(false);
    // The rejected bytes must survive unchanged under ".bad", while the main file now holds the
    // new count of 1.
    EXPECT_EQ(bad, testsupport::readBytes(file() + ".bad"));
    int status = -1;
    EXPECT_EQ("{\"newVideos\":{\"num\":1}}", decrypted(&status));
    EXPECT_EQ(0, status);
}

TEST_F(ZelvorChannelTest, ANotificationWhileTheChannelIsOpenStaysWithTheChannel)
{
    offerChannel();
    make();
    run("ZelvorChannel.openChannelView('p', 'a', 'en_GB', 320, 480, '', 'push')");
    EXPECT_EQ("true", eval("ZelvorChannel.isChannelViewOpened()"));
    EXPECT_EQ("push", object->getChannel()->getConfig().entryPoint);
    object->onRemoteNotificationReceived("{}");
    // Joining an empty table gives "", so neither the notification nor any other callback has
    // reached the script.
    EXPECT_EQ("", eval("table.concat(events, ';')"));
    run("ZelvorChannel.cancelChannelViewLoading()");
    EXPECT_EQ("false", eval("ZelvorChannel.isChannelViewOpened()"));
}

} // namespace
