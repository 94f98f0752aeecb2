#include "cloud/Clock.h"
#include "cloud/CloudServiceException.h"
#include "cloud/IdentityLevel2.h"
#include "cloud/ProfileWebView.h"
#include "cloud/SecureStorage.h"
#include "cloud/ZelvorIdentity.h"
#include "lang/Thread.h"

#include "PageFixture.h"
#include "ServicesFixture.h"
#include "support/LogCapture.h"
#include "support/cloud/FakeCloud.h"
#include "support/webview/WebViewStandIn.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <ctime>
#include <mutex>

namespace {

using testsupport::fakeCloud;
using View = cirrel::ProfileWebView;

// A logged-in user as the profile page needs one: its token (or a failure),
// counted, optionally held back until open(); the profile text it was given.
class PageUser : public cirrel::IdentityLevel2
{
public:
    using IdentityLevel2::IdentityLevel2;

    std::string getAccessToken(AccessTokenRetrievalMode mode) override
    {
        ++fetches;
        EXPECT_EQ(OWN_TOKEN, mode);
        std::unique_lock<std::mutex> lock(gate);
        if (holdNext) {
            holdNext = false;
            opened.wait(lock, [this] { return isOpen; });
        }
        if (fail)
            throw cirrel::CloudServiceException("no token", -1);
        return token;
    }
    std::string getServerUrl() const override
    {
        ++urlReads;
        return IdentityLevel2::getServerUrl();
    }
    std::string getRefreshTokenName() const override { return "PageUserToken"; }
    void retrieveTokens() override {}
    std::string getUserProfileJSON() override { return profile; }

    void open()
    {
        std::lock_guard<std::mutex> lock(gate);
        isOpen = true;
        opened.notify_all();
    }

    std::atomic<int> fetches{0};
    // The URL worker reads the server URL after the token.
    mutable std::atomic<int> urlReads{0};
    std::string token = "tok+en/1";
    std::string profile = R"({"personal":{"firstName":"O'Neil \\ Jr"}})";
    bool fail = false;
    bool holdNext = false;

private:
    std::mutex gate;
    std::condition_variable opened;
    bool isOpen = false;
};

using cloudtest::Callbacks;
using cloudtest::Strings;

class ProfileWebViewTest : public testsupport::FakeCloudTest
{
protected:
    void SetUp() override
    {
        testsupport::FakeCloudTest::SetUp();
        testwebview::reset();
        device = cloudtest::loggedInDevice();
        user = new PageUser(device.ptr());
        // Its current token, which never expires unless a test says so.
        user->updateTokens(cirrel::Tokens(user->token, "page-refresh", 0));
    }
    void TearDown() override
    {
        cirrel::Clock::setSeconds(std::nullopt);
        testwebview::reset();
        testsupport::FakeCloudTest::TearDown();
    }

    // Waits (bounded) for the URL worker to leave CREATING_URL.
    static View::Status built(const View& view)
    {
        for (int i = 0; i < 500 && view.getStatus() == View::CREATING_URL; ++i)
            lang::Thread::sleep(20);
        return view.getStatus();
    }

    static Strings calls() { return testwebview::takeCallLines(); }

    // The front's page, whose loadUrl is among the calls not yet taken, loads and says
    // "ready"; returns the calls it took.
    static Strings loadedAndReady(const java::LocalRef& page)
    {
        const Strings taken = calls();
        for (const std::string& line : taken)
            if (line.rfind("loadUrl(", 0) == 0)
                testwebview::firePageLoaded(page, true, line.substr(8, line.size() - 9).c_str());
        testwebview::fireCallNative(page, R"({"command":"ready"})");
        return taken;
    }

    void load(View& view, const char* language = "zh-Hant_TW&x=1", int timeout = 30)
    {
        view.loadView(0, 0, 320, 480, cb.make("loaded"), cb.make("failed"), timeout, language);
    }

    // The page loaded and ready, for a user whose token lasts an hour past the clock's
    // 1000000; the callbacks and the page's calls taken.
    void loadReady(View& view, java::LocalRef& page)
    {
        cirrel::Clock::setSeconds(1000000);
        user->updateTokens(cirrel::Tokens(user->token, "page-refresh", 1000000 + 3600));
        load(view);
        ASSERT_EQ(View::URL_READY, built(view));
        view.update();
        page = testwebview::latestWrapper();
        loadedAndReady(page);
        view.update();
        ASSERT_EQ(View::LOADED, view.getStatus());
        ASSERT_EQ(Strings{"loaded"}, cb.take());
        calls();
    }

    // A load whose URL worker waits in its token fetch until user->open().
    void loadHeld(View& view)
    {
        user->holdNext = true;
        view.loadView(0, 0, 100, 100, cb.make("loaded"), cb.make("failed"), 30, "en");
        for (int i = 0; i < 500 && user->fetches == 0; ++i)
            lang::Thread::sleep(20);
        ASSERT_EQ(1, user->fetches);
    }

    // Updates (bounded) while the view stays shown: the page's calls from now on.
    static Strings updateWhileShown(View& view)
    {
        Strings sent = calls();
        for (int i = 0; i < 500 && view.getStatus() == View::SHOWN; ++i) {
            view.update();
            for (const std::string& line : calls())
                sent.push_back(line);
            if (view.getStatus() == View::SHOWN)
                lang::Thread::sleep(20);
        }
        return sent;
    }

    lang::Ptr<cirrel::ZelvorDeviceIdentity> device;
    lang::Ptr<PageUser> user;
    Callbacks cb;
};

TEST_F(ProfileWebViewTest, LoadShowAndCloseThePage)
{
    testsupport::LogCapture log;
    View view(user.ptr());
    view.setParameter("zeta", "it's\nfine");
    view.setParameter("alpha", "a\\b\xe2\x80\xa8" "c");
    for (const char* bad : {"1x", "a-b", "x;alert(1)//", ""})
        view.setParameter(bad, "v");
    EXPECT_EQ(4u, log.count(1, "Page parameter refused"));

    load(view);
    EXPECT_EQ(Strings{"new(0, 0, 320, 480, true)"}, calls());
    ASSERT_EQ(View::URL_READY, built(view));
    view.update();
    EXPECT_EQ(View::LOADING, view.getStatus());
    const std::string url = fakeCloud().url("/front/profile") + "?accessToken=tok%2Ben%2F1&width=320&height=480&serviceRoot=" +
                            fakeCloud().url("") + "&locale=zh-Hant_TW%26x%3D1";
    EXPECT_EQ(Strings{"loadUrl(" + url + ")"}, calls());
    view.update();
    EXPECT_EQ(View::LOADING, view.getStatus());
    EXPECT_TRUE(cb.take().empty());

    const java::LocalRef page = testwebview::latestWrapper();
    testwebview::fireCallNative(page, R"({"command":"ready"})");
    testwebview::firePageLoaded(page, true, url.c_str());
    view.update();
    EXPECT_EQ(View::LOADED, view.getStatus());
    EXPECT_EQ(Strings{"loaded"}, cb.take());

    const int fetches = user->fetches;
    const size_t requests = fakeCloud().journal().size();
    view.showView(cb.make("loggedOut"), cb.make("closed"));
    EXPECT_EQ(View::SHOWN, view.getStatus());
    const std::string js = "asyncExecuteJavaScript(Zelvor.Platform.WebView.";
    EXPECT_EQ((Strings{js + "reset())", js + "Parameter = {})", js + "Parameter.alpha = 'a\\\\b\\u2028c')",
                       js + "Parameter.zeta = 'it\\'s\\nfine')",
                       js + "setUserProfile('{\"personal\":{\"firstName\":\"O\\'Neil \\\\\\\\ Jr\"}}'))",
                       js + "bringToFront())", js + "updateLevel2AccessToken('tok+en/1'))", "show()"}),
              calls());
    // Showing the page never asks for a token, so it never logs in.
    EXPECT_EQ(fetches, user->fetches);
    EXPECT_EQ(requests, fakeCloud().journal().size());

    // Loading while shown only replaces the callbacks.
    view.loadView(0, 0, 320, 480, cb.make("loaded2"), cb.make("failed2"), 30, "");
    EXPECT_TRUE(calls().empty());
    testwebview::fireCallNative(page, R"({"command":"close","data":{}})");
    view.update();
    EXPECT_EQ(Strings{"failed2"}, cb.take());
    EXPECT_EQ(View::LOADED, view.getStatus());
    EXPECT_EQ(Strings{"hide()"}, calls());

    // A closed page is loaded already: its next load reports at once.
    load(view);
    EXPECT_EQ(Strings{"loaded"}, cb.take());
    EXPECT_TRUE(calls().empty());
    view.showView(cb.make("loggedOut"), cb.make("closed"));
    calls();
    testwebview::fireCallNative(page, R"({"command":"close","data":{"isLoggedOut":true}})");
    view.update();
    EXPECT_EQ(Strings{"loggedOut"}, cb.take());
    EXPECT_EQ(View::LOADED, view.getStatus());
    view.update();
    EXPECT_TRUE(cb.take().empty());
}

TEST_F(ProfileWebViewTest, FailuresGiveTheSecondCallbackWithTheViewRemoved)
{
    enum Cause
    {
        NO_TOKEN,
        PLAIN_FRONT,
        PAGE_ERROR,
        TIME_OUT,
    };
    for (const Cause cause : {NO_TOKEN, PLAIN_FRONT, PAGE_ERROR, TIME_OUT}) {
        fakeCloud().reset();
        if (cause == PLAIN_FRONT) {
            util::JSON state = fakeCloud().state("identity");
            state["services"][0u]["name"] = "identityLevel2";
            state["services"][0u]["url"] = "{base}/identityLevel2/";
            state["services"][0u]["parameters"]["profileFront"] = "http://127.0.0.1:1/front/profile";
            fakeCloud().seed("identity", state);
        }
        device->login();
        user->fail = cause == NO_TOKEN;
        cirrel::Clock::setSeconds(1000000);
        View view(user.ptr());
        load(view, "en_US", 30);
        const bool built = cause == PAGE_ERROR || cause == TIME_OUT;
        EXPECT_EQ(built ? View::URL_READY : View::URL_FAILED, ProfileWebViewTest::built(view)) << cause;
        if (cause == PAGE_ERROR) {
            view.update();
            testwebview::firePageLoaded(testwebview::latestWrapper(), false, "https://127.0.0.1/x");
        } else if (cause == TIME_OUT) {
            view.update();
            cirrel::Clock::setSeconds(1000030);
            view.update();
            EXPECT_EQ(View::LOADING, view.getStatus());
            cirrel::Clock::setSeconds(1000031);
        }
        calls();
        EXPECT_TRUE(cb.take().empty());
        view.update();
        EXPECT_EQ(Strings{"failed"}, cb.take()) << cause;
        EXPECT_EQ(View::FAILED, view.getStatus());
        EXPECT_EQ(Strings{"destroy()"}, calls()) << cause;
        view.update();
        EXPECT_TRUE(cb.take().empty());

        // A failed page starts over.
        user->fail = false;
        load(view);
        EXPECT_EQ(Strings{"new(0, 0, 320, 480, true)"}, calls()) << cause;
    }
}

TEST_F(ProfileWebViewTest, AKeptPageIsShownWithTheUsersCurrentToken)
{
    const char* const refreshKey = "ZelvorIdentityRefreshToken";
    const char* const profile = R"({"accountId":"test-user","cxid":{"email":"test.user@example.com","isConfirmed":true}})";
    const auto sent = [](const Strings& calls, const std::string& token) {
        return std::count(calls.begin(), calls.end(),
                          "asyncExecuteJavaScript(Zelvor.Platform.WebView.updateLevel2AccessToken('" + token + "'))");
    };
    cirrel::SecureStorage().set(refreshKey, "test-user-refresh");
    cirrel::ZelvorIdentity account(device.ptr(), cirrel::ZelvorIdentity::GUEST_MODE_DISABLED);
    account.login();
    ASSERT_TRUE(account.isLoggedIn());
    {
        View view(&account);
        load(view, "en_US");
        ASSERT_EQ(View::URL_READY, built(view));
        view.update();
        const java::LocalRef page = testwebview::latestWrapper();
        const Strings loading = loadedAndReady(page);
        view.update();
        ASSERT_EQ(View::LOADED, view.getStatus());
        EXPECT_EQ(Strings{"loaded"}, cb.take());
        const std::string loadedWith = account.getAccessTokenValue();
        EXPECT_EQ(1, std::count_if(loading.begin(), loading.end(), [&](const std::string& line) {
                      return line.find("?accessToken=" + loadedWith + "&") != std::string::npos;
                  }));

        // The user logged in again meanwhile: the current token goes in, and showing fetches nothing.
        account.login();
        const std::string current = account.getAccessTokenValue();
        ASSERT_NE(loadedWith, current);
        const size_t requests = fakeCloud().journal().size();
        view.showView(cb.make("loggedOut"), cb.make("closed"));
        Strings shown = calls();
        EXPECT_EQ(1, sent(shown, current));
        EXPECT_EQ(0, sent(shown, loadedWith));
        EXPECT_EQ("show()", shown.back());
        EXPECT_EQ(requests, fakeCloud().journal().size());
        testwebview::fireCallNative(page, R"({"command":"close","data":{}})");
        view.update();
        EXPECT_EQ(Strings{"closed"}, cb.take());
        ASSERT_EQ(View::LOADED, view.getStatus());
        calls();

        // Hours later the kept page is shown again: the token has expired, a fresh one
        // is fetched first, and the frame never waits for it.
        cirrel::Clock::setSeconds(time(nullptr) + 3 * 3600);
        fakeCloud().queue({"GET", "/identityLevel2/profile/own", 200, {}, profile, true});
        view.showView(cb.make("loggedOut"), cb.make("closed"));
        EXPECT_EQ(View::SHOWN, view.getStatus());
        EXPECT_TRUE(calls().empty());
        ASSERT_TRUE(fakeCloud().waitUntilHeld("/identityLevel2/profile/own"));
        view.update();
        EXPECT_TRUE(calls().empty());
        EXPECT_EQ(1, fakeCloud().release());
        shown = cloudtest::updateUntilShown([&] { view.update(); });
        const std::string fresh = account.getAccessTokenValue();
        EXPECT_NE(current, fresh);
        EXPECT_EQ(1, sent(shown, fresh));
        ASSERT_FALSE(shown.empty());
        EXPECT_EQ("show()", shown.back());
        EXPECT_TRUE(cb.take().empty());
        EXPECT_EQ(View::SHOWN, view.getStatus());
    }
    for (const char* key : {refreshKey, "CloudUserProfile_default"})
        cirrel::SecureStorage().set(key, "");
}

TEST_F(ProfileWebViewTest, WithoutAFreshTokenTheShownPageCloses)
{
    View view(user.ptr());
    java::LocalRef page;
    ASSERT_NO_FATAL_FAILURE(loadReady(view, page));

    cirrel::Clock::setSeconds(1000000 + 3600);
    user->fail = true;
    const int fetches = user->fetches;
    view.showView(cb.make("loggedOut"), cb.make("closed"));
    const Strings sent = updateWhileShown(view);
    EXPECT_EQ(fetches + 1, user->fetches);
    EXPECT_EQ(View::FAILED, view.getStatus());
    EXPECT_EQ(Strings{"closed"}, cb.take());
    EXPECT_EQ(Strings{"destroy()"}, sent);
}

// The page is kept loaded while hidden, and may say "close" then: that is not the
// shown page's close, whether the show is at once or waits for a fresh token.
TEST_F(ProfileWebViewTest, ACloseFromTheHiddenPageIsNotTakenAtTheNextShow)
{
    for (const bool waitsForToken : {false, true}) {
        SCOPED_TRACE(waitsForToken);
        View view(user.ptr());
        java::LocalRef page;
        ASSERT_NO_FATAL_FAILURE(loadReady(view, page));

        testwebview::fireCallNative(page, R"({"command":"close","data":{"isLoggedOut":true}})");
        if (waitsForToken) {
            cirrel::Clock::setSeconds(1000000 + 3600);
            user->holdNext = true;
        }
        view.showView(cb.make("loggedOut"), cb.make("closed"));
        if (waitsForToken) {
            // A close the hidden page sends while the token is fetched does not count either.
            testwebview::fireCallNative(page, R"({"command":"close","data":{"isLoggedOut":true}})");
            user->open();
        }
        const Strings shown = cloudtest::updateUntilShown([&] { view.update(); }, calls());
        ASSERT_FALSE(shown.empty());
        EXPECT_EQ("show()", shown.back());
        view.update();
        EXPECT_TRUE(cb.take().empty());
        EXPECT_EQ(View::SHOWN, view.getStatus());

        testwebview::fireCallNative(page, R"({"command":"close","data":{}})");
        view.update();
        EXPECT_EQ(Strings{"closed"}, cb.take());
        EXPECT_EQ(View::LOADED, view.getStatus());
    }
}

// The kept page may leave the front's site, or fail to load, while it is hidden:
// then the show sends it no token and fails, whether at once or after a fresh token.
TEST_F(ProfileWebViewTest, TheTokenGoesOnlyIntoTheFrontsOwnPage)
{
    const struct
    {
        const char* name;
        const char* link;
        const char* loaded;
        bool failed;
        bool waitsForToken;
    } cases[] = {
        {"a page of another site loaded", nullptr, "https://elsewhere.example/", false, false},
        {"a link to another site", "https://elsewhere.example/", nullptr, false, false},
        {"the front's page failed", nullptr, nullptr, true, false},
        {"a link to another site, shown with a fresh token", "https://elsewhere.example/", nullptr, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        View view(user.ptr());
        java::LocalRef page;
        ASSERT_NO_FATAL_FAILURE(loadReady(view, page));

        if (c.link) {
            EXPECT_EQ(1, testwebview::fireLinkClicked(page, c.link));
        }
        if (c.loaded)
            testwebview::firePageLoaded(page, true, c.loaded);
        if (c.failed)
            testwebview::firePageLoaded(page, false, fakeCloud().url("/front/profile").c_str());
        view.update();
        if (c.waitsForToken)
            cirrel::Clock::setSeconds(1000000 + 3600);
        view.showView(cb.make("loggedOut"), cb.make("closed"));
        Strings sent = updateWhileShown(view);
        // A show refused at once fails at the next update.
        view.update();
        for (const std::string& line : calls())
            sent.push_back(line);
        EXPECT_EQ(Strings{"destroy()"}, sent);
        EXPECT_EQ(View::FAILED, view.getStatus());
        EXPECT_EQ(Strings{"closed"}, cb.take());
    }
}

// A load's time-out is a deadline on the clock, however far ahead it lies.
TEST_F(ProfileWebViewTest, ALoadFailsOnlyOnceItsTimeOutHasPassed)
{
    for (const auto& c : cloudtest::LOAD_TIME_OUTS) {
        SCOPED_TRACE(std::to_string(c.timeout) + " " + std::to_string(c.later));
        const time_t start = time(nullptr);
        cirrel::Clock::setSeconds(start);
        View view(user.ptr());
        load(view, "en_US", c.timeout);
        ASSERT_EQ(View::URL_READY, built(view));
        view.update();
        ASSERT_EQ(View::LOADING, view.getStatus());
        cirrel::Clock::setSeconds(start + c.later);
        view.update();
        EXPECT_EQ(c.failed ? Strings{"failed"} : Strings{}, cb.take());
        EXPECT_EQ(c.failed ? View::FAILED : View::LOADING, view.getStatus());
    }
}

// A URL worker builds the whole URL for the identity of its load, whatever the game
// thread sets meanwhile.
TEST_F(ProfileWebViewTest, AWorkerKeepsTheIdentityOfItsLoad)
{
    lang::Ptr<PageUser> other(new PageUser(device.ptr()));
    other->token = "other-token";
    View view(user.ptr());
    ASSERT_NO_FATAL_FAILURE(loadHeld(view));
    view.setIdentity(other.ptr());
    user->open();
    ASSERT_EQ(View::URL_READY, built(view));
    EXPECT_EQ(1, user->urlReads);
    EXPECT_EQ(0, other->urlReads);
    EXPECT_EQ(0, other->fetches);
    calls();
    view.update();
    const Strings loaded = calls();
    ASSERT_EQ(1u, loaded.size());
    EXPECT_NE(std::string::npos, loaded[0].find("?accessToken=tok%2Ben%2F1&")) << loaded[0];
}

TEST_F(ProfileWebViewTest, OnlyTheCurrentLoadsWorkerWritesTheUrl)
{
    View view(user.ptr());
    ASSERT_NO_FATAL_FAILURE(loadHeld(view));
    // The owner gives up on that load and starts another one.
    view.setStatus(View::NONE);
    view.loadView(0, 0, 200, 150, cb.make("loaded"), cb.make("failed"), 30, "en");
    ASSERT_EQ(View::URL_READY, built(view));
    // The held worker is not waited for on this thread.
    view.update();
    user->open();
    for (int i = 0; i < 500 && user->urlReads < 2; ++i)
        lang::Thread::sleep(20);
    ASSERT_EQ(2, user->urlReads);
    // The held worker now has only its result left to store.
    for (int i = 0; i < 20; ++i) {
        lang::Thread::sleep(10);
        view.update();
    }
    const Strings journal = calls();
    ASSERT_EQ(2u, journal.size());
    EXPECT_NE(std::string::npos, journal[1].find("width=200&height=150")) << journal[1];
    EXPECT_EQ(View::LOADING, view.getStatus());
}

} // namespace
