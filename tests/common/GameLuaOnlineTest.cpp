// The script host's cloud objects over a real host, the Java stand-ins and the fake
// cloud: built from the cloud settings, polled by the frame, gone with the host.
#include "core/GameLua.h"
#include "HostFixture.h"
#include "files/KeyProviders.h"

#include "channel/ChannelUtils.h"
#include "services/cloud/AnalyticsManager.h"
#include "cloud/Cloud.h"
#include "services/cloud/CloudConfiguration.h"
#include "services/cloud/CloudSync.h"
#include "cloud/SecureStorage.h"
#include "services/cloud/ZelvorAccount.h"
#include "services/cloud/ZelvorAds.h"
#include "services/cloud/ZelvorChannel.h"
#include "cloud/analytics/EventDispatcher.h"
#include "cloud/analytics/EventQueue.h"
#include "flurry/Flurry.h"
#include "io/AppDataInputStream.h"
#include "lang/Thread.h"
#include "lang/analytics.h"
#include "lang/event.h"
#include "lua/LuaException.h"
#include "lua/LuaState.h"
#include "pf/RemoteNotifications.h"
#include "support/Files.h"
#include "support/LogCapture.h"
#include "support/cloud/FakeCloud.h"
#include "support/jvm/Jvm.h"
#include "support/webview/WebViewStandIn.h"
#include "util/Base64.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using testsupport::fakeCloud;
using Strings = std::vector<std::string>;

// Every event with its table's fields on one line; the script members the host and
// the cloud objects call note themselves.
const char* const SCRIPT = R"(
events = {}
notes = {}
ZelvorAccount = {profile = {}, stats = {}}
CloudSync = {}
progress = {score = 1234567.25, name = 'zelda'}
local function note(text) notes[#notes + 1] = text end
function notifyEventManager(id, t)
  local line = id
  if t ~= nil then
    local keys = {}
    for k in _G.pairs(t) do keys[#keys + 1] = k end
    _G.table.sort(keys)
    for _, k in _G.ipairs(keys) do line = line .. " " .. k .. "=" .. _G.tostring(t[k]) end
  end
  events[#events + 1] = line
end
function update() end
function gamePaused() note('paused') end
function gameResumed() note('resumed') end
function calculatePlaytime() end
if _G.ZelvorChannel then
  _G.ZelvorChannel.onServiceAvailabilityChanged = function() note('channel') end
  _G.ZelvorChannel.onRemoteNotificationReceived = function(p) note('push ' .. p) end
end
if _G.ZelvorAds then _G.ZelvorAds.serviceAvailable = function() note('ads') end end
)";

std::string builtSecret()
{
    char secret[20];
    return setCloudKey(secret);
}

class GameLuaOnlineTest : public testsupport::FakeCloudTest, public hosttest::TestHost
{
protected:
    GameLuaOnlineTest() { options.host = false; }

    void SetUp() override
    {
        testsupport::FakeCloudTest::SetUp();
        setUpHost();
        testwebview::reset();
        for (const char* name : {"IdentityLevel1ConfigCache", "ZelvorIdentityRefreshToken", "IdentityOwnerList",
                                 "IdentityLoggedInUsersList", "CloudUserProfile_default"})
            cirrel::SecureStorage().set(name, "");
        // The host signs its login with the build's own secret.
        util::JSON identity = fakeCloud().state("identity");
        identity["clientSecret"] = builtSecret();
        util::JSON l2, storage, collector, ads, channel, push;
        l2["name"] = "identityLevel2";
        l2["url"] = "{base}/identityLevel2/";
        l2["parameters"]["authenticateFront"] = "{base}/front/authenticate";
        l2["parameters"]["profileFront"] = "{base}/front/profile";
        storage["name"] = "storage";
        storage["url"] = "{base}/storage/";
        collector["name"] = "collector";
        collector["url"] = "{base}/collector/";
        ads["name"] = "ads";
        ads["url"] = "{base}/ads/";
        channel["name"] = "channel";
        channel["url"] = "{base}/channel/1.0/";
        channel["parameters"]["front"] = "{base}/front/channel";
        push["name"] = "push";
        push["url"] = "{base}/push/";
        identity["services"] = util::JSON::ArrayType{l2, storage, collector, ads, channel, push};
        fakeCloud().seed("identity", identity);
        cirrel::Cloud::setServerUrl(fakeCloud().url(""));
        channel::resetDefaults();
        analytics = new flurry::Flurry();
    }

    void TearDown() override
    {
        tearDownHost();
        cirrel::Cloud::setServerUrl("");
        cirrel::Cloud::setRequestTimeout(0);
        channel::resetDefaults();
        testwebview::reset();
        testsupport::FakeCloudTest::TearDown();
    }

    // A new host on a new Lua state, with the test script.
    void makeHost()
    {
        host.reset();
        res = nullptr;
        state = new lua::LuaState();
        // The host's masked image loads its effect from the game bundle; the requests
        // need the fake cloud's CA from its own.
        testjvm::setBundleFolder(CATAPAX_GAME_BUNDLE);
        TestHost::makeHost(context.ptr());
        testjvm::setBundleFolder(fakeCloud().bundleFile(""));
        ASSERT_EQ("", run(SCRIPT));
    }

    Strings take(const char* name)
    {
        Strings out;
        const lua::LuaTable list = host->getTable(name);
        for (int i = 1; !list.isNil(i); ++i)
            out.push_back(list.getString(i));
        host->setTable(name, lua::LuaTable(state.ptr()));
        return out;
    }

    // The host's frames (bounded, about ten seconds) until done is true.
    // Bounded at a minute: logins run on threads of a machine that may be busy.
    bool framesUntil(const std::function<bool()>& done)
    {
        for (int i = 0; i < 3000; ++i) {
            lang::event::process(0.02f);
            host->update(0.02f);
            if (done())
                return true;
            lang::Thread::sleep(20);
        }
        return done();
    }

    // How often each event type is in the device's stored logs and in its uploads.
    static void countLoggedEvents(cirrel::Identity* device, std::map<std::string, int>& counts)
    {
        const auto count = [&](const cirrel::analytics::EventLog& log) {
            for (const auto& e : log.events())
                ++counts[e.type()];
        };
        lang::Ptr<cirrel::analytics::EventQueue> queue(new cirrel::analytics::EventQueue(50));
        cirrel::analytics::EventDispatcher reader(device, queue.ptr(), 10, 50);
        cirrel::analytics::StoredLogs stored;
        reader.loadStoredLogs(stored);
        for (const auto& log : stored.eventlogs())
            count(log);
        const util::JSON collector = fakeCloud().state("collector");
        for (const auto& item : collector.getArray("uploads")) {
            cirrel::analytics::EventLog log;
            ASSERT_TRUE(log.ParseFromString(util::Base64::decode(item.getString())));
            count(log);
        }
    }

    void frames(int n)
    {
        for (int i = 0; i < n; ++i) {
            lang::event::process(0.02f);
            host->update(0.02f);
        }
    }

    bool hasEvent(const std::string& prefix)
    {
        const lua::LuaTable list = host->getTable("events");
        for (int i = 1; !list.isNil(i); ++i)
            if (list.getString(i).rfind(prefix, 0) == 0)
                return true;
        return false;
    }
};

TEST_F(GameLuaOnlineTest, TheAccountArrivesWithTheConfigurationAndComesFromTheCacheNextRun)
{
    testsupport::LogCapture log;
    makeHost();
    ASSERT_NE(nullptr, host->getCloudConfiguration());
    EXPECT_NE(nullptr, host->getAnalytics());
    EXPECT_NE(nullptr, host->getChannel());
    EXPECT_NE(nullptr, host->getAds());
    // Nothing cached yet: no user-identity service, so no account.
    EXPECT_EQ(nullptr, host->getAccount());
    EXPECT_EQ(nullptr, host->getCloudSync());
    EXPECT_EQ("false", eval("saveCloudSettings('progress')"));
    EXPECT_EQ("false", eval("isAccountViewActive()"));

    ASSERT_TRUE(framesUntil([&] { return host->getAccount() != nullptr; }));
    EXPECT_NE(nullptr, host->getCloudSync());
    EXPECT_EQ(Strings{"EID_SERVICE_AVAILABILITY_CHANGED available=true serviceName=identityLevel2"}, take("events"));
    EXPECT_EQ((Strings{"channel", "ads"}), take("notes"));
    EXPECT_TRUE(host->getChannel()->isAvailable());
    frames(3);
    EXPECT_TRUE(take("events").empty()) << "handled once";
    EXPECT_FALSE(log.contains("Zelvor Account not available")) << log.dump();

    // The next run finds the service in the cached configuration.
    const size_t configs = fakeCloud().requests("/identity/2.0/config");
    makeHost();
    EXPECT_NE(nullptr, host->getAccount());
    EXPECT_NE(nullptr, host->getCloudSync());
    EXPECT_TRUE(host->getChannel()->isAvailable());
    ASSERT_TRUE(framesUntil([&] { return fakeCloud().requests("/identity/2.0/config") > configs; }));
    frames(3);
    EXPECT_TRUE(take("events").empty());
}

TEST_F(GameLuaOnlineTest, WithoutTheUserIdentityServiceTheAccountNeverComes)
{
    util::JSON identity = fakeCloud().state("identity");
    util::JSON::ArrayType services;
    const util::JSON::ArrayType offered = identity.getArray("services");
    for (const util::JSON& service : offered)
        if (service.getString("name") != "identityLevel2")
            services.push_back(service);
    identity["services"] = services;
    fakeCloud().seed("identity", identity);
    testsupport::LogCapture log;
    makeHost();
    ASSERT_TRUE(framesUntil([&] { return log.contains(2, "Zelvor Account not available with this configuration"); }))
        << log.dump();
    EXPECT_EQ(Strings{}, take("events"));
    EXPECT_EQ((Strings{"channel", "ads"}), take("notes"));
    EXPECT_EQ(nullptr, host->getAccount());
    EXPECT_EQ(nullptr, host->getCloudSync());
}

TEST_F(GameLuaOnlineTest, AHostWithoutACloudServerHasNoCloudObjects)
{
    cirrel::Cloud::setServerUrl("");
    makeHost();
    EXPECT_EQ(nullptr, host->getCloudConfiguration());
    EXPECT_EQ(nullptr, host->getAnalytics());
    EXPECT_EQ(nullptr, host->getAccount());
    EXPECT_EQ(nullptr, host->getCloudSync());
    EXPECT_EQ(nullptr, host->getChannel());
    EXPECT_EQ(nullptr, host->getAds());
    // Every account function is harmless, the queries answer false.
    ASSERT_EQ("", run("loginZelvorId(true, 'login') logoutZelvorId() showProfileView() cancelProfileLoading()"
                      " cancelZelvorIdLogin() setAccountParameter('a', 'b') showProfileViewTemp()"));
    EXPECT_EQ("false", eval("isAccountViewActive()"));
    EXPECT_EQ("false", eval("shouldCloudOverwriteLocalSave()"));
    EXPECT_EQ("false", eval("saveCloudSettings('progress')"));
    EXPECT_EQ("false", eval("loadCloudSettings()"));
    host->setAdsTargeting();
    host->onRemoteNotificationReceived(R"({"service":{"id":"channel"}})");
    host->setScriptCompiled(true);
    host->activate(false);
    host->activate(true);
    EXPECT_EQ((Strings{"paused", "resumed"}), take("notes"));
    frames(3);
    EXPECT_TRUE(take("events").empty());
    EXPECT_TRUE(fakeCloud().journal().empty()) << "offline means no request at all";

    // The request time-out is the SDK's, with or without a cloud save.
    const struct
    {
        int given, stored;
    } timeouts[] = {{0, 30000}, {-5, 30000}, {1500, 1500}};
    for (const auto& t : timeouts) {
        ASSERT_EQ("", run("setCloudRequestTimeout(" + std::to_string(t.given) + ")"));
        EXPECT_EQ(t.stored, cirrel::Cloud::requestTimeout()) << t.given;
    }
    EXPECT_NE("", run("setCloudRequestTimeout('soon')")) << "an integer only";
}

TEST_F(GameLuaOnlineTest, AScriptLogsInSavesLoadsAndTheAdsHearWhoPlays)
{
    util::JSON users = fakeCloud().state("identityLevel2");
    users["profiles"]["test-user"]["personal"]["age"] = "31";
    users["profiles"]["test-user"]["personal"]["gender"] = "";
    fakeCloud().seed("identityLevel2", users);
    cirrel::SecureStorage().set("ZelvorIdentityRefreshToken", "test-user-refresh");
    makeHost();
    ASSERT_EQ("", run("customerString = 'cust-7'"));
    ASSERT_TRUE(framesUntil([&] { return host->getAccount() != nullptr; }));
    take("events");
    host->setAdsTargeting();
    using Params = std::map<std::string, std::string>;
    EXPECT_EQ((Params{{"customer", "cust-7"}, {"version", "3.2.0"}}), host->getAds()->getTargetingParams());

    ASSERT_EQ("", run("loginZelvorId(false, '')"));
    ASSERT_TRUE(framesUntil([&] { return hasEvent("EID_ZELVOR_ID_LOGIN_ACCEPTED"); }));
    EXPECT_EQ(Strings{"EID_ZELVOR_ID_LOGIN_ACCEPTED profileAutoShow=false promptLogin=false"}, take("events"));
    EXPECT_EQ("test-user", host->getTable("ZelvorAccount").getTable("profile").getString("id"));
    // The login refreshed the targeting: an empty gender is left out.
    EXPECT_EQ((Params{{"age", "31"}, {"customer", "cust-7"}, {"version", "3.2.0"}}),
              host->getAds()->getTargetingParams());

    ASSERT_EQ("true", eval("saveCloudSettings('progress')"));
    ASSERT_TRUE(framesUntil([&] { return hasEvent("EID_SYNC_SUCCESS"); }));
    EXPECT_EQ(Strings{"EID_SYNC_SUCCESS"}, take("events"));
    ASSERT_EQ("true", eval("loadCloudSettings()"));
    ASSERT_TRUE(framesUntil([&] { return host->getTable("CloudSync").isTable("cloudData"); }));
    EXPECT_EQ("true", eval("CloudSync.cloudData.score == 1234567.25 and CloudSync.cloudData.name == 'zelda'"));
    EXPECT_TRUE(take("events").empty());
}

TEST_F(GameLuaOnlineTest, ActivationAndChannelPushes)
{
    makeHost();
    ASSERT_TRUE(framesUntil([&] { return host->getChannel()->isAvailable(); }));
    take("notes");
    host->setScriptCompiled(true);
    const std::string channelPush = R"({"service":{"id":"channel"},"text":"new"})";
    const struct
    {
        bool active;
        std::string payload;
        Strings notes;
    } cases[] = {
        {false, channelPush, {"paused", "push " + channelPush}},
        {false, R"({"service":{"id":"other"}})", {"paused"}},
        {false, "not json", {"paused"}},
        // While playing the channel looks for new content instead of telling the script.
        {true, channelPush, {"resumed"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.payload);
        host->activate(c.active);
        host->onRemoteNotificationReceived(c.payload);
        EXPECT_EQ(c.notes, take("notes"));
    }
    EXPECT_FALSE(host->additionalViewsActive());

    // The channel's own view keeps the game paused, and its pushes.
    ASSERT_EQ("", run("_G.ZelvorChannel.openChannelView('p', 'a', 'en', 64, 48, '', 'menu')"));
    EXPECT_TRUE(host->additionalViewsActive());
    host->activate(true);
    host->activate(false);
    host->onRemoteNotificationReceived(channelPush);
    EXPECT_EQ((Strings{"paused", "paused"}), take("notes"));
    ASSERT_EQ("", run("_G.ZelvorChannel.cancelChannelViewLoading()"));
    EXPECT_FALSE(host->additionalViewsActive());
    host->activate(true);
    EXPECT_EQ(Strings{"resumed"}, take("notes"));
}

TEST_F(GameLuaOnlineTest, TheAnalyticsSessionRunsWithTheHostAndEndsWithIt)
{
    makeHost();
    ASSERT_EQ("", run("_G.ZelvorAnalytics.logEvent('online-during')"));
    lang::Ptr<cirrel::Identity> device = host->getCloudConfiguration()->getIdentity();
    host.reset();
    lang::analytics::log("online-after", {});

    // What the session held is in the file or uploaded; nothing after the host went.
    std::map<std::string, int> counts;
    ASSERT_NO_FATAL_FAILURE(countLoggedEvents(device.ptr(), counts));
    EXPECT_EQ(1, counts["online-during"]);
    EXPECT_EQ(0, counts["online-after"]);
}

// A pause whose script raises still ends the analytics session and lets the channel keep
// its data; a resume whose script raises still starts the session again. The caller
// gets the script's error.
TEST_F(GameLuaOnlineTest, APauseWhoseScriptRaisesTakesItsOtherSteps)
{
    makeHost();
    ASSERT_TRUE(framesUntil([&] { return host->getChannel()->isAvailable(); }));
    host->setScriptCompiled(true);
    ASSERT_EQ("", run("function gamePaused() _G.error('gamePaused failed') end\n"
                      "function gameResumed() _G.error('gameResumed failed') end"));
    const std::string channelData = io::AppDataInputStream::appDataFilePath(ZelvorChannel::dataFileName());
    std::remove(channelData.c_str());
    const struct
    {
        bool active;
        const char* error;
        const char* event;
    } steps[] = {
        {false, "gamePaused failed", "online-paused"},
        {true, "gameResumed failed", "online-resumed"},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.error);
        try {
            host->activate(s.active);
            ADD_FAILURE() << "the script's error was lost";
        } catch (const lua::LuaException& e) {
            EXPECT_NE(std::string::npos, std::string(e.what()).find(s.error)) << e.what();
        }
        lang::analytics::log(s.event, {});
        if (!s.active) {
            EXPECT_TRUE(testsupport::fileExists(channelData)) << "the channel saves its data when paused";
        }
    }
    lang::Ptr<cirrel::Identity> device = host->getCloudConfiguration()->getIdentity();
    host.reset();

    std::map<std::string, int> counts;
    ASSERT_NO_FATAL_FAILURE(countLoggedEvents(device.ptr(), counts));
    EXPECT_EQ(0, counts["online-paused"]) << "logged while the session was over";
    EXPECT_EQ(1, counts["online-resumed"]);
}

TEST_F(GameLuaOnlineTest, PushRegistrationRunsOnItsOwnThreadAndOutlivesTheHost)
{
    makeHost();
    EXPECT_FALSE(host->startPushRegistration(true, "tok-1")) << "the device has not logged in";
    ASSERT_TRUE(framesUntil([&] { return host->getAccount() != nullptr; }));
    EXPECT_FALSE(host->startPushRegistration(true, "")) << "no token yet";

    ASSERT_TRUE(host->startPushRegistration(false, "tok-1"));
    const auto pushed = [](const std::string& path) {
        const util::JSON push = fakeCloud().state("push");
        const util::JSON::ArrayType requests = push.getArray("requests");
        for (const util::JSON& r : requests)
            if (r.getString("path") == path)
                return true;
        return false;
    };
    ASSERT_TRUE(framesUntil([&] { return pushed("unregister"); }));

    // The worker holds its own copies: the host may go while it waits on the network.
    fakeCloud().queue({"POST", "/push/register", 200, {}, "{}", true});
    ASSERT_TRUE(host->startPushRegistration(true, "tok-1"));
    ASSERT_TRUE(fakeCloud().waitUntilHeld("/push/register"));
    host.reset();
    EXPECT_EQ(1, fakeCloud().release("POST", "/push/register"));
    std::string body;
    for (const auto& entry : fakeCloud().journal())
        if (entry.path == "/push/register")
            body = entry.body;
    EXPECT_NE(std::string::npos, body.find("messageToken=tok-1")) << body;
}

// The first token and the script's switch reach the push service through the host.
TEST_F(GameLuaOnlineTest, TheTokenAndTheSwitchReachThePushService)
{
    makeHost();
    ASSERT_TRUE(framesUntil([&] { return host->getAccount() != nullptr; }));
    const auto pushed = [](const std::string& path) {
        const util::JSON push = fakeCloud().state("push");
        const util::JSON::ArrayType requests = push.getArray("requests");
        for (const util::JSON& r : requests)
            if (r.getString("path") == path)
                return true;
        return false;
    };
    pf::detail::remoteNotificationTokenReceived("tok-9");
    // The registry keeps the last token for later hosts; the host took the first already.
    pf::detail::remoteNotificationTokenReceived("");
    ASSERT_TRUE(framesUntil([&] { return pushed("register"); }));
    ASSERT_EQ("", run("setNotificationsEnabled(false)"));
    ASSERT_TRUE(framesUntil([&] { return pushed("unregister"); }));
}

// On a phone the token comes at start-up, before the device has logged in: it is
// registered once the device is online, exactly once.
TEST_F(GameLuaOnlineTest, AnEarlyTokenIsRegisteredOnceTheDeviceIsOnline)
{
    makeHost();
    const auto registrations = [] {
        Strings tokens;
        const util::JSON push = fakeCloud().state("push");
        for (const util::JSON& r : push.getArray("requests"))
            if (r.getString("path") == "register")
                tokens.push_back(r.get("form").get(0u).getString(1));
        return tokens;
    };
    // The token reaches the host at the start of the first frame, whose update only
    // starts the device login.
    pf::detail::remoteNotificationTokenReceived("tok-early");
    ASSERT_TRUE(framesUntil([&] { return host->getAccount() != nullptr; }));
    ASSERT_TRUE(framesUntil([&] { return !registrations().empty(); }));
    frames(60);
    EXPECT_EQ(Strings{"tok-early"}, registrations());
}

// No script call waits on the network on the game thread: each returns while the
// server still holds its request. Fetches of two URLs run side by side and both are
// heard; the level check tells its outcome through its status.
TEST_F(GameLuaOnlineTest, ScriptCallsNeverWaitOnTheNetwork)
{
    makeHost();
    ASSERT_EQ("", run("got = '' settings = {} "
                      "function nativecallback_urlResponse(url, body) got = got .. url .. '=' .. body .. ';' end "
                      "function status() local s = getOnlineCheckStatus() "
                      "  return s.status .. '|' .. s.today .. '|' .. s.timeToNext end"));
    // Still held once the call has returned: nobody waited for it.
    const auto heldAfter = [&](const char* method, const std::string& path, const std::string& call) {
        EXPECT_EQ("", run(call));
        for (const auto& entry : fakeCloud().journal())
            if (entry.path == path && entry.state != "held")
                return false;
        return fakeCloud().waitUntilHeld(path) && fakeCloud().requests(path) == 1 &&
               fakeCloud().release(method, path) == 1;
    };

    // Fetches: the first is answered only once the second has reached the server.
    const std::string first = fakeCloud().url("/fetch/first"), second = fakeCloud().url("/fetch/second");
    fakeCloud().queueUntil({"GET", "/fetch/first", 200, {}, "one", false}, "/fetch/second");
    fakeCloud().queue({"GET", "/fetch/second", 200, {}, "two", true});
    ASSERT_EQ("", run("native_startURLThread('" + first + "')"));
    ASSERT_TRUE(fakeCloud().waitUntilHeld("/fetch/first"));
    EXPECT_TRUE(heldAfter("GET", "/fetch/second", "native_startURLThread('" + second + "')"));
    ASSERT_TRUE(framesUntil([&] { return host->runningURLFetches() == 0; }));
    frames(1);
    EXPECT_EQ(first + "=one;" + second + "=two;", host->getString("got"));

    // The level check: running until the reply comes, then its outcome.
    fakeCloud().queue({"GET", "/level", 200, {}, "today,X,seconds-to-next,60", true});
    ASSERT_EQ("", run("LEVEL_URL_BASE = '" + fakeCloud().url("/level") + "?v=1'"));
    EXPECT_EQ("0||-1", eval("status()"));
    EXPECT_TRUE(heldAfter("GET", "/level", "checkLevelAvailabilityOnline() during = status()"));
    EXPECT_EQ("0||-1", host->getString("during"));
    ASSERT_TRUE(framesUntil([&] { return eval("status()") != "0||-1"; }));
    EXPECT_EQ("1|X|60", eval("status()"));

    // The login: the frames go on while its profile fetch is held.
    ASSERT_TRUE(framesUntil([&] { return host->getAccount() != nullptr; }));
    cirrel::SecureStorage().set("ZelvorIdentityRefreshToken", "test-user-refresh");
    fakeCloud().queue({"GET", "/identityLevel2/profile/own", 200, {},
                       R"({"accountId":"test-user","cxid":{"email":"test.user@example.com","isConfirmed":true}})",
                       true});
    ASSERT_EQ("", run("loginZelvorId(false, '')"));
    ASSERT_TRUE(fakeCloud().waitUntilHeld("/identityLevel2/profile/own"));
    frames(3);
    EXPECT_EQ(1, fakeCloud().release("GET", "/identityLevel2/profile/own"));
    EXPECT_TRUE(framesUntil([&] { return hasEvent("EID_ZELVOR_ID_LOGIN_ACCEPTED"); }));
}

} // namespace
