/*
 * Races logins, logouts and token or profile reads of one ZelvorIdentity against each other and
 * checks which side's state survives. Timing is forced, not left to chance: either the fake cloud
 * holds a queued reply until the test releases it, or an overriding device or identity runs a test
 * step at a chosen point inside a call. The tests then compare login state, token values, the
 * profile and the stored entries. The fake cloud and the secure storage are shared by the cases,
 * so each test prepares them before it builds an identity.
 */
#include "cloud/CloudServiceException.h"
#include "cloud/SecureStorage.h"
#include "cloud/ZelvorIdentity.h"
#include "lang/Exception.h"
#include "lang/Format.h"

#include "../ServicesFixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>
#include <utility>

namespace {

using testsupport::fakeCloud;
using cirrel::ZelvorIdentity;

const char* const REFRESH = "/identityLevel2/refresh";
const char* const PROFILE = "/identityLevel2/profile/own";
const char* const REFRESH_KEY = "ZelvorIdentityRefreshToken";
const char* const PROFILE_KEY = "CloudUserProfile_default";
// With an account in this state, getAccessToken makes a profile request of its own, which gives
// the tests a request to interrupt after login has already ended.
const char* const UNCONFIRMED_PROFILE =
    R"({"accountId":"test-user","cxid":{"email":"test.user@example.com","isConfirmed":"false"}})";

class IdentityThreadsTest : public testsupport::FakeCloudThreadTest
{
protected:
    void SetUp() override
    {
        // The base fixture is set up first, as the lines after it use the storage and log a device
        // in.
        testsupport::FakeCloudThreadTest::SetUp();
        // Values set through one SecureStorage object are read back through another, so entries
        // outlive the objects and could reach the next test. Blanking them here keeps a test from
        // starting with an earlier one's login.
        for (const char* key : {REFRESH_KEY, PROFILE_KEY, "IdentityOwnerList", "IdentityLoggedInUsersList"})
            cirrel::SecureStorage().set(key, "");
        device = cloudtest::loggedInTestDevice();
    }

    // A user token the fake knows, for replies the tests queue themselves.
    static void registerUserToken(const std::string& token)
    {
        // Starts from the present state rather than an empty one, so that the tokens already in it
        // are seeded back together with the new one.
        util::JSON state = fakeCloud().state("identity");
        state["tokens"][token]["kind"] = "user";
        state["tokens"][token]["expires"] = 0.0;
        state["tokens"][token]["account"] = "test-user";
        fakeCloud().seed("identity", state);
    }

    // Shared by the cases of a test, which log it in again at their start because the case before
    // may have left it logged out.
    lang::Ptr<cloudtest::TestDevice> device;
};

// Runs the test's step inside its logout, before its own.
class HookedDevice : public cloudtest::TestDevice
{
public:
    void logout() override
    {
        // The exchange empties the hook before the step runs, so a step fires once. Later logouts
        // of the same device, such as the one that ends a test case, are plain ones.
        if (const auto step = std::exchange(inside, nullptr))
            step();
        TestDevice::logout();
    }

    std::function<void()> inside;
};

// Runs the test's step after its profile reset, after a read of the profile cache
// and before a profile fetch.
class HookedUser : public ZelvorIdentity
{
public:
    using ZelvorIdentity::ZelvorIdentity;

    void resetUserProfile() override
    {
        // The base reset comes first, so a login started by the step stores its profile after the
        // reset and this reset cannot wipe it.
        ZelvorIdentity::resetUserProfile();
        if (const auto step = std::exchange(after, nullptr))
            step();
    }

    std::string getUserProfileJSON() override
    {
        // The text is read before the step and returned after it. If the step logs the user out,
        // the caller receives a profile that is already out of date and has to notice that itself.
        const std::string text = ZelvorIdentity::getUserProfileJSON();
        if (const auto step = std::exchange(afterCacheRead, nullptr))
            step();
        return text;
    }

    void fetchUserProfile(const std::string& accessToken) override
    {
        // The caller has already picked accessToken by now, so a logout made in the step leaves
        // the base call with a token from before that logout.
        if (const auto step = std::exchange(beforeFetch, nullptr))
            step();
        ZelvorIdentity::fetchUserProfile(accessToken);
    }

    std::function<void()> after;
    std::function<void()> afterCacheRead;
    std::function<void()> beforeFetch;
};

// A device whose token cannot be had for a reason other than the cloud's.
class BrokenDevice : public cloudtest::TestDevice
{
public:
    // Throws a plain lang::Exception, so a login that cleaned up just for CloudServiceException
    // would not end as failed.
    std::string getAccessToken(AccessTokenRetrievalMode) override
    {
        throw lang::Exception(lang::Format("No installation id"));
    }
};

// A logout that comes while a request of the identity is on the network does not
// wait for it, and what that request brings back is dropped.
TEST_F(IdentityThreadsTest, ALogoutDuringARequestStaysALogout)
{
    // Names the request that is in flight when the logout comes. The first two belong to login,
    // the third to getAccessToken.
    enum Held
    {
        LOGIN_REFRESH,
        LOGIN_PROFILE,
        PROFILE_REFRESH,
    };
    const struct
    {
        const char* name;
        Held held;
    } cases[] = {
        {"the login's refresh", LOGIN_REFRESH},
        {"the login's profile fetch", LOGIN_PROFILE},
        {"the profile refresh of an unconfirmed account", PROFILE_REFRESH},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Drops what the case before left in the fake. The device login, the token and the stored
        // refresh token are then set up anew on top of it.
        fakeCloud().reset();
        device->login();
        registerUserToken("held-access");
        cirrel::SecureStorage().set(REFRESH_KEY, "test-user-refresh");
        ZelvorIdentity user(device.ptr(), ZelvorIdentity::GUEST_MODE_DISABLED);
        // Both login cases use this request as it is; the last case replaces it with a token read.
        std::function<void()> request = [&] { user.login(); };
        const char* path = REFRESH;
        if (c.held == LOGIN_REFRESH) {
            // The final true makes the fake hold this reply until release is called. The token in
            // it comes from the test, not from the fake, hence its registration above.
            fakeCloud().queue({"POST", REFRESH, 200, {},
                               R"({"accessToken":"held-access","refreshToken":"held-refresh","expiresIn":3600})",
                               true});
        } else if (c.held == LOGIN_PROFILE) {
            path = PROFILE;
            fakeCloud().queue({"GET", PROFILE, 200, {}, UNCONFIRMED_PROFILE, true});
        } else {
            // The seeded profile makes the ordinary login below end with an unconfirmed account,
            // the state in which the later token read goes to the network.
            util::JSON state = fakeCloud().state("identityLevel2");
            state["profiles"]["test-user"].parse(UNCONFIRMED_PROFILE);
            fakeCloud().seed("identityLevel2", state);
            user.login();
            ASSERT_TRUE(user.isLoggedIn());
            path = PROFILE;
            // Queued after the login has ended. That login fetches the same path, and would
            // otherwise take the held reply on this thread, where nothing could release it.
            fakeCloud().queue({"GET", PROFILE, 200, {}, UNCONFIRMED_PROFILE, true});
            request = [&] { user.getAccessToken(cirrel::Identity::OWN_TOKEN); };
        }

        // Written by the worker and read after the join, so it needs no lock. It stays 0 if the
        // request ends without a cloud exception.
        int code = 0;
        std::thread worker([&] {
            try {
                request();
            } catch (const cirrel::CloudServiceException& e) {
                code = e.code;
            }
        });
        // Waiting here makes sure that the request has reached the fake before the logout starts;
        // otherwise the logout could simply run first and the case would test nothing.
        const bool held = fakeCloud().waitUntilHeld(path);
        user.logout();
        // The logout did not wait for the request.
        size_t stillHeld = 0;
        // Counted after logout has returned and before the release. One entry still held shows
        // that the logout went past the open request.
        for (const auto& entry : fakeCloud().journal())
            stillHeld += entry.path == path && entry.state == "held";
        // Release and join come before the ASSERT, which leaves the test body at once. Leaving
        // with a joinable std::thread would end the whole program.
        EXPECT_EQ(held ? 1 : 0, fakeCloud().release());
        worker.join();
        ASSERT_TRUE(held);
        EXPECT_EQ(1u, stillHeld);

        // The overtaken request reports to its caller by a CloudServiceException with code -1,
        // instead of returning as if it had succeeded.
        EXPECT_EQ(-1, code);
        EXPECT_FALSE(user.isLoggedIn());
        EXPECT_EQ("", user.getAccessTokenValue());
        EXPECT_EQ(ZelvorIdentity::IDLE, user.getLoginState());
        EXPECT_EQ("", cirrel::SecureStorage().get(REFRESH_KEY));
        EXPECT_EQ("", cirrel::SecureStorage().get(PROFILE_KEY));
        EXPECT_EQ("", user.getUserProfile().getAccountId());
        EXPECT_FALSE(device->isLoggedIn());

        // Nothing of it lingers: the next login is an ordinary one.
        cirrel::SecureStorage().set(REFRESH_KEY, "test-user-refresh");
        // The logout removed the stored refresh token, so it was put back first. The device is
        // still logged out here, and the login has to cope with that too.
        user.login();
        EXPECT_EQ(ZelvorIdentity::LOGGED_IN, user.getLoginState());
        EXPECT_EQ("test-user", user.getUserProfile().getAccountId());
        user.logout();
    }
}

// A login that runs while a logout is under way: whichever of the two ends last
// leaves what it brought, whole.
TEST_F(IdentityThreadsTest, ALoginDuringALogoutEitherEndsFirstOrWinsWhole)
{
    // The point of the logout at which the login is started: before the device's own logout, or
    // once the profile has been reset.
    enum Where
    {
        IN_DEVICE_LOGOUT,
        AFTER_PROFILE_RESET,
    };
    const struct
    {
        const char* name;
        Where where;
        // The request the login waits at until the logout has returned; none: the
        // login ends inside the logout.
        const char* held;
    } cases[] = {
        {"ends inside the device's logout", IN_DEVICE_LOGOUT, nullptr},
        {"ends after the profile reset", AFTER_PROFILE_RESET, nullptr},
        {"waits at its refresh past the logout", AFTER_PROFILE_RESET, REFRESH},
        {"waits at its profile fetch past the logout", AFTER_PROFILE_RESET, PROFILE},
        {"begun in the device's logout, waits at its profile fetch", IN_DEVICE_LOGOUT, PROFILE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fakeCloud().reset();
        // Declared before the identity that gets its raw pointer, so it is destroyed after it.
        lang::Ptr<HookedDevice> hooked(new HookedDevice);
        hooked->login();
        cirrel::SecureStorage().set(REFRESH_KEY, "test-user-refresh");
        HookedUser user(hooked.ptr(), ZelvorIdentity::GUEST_MODE_DISABLED);
        user.login();
        ASSERT_TRUE(user.isLoggedIn());

        // The null test must come first, since a std::string cannot be built from a null pointer.
        // The replies are queued after the first login, so that the login started inside the
        // logout is the one to meet them.
        if (c.held && std::string(c.held) == REFRESH) {
            registerUserToken("held-access");
            fakeCloud().queue({"POST", REFRESH, 200, {},
                               R"({"accessToken":"held-access","refreshToken":"held-refresh","expiresIn":3600})",
                               true});
        } else if (c.held) {
            fakeCloud().queue({"GET", PROFILE, 200, {}, UNCONFIRMED_PROFILE, true});
        }
        int code = 0;
        std::thread login;
        bool held = false;
        // Runs on the thread that is inside logout. It either waits for the login to end or just
        // until its request is held, and then lets the logout go on.
        const auto step = [&] {
            // The refresh token of a login the user began meanwhile.
            cirrel::SecureStorage().set(REFRESH_KEY, "test-user-refresh");
            login = std::thread([&] {
                try {
                    user.login();
                } catch (const cirrel::CloudServiceException& e) {
                    code = e.code;
                }
            });
            // With no held path, the join blocks the logout until the login is done. It would
            // never return if the logout kept a lock here that the login needs.
            if (c.held)
                held = fakeCloud().waitUntilHeld(c.held);
            else
                login.join();
        };
        if (c.where == IN_DEVICE_LOGOUT)
            hooked->inside = step;
        else
            user.after = step;
        user.logout();
        if (c.held) {
            // The logout has returned while the login still waits at its request, and the state
            // already reads as logged out.
            EXPECT_EQ(ZelvorIdentity::IDLE, user.getLoginState());
            EXPECT_EQ(held ? 1 : 0, fakeCloud().release());
            login.join();
            ASSERT_TRUE(held);
        }

        if (!c.held) {
            // The logout ended last.
            EXPECT_EQ(0, code);
            // The login itself succeeded, hence code 0, but the logout outlasted it and must clear
            // the new tokens and profile as well as the old ones.
            EXPECT_EQ(ZelvorIdentity::IDLE, user.getLoginState());
            EXPECT_FALSE(user.isLoggedIn());
            EXPECT_EQ("", user.getAccessTokenValue());
            EXPECT_EQ("", user.getRefreshTokenValue());
            EXPECT_EQ("", cirrel::SecureStorage().get(REFRESH_KEY));
            EXPECT_EQ("", cirrel::SecureStorage().get(PROFILE_KEY));
            EXPECT_EQ("", user.getUserProfile().getAccountId());
        } else {
            // The login ended last.
            EXPECT_EQ(0, code);
            EXPECT_EQ(ZelvorIdentity::LOGGED_IN, user.getLoginState());
            EXPECT_TRUE(user.isLoggedIn());
            // A login held at its refresh takes the token from the queued reply, "held-refresh".
            // One held at its profile fetch had an ordinary refresh before that and keeps
            // "test-user-refresh". Memory and storage must agree on it, or the result would be a
            // mix of both sides.
            const std::string refresh = std::string(c.held) == REFRESH ? "held-refresh" : "test-user-refresh";
            EXPECT_EQ(refresh, user.getRefreshTokenValue());
            EXPECT_EQ(refresh, cirrel::SecureStorage().get(REFRESH_KEY));
            EXPECT_NE("", cirrel::SecureStorage().get(PROFILE_KEY));
            EXPECT_EQ("test-user", user.getUserProfile().getAccountId());
        }
        user.logout();
    }
}

// A logout that ends between a read and the store of what was read, or between a
// token taken and the profile fetch made with it: nothing read is kept, and the
// token is not handed out.
TEST_F(IdentityThreadsTest, ALogoutInsideAReadLeavesNothingOfIt)
{
    // The flag picks the call and its hook: false reads the profile with a stop after the cache
    // read, true asks for a token with a stop before the profile fetch.
    const struct
    {
        const char* name;
        bool fetch;
    } cases[] = {
        {"a profile read from the cache", false},
        {"the unconfirmed account's fetch", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fakeCloud().reset();
        device->login();
        util::JSON state = fakeCloud().state("identityLevel2");
        state["profiles"]["test-user"].parse(UNCONFIRMED_PROFILE);
        fakeCloud().seed("identityLevel2", state);
        cirrel::SecureStorage().set(REFRESH_KEY, "test-user-refresh");
        std::string token;
        if (!c.fetch) {
            // An earlier run's login: this one holds no profile yet, the cache does.
            ZelvorIdentity(device.ptr(), ZelvorIdentity::GUEST_MODE_DISABLED).login();
            ASSERT_NE("", cirrel::SecureStorage().get(PROFILE_KEY));
        }
        HookedUser user(device.ptr(), ZelvorIdentity::GUEST_MODE_DISABLED);
        if (c.fetch) {
            user.login();
            ASSERT_TRUE(user.isLoggedIn());
        }
        // The logout runs on a second thread and is joined inside the hook, so it is complete
        // before the interrupted read goes on. A lock held by the reader across the hook would
        // leave both threads stuck.
        const auto logoutElsewhere = [&] { std::thread([&] { user.logout(); }).join(); };
        (c.fetch ? user.beforeFetch : user.afterCacheRead) = logoutElsewhere;
        int code = 0;
        std::string profile;
        std::thread worker([&] {
            try {
                if (c.fetch)
                    token = user.getAccessToken(cirrel::Identity::OWN_TOKEN);
                else
                    profile = user.getUserProfile().getAccountId();
            } catch (const cirrel::CloudServiceException& e) {
                code = e.code;
            }
        });
        worker.join();
        // An empty hook shows that the step was taken out and run; without this, a read that never
        // reached the hook could pass the checks below.
        EXPECT_EQ(nullptr, user.afterCacheRead);
        EXPECT_EQ(nullptr, user.beforeFetch);
        EXPECT_EQ("", token) << "a logged-out user's token handed out";
        EXPECT_EQ("", profile);
        // The two reads end differently: the token request throws with code -1, while the cached
        // profile read returns normally with an empty account id.
        EXPECT_EQ(c.fetch ? -1 : 0, code);
        EXPECT_FALSE(user.isLoggedIn());
        EXPECT_EQ("", user.getAccessTokenValue());
        EXPECT_EQ("", cirrel::SecureStorage().get(PROFILE_KEY));
        // Reads once more after the logout, as the interrupted call could have returned nothing
        // and still have kept the old profile in the object.
        EXPECT_EQ("", user.getUserProfile().getAccountId()) << "the held profile";
    }
}

// A login that fails in any way ends failed: with something other than the cloud's
// exception, or while a guest login runs in place of a refused refresh token.
TEST_F(IdentityThreadsTest, ALoginThatFailsInAnyWayEndsFailed)
{
    {
        SCOPED_TRACE("a device token that cannot be had");
        lang::Ptr<BrokenDevice> broken(new BrokenDevice);
        cirrel::SecureStorage().set(REFRESH_KEY, "test-user-refresh");
        ZelvorIdentity user(broken.ptr(), ZelvorIdentity::GUEST_MODE_DISABLED);
        // The exception has to reach the caller unchanged in type, and the state must have left
        // the login in progress all the same.
        EXPECT_THROW(user.login(), lang::Exception);
        EXPECT_EQ(ZelvorIdentity::FAILED, user.getLoginState());
        EXPECT_FALSE(user.isLoggedIn());
    }
    {
        SCOPED_TRACE("a guest login after a refused refresh token");
        // Two failures in a row: the refresh is refused with 404, which sends a login with guest
        // mode enabled on to the guest login, and that one gets 500.
        fakeCloud().queue({"POST", REFRESH, 404, {}, "refused", false});
        fakeCloud().queue({"POST", "/identityLevel2/guest/login", 500, {}, "down", false});
        cirrel::SecureStorage().set(REFRESH_KEY, "test-user-refresh");
        ZelvorIdentity user(device.ptr(), ZelvorIdentity::GUEST_MODE_ENABLED);
        // Which exception comes out is left open; what counts is that the failure of the inner
        // guest login also marks the outer login as failed.
        EXPECT_ANY_THROW(user.login());
        EXPECT_EQ(ZelvorIdentity::FAILED, user.getLoginState());
        EXPECT_FALSE(user.isLoggedIn());
    }
}

} // namespace
