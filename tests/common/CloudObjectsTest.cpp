// The account and cloud-save objects over a real script host, the Java web-view
// stand-in and the fake cloud.
#include "core/GameLua.h"
#include "HostFixture.h"

#include "services/cloud/CloudSync.h"
#include "cloud/SecureStorage.h"
#include "services/cloud/ZelvorAccount.h"
#include "cloud/ZelvorDeviceIdentity.h"
#include "cloud/ZelvorIdentity.h"
#include "io/ByteArrayOutputStream.h"
#include "lang/Thread.h"
#include "lua/LuaState.h"
#include "support/cloud/FakeCloud.h"
#include "support/jvm/Jvm.h"
#include "support/webview/WebViewStandIn.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using testsupport::fakeCloud;
using Strings = std::vector<std::string>;

// The script's side: every event with the fields of its table, one line each.
const char* const SCRIPT = R"(
events = {}
ZelvorAccount = {profile = {}, stats = {totalScoreString = "1 234", totalStars = 12.0, maxStars = 30}}
CloudSync = {}
onEvent = {}
function notifyEventManager(id, t)
  local line = id
  if t ~= nil then
    local keys = {}
    for k in _G.pairs(t) do keys[#keys + 1] = k end
    _G.table.sort(keys)
    for _, k in _G.ipairs(keys) do line = line .. " " .. k .. "=" .. _G.tostring(t[k]) end
  end
  events[#events + 1] = line
  if onEvent[id] then onEvent[id]() end
end
)";

class CloudObjectsTest : public testsupport::FakeCloudTest, public hosttest::TestHost
{
protected:
    // The options have to be set before SetUp calls setUpHost(). With host off, the host is made
    // later by makeHost(), once the cloud and the bundle folder are ready.
    CloudObjectsTest()
    {
        options.host = false;
        options.script = SCRIPT;
    }

    void SetUp() override
    {
        testsupport::FakeCloudTest::SetUp();
        setUpHost();
        testwebview::reset();
        for (const char* name : {"ZelvorIdentityRefreshToken", "IdentityOwnerList", "IdentityLoggedInUsersList",
                                 "CloudUserProfile_default"})
            cirrel::SecureStorage().set(name, "");
        // Takes the fake's present identity state and replaces just its services, so the rest of
        // that state stays as it was.
        util::JSON identity = fakeCloud().state("identity");
        util::JSON l2, storage;
        l2["name"] = "identityLevel2";
        l2["url"] = "{base}/identityLevel2/";
        // The two front addresses are the pages that the account opens for login and for the
        // profile; the tests compare the loaded URL with them.
        l2["parameters"]["authenticateFront"] = "{base}/front/authenticate";
        l2["parameters"]["profileFront"] = "{base}/front/profile";
        storage["name"] = "storage";
        storage["url"] = "{base}/storage/";
        identity["services"] = util::JSON::ArrayType{l2, storage};
        // Seeded before the device below is made and logs in.
        fakeCloud().seed("identity", identity);
        device = new cirrel::ZelvorDeviceIdentity(fakeCloud().url(""), "Catapax", "3.2.0",
                                                  testsupport::FakeCloud::CLIENT_SECRET, "", "", "", "");
        device->login();

        // The host's masked image loads its effect from the game's bundle.
        testjvm::setBundleFolder(CATAPAX_GAME_BUNDLE);
        makeHost();
        makeObjects();
    }

    void TearDown() override
    {
        // Both objects were given a plain pointer to the host, so they are destroyed before it is.
        cloudSync.reset();
        account.reset();
        tearDownHost();
        testwebview::reset();
        testsupport::FakeCloudTest::TearDown();
    }

    // Also plays a restart of the game: the host, the device and the secure storage stay, while
    // the account and the cloud save begin anew.
    void makeObjects()
    {
        // Assigning from make_unique would build the new object before the old one is gone; the
        // resets make sure that the old pair ends first.
        cloudSync.reset();
        account.reset();
        account = std::make_unique<ZelvorAccount>(host.get(), device.ptr());
        cloudSync = std::make_unique<CloudSync>(host.get(), device.ptr());
        cloudSync->setKeys("Catapax", "3.2.0", "secret");
        // The account gets a plain pointer, so this has to be repeated whenever the pair is made
        // again.
        account->setCloudSync(cloudSync.get());
    }

    // Returns the events since the last call. It reads from index 1, where Lua lists start, up to
    // the first nil.
    Strings takeEvents()
    {
        Strings out;
        const lua::LuaTable events = host->getTable("events");
        for (int i = 1; !events.isNil(i); ++i)
            out.push_back(events.getString(i));
        // The script looks up the global events on each call, so it writes its next lines into
        // this new table.
        host->setTable("events", lua::LuaTable(state.ptr()));
        return out;
    }

    // One frame as the host runs it: the account, then the cloud-save poll.
    void frame()
    {
        account->update();
        cloudSync->poll(account.get());
    }

    // Frames (bounded, about ten seconds) until done is true.
    bool framesUntil(const std::function<bool()>& done)
    {
        // The condition is tested after a frame, so at least one frame runs even if it already
        // holds.
        for (int i = 0; i < 500; ++i) {
            frame();
            if (done())
                return true;
            lang::Thread::sleep(20);
        }
        // One last look, since the condition may have come true during the final sleep.
        return done();
    }

    // Frames until the stand-in was told to load a page; its URL.
    std::string loadedUrl()
    {
        // takeCallLines() removes what it returns, so calls made before the page load are gone for
        // later checks. The URL stays empty if no page is loaded in time.
        std::string url;
        framesUntil([&] {
            for (const std::string& line : testwebview::takeCallLines())
                if (line.rfind("loadUrl(", 0) == 0)
                    url = line.substr(8, line.size() - 9);
            return !url.empty();
        });
        return url;
    }

    lang::Ptr<cirrel::ZelvorDeviceIdentity> device;
    std::unique_ptr<ZelvorAccount> account;
    std::unique_ptr<CloudSync> cloudSync;
};

// The message a login page sends when it is done: the tokens and the profile of the user, with the
// lifetime given as a string.
const char* const CLOSE_WITH_TEST_USER =
    R"({"command":"close","data":{"token":{"refreshToken":"test-user-refresh","accessToken":"page-access",)"
    R"("expiresIn":"3600"},"profile":{"accountId":"test-user","cxid":{"email":"test.user@example.com",)"
    R"("isConfirmed":true}}}})";

TEST_F(CloudObjectsTest, PublishesAvailability)
{
    // No frame has run yet, so these values must be set while the objects are being made.
    EXPECT_TRUE(host->getBoolean("g_zelvor_account_available"));
    EXPECT_TRUE(host->getBoolean("g_cloudsync_available"));
    EXPECT_FALSE(host->getString("CloudSdkUniqueDeviceIdentifier").empty());
}

TEST_F(CloudObjectsTest, PageLoginThenSilentLogin)
{
    // Secure storage holds no refresh token here, so the login has to go through the page.
    account->startLogin(true, "en_US", "login", 480, 320);
    const std::string url = loadedUrl();
    ASSERT_EQ(0u, url.rfind(fakeCloud().url("/front/authenticate?"), 0)) << url;
    // Loading the page is not reported; the event and the show() call come only after the page was
    // loaded and has said "ready".
    EXPECT_TRUE(takeEvents().empty());
    const java::LocalRef page = testwebview::latestWrapper();
    testwebview::firePageLoaded(page, true, url.c_str());
    testwebview::fireCallNative(page, R"({"command":"ready"})");
    // Messages from the page are acted on in the account's update, so a frame is needed before the
    // event can be read.
    frame();
    EXPECT_EQ(Strings{"EID_ZELVOR_ID_SHOWING_LOGIN_VIEW"}, takeEvents());
    EXPECT_TRUE(account->isViewActive());
    const Strings shown = testwebview::takeCallLines();
    ASSERT_FALSE(shown.empty());
    // show() has to be the last call: the view stays hidden until the page is ready.
    EXPECT_EQ("show()", shown.back());

    testwebview::fireCallNative(page, CLOSE_WITH_TEST_USER);
    // Both events, first the closed view and then the accepted login, must have arrived within two
    // frames.
    frame();
    frame();
    EXPECT_EQ((Strings{"EID_ZELVOR_ID_VIEW_CLOSED",
                       "EID_ZELVOR_ID_LOGIN_ACCEPTED profileAutoShow=false promptLogin=true"}),
              takeEvents());
    EXPECT_EQ("test-user", host->getTable("ZelvorAccount").getTable("profile").getString("id"));
    EXPECT_EQ("test.user@example.com", host->getTable("ZelvorAccount").getTable("profile").getString("email"));
    EXPECT_FALSE(host->getTable("CloudSync").getBoolean("mergeRequired"));
    // This stored token is what lets the second login below do without a page.
    EXPECT_EQ("test-user-refresh", cirrel::SecureStorage().get("ZelvorIdentityRefreshToken"));
    EXPECT_FALSE(account->isViewActive());

    // The next run needs no page.
    makeObjects();
    // With the old id removed, the id checked below can only come from the silent login.
    host->getTable("ZelvorAccount").getTable("profile").remove("id");
    account->startLogin(true, "en_US", "login", 480, 320);
    ASSERT_TRUE(framesUntil([&] { return !host->getTable("events").isNil(1); }));
    EXPECT_EQ(Strings{"EID_ZELVOR_ID_LOGIN_ACCEPTED profileAutoShow=false promptLogin=true"}, takeEvents());
    EXPECT_EQ("test-user", host->getTable("ZelvorAccount").getTable("profile").getString("id"));
    // Looks through the calls made since the view was shown: none of them may load a page.
    for (const std::string& line : testwebview::takeCallLines())
        EXPECT_EQ(std::string::npos, line.find("loadUrl(")) << line;
}

} // namespace

namespace {

// Starts each test with a user who is already logged in, through the silent login with a stored
// refresh token, and with an empty event list.
class CloudSaveTest : public CloudObjectsTest
{
protected:
    void SetUp() override
    {
        CloudObjectsTest::SetUp();
        cirrel::SecureStorage().set("ZelvorIdentityRefreshToken", "test-user-refresh");
        // The base SetUp made its objects while the token was still empty, so they are made again
        // now that it is stored.
        makeObjects();
        account->startLogin(false, "en_US", "", 480, 320);
        ASSERT_TRUE(framesUntil([&] { return !host->getTable("events").isNil(1); }));
        // Drops the login's own event, so the tests see only what they cause.
        takeEvents();
    }

    // Frames until the cloud save has no request pending.
    bool settled()
    {
        // Also true after a single frame if nothing was pending. A request started by a handler
        // during a frame counts as pending, so the wait covers it too.
        return framesUntil([&] { return !cloudSync->isLoadPending() && !cloudSync->isSavePending(); });
    }

    // Stores a text as the saved state without going through saveState, which takes a table. A
    // refused save returns false at once, with no frames run. The script gets no success event for
    // a save made this way.
    bool storeRaw(const std::string& text)
    {
        io::ByteArrayOutputStream out;
        out.write(text.data(), static_cast<int>(text.size()));
        return cloudSync->cloudSaveValue(CloudSync::STATE_NAME, out) && framesUntil([&] { return cloudSync->isReady(); });
    }
};

TEST_F(CloudSaveTest, SavedTableLoadsBackExactly)
{
    // The values test how exactly numbers and strings are written: with six significant digits,
    // 1234567.25 would come back as 1234570. The name contains a quote, which has to be escaped.
    // The number key 5 at the top level is left out, while number keys inside levels are kept.
    ASSERT_EQ("", run("progress = {score = 1234567.25, tiny = 1e-7, name = 'it\\'s', done = true,"
                      " levels = {1, 2, {stars = 3}}, [5] = 'skipped'}"));
    lua::LuaTable progress = host->getTable("progress");
    ASSERT_TRUE(cloudSync->saveState(progress));
    // A load is refused while the save is still pending.
    EXPECT_FALSE(cloudSync->loadState());
    ASSERT_TRUE(settled());
    EXPECT_EQ(Strings{"EID_SYNC_SUCCESS"}, takeEvents());

    ASSERT_TRUE(cloudSync->loadState());
    ASSERT_TRUE(settled());
    // A load that succeeds raises no event; its result is the table in CloudSync.cloudData.
    EXPECT_TRUE(takeEvents().empty());
    // d must be a new table, not the saved one. The count of 5 stands for score, tiny, name, done
    // and levels, so the key 5 has not come back in another form.
    ASSERT_EQ("", run("local d, p, assert = CloudSync.cloudData, progress, _G.assert\n"
                      "assert(d ~= p and d.score == 1234567.25 and d.tiny == 1e-7 and d.name == \"it's\")\n"
                      "assert(d.done == true and d.levels[2] == 2 and d.levels[3].stars == 3 and d[5] == nil)\n"
                      "local n = 0 for _ in _G.pairs(d) do n = n + 1 end assert(n == 5)"));
    // The state is kept under the logged-in user's account in the fake's storage.
    const util::JSON stored = fakeCloud().state("storage");
    EXPECT_TRUE(stored.get("accounts").get("test-user").has("[my]/[client]/CatapaxState"));
}

// The success handler may start the next save, which is reported in its turn.
TEST_F(CloudSaveTest, ASaveStartedFromTheSuccessHandlerIsReported)
{
    // Lets the script start a save through a registered method. The host is given the address of
    // the object, so it has to live as long as the script may call it.
    struct Saver
    {
        CloudSync* sync;
        lua::LuaTable table;
        bool save() { return sync->saveState(table); }
    };
    // Only the first success starts another save; without the count each success would start the
    // next one and the test would not settle.
    ASSERT_EQ("", run("progress = {score = 1} saves = 0 "
                      "onEvent.EID_SYNC_SUCCESS = function() saves = saves + 1 "
                      "  if saves == 1 then progress.score = 2 started = saveAgain() end end"));
    Saver saver{cloudSync.get(), host->getTable("progress")};
    host->registerMethod("saveAgain", &saver, &Saver::save);
    lua::LuaTable progress = host->getTable("progress");
    ASSERT_TRUE(cloudSync->saveState(progress));
    // The second save starts inside the frame that reports the first, so it is already pending
    // when settled() looks and both are waited for.
    ASSERT_TRUE(settled());
    // started holds the result of saveAgain(): a new save is accepted even while the success of
    // the last one is being reported.
    EXPECT_TRUE(host->getBoolean("started"));
    EXPECT_EQ((Strings{"EID_SYNC_SUCCESS", "EID_SYNC_SUCCESS"}), takeEvents());

    ASSERT_TRUE(cloudSync->loadState());
    ASSERT_TRUE(settled());
    EXPECT_EQ(2.f, host->getTable("CloudSync").getTable("cloudData").getNumber("score")) << "the second save stored";
}

TEST_F(CloudSaveTest, FailedRequestsBecomeEvents)
{
    // replies is the number of queued answers the load uses up, and emptyData tells whether the
    // table already in cloudData is replaced by an empty one.
    struct Case
    {
        int status;
        int replies;
        Strings events;
        bool emptyData;
    };
    // 404 means that nothing was saved yet, so it gives empty data and no event. The other
    // failures keep the data and tell the script what to do next. 401 and 403 need two answers:
    // with just one queued, the repeated request would get the fake's own answer.
    const Case cases[] = {
        {404, 1, {}, true},
        {401, 2, {"EID_ZELVOR_PROFILE_FORCE_LOGOUT"}, false},
        {403, 2, {"EID_ZELVOR_PROFILE_FORCE_LOGOUT"}, false},
        {409, 1, {"EID_START_CLOUD_SYNC loadFirst=true"}, false},
        {500, 1, {"EID_SYNC_FAILURE", "EID_ZELVOR_ID_VIEW_CLOSED"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        // The field kept marks the present table, so the check below can tell whether the load
        // replaced it.
        ASSERT_EQ("", run("CloudSync.cloudData = {kept = 1}"));
        // A refused token is sent once more after a new login.
        for (int i = 0; i < c.replies; ++i)
            fakeCloud().queue({"GET", "/storage/state", c.status, {}, "{}"});
        ASSERT_TRUE(cloudSync->loadState());
        ASSERT_TRUE(settled());
        EXPECT_EQ(c.events, takeEvents());
        EXPECT_TRUE(cloudSync->isReady());
        EXPECT_EQ(c.emptyData, host->getTable("CloudSync").getTable("cloudData").isNil("kept"));
        // The result must be reported once, not again in later frames.
        for (int i = 0; i < 3; ++i)
            frame();
        EXPECT_TRUE(takeEvents().empty());
    }
}

TEST_F(CloudSaveTest, HostileStoredValuesFailAsData)
{
    // The start of a precompiled Lua 5.1 chunk, followed by zero bytes; a saved state has to be
    // source text.
    const std::string bytecode = std::string("\x1bLua\x51") + std::string(32, '\0');
    // The other cases loop without end, ask for huge strings or tables, have a syntax error or
    // call string methods. Each must end as a failed load within the time that settled() allows.
    const std::string cases[] = {bytecode, "while true do end", "x = string.rep('x', 2^30)",
                                 "local t = {} for i = 1, 1e9 do t[i] = i end", "a = 'unterminated",
                                 // Strings carry no methods while the state is read.
                                 "a = ('x'):rep(3) b = ('%d'):format(12)", "x = ('').dump",
                                 "a = ('a'):rep(40):find(('a-'):rep(8) .. 'b')", "x = (''):rep(1e9)"};
    for (const std::string& text : cases) {
        SCOPED_TRACE(text.substr(0, 20));
        ASSERT_EQ("", run("CloudSync.cloudData = {kept = 1}"));
        // Written as raw text, since saveState would turn a table into well-formed source.
        ASSERT_TRUE(storeRaw(text));
        ASSERT_TRUE(cloudSync->loadState());
        ASSERT_TRUE(settled());
        EXPECT_EQ(Strings{"EID_SYNC_FAILURE"}, takeEvents());
        // The table from before the load is still there, so nothing of the failed state reached
        // the script.
        EXPECT_FALSE(host->getTable("CloudSync").getTable("cloudData").isNil("kept"));
        // The game runs on.
        ASSERT_EQ("", run("_G.assert(1 + 1 == 2)"));
    }
}

TEST_F(CloudSaveTest, LogoutFromTheProfilePagesCallbacks)
{
    // Gives the script the account's real methods, so that a handler can call back into the
    // account while the account is still reporting an event.
    host->registerMethod("logoutZelvorId", account.get(), &ZelvorAccount::logoutZelvorId);
    host->registerMethod("cancelProfileLoading", account.get(), &ZelvorAccount::cancelProfileLoading);
    host->registerMethod("showProfileView", account.get(), &ZelvorAccount::showProfileView);
    // The logout now runs inside the success event, in the middle of the account's own update.
    ASSERT_EQ("", run("onEvent.EID_ZELVOR_PROFILE_LOAD_SUCCESS = function() logoutZelvorId() end"));
    host->getTable("ZelvorAccount").getTable("profile").setString("id", "test-user");
    ASSERT_EQ("", run("showProfileView()"));
    const std::string url = loadedUrl();
    ASSERT_EQ(0u, url.rfind(fakeCloud().url("/front/profile?"), 0)) << url;
    const Strings parameters = testwebview::takeCallLines();
    const java::LocalRef page = testwebview::latestWrapper();
    testwebview::firePageLoaded(page, true, url.c_str());
    testwebview::fireCallNative(page, R"({"command":"ready"})");
    frame();
    EXPECT_EQ(Strings{"EID_ZELVOR_PROFILE_LOAD_SUCCESS"}, takeEvents());
    // All of this holds right after the frame that raised the event: the login, the profile id and
    // the view are gone together.
    EXPECT_FALSE(account->isLoggedIn());
    EXPECT_TRUE(host->getTable("ZelvorAccount").getTable("profile").isNil("id"));
    EXPECT_FALSE(account->isViewActive());
    const Strings calls = testwebview::takeCallLines();
    bool stats = false;
    for (const std::string& line : calls)
        stats = stats || line.find("Parameter.totalStars = '12'") != std::string::npos;
    // The script holds totalStars as 12.0, and the page must receive it as '12', without a decimal
    // part.
    EXPECT_TRUE(stats);
    // Further frames must run without the view that was dropped during the callback.
    for (int i = 0; i < 3; ++i)
        frame();

    // Dropping the view from its own failure callback is safe too: logged out,
    // the page's URL cannot be built.
    ASSERT_EQ("", run("onEvent.EID_ZELVOR_PROFILE_LOAD_FAILURE = function() cancelProfileLoading() end"));
    ASSERT_EQ("", run("showProfileView()"));
    // The failure is reported from a frame, not from the showProfileView() call itself, so frames
    // have to run before the event can be read.
    ASSERT_TRUE(framesUntil([&] { return !host->getTable("events").isNil(1); }));
    EXPECT_EQ(Strings{"EID_ZELVOR_PROFILE_LOAD_FAILURE"}, takeEvents());
}

} // namespace
