// The account and cloud-save objects over a real script host, the Java web-view
// stand-in and the fake cloud.
#include "GameLua.h"

#include "cloud/CloudSync.h"
#include "cloud/SecureStorage.h"
#include "cloud/ZelvorAccount.h"
#include "cloud/ZelvorDeviceIdentity.h"
#include "cloud/ZelvorIdentity.h"
#include "framework/App.h"
#include "framework/android/AndroidOSInterface.h"
#include "game/LuaResources.h"
#include "gr/gles2/GL_Context.h"
#include "io/ByteArrayOutputStream.h"
#include "lang/Thread.h"
#include "lua/LuaState.h"
#include "support/Files.h"
#include "support/cloud/FakeCloud.h"
#include "support/webview/WebViewStandIn.h"
#include "util/RegistryAccessor.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using testsupport::fakeCloud;
using Strings = std::vector<std::string>;

class NoApp : public framework::App
{
public:
    using framework::App::App;
    void update(float, gr::Context*, int) override {}
};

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

Strings lines(const std::string& all)
{
    Strings out;
    size_t start = 0;
    while (start < all.size()) {
        size_t end = all.find('\n', start);
        if (end == std::string::npos)
            end = all.size();
        out.push_back(all.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

class CloudObjectsTest : public testsupport::FakeCloudTest
{
protected:
    void SetUp() override
    {
        testsupport::FakeCloudTest::SetUp();
        testwebview::reset();
        std::vector<uint8_t> key(32, 7);
        util::RegistryAccessor::setRegistryKey(key);
        for (const char* name : {"ZelvorIdentityRefreshToken", "IdentityOwnerList", "IdentityLoggedInUsersList",
                                 "CloudUserProfile_default"})
            cirrel::SecureStorage().set(name, "");
        util::JSON state = fakeCloud().state("identity");
        util::JSON l2, storage;
        l2["name"] = "identityLevel2";
        l2["url"] = "{base}/identityLevel2/";
        l2["parameters"]["authenticateFront"] = "{base}/front/authenticate";
        l2["parameters"]["profileFront"] = "{base}/front/profile";
        storage["name"] = "storage";
        storage["url"] = "{base}/storage/";
        state["services"] = util::JSON::ArrayType{l2, storage};
        fakeCloud().seed("identity", state);
        device = new cirrel::ZelvorDeviceIdentity(fakeCloud().url(""), "Catapax", "3.2.0",
                                                  testsupport::FakeCloud::CLIENT_SECRET, "", "", "", "");
        device->login();

        context = gr::gles2::GL_createContext(64, 48, gr::Context::ORIENTATION_0);
        os = std::make_unique<framework::AndroidOSInterface>();
        app = std::make_unique<NoApp>(os.get());
        state_ = new lua::LuaState();
        res = new game::LuaResources(state_.ptr(), context.ptr());
        host = std::make_unique<GameLua>(app.get(), res, state_.ptr(), context.ptr(), GameLuaConfig(), nullptr);
        ASSERT_EQ("", run(SCRIPT));
        makeObjects();
    }

    void TearDown() override
    {
        cloudSync.reset();
        account.reset();
        host.reset();
        res = nullptr;
        state_ = nullptr;
        app.reset();
        context = nullptr;
        util::RegistryAccessor::setRegistryKey({});
        testwebview::reset();
        testsupport::FakeCloudTest::TearDown();
    }

    void makeObjects()
    {
        cloudSync.reset();
        account.reset();
        account = std::make_unique<ZelvorAccount>(host.get(), device.ptr());
        cloudSync = std::make_unique<CloudSync>(host.get(), device.ptr());
        cloudSync->setKeys("Catapax", "3.2.0", "secret");
        account->setCloudSync(cloudSync.get());
    }

    std::string run(const std::string& code)
    {
        try {
            state_->compile(code.data(), static_cast<int>(code.size()), "test", host.get());
        } catch (const std::exception& e) {
            return e.what();
        }
        return "";
    }

    Strings takeEvents()
    {
        Strings out;
        const lua::LuaTable events = host->getTable("events");
        for (int i = 1; !events.isNil(i); ++i)
            out.push_back(events.getString(i));
        host->setTable("events", lua::LuaTable(state_.ptr()));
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
        for (int i = 0; i < 500; ++i) {
            frame();
            if (done())
                return true;
            lang::Thread::sleep(20);
        }
        return done();
    }

    // Frames until the stand-in was told to load a page; its URL.
    std::string loadedUrl()
    {
        std::string url;
        framesUntil([&] {
            for (const std::string& line : lines(testwebview::takeCalls()))
                if (line.rfind("loadUrl(", 0) == 0)
                    url = line.substr(8, line.size() - 9);
            return !url.empty();
        });
        return url;
    }

    lang::Ptr<cirrel::ZelvorDeviceIdentity> device;
    lang::Ptr<gr::Context> context;
    std::unique_ptr<framework::AndroidOSInterface> os;
    std::unique_ptr<NoApp> app;
    lang::Ptr<lua::LuaState> state_;
    lang::Ptr<game::LuaResources> res;
    std::unique_ptr<GameLua> host;
    std::unique_ptr<ZelvorAccount> account;
    std::unique_ptr<CloudSync> cloudSync;
};

const char* const CLOSE_WITH_TEST_USER =
    R"({"command":"close","data":{"token":{"refreshToken":"test-user-refresh","accessToken":"page-access",)"
    R"("expiresIn":"3600"},"profile":{"accountId":"test-user","cxid":{"email":"test.user@example.com",)"
    R"("isConfirmed":true}}}})";

TEST_F(CloudObjectsTest, PublishesAvailability)
{
    EXPECT_TRUE(host->getBoolean("g_zelvor_account_available"));
    EXPECT_TRUE(host->getBoolean("g_cloudsync_available"));
    EXPECT_FALSE(host->getString("CloudSdkUniqueDeviceIdentifier").empty());
}

TEST_F(CloudObjectsTest, PageLoginThenSilentLogin)
{
    account->startLogin(true, "en_US", "login", 480, 320);
    const std::string url = loadedUrl();
    ASSERT_EQ(0u, url.rfind(fakeCloud().url("/front/authenticate?"), 0)) << url;
    EXPECT_TRUE(takeEvents().empty());
    const java::LocalRef page = testwebview::latestWrapper();
    testwebview::firePageLoaded(page, true, url.c_str());
    testwebview::fireCallNative(page, R"({"command":"ready"})");
    frame();
    EXPECT_EQ(Strings{"EID_ZELVOR_ID_SHOWING_LOGIN_VIEW"}, takeEvents());
    EXPECT_TRUE(account->isViewActive());
    const Strings shown = lines(testwebview::takeCalls());
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ("show()", shown.back());

    testwebview::fireCallNative(page, CLOSE_WITH_TEST_USER);
    frame();
    frame();
    EXPECT_EQ((Strings{"EID_ZELVOR_ID_VIEW_CLOSED",
                       "EID_ZELVOR_ID_LOGIN_ACCEPTED profileAutoShow=false promptLogin=true"}),
              takeEvents());
    EXPECT_EQ("test-user", host->getTable("ZelvorAccount").getTable("profile").getString("id"));
    EXPECT_EQ("test.user@example.com", host->getTable("ZelvorAccount").getTable("profile").getString("email"));
    EXPECT_FALSE(host->getTable("CloudSync").getBoolean("mergeRequired"));
    EXPECT_EQ("test-user-refresh", cirrel::SecureStorage().get("ZelvorIdentityRefreshToken"));
    EXPECT_FALSE(account->isViewActive());

    // The next run needs no page.
    makeObjects();
    host->getTable("ZelvorAccount").getTable("profile").remove("id");
    account->startLogin(true, "en_US", "login", 480, 320);
    ASSERT_TRUE(framesUntil([&] { return !host->getTable("events").isNil(1); }));
    EXPECT_EQ(Strings{"EID_ZELVOR_ID_LOGIN_ACCEPTED profileAutoShow=false promptLogin=true"}, takeEvents());
    EXPECT_EQ("test-user", host->getTable("ZelvorAccount").getTable("profile").getString("id"));
    for (const std::string& line : lines(testwebview::takeCalls()))
        EXPECT_EQ(std::string::npos, line.find("loadUrl(")) << line;
}

} // namespace
