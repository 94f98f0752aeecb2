/*
 * Checks how a ZelvorIdentity logs in, silently with a stored refresh token, as a guest, or
 * through a login page, against a fake cloud and a fake web view. The fixture logs in a device and
 * builds identities on it; page events and messages are fired into the view by hand, and a call to
 * update() then turns them into state changes and callbacks. Identities made one after another
 * share the secure storage, the device and the fake cloud, so tests prepare a case by writing
 * storage keys, seeding server state or queueing replies before they call login(). Pending
 * callbacks and view calls are taken out before a step whose own effects are to be compared. Tests
 * that need a later time move the clock, and the fixture puts it back.
 */
#include "cloud/Clock.h"
#include "cloud/CloudServiceZelvorLoginRequiredException.h"
#include "cloud/IdentityUsers.h"
#include "cloud/SecureStorage.h"
#include "cloud/Utils.h"
#include "cloud/ZelvorIdentity.h"
#include "cloud/ZelvorIdentityWebView.h"
#include "lang/Thread.h"
#include "pf/WebViewLuaListener.h"
#include "pf/getInstallationID.h"

#include "PageFixture.h"
#include "ServicesFixture.h"
#include "support/LogCapture.h"
#include "support/cloud/FakeCloud.h"
#include "support/webview/WebViewStandIn.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using testsupport::fakeCloud;
using cirrel::ZelvorIdentity;
using cloudtest::Callbacks;
using cloudtest::Strings;

// The two guest paths are used to count requests and to find entries in the fake cloud's journal,
// which shows whether a login went the guest way.
const char* const GUEST_LOGIN = "/identityLevel2/guest/login";
const char* const GUEST_REGISTER = "/identityLevel2/guest/register";
// Writing a token under this key before login() chooses the case: an empty value means no token,
// "test-user-refresh" is accepted, and "unknown-refresh" is refused.
const char* const REFRESH_KEY = "ZelvorIdentityRefreshToken";
// Compared character for character with the profile text found in the storage after a page login,
// so the order of the keys and the lack of spaces matter.
const char* const TEST_USER_PROFILE =
    R"({"accountId":"test-user","cxid":{"email":"test.user@example.com","isConfirmed":true}})";

// Shared set-up for the tests that need a cloud, a device and a page. Its helpers take a login
// page through loading and "ready", and leave the callbacks in cb for the test to take.
class ZelvorIdentityTest : public testsupport::FakeCloudTest
{
protected:
    void SetUp() override
    {
        // The base goes first because the device login at the end of this method already needs the
        // fake cloud.
        testsupport::FakeCloudTest::SetUp();
        testwebview::reset();
        // The secure storage outlives a test.
        for (const char* key : {REFRESH_KEY, "IdentityOwnerList", "IdentityLoggedInUsersList",
                                "CloudUserProfile_default", "ZelvorGuestLoginIdentifier"})
            cirrel::SecureStorage().set(key, "");
        // Logged in before a test body runs, so a test that changes the services in the fake cloud
        // has to create the device again.
        device = cloudtest::loggedInDevice();
    }
    void TearDown() override
    {
        // Several tests set the clock hours ahead. Dropping that value here keeps the next test
        // from starting with tokens that look expired.
        cirrel::Clock::setSeconds(std::nullopt);
        testwebview::reset();
        testsupport::FakeCloudTest::TearDown();
    }

    std::unique_ptr<ZelvorIdentity> make(ZelvorIdentity::GuestMode mode)
    {
        // Identities made in one test have the same device beneath them. What one leaves for the
        // next goes through the secure storage or the fake cloud.
        return std::make_unique<ZelvorIdentity>(device.ptr(), mode);
    }

    // Polls the identity (bounded) until its login state is no longer s.
    static int32_t pollWhile(ZelvorIdentity& user, int32_t state)
    {
        // At most 500 rounds with 20 ms of sleep, about 10 seconds of waiting. On running out the
        // old state is returned, so the caller's comparison fails instead of the test hanging.
        for (int i = 0; i < 500 && user.m_loginState.load() == state; ++i) {
            user.update();
            // Looked at again right after update() so that a finished change does not cost another
            // sleep.
            if (user.m_loginState.load() != state)
                break;
            lang::Thread::sleep(20);
        }
        return user.m_loginState.load();
    }

    // Loads the login page up to the view's loadUrl; returns the URL, "" for none.
    std::string loadUntilUrl(ZelvorIdentity& user, const char* initialView = "login")
    {
        // The size and locale given here come back in the page's address as width, height and
        // locale, which the page login test compares in full.
        user.loadLoginView(0, 0, 480, 320, cb.make("loaded"), cb.make("loadFailed"), 30, "en_US", initialView);
        // The state changes within the call itself, before the first update().
        EXPECT_EQ(ZelvorIdentity::LOADING_VIEW, user.m_loginState.load());
        std::string url;
        for (int i = 0; i < 500 && url.empty(); ++i) {
            user.update();
            // Taking the lines empties the record, so calls made before loadUrl are consumed here
            // and do not turn up in a test's later comparison.
            for (const std::string& line : testwebview::takeCallLines())
                if (line.rfind("loadUrl(", 0) == 0)
                    url = line.substr(8, line.size() - 9);
            if (url.empty())
                lang::Thread::sleep(20);
        }
        // Later events are fired at this wrapper, so it is fetched again on each load; a handle
        // from an earlier identity's view would be the wrong one.
        page = testwebview::latestWrapper();
        return url;
    }

    // Loads the login page and lets it say "ready"; returns the loaded URL.
    std::string loadAndReady(ZelvorIdentity& user, const char* initialView = "login")
    {
        // The load counts as done when the front's page has loaded and has said "ready". The
        // update() afterwards delivers the "loaded" callback, which stays in cb until the caller
        // takes it.
        const std::string url = loadUntilUrl(user, initialView);
        testwebview::firePageLoaded(page, true, url.c_str());
        testwebview::fireCallNative(page, R"({"command":"ready"})");
        user.update();
        return url;
    }

    // The page's "close" with the tokens and the profile (JSON object text).
    static std::string closeMessage(const std::string& profile, const char* refresh = "test-user-refresh")
    {
        // The profile is pasted in as raw JSON, so a caller can also pass something that is no
        // object, such as a quoted string. Other tests rewrite this text, relying on "command"
        // being its first member and on the lifetime being the string "3600".
        return std::string(R"({"command":"close","data":{"token":{"refreshToken":")") + refresh +
               R"(","accessToken":"page-access","expiresIn":"3600"},"profile":)" + profile + "}}";
    }

    // The level 1 login beneath the user. Its access token is what the login page receives, in its
    // address and again when it is shown.
    lang::Ptr<cirrel::ZelvorDeviceIdentity> device;
    Callbacks cb;
    // The wrapper of the view loaded last, set by loadUntilUrl(). Firing events before a load has
    // no page to go to.
    java::LocalRef page;
};

TEST(ZelvorIdentityRules, LoginRequiredStatuses)
{
    for (int status : {401, 403, 404, 412})
        EXPECT_TRUE(ZelvorIdentity::isResponseStatusLoginRequired(status)) << status;
    // Holds the direct neighbours of the accepted codes, such as 400, 402, 405, 411 and 413, so a
    // range check in place of the exact values would fail here. The values -1 and 0 must not count
    // either.
    for (int status : {-1, 0, 200, 400, 402, 405, 410, 411, 413, 500})
        EXPECT_FALSE(ZelvorIdentity::isResponseStatusLoginRequired(status)) << status;
}

// Appending and looking up work on the JSON text of a list alone, so the rules can be checked
// without any storage.
TEST(ZelvorIdentityRules, UserLists)
{
    using Users = cirrel::IdentityUsers;
    struct Case
    {
        const char* list;
        const char* id;
        // The list after appending id. An id already in it leaves the text as it was, so adding
        // twice makes no duplicate.
        const char* appended;
        bool contains;
    };
    // Text that is not an array of strings counts as an empty list. One wrong entry is enough:
    // ["a1",2] does not contain "a1", and appending "a1" gives ["a1"] with the 2 gone. Ids are
    // compared with case, so "a1" joins "A1", and a quote inside an id survives parsing and
    // writing.
    const Case cases[] = {
        {"", "a1", R"(["a1"])", false},
        {R"(["a1"])", "a1", R"(["a1"])", true},
        {R"(["a1","b2"])", "c3", R"(["a1","b2","c3"])", false},
        {R"(["a1","b2"])", "b2", R"(["a1","b2"])", true},
        {"not json", "a1", R"(["a1"])", false},
        {R"({"a1":1})", "a1", R"(["a1"])", false},
        {R"(["a1",2])", "a1", R"(["a1"])", false},
        {R"(["A1"])", "a1", R"(["A1","a1"])", false},
        {R"(["quo\"te"])", "quo\"te", R"(["quo\"te"])", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.appended, Users::appendUserToList(c.list, c.id)) << c.list;
        EXPECT_EQ(c.contains, Users::listContainsUser(c.list, c.id)) << c.list;
    }
}

TEST_F(ZelvorIdentityTest, ListsAreKeptInTheSecureStorage)
{
    cirrel::IdentityUsers users;
    EXPECT_FALSE(users.isOwner("a1"));
    users.addOwner("a1");
    // Added a second time on purpose; the stored list below must still hold "a1" once.
    users.addOwner("a1");
    users.addLoggedInUser("b2");
    users.addLoggedInUser("a1");
    EXPECT_EQ(R"(["a1"])", cirrel::SecureStorage().get("IdentityOwnerList"));
    // The order is that of adding, not alphabetical: "b2" came first.
    EXPECT_EQ(R"(["b2","a1"])", cirrel::SecureStorage().get("IdentityLoggedInUsersList"));
    // A new object finds the owner, so the answer comes from the storage and not from the memory
    // of the object that added it.
    EXPECT_TRUE(cirrel::IdentityUsers().isOwner("a1"));
    EXPECT_FALSE(cirrel::IdentityUsers().isOwner("b2"));
}

TEST_F(ZelvorIdentityTest, WithoutGuestsTheFirstLoginNeedsTheUser)
{
    auto user = make(ZelvorIdentity::GUEST_MODE_DISABLED);
    EXPECT_FALSE(user->isGuestMode());
    EXPECT_EQ(ZelvorIdentity::IDLE, user->m_loginState.load());
    try {
        user->login();
        FAIL() << "no exception";
    } catch (const cirrel::CloudServiceZelvorLoginRequiredException& e) {
        // With no token there is nothing to send, so the exception has -1 as its code and not an
        // HTTP status.
        EXPECT_STREQ("Zelvor login required, refresh token not available", e.what());
        EXPECT_EQ(-1, e.code);
    }
    EXPECT_EQ(ZelvorIdentity::FAILED, user->m_loginState.load());
    // With guests disabled, a missing token must not fall back to a guest login.
    EXPECT_EQ(0u, fakeCloud().requests(GUEST_LOGIN));

    // A refused refresh token is a login the user must make again.
    cirrel::SecureStorage().set(REFRESH_KEY, "unknown-refresh");
    try {
        user->login();
        FAIL() << "no exception";
    } catch (const cirrel::CloudServiceZelvorLoginRequiredException& e) {
        EXPECT_EQ(-1, e.code);
    }
    EXPECT_EQ(ZelvorIdentity::FAILED, user->m_loginState.load());

    // The server failing: the token stays for the next try, nothing is thrown.
    cirrel::SecureStorage().set(REFRESH_KEY, "test-user-refresh");
    // One queued reply answers one matching request. The login after this one therefore gets the
    // fake cloud's normal answer again.
    fakeCloud().queue({"POST", "/identityLevel2/refresh", 500, {}, "{}"});
    EXPECT_NO_THROW(user->login());
    EXPECT_EQ(ZelvorIdentity::FAILED, user->m_loginState.load());
    // The HTTP status of a quiet failure can be read only here, since login() did not throw. The
    // next successful login sets it back to 0.
    EXPECT_EQ(500, user->getErrorCode());
    EXPECT_EQ("test-user-refresh", cirrel::SecureStorage().get(REFRESH_KEY));
    EXPECT_FALSE(user->isLoggedIn());

    // The same identity tries again with the token that was kept, which shows that FAILED does not
    // block a later login.
    user->login();
    EXPECT_EQ(ZelvorIdentity::LOGGED_IN, user->m_loginState.load());
    EXPECT_EQ(0, user->getErrorCode());
    EXPECT_EQ("test-user", user->getUserProfile().getAccountId());
    EXPECT_FALSE(user->isGuestAccount());
    user->logout();
    EXPECT_EQ(ZelvorIdentity::IDLE, user->m_loginState.load());
    // A logout forgets the stored token, so the next silent login would need the user again.
    EXPECT_EQ("", cirrel::SecureStorage().get(REFRESH_KEY));
}

// Follows the guest through three logins: the first registers it, the second finds it by the
// installation, and the third replaces a refused refresh token. The request counts add up over the
// whole test.
TEST_F(ZelvorIdentityTest, GuestAccountIsRegisteredOnceAndLoggedInAfterwards)
{
    auto user = make(ZelvorIdentity::GUEST_MODE_ENABLED);
    EXPECT_TRUE(user->isGuestMode());
    user->login();
    EXPECT_EQ(ZelvorIdentity::LOGGED_IN, user->m_loginState.load());
    // The unknown guest's 401 is tried once more with a fresh device token.
    EXPECT_EQ(2u, fakeCloud().requests(GUEST_LOGIN));
    EXPECT_EQ(1u, fakeCloud().requests(GUEST_REGISTER));
    const std::string stored = cirrel::SecureStorage().get(REFRESH_KEY);
    // rfind with position 0 looks at the start only, so a result of 0 means the text begins with
    // this prefix.
    EXPECT_EQ(0u, stored.rfind("guest-refresh-", 0)) << stored;
    for (const auto& entry : fakeCloud().journal()) {
        if (entry.path == GUEST_REGISTER) {
            // The guest is registered under the installation's ID. This is why the second identity
            // below, without any stored token, reaches the same account.
            EXPECT_EQ("persistentGuid=" + pf::getInstallationID(), entry.body);
        }
    }
    const std::string account = user->getUserProfile().getAccountId();
    EXPECT_EQ(0u, account.rfind("guest-", 0)) << account;
    EXPECT_TRUE(user->isGuestAccount());

    // Without a stored token the same installation logs in to the same guest.
    cirrel::SecureStorage().set(REFRESH_KEY, "");
    auto again = make(ZelvorIdentity::GUEST_MODE_ENABLED);
    again->login();
    // Three is the two requests from before plus one: the guest is known now, so no 401 leads to a
    // second try, and no registration follows.
    EXPECT_EQ(3u, fakeCloud().requests(GUEST_LOGIN));
    EXPECT_EQ(1u, fakeCloud().requests(GUEST_REGISTER));
    EXPECT_EQ(account, again->getUserProfile().getAccountId());
    EXPECT_NE("", cirrel::SecureStorage().get(REFRESH_KEY));

    // A refused refresh token turns into a guest login too.
    cirrel::SecureStorage().set(REFRESH_KEY, "unknown-refresh");
    // 404 is one of the statuses that ask for a new login. With guests enabled login() answers it
    // with a guest login and does not throw, so one more guest request brings the count to four.
    fakeCloud().queue({"POST", "/identityLevel2/refresh", 404, {}, "{}"});
    again->login();
    EXPECT_EQ(ZelvorIdentity::LOGGED_IN, again->m_loginState.load());
    EXPECT_EQ(0, again->getErrorCode());
    EXPECT_EQ(4u, fakeCloud().requests(GUEST_LOGIN));
}

// Goes through a whole page login: the address, the calls made on showing, what "close" stores,
// and a second identity that logs in from that storage alone.
TEST_F(ZelvorIdentityTest, PageLoginStoresTheUserAndTheNextRunIsSilent)
{
    auto user = make(ZelvorIdentity::GUEST_MODE_DISABLED);
    // Set as b, then a, yet expected below as a, then b. The third name is no identifier and must
    // not reach the page's script, where names are written unquoted.
    user->setParameter("b", "it's");
    user->setParameter("a", "1");
    user->setParameter("x;alert(1)//", "no");
    cirrel::IdentityUsers().addOwner("someone");
    // The space, "&" and "=" in the view's name must arrive as %20, %26 and %3D. Left as they are,
    // "&x=1" would become a query parameter of its own.
    const std::string url = loadAndReady(*user, "sign in&x=1");
    const std::string expected = fakeCloud().url("/front/authenticate") + "?accessToken=" +
                                 device->getAccessTokenValue() + "&initialView=sign%20in%26x%3D1&serviceRoot=" +
                                 cirrel::Utils::URLEncode(fakeCloud().url("")) + "&width=480&height=320&locale=en_US";
    EXPECT_EQ(expected, url);
    EXPECT_EQ(ZelvorIdentity::VIEW_LOADED, user->m_loginState.load());
    EXPECT_EQ(Strings{"loaded"}, cb.take());

    // Taken after the load, so that a request made by showing would change the count.
    const size_t requests = fakeCloud().journal().size();
    // Capturing starts after setParameter(), so the one entry about the bad name is written while
    // the page is being shown.
    testsupport::LogCapture log;
    user->showLoginView(cb.make("closed"), cb.make("failed"), "login");
    EXPECT_EQ(ZelvorIdentity::VIEW_SHOWN, user->m_loginState.load());
    EXPECT_EQ(1u, log.count(1, "not an identifier"));
    const std::string js = "asyncExecuteJavaScript(Zelvor.Platform.WebView.";
    // The order is compared too: the page is reset first, gets its parameters, token and owner
    // list before start(), and becomes visible with show() at the very end. The quote in "it's" is
    // escaped, since it stands inside a quoted script string.
    EXPECT_EQ((Strings{js + "reset())", js + "Parameter.a = '1')", js + "Parameter.b = 'it\\'s')",
                       js + "updateLevel1AccessToken('" + device->getAccessTokenValue() + "'))",
                       js + "setOwnerList([\"someone\"]))", js + "start('login'))",
                       js + "setPersistentGuid('" + pf::getInstallationID() + "'))", js + "bringToFront())",
                       "show()"}),
              testwebview::takeCallLines());
    // Showing never logs in.
    EXPECT_EQ(requests, fakeCloud().journal().size());

    testwebview::fireCallNative(page, closeMessage(TEST_USER_PROFILE).c_str());
    user->update();
    EXPECT_EQ(ZelvorIdentity::LOGGED_IN, user->m_loginState.load());
    EXPECT_EQ(Strings{"closed"}, cb.take());
    EXPECT_TRUE(user->isLoggedIn());
    EXPECT_EQ("page-access", user->getAccessTokenValue());
    EXPECT_EQ("test-user", user->getUserProfile().getAccountId());
    EXPECT_EQ("test-user-refresh", cirrel::SecureStorage().get(REFRESH_KEY));
    EXPECT_EQ(TEST_USER_PROFILE, cirrel::SecureStorage().get("CloudUserProfile_default"));
    EXPECT_EQ(R"(["test-user"])", cirrel::SecureStorage().get("IdentityLoggedInUsersList"));
    // A plain page login adds the user to the logged-in list but not to the owners; a merge is
    // what does that.
    EXPECT_EQ(R"(["someone"])", cirrel::SecureStorage().get("IdentityOwnerList"));
    EXPECT_FALSE(user->isMergeRequired());
    EXPECT_EQ(cirrel::ZelvorIdentityWebView::IDLE, user->getViewProvider()->getState());
    // The first identity is gone before the next one starts, so the silent login below can draw
    // only on what was stored.
    user.reset();

    auto next = make(ZelvorIdentity::GUEST_MODE_DISABLED);
    next->login();
    EXPECT_EQ(ZelvorIdentity::LOGGED_IN, next->m_loginState.load());
    EXPECT_EQ("test-user", next->getUserProfile().getAccountId());
}

TEST_F(ZelvorIdentityTest, TheLoginPageHearsWhyTheLastRefreshFailed)
{
    struct Case
    {
        int status;
        // The refused refresh is sent twice: once more after the device logs in again.
        int replies;
        // The piece expected between initialView and serviceRoot in the address; empty when the
        // last login succeeded.
        const char* part;
    };
    // The 401 row throws and the 500 row fails quietly, and both leave their status for the page.
    // The last row queues nothing, so its 200 is only a label and the login succeeds with error
    // code 0.
    const Case cases[] = {{401, 2, "&refreshFailure=401"}, {500, 1, "&refreshFailure=500"}, {200, 0, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        cirrel::SecureStorage().set(REFRESH_KEY, "test-user-refresh");
        for (int i = 0; i < c.replies; ++i)
            fakeCloud().queue({"POST", "/identityLevel2/refresh", c.status, {}, "{}"});
        auto user = make(ZelvorIdentity::GUEST_MODE_DISABLED);
        try {
            user->login();
        } catch (const cirrel::CloudServiceZelvorLoginRequiredException&) {
            EXPECT_EQ(401, c.status);
        }
        EXPECT_EQ(c.replies ? c.status : 0, user->getErrorCode());
        EXPECT_EQ(c.replies ? ZelvorIdentity::FAILED : ZelvorIdentity::LOGGED_IN, user->m_loginState.load());
        const std::string url = loadAndReady(*user);
        // The neighbours on both sides are part of the search, so with an empty part this also
        // proves that no refreshFailure was added.
        EXPECT_NE(std::string::npos, url.find(std::string("&initialView=login") + c.part + "&serviceRoot="))
            << url;
    }
}

// Sends one message for each outcome into a shown page and compares state, callback, login and
// view. The view stays loaded only after a merge.
TEST_F(ZelvorIdentityTest, PageOutcomes)
{
    struct Case
    {
        const char* name;
        std::string message;
        int32_t state;
        const char* callback;
        bool loggedIn;
        // Stands for the merge case as a whole: the view stays loaded, isMergeRequired() is true
        // and the account becomes an owner.
        bool viewKept;
    };
    // The merge message is the close message with its first member exchanged: the text from the
    // first comma on is kept and put behind "command":"merge".
    const std::string merge = closeMessage(TEST_USER_PROFILE);
    // After a logout the state is LOGGED_IN although isLoggedIn() is false, so the state alone
    // does not tell whether there is a user. A profile that is no object fails the login even
    // though the tokens in the message are complete.
    const Case cases[] = {
        {"logout", R"({"command":"close","data":{"isLoggedOut":true}})", ZelvorIdentity::LOGGED_IN, "failed", false,
         false},
        {"no tokens", R"({"command":"close","data":{"profile":{"accountId":"x"}}})", ZelvorIdentity::FAILED, "failed",
         false, false},
        {"profile no object", closeMessage(R"("test-user")"), ZelvorIdentity::FAILED, "failed", false, false},
        {"merge", R"({"command":"merge")" + merge.substr(merge.find(',')), ZelvorIdentity::LOGGED_IN, "closed", true,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Token and owner list start empty in each row, so that what is found at its end was put
        // there by that row's message.
        cirrel::SecureStorage().set(REFRESH_KEY, "");
        cirrel::SecureStorage().set("IdentityOwnerList", "");
        auto user = make(ZelvorIdentity::GUEST_MODE_DISABLED);
        loadAndReady(*user);
        // Takes away the "loaded" from the load, so that the comparison below sees the outcome's
        // callback alone.
        cb.take();
        user->showLoginView(cb.make("closed"), cb.make("failed"), "");
        testwebview::takeCalls();
        testwebview::fireCallNative(page, c.message.c_str());
        EXPECT_NO_THROW(user->update());
        EXPECT_EQ(c.state, user->m_loginState.load());
        EXPECT_EQ(Strings{c.callback}, cb.take());
        EXPECT_EQ(c.loggedIn, user->isLoggedIn());
        EXPECT_EQ(c.viewKept, user->getViewProvider()->getState() == cirrel::ZelvorIdentityWebView::LOADED);
        EXPECT_EQ(c.viewKept, user->isMergeRequired());
        // A merge makes the account the owner of this device's state.
        EXPECT_EQ(c.viewKept ? R"(["test-user"])" : "", cirrel::SecureStorage().get("IdentityOwnerList"));
        // A further update() must not report the same outcome again.
        user->update();
        EXPECT_TRUE(cb.take().empty());
    }
}

// Shows one kept page three times: with a token still valid, with an expired one that is fetched
// anew, and with an expired one that cannot be replaced.
TEST_F(ZelvorIdentityTest, AKeptPageIsShownWithTheDevicesCurrentToken)
{
    const std::string js = "asyncExecuteJavaScript(Zelvor.Platform.WebView.";
    // Counts the calls that hand exactly this token to the page, so both a missing and a repeated
    // hand-over are noticed.
    const auto sent = [&](const Strings& calls, const std::string& token) {
        return std::count(calls.begin(), calls.end(), js + "updateLevel1AccessToken('" + token + "'))");
    };
    const std::string merge = closeMessage(TEST_USER_PROFILE);
    const std::string mergeMessage = R"({"command":"merge")" + merge.substr(merge.find(','));
    auto user = make(ZelvorIdentity::GUEST_MODE_DISABLED);
    const std::string url = loadAndReady(*user);
    cb.take();
    const std::string loadedWith = device->getAccessTokenValue();
    ASSERT_NE(std::string::npos, url.find("?accessToken=" + loadedWith + "&")) << url;

    // The device logged in again meanwhile: its current token goes in, and showing fetches nothing.
    device->login();
    const std::string current = device->getAccessTokenValue();
    ASSERT_NE(loadedWith, current);
    size_t requests = fakeCloud().journal().size();
    user->showLoginView(cb.make("closed"), cb.make("failed"), "login");
    Strings shown = testwebview::takeCallLines();
    EXPECT_EQ(1, sent(shown, current));
    // The token from the page's address is out of date after the second device login and must not
    // be sent again.
    EXPECT_EQ(0, sent(shown, loadedWith));
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ("show()", shown.back());
    EXPECT_EQ(requests, fakeCloud().journal().size());

    // A merge keeps the page loaded. Hours later the device's token has expired: the
    // page is shown once a fresh one has been fetched, and the frame never waits for it.
    testwebview::fireCallNative(page, mergeMessage.c_str());
    user->update();
    ASSERT_EQ(cirrel::ZelvorIdentityWebView::LOADED, user->getViewProvider()->getState());
    testwebview::takeCalls();
    cb.take();
    // Three hours on, the device's token counts as expired, so showing has to fetch a new one
    // first.
    cirrel::Clock::setSeconds(time(nullptr) + 3 * 3600);
    // The reply is built by hand because the queued one replaces the fake cloud's own
    // configuration; it has to name the service and the front's address again.
    util::JSON service;
    service["name"] = "identityLevel2";
    service["url"] = fakeCloud().url("/identityLevel2/");
    service["parameters"]["authenticateFront"] = fakeCloud().url("/front/authenticate");
    util::JSON config;
    config["services"] = util::JSON::ArrayType{service};
    // The last value, true, makes the cloud hold the reply until release(). That gives the test a
    // moment in which the fetch is surely still under way.
    fakeCloud().queue({"GET", "/identity/2.0/config", 200, {}, config.toString(false), true});
    user->showLoginView(cb.make("closed"), cb.make("failed"), "login");
    EXPECT_EQ("", testwebview::takeCalls());
    // Makes sure the request has arrived before the frame below is tried; otherwise release()
    // might find nothing to let go.
    ASSERT_TRUE(fakeCloud().waitUntilHeld("/identity/2.0/config"));
    user->update();
    EXPECT_EQ("", testwebview::takeCalls());
    // VIEW_SHOWN is set while the page is still hidden and waiting for its token, so this state
    // does not prove that show() was called.
    EXPECT_EQ(ZelvorIdentity::VIEW_SHOWN, user->m_loginState.load());
    EXPECT_EQ(1, fakeCloud().release());
    shown = cloudtest::updateUntilShown([&] { user->update(); });
    const std::string fresh = device->getAccessTokenValue();
    EXPECT_NE(current, fresh);
    EXPECT_EQ(1, sent(shown, fresh));
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ("show()", shown.back());
    EXPECT_TRUE(cb.take().empty());

    // No token to be had: the page fails as a load does, and is gone.
    testwebview::fireCallNative(page, mergeMessage.c_str());
    user->update();
    testwebview::takeCalls();
    cb.take();
    // Six hours from now is also past the lifetime of the token fetched at three hours, so the
    // third show needs a new one again.
    cirrel::Clock::setSeconds(time(nullptr) + 6 * 3600);
    fakeCloud().queue({"POST", "/identity/2.0/access", 500, {}, "{}"});
    user->showLoginView(cb.make("closed"), cb.make("failed"), "login");
    // The refusal comes from the network at a time of its own, hence the polling rather than a
    // single update().
    EXPECT_EQ(ZelvorIdentity::FAILED, pollWhile(*user, ZelvorIdentity::VIEW_SHOWN));
    EXPECT_EQ(Strings{"failed"}, cb.take());
    // The view's only call is destroy(): no script and no token went into the page before it was
    // given up.
    EXPECT_EQ(Strings{"destroy()"}, testwebview::takeCallLines());
    EXPECT_EQ(cirrel::ZelvorIdentityWebView::IDLE, user->getViewProvider()->getState());
}

// A show that waits for a fresh device token shows the kept page only then: what
// the hidden page said meanwhile is not the shown page's.
TEST_F(ZelvorIdentityTest, WhatTheHiddenPageSaysWhileAShowWaitsDoesNotCount)
{
    auto user = make(ZelvorIdentity::GUEST_MODE_DISABLED);
    loadAndReady(*user);
    cb.take();
    testwebview::takeCalls();
    // Expires the device's token, so that the show below has to wait and leaves the page hidden in
    // the meantime.
    cirrel::Clock::setSeconds(time(nullptr) + 3 * 3600);
    fakeCloud().queue({"GET", "/identity/2.0/config", 200, {}, R"({"services":[]})", true});
    user->showLoginView(cb.make("closed"), cb.make("failed"), "login");
    ASSERT_TRUE(fakeCloud().waitUntilHeld("/identity/2.0/config"));
    // Sent by a shown page, this message would end in "failed". Here it comes between the call to
    // show and show() itself and must have no effect.
    testwebview::fireCallNative(page, R"({"command":"close","data":{"isLoggedOut":true}})");
    EXPECT_EQ(1, fakeCloud().release());
    const Strings shown = cloudtest::updateUntilShown([&] { user->update(); });
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ("show()", shown.back());
    // One more frame after the page has appeared, so that a message kept for later would come out
    // here.
    user->update();
    EXPECT_TRUE(cb.take().empty());
    EXPECT_EQ(ZelvorIdentity::VIEW_SHOWN, user->m_loginState.load());
}

// The page's login is stored on the game thread while a silent login waits on the
// network: the frame does not wait for that login, whose late outcome is dropped.
TEST_F(ZelvorIdentityTest, APageLoginDoesNotWaitForASilentLoginAndOutlastsIt)
{
    auto user = make(ZelvorIdentity::GUEST_MODE_DISABLED);
    loadAndReady(*user);
    user->showLoginView(cb.make("closed"), cb.make("failed"), "login");
    cb.take();
    // Stored only once the page is up, so this token serves the silent login on the other thread.
    cirrel::SecureStorage().set(REFRESH_KEY, "test-user-refresh");
    fakeCloud().queue({"POST", "/identityLevel2/refresh", 500, {}, "{}", true});
    // Written by the thread and read after join(), so the two never touch it at the same time.
    int code = 0;
    std::thread silent([&] {
        try {
            user->login();
        } catch (const cirrel::CloudServiceException& e) {
            code = e.code;
        }
    });
    // Kept in a variable and asserted only after join(). An ASSERT here would leave the test with
    // the thread still joinable, and its destructor would end the whole program.
    const bool held = fakeCloud().waitUntilHeld("/identityLevel2/refresh");
    testwebview::fireCallNative(page, closeMessage(TEST_USER_PROFILE, "page-refresh").c_str());
    user->update();
    // Copied before the release: the last entry still being "held" proves that update() took in
    // the page's login without waiting for the silent one.
    const auto journal = fakeCloud().journal();
    EXPECT_EQ(held ? 1 : 0, fakeCloud().release());
    silent.join();
    ASSERT_TRUE(held);
    EXPECT_EQ("held", journal.back().state);
    EXPECT_EQ(Strings{"closed"}, cb.take());
    // Cancelled, it ends with the failure it met rather than a state of its own.
    EXPECT_EQ(500, code);
    EXPECT_EQ(ZelvorIdentity::LOGGED_IN, user->m_loginState.load());
    EXPECT_EQ("page-access", user->getAccessTokenValue());
    // The token of the page's login stands, neither removed nor overwritten by the silent login's
    // failure, which came later.
    EXPECT_EQ("page-refresh", cirrel::SecureStorage().get(REFRESH_KEY));
    EXPECT_EQ("test-user", user->getUserProfile().getAccountId());
}

TEST_F(ZelvorIdentityTest, APageOfAnotherOriginLogsNoOneIn)
{
    auto user = make(ZelvorIdentity::GUEST_MODE_DISABLED);
    loadAndReady(*user);
    user->showLoginView(cb.make("closed"), cb.make("failed"), "login");
    cb.take();
    // Replaces the front's page in the same view with one from another site; the close message
    // after it has the right form but comes from the wrong origin.
    testwebview::firePageLoaded(page, true, "https://elsewhere.example/login");
    testwebview::fireCallNative(page, closeMessage(TEST_USER_PROFILE).c_str());
    // Several frames, since the test is about something not happening and a delayed reaction
    // should be caught as well.
    for (int i = 0; i < 3; ++i)
        user->update();
    EXPECT_TRUE(cb.take().empty());
    EXPECT_FALSE(user->isLoggedIn());
    EXPECT_EQ("", cirrel::SecureStorage().get(REFRESH_KEY));
    EXPECT_EQ(ZelvorIdentity::VIEW_SHOWN, user->m_loginState.load());
}

// Loaded again from a page of another site, the view trusts nothing until the
// front's page has loaded: what the old page says meanwhile gets neither the
// device's token nor a login.
TEST_F(ZelvorIdentityTest, ALoadAgainTrustsTheFrontOnlyOnceItsPageHasLoaded)
{
    auto user = make(ZelvorIdentity::GUEST_MODE_DISABLED);
    loadAndReady(*user);
    user->showLoginView(cb.make("closed"), cb.make("failed"), "login");
    EXPECT_EQ(1, testwebview::fireLinkClicked(page, "https://evil.example/oauth"));
    testwebview::firePageLoaded(page, true, "https://evil.example/oauth");
    user->update();
    cb.take();
    // Stops at loadUrl without reporting a loaded page, so the other site's page is still the one
    // that speaks below.
    const std::string url = loadUntilUrl(*user);
    ASSERT_FALSE(url.empty());
    testwebview::fireCallNative(page, R"({"command":"ready"})");
    for (int i = 0; i < 3; ++i)
        user->update();
    // The "ready" of the old page does not finish the load.
    EXPECT_TRUE(cb.take().empty());
    testwebview::fireCallNative(page, closeMessage(TEST_USER_PROFILE, "evil-refresh").c_str());
    for (int i = 0; i < 3; ++i)
        user->update();
    EXPECT_TRUE(cb.take().empty());
    // The old page's close has neither ended the load nor failed it; the front's page can still
    // arrive.
    EXPECT_EQ(ZelvorIdentity::LOADING_VIEW, user->m_loginState.load());
    EXPECT_FALSE(user->isLoggedIn());
    EXPECT_EQ("", cirrel::SecureStorage().get(REFRESH_KEY));

    // The front's page loads: the "ready" heard on its way counts, and its own close logs in.
    testwebview::firePageLoaded(page, true, url.c_str());
    // No second "ready" is sent: the load now ends with the one heard earlier.
    user->update();
    EXPECT_EQ(Strings{"loaded"}, cb.take());
    testwebview::takeCalls();
    user->showLoginView(cb.make("closed"), cb.make("failed"), "login");
    const Strings shown = testwebview::takeCallLines();
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ("show()", shown.back());
    testwebview::fireCallNative(page, closeMessage(TEST_USER_PROFILE, "page-refresh").c_str());
    user->update();
    EXPECT_EQ(Strings{"closed"}, cb.take());
    EXPECT_EQ("page-refresh", cirrel::SecureStorage().get(REFRESH_KEY));
}

// The page kept hidden may leave the front's site, or fail to load, before it is
// shown: then the show sends nothing into it and fails as a load does.
TEST_F(ZelvorIdentityTest, TokensGoOnlyIntoTheFrontsOwnPage)
{
    // Each row says what happens to the hidden page before it is shown. A null field skips its
    // step, and "front" as a link stands for an address built at run time.
    const struct
    {
        const char* name;
        const char* link;
        const char* loaded;
        const char* failed;
        bool shown;
    } cases[] = {
        {"a page of another site loaded", nullptr, "https://elsewhere.example/", nullptr, false},
        {"a link to another site", "https://elsewhere.example/", nullptr, nullptr, false},
        {"the front's page failed", nullptr, nullptr, "front", false},
        {"a link within the front's site", "front", nullptr, nullptr, true},
    };
    const std::string js = "asyncExecuteJavaScript(Zelvor.Platform.WebView.";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto user = make(ZelvorIdentity::GUEST_MODE_DISABLED);
        const std::string url = loadAndReady(*user);
        // Has the same origin as the loaded page but another path, so the last row shows that the
        // origin counts and not the exact address.
        const std::string front = pf::WebViewLuaListener::getOrigin(url) + "/front/other";
        cb.take();
        testwebview::takeCalls();
        if (c.link) {
            EXPECT_EQ(1, testwebview::fireLinkClicked(page, c.link == std::string("front") ? front.c_str() : c.link));
        }
        if (c.loaded)
            testwebview::firePageLoaded(page, true, c.loaded);
        if (c.failed)
            testwebview::firePageLoaded(page, false, url.c_str());
        // Lets the identity take in the event before the page is shown.
        user->update();
        user->showLoginView(cb.make("closed"), cb.make("failed"), "login");
        const Strings shown = testwebview::takeCallLines();
        if (c.shown) {
            EXPECT_EQ(1, std::count(shown.begin(), shown.end(),
                                    js + "updateLevel1AccessToken('" + device->getAccessTokenValue() + "'))"));
            ASSERT_FALSE(shown.empty());
            EXPECT_EQ("show()", shown.back());
            user->update();
            EXPECT_TRUE(cb.take().empty());
            continue;
        }
        // Nothing at all went into the page, not even the reset that opens a normal show.
        EXPECT_EQ(Strings{}, shown);
        user->update();
        EXPECT_EQ(Strings{"failed"}, cb.take());
        EXPECT_EQ(ZelvorIdentity::FAILED, user->m_loginState.load());
        EXPECT_EQ(Strings{"destroy()"}, testwebview::takeCallLines());
        EXPECT_EQ(cirrel::ZelvorIdentityWebView::IDLE, user->getViewProvider()->getState());
    }
}

// A message counts only from the front's page that is in the view now: a link that
// leaves the site, or a failed load, ends the trust until a page of the front loads.
TEST_F(ZelvorIdentityTest, AMessageCountsOnlyWhileTheFrontsPageIsInTheView)
{
    const char* const other = "https://other.example/x";
    // The steps are played one after another on a shown page, followed by a valid close message;
    // taken tells whether that message may log the user in.
    const struct
    {
        const char* name;
        std::vector<std::pair<const char*, const char*>> steps;
        bool taken;
    } cases[] = {
        {"a link to another site", {{"link", other}}, false},
        {"a link to another site that fails to load", {{"link", other}, {"fail", other}}, false},
        {"a failed load of the front's page", {{"fail", "front"}}, false},
        {"a link back to the front from another site", {{"link", other}, {"link", "front"}}, false},
        {"the front's page loaded again", {{"link", other}, {"load", "front"}}, true},
        {"a link within the front's site", {{"link", "front"}}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A row whose message is taken stores a token, which would spoil the check for an empty
        // one in a later row.
        cirrel::SecureStorage().set(REFRESH_KEY, "");
        auto user = make(ZelvorIdentity::GUEST_MODE_DISABLED);
        const std::string url = loadAndReady(*user);
        const std::string front = pf::WebViewLuaListener::getOrigin(url) + "/front/next";
        user->showLoginView(cb.make("closed"), cb.make("failed"), "login");
        cb.take();
        for (const auto& [kind, target] : c.steps) {
            const std::string to = target == std::string("front") ? front : target;
            const std::string step = kind;
            if (step == "link") {
                EXPECT_EQ(1, testwebview::fireLinkClicked(page, to.c_str()));
            } else {
                // "load" and "fail" are the same event with a different success flag.
                testwebview::firePageLoaded(page, step == "load", to.c_str());
            }
        }
        testwebview::fireCallNative(page, closeMessage(TEST_USER_PROFILE, "page-refresh").c_str());
        for (int i = 0; i < 3; ++i)
            user->update();
        if (c.taken) {
            EXPECT_EQ(Strings{"closed"}, cb.take());
            EXPECT_TRUE(user->isLoggedIn());
            EXPECT_EQ("page-refresh", cirrel::SecureStorage().get(REFRESH_KEY));
            continue;
        }
        EXPECT_TRUE(cb.take().empty());
        EXPECT_FALSE(user->isLoggedIn());
        EXPECT_EQ("", cirrel::SecureStorage().get(REFRESH_KEY));
        EXPECT_EQ(ZelvorIdentity::VIEW_SHOWN, user->m_loginState.load());
    }
}

// The page's lifetime is added to the clock: one at the edge of the number range
// stands for "never" or "already", never for a sum that wrapped around.
TEST_F(ZelvorIdentityTest, PageLifetimesAtTheEdgesOfTheRangeSaturate)
{
    // The first value is the largest signed 64-bit number and the second lies 807 below it, so
    // adding the present time in seconds would overflow with either. Both must count as not
    // expired, and the smallest number as expired.
    const struct
    {
        const char* expiresIn;
        bool expired;
    } cases[] = {{"9223372036854775807", false}, {"9223372036854775000", false}, {"-9223372036854775808", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expiresIn);
        cirrel::SecureStorage().set(REFRESH_KEY, "");
        auto user = make(ZelvorIdentity::GUEST_MODE_DISABLED);
        loadAndReady(*user);
        user->showLoginView(cb.make("closed"), cb.make("failed"), "login");
        cb.take();
        std::string close = closeMessage(TEST_USER_PROFILE);
        // Exchanges the six characters of "3600", quotes included, for the row's lifetime, which
        // stays a string in the message.
        close.replace(close.find("\"3600\""), 6, std::string("\"") + c.expiresIn + "\"");
        testwebview::fireCallNative(page, close.c_str());
        user->update();
        EXPECT_EQ(Strings{"closed"}, cb.take());
        EXPECT_EQ("page-access", user->getAccessTokenValue());
        // The token is taken over in each case, even one that is already expired; the lifetime
        // decides only this answer.
        EXPECT_EQ(c.expired, user->hasAccessTokenExpired());
    }
}

TEST_F(ZelvorIdentityTest, AFrontWithoutHttpsFailsTheLoad)
{
    // Changes a copy of the server's state and seeds it back, so that the front's address uses
    // plain http and the rest of the identity state stays.
    util::JSON state = fakeCloud().state("identity");
    util::JSON service;
    service["name"] = "identityLevel2";
    service["url"] = "{base}/identityLevel2/";
    service["parameters"]["authenticateFront"] = "http://127.0.0.1:1/front/authenticate";
    state["services"] = util::JSON::ArrayType{service};
    fakeCloud().seed("identity", state);
    // The device from SetUp() logged in before the change, so a new one is made that meets the
    // altered services.
    device = cloudtest::loggedInDevice();
    auto user = make(ZelvorIdentity::GUEST_MODE_DISABLED);
    user->loadLoginView(0, 0, 480, 320, cb.make("loaded"), cb.make("loadFailed"), 30, "en_US", "login");
    EXPECT_EQ(ZelvorIdentity::FAILED, pollWhile(*user, ZelvorIdentity::LOADING_VIEW));
    EXPECT_EQ(Strings{"loadFailed"}, cb.take());
    // The address must be turned down before the view is told to load it, not after.
    for (const std::string& line : testwebview::takeCallLines())
        EXPECT_NE(0u, line.rfind("loadUrl(", 0)) << line;
}

// A load's time-out is a deadline on the clock, however far ahead it lies.
TEST_F(ZelvorIdentityTest, ALoadFailsOnlyOnceItsTimeOutHasPassed)
{
    // Each entry gives the time-out, how far the clock is moved, and whether the load should have
    // failed by then.
    for (const auto& c : cloudtest::LOAD_TIME_OUTS) {
        SCOPED_TRACE(std::to_string(c.timeout) + " " + std::to_string(c.later));
        const time_t start = time(nullptr);
        // With the clock fixed, the real seconds spent polling below do not use up the time-out;
        // it moves on only when the test sets it.
        cirrel::Clock::setSeconds(start);
        auto user = make(ZelvorIdentity::GUEST_MODE_DISABLED);
        user->loadLoginView(0, 0, 480, 320, cb.make("loaded"), cb.make("loadFailed"), c.timeout, "en_US", "login");
        // Calls are collected over several frames, so a failed wait can print what the view was
        // asked to do.
        std::string calls;
        for (int i = 0; i < 500 && calls.find("loadUrl(") == std::string::npos; ++i) {
            user->update();
            calls += testwebview::takeCalls();
            if (calls.find("loadUrl(") == std::string::npos)
                lang::Thread::sleep(20);
        }
        ASSERT_NE(std::string::npos, calls.find("loadUrl(")) << calls;
        // At the starting time the load must still be open, with no callback yet.
        user->update();
        EXPECT_TRUE(cb.take().empty());
        cirrel::Clock::setSeconds(start + c.later);
        user->update();
        EXPECT_EQ(c.failed ? Strings{"loadFailed"} : Strings{}, cb.take());
        EXPECT_EQ(c.failed ? ZelvorIdentity::FAILED : ZelvorIdentity::LOADING_VIEW, user->m_loginState.load());
    }
}

// The answer is true only when the account is an owner of this device's state and its profile says
// isConfirmed "false".
TEST_F(ZelvorIdentityTest, LocalStateSyncNeedsAnUnconfirmedOwner)
{
    struct Case
    {
        bool owner;
        const char* confirmed;
        bool expected;
    };
    // With isConfirmed absent the account does not count as unconfirmed, so the third row gives
    // false although the user is an owner.
    const Case cases[] = {{true, "false", true}, {true, "true", false}, {true, nullptr, false}, {false, "false", false}};
    for (const Case& c : cases) {
        util::JSON l2 = fakeCloud().state("identityLevel2");
        util::JSON profile;
        profile["accountId"] = "test-user";
        profile["cxid"]["email"] = "test.user@example.com";
        // Stored as the text "true" or "false" and not as a JSON boolean.
        if (c.confirmed)
            profile["cxid"]["isConfirmed"] = std::string(c.confirmed);
        l2["profiles"]["test-user"] = profile;
        fakeCloud().seed("identityLevel2", l2);
        cirrel::SecureStorage().set("IdentityOwnerList", c.owner ? R"(["test-user"])" : "");
        cirrel::SecureStorage().set(REFRESH_KEY, "test-user-refresh");
        auto user = make(ZelvorIdentity::GUEST_MODE_DISABLED);
        // Before the login the answer is false in each row, including the one that turns true
        // afterwards.
        EXPECT_FALSE(user->shouldLocalStateSyncWithCloudState());
        user->login();
        EXPECT_EQ(c.expected, user->shouldLocalStateSyncWithCloudState()) << c.owner << " " << (c.confirmed ? c.confirmed : "-");
        // Removes the profile this row stored, so the next row's identity does not start with it.
        cirrel::SecureStorage().set("CloudUserProfile_default", "");
    }
}

// A token the server has revoked before it expired is renewed by one login, whether
// the request itself is refused or the profile fetch an unconfirmed account makes on
// the way to its token.
TEST_F(ZelvorIdentityTest, ARevokedTokenIsRenewedByOneLogin)
{
    // The rows combine a confirmed or unconfirmed account with the token lifetime the server
    // states; the last one has a lifetime of 0.
    const struct
    {
        const char* name;
        const char* confirmed;
        double expiresIn;
    } cases[] = {
        {"confirmed", "true", 3600},
        {"unconfirmed", "false", 3600},
        {"unconfirmed, without a lifetime", "false", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        util::JSON identity = fakeCloud().state("identity");
        identity["expiresIn"] = c.expiresIn;
        fakeCloud().seed("identity", identity);
        util::JSON l2 = fakeCloud().state("identityLevel2");
        l2["profiles"]["test-user"]["cxid"]["isConfirmed"] = std::string(c.confirmed);
        fakeCloud().seed("identityLevel2", l2);
        cirrel::SecureStorage().set(REFRESH_KEY, "test-user-refresh");
        auto user = make(ZelvorIdentity::GUEST_MODE_DISABLED);
        user->login();
        const std::string revoked = user->getAccessTokenValue();
        identity = fakeCloud().state("identity");
        // Takes the token from the server's list only. The identity is not told, so it learns of
        // it when a request is refused.
        identity["tokens"].remove(revoked);
        fakeCloud().seed("identity", identity);

        // Counted after the first login, so that only refreshes caused by the revoked token are
        // added.
        const size_t refreshes = fakeCloud().requests("/identityLevel2/refresh");
        // Three requests in a row: the first may need the new login, and the other two must manage
        // with the token it brought. A refresh for each would make the count below rise by three.
        for (int i = 0; i < 3; ++i) {
            int code = 0;
            try {
                user->updateUserProfile(user->getUserProfile());
            } catch (const cirrel::CloudServiceException& e) {
                code = e.code;
            }
            EXPECT_EQ(0, code) << "request " << i;
        }
        EXPECT_NE(revoked, user->getAccessTokenValue());
        EXPECT_EQ(refreshes + 1, fakeCloud().requests("/identityLevel2/refresh"));
        EXPECT_EQ(ZelvorIdentity::LOGGED_IN, user->getLoginState());
    }
}

// What a failed login leaves of its refresh token is the same where it is held and
// where it is stored; a server that rotates refresh tokens spends the old one at once.
TEST_F(ZelvorIdentityTest, AFailedLoginStoresTheRefreshTokenItHolds)
{
    // Each row fails a different step of the login. A 403 forgets the refresh token, while a 500
    // on the profile keeps the one that the refresh has just handed out.
    const struct
    {
        const char* name;
        const char* method;
        const char* path;
        int status;
        // Empty: forgotten; "rotated": the refresh's new one.
        const char* kept;
    } cases[] = {
        {"refresh refused", "POST", "/identityLevel2/refresh", 403, ""},
        {"profile refused", "GET", "/identityLevel2/profile/own", 403, ""},
        {"profile failed", "GET", "/identityLevel2/profile/own", 500, "rotated"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        util::JSON l2 = fakeCloud().state("identityLevel2");
        // With this set, a successful refresh replaces the old token, so keeping the old one after
        // a failed profile fetch would leave a token that no longer works.
        l2["rotate"] = true;
        // Put back for each row, because a refresh that went through in an earlier row has spent
        // it.
        l2["refreshTokens"]["test-user-refresh"] = "test-user";
        fakeCloud().seed("identityLevel2", l2);
        cirrel::SecureStorage().set(REFRESH_KEY, "test-user-refresh");
        // The client logs the device in again and resends once after a 403.
        for (int i = 0; i < (c.status == 403 && c.method == std::string("POST") ? 2 : 1); ++i)
            fakeCloud().queue({c.method, c.path, c.status, {}, "{}"});
        auto user = make(ZelvorIdentity::GUEST_MODE_DISABLED);
        try {
            user->login();
        } catch (const cirrel::CloudServiceException&) {
            // Only a kept refresh token makes the failure quiet.
            EXPECT_STREQ("", c.kept);
        }
        EXPECT_FALSE(user->isLoggedIn());
        EXPECT_EQ(ZelvorIdentity::FAILED, user->getLoginState());
        const std::string stored = cirrel::SecureStorage().get(REFRESH_KEY);
        // The value held in memory and the stored one must agree whatever the row expects; the
        // next check then tells which value it is.
        EXPECT_EQ(stored, user->getRefreshTokenValue());
        // Looks at the first character: an empty text means the token must be gone, and otherwise
        // the stored one must begin like a token issued by a refresh.
        if (*c.kept)
            EXPECT_EQ(0u, stored.rfind("user-refresh-", 0)) << stored;
        else
            EXPECT_EQ("", stored);
    }
}

} // namespace
