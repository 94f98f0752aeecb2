/*
 * Checks how a user identity built on a logged-in device gets, keeps and loses its tokens and
 * profile, using a fake cloud server. A login with a stored refresh token sends a refresh request,
 * stores the token from the reply and fetches the profile; without a stored token, or after the
 * server refuses it, the subclass's retrieveTokens takes over. Token and cached profile outlive a
 * single identity object, so tests make a second one to see what a later run would find. A last
 * test runs the profile reader and writer on plain text without a server.
 */
#include "cloud/CloudServiceException.h"
#include "cloud/CloudServiceZelvorLoginRequiredException.h"
#include "cloud/IdentityLevel2.h"
#include "cloud/JsonUserProfileParser.h"
#include "cloud/SecureStorage.h"
#include "cloud/ZelvorDeviceIdentity.h"
#include "lang/Ptr.h"

#include "support/cloud/FakeCloud.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using testsupport::fakeCloud;
using Reply = testsupport::FakeCloud::Reply;
using Map = std::map<std::string, std::string>;

const char* const REFRESH = "/identityLevel2/refresh";
const char* const PROFILE = "/identityLevel2/profile/own";
const char* const TOKEN_KEY = "TestUserRefreshToken";

// The first login is the test's: it records the stored token it found, then
// throws what it was told to or leaves the identity without a token.
class TestUserIdentity : public cirrel::IdentityLevel2
{
public:
    using IdentityLevel2::IdentityLevel2;

    std::string getRefreshTokenName() const override { return TOKEN_KEY; }
    void retrieveTokens() override
    {
        // Reading the store at this moment shows what was there when the subclass was called,
        // which a check after the login could not tell.
        storedAtRetrieval.push_back(cirrel::SecureStorage().get(TOKEN_KEY));
        if (loginRequired)
            throw cirrel::CloudServiceZelvorLoginRequiredException("the user must log in", -1);
    }

    bool loginRequired = false;
    // Gets one entry for each call, so an empty list means the login never reached the subclass,
    // and a list with one empty string means one call with no token stored.
    std::vector<std::string> storedAtRetrieval;
};

// Gives the code of a cloud failure and 0 for success. Other exceptions are not caught here, so
// they end the test as failures instead of passing for a code.
int codeOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const cirrel::CloudServiceException& e) {
        return e.code;
    }
    return 0;
}

class UserIdentityTest : public testsupport::FakeCloudTest
{
protected:
    void SetUp() override
    {
        testsupport::FakeCloudTest::SetUp();
        device = new cirrel::ZelvorDeviceIdentity(fakeCloud().url(""), "Catapax", "3.2.0",
                                                  testsupport::FakeCloud::CLIENT_SECRET, "", "", "", "");
        // The device has to be logged in before the user identity is used, since a refresh sends
        // the device's access and refresh tokens along.
        device->login();
        user = new TestUserIdentity(device.ptr());
    }

    // The fake knows the account's refresh token; the identity has it stored.
    void account(const std::string& refreshToken, bool rotate = false)
    {
        // Changes a copy of the fake's state and seeds it back, so whatever else the state holds
        // is kept.
        util::JSON state = fakeCloud().state("identityLevel2");
        state["refreshTokens"][refreshToken] = "acc-1";
        // With rotate on, the fake hands out a new refresh token at each refresh, so the stored
        // one changes with every login.
        state["rotate"] = rotate;
        util::JSON profile;
        profile["accountId"] = "acc-1";
        profile["cxid"]["email"] = "a@b.c";
        // A JSON boolean on purpose: the profile keeps its parameters as text, so it has to come
        // back as "true".
        profile["cxid"]["isConfirmed"] = true;
        profile["personal"]["firstName"] = "Ann";
        state["profiles"]["acc-1"] = profile;
        fakeCloud().seed("identityLevel2", state);
        // Storing the token is what sends the next login down the refresh path; without it the
        // subclass would be called.
        cirrel::SecureStorage().set(TOKEN_KEY, refreshToken);
    }

    // The requests of the user identity service, in order.
    static std::vector<testsupport::FakeCloud::JournalEntry> level2Requests()
    {
        std::vector<testsupport::FakeCloud::JournalEntry> found;
        for (auto& e : fakeCloud().journal())
            if (e.path.rfind("/identityLevel2/", 0) == 0)
                found.push_back(e);
        return found;
    }

    lang::Ptr<cirrel::ZelvorDeviceIdentity> device;
    lang::Ptr<TestUserIdentity> user;
};

TEST_F(UserIdentityTest, RefreshLoginFetchesAndCachesTheProfile)
{
    account("user-refresh-a");
    // Asking for a profile before any login is allowed and gives an empty one.
    EXPECT_EQ("", user->getUserProfile().getAccountId());
    user->login();
    EXPECT_TRUE(user->storedAtRetrieval.empty());
    EXPECT_TRUE(user->isLoggedIn());
    const std::string token = user->getAccessTokenValue();
    EXPECT_EQ(0u, token.rfind("user-access-", 0)) << token;
    EXPECT_EQ("user-refresh-a", cirrel::SecureStorage().get(TOKEN_KEY));
    // With a token already held it is handed out as it is; the request count below would show
    // another refresh.
    EXPECT_EQ(token, user->getAccessToken(cirrel::Identity::OWN_TOKEN));

    const auto journal = level2Requests();
    ASSERT_EQ(2u, journal.size());
    EXPECT_EQ(REFRESH, journal[0].path);
    // The two requests use different tokens: the refresh is made in the device's name, the profile
    // fetch with the access token just received.
    EXPECT_EQ(device->getAccessTokenValue(), journal[0].header("X-Access-Token"));
    EXPECT_EQ("level1RefreshToken=" + device->getRefreshTokenValue() + "&refreshToken=user-refresh-a", journal[0].body);
    EXPECT_EQ(PROFILE, journal[1].path);
    EXPECT_EQ(token, journal[1].header("X-Access-Token"));

    // A second identity reads the profile from the cache, without a request.
    lang::Ptr<TestUserIdentity> later(new TestUserIdentity(device.ptr()));
    const cirrel::UserProfile cached = later->getUserProfile();
    EXPECT_EQ("acc-1", cached.getAccountId());
    // Fields of "cxid" and "personal" end up in one flat map, so email and firstName stand side by
    // side.
    EXPECT_EQ((Map{{"email", "a@b.c"}, {"isConfirmed", "true"}, {"firstName", "Ann"}}), cached.getParameters());
    EXPECT_EQ(2u, level2Requests().size());

    // The update sends only what the user may change and holds the reply.
    cirrel::UserProfile changed = cached;
    changed.setParameter(cirrel::UserProfile::PROFILE_LAST_NAME, "Lee");
    user->updateUserProfile(changed);
    EXPECT_EQ("Lee", user->getUserProfile().getParameter("lastName"));
    const auto update = fakeCloud().journal().back();
    EXPECT_EQ("POST", update.method);
    // Decoded, the body is model={"personal":{"firstName":"Ann","lastName":"Lee"}}. The email and
    // isConfirmed parameters came from "cxid" and are left out.
    EXPECT_EQ("model=%7B%22personal%22%3A%7B%22firstName%22%3A%22Ann%22%2C%22lastName%22%3A%22Lee%22%7D%7D", update.body);

    // Logging out the user logs out the device too and clears the stored token and the cached
    // profile. A new login therefore needs the device to log in as well.
    user->logout();
    EXPECT_FALSE(user->isLoggedIn());
    EXPECT_FALSE(device->isLoggedIn());
    EXPECT_EQ("", cirrel::SecureStorage().get(TOKEN_KEY));
    EXPECT_EQ("", user->getUserProfileJSON());
    EXPECT_EQ("", user->getUserProfile().getAccountId());
}

TEST_F(UserIdentityTest, WithoutAStoredTokenTheFirstLoginIsTheSubclasses)
{
    user->login();
    // One call that found an empty string. The refresh count of 0 shows that no request is spent
    // when there is no token.
    EXPECT_EQ(std::vector<std::string>{""}, user->storedAtRetrieval);
    EXPECT_EQ(0u, fakeCloud().requests(REFRESH));
    EXPECT_FALSE(user->isLoggedIn());
}

// Only a refusal, status 403, proves the token useless. After 500 or 400 it may still be good, so
// it stays stored and held for another try; dropping it would force the user to log in again for a
// passing server error.
TEST_F(UserIdentityTest, ARefusedRefreshTokenIsForgottenOtherFailuresKeepIt)
{
    const struct
    {
        int status;
        bool forgotten;
    } cases[] = {{403, true}, {500, false}, {400, false}};
    for (const auto& c : cases) {
        // Stores the token anew for each case, because the 403 case erases it.
        account("user-refresh-a");
        // The same identity serves all the cases, so calls recorded by an earlier one must not
        // count here.
        user->storedAtRetrieval.clear();
        // A 403 is answered by logging the device in again and sending once more.
        for (int i = 0; i < (c.status == 403 ? 2 : 1); ++i)
            fakeCloud().queue({"POST", REFRESH, c.status, {}, "{}"});
        const int code = codeOf([&] { user->login(); });
        if (c.forgotten) {
            // No exception reaches the caller here: the refusal is handled inside login, and the
            // test's retrieveTokens returns without throwing.
            EXPECT_EQ(0, code);
            // Cleared before the subclass took over.
            EXPECT_EQ(std::vector<std::string>{""}, user->storedAtRetrieval);
            EXPECT_EQ("", cirrel::SecureStorage().get(TOKEN_KEY));
        } else {
            EXPECT_EQ(c.status, code);
            EXPECT_TRUE(user->storedAtRetrieval.empty());
            EXPECT_EQ("user-refresh-a", cirrel::SecureStorage().get(TOKEN_KEY));
            EXPECT_EQ("user-refresh-a", user->getRefreshTokenValue());
        }
        EXPECT_FALSE(user->isLoggedIn()) << c.status;
    }
    // A token the server does not know is refused by the server itself.
    cirrel::SecureStorage().set(TOKEN_KEY, "unknown");
    user->storedAtRetrieval.clear();
    user->login();
    EXPECT_EQ(std::vector<std::string>{""}, user->storedAtRetrieval);
}

// With rotation the server has already replaced the token when the profile fetch fails. The new
// token must therefore be stored before the profile is asked for, or the identity would be left
// with the old one.
TEST_F(UserIdentityTest, ARotatedRefreshTokenSurvivesAFailedProfileFetch)
{
    account("user-refresh-a", true);
    // Only the profile request gets the failing reply; the refresh before it is answered by the
    // fake itself.
    fakeCloud().queue({"GET", PROFILE, 500, {}, ""});
    EXPECT_EQ(500, codeOf([&] { user->login(); }));
    const std::string rotated = cirrel::SecureStorage().get(TOKEN_KEY);
    EXPECT_NE("user-refresh-a", rotated);
    EXPECT_EQ(0u, rotated.rfind("user-refresh-", 0)) << rotated;
    // The access token is taken only with the profile.
    EXPECT_FALSE(user->isLoggedIn());

    user->login();
    EXPECT_TRUE(user->isLoggedIn());
    EXPECT_EQ("acc-1", user->getUserProfile().getAccountId());
    // The second login sent the rotated token and was given yet another, so the stored token
    // differs again.
    EXPECT_NE(rotated, cirrel::SecureStorage().get(TOKEN_KEY));
}

TEST_F(UserIdentityTest, AProfileReplyThatIsNotJsonIsNeitherHeldNorCached)
{
    account("user-refresh-a");
    user->login();
    const std::string cached = user->getUserProfileJSON();
    fakeCloud().queue({"GET", PROFILE, 200, {}, "{broken"});
    // The reply has status 200, so the failure comes from reading it and has code -1. The text is
    // parsed before anything is replaced, which leaves both the cached text and the held profile
    // at the earlier state.
    EXPECT_EQ(-1, codeOf([&] { user->fetchUserProfile(user->getAccessTokenValue()); }));
    EXPECT_EQ(cached, user->getUserProfileJSON());
    EXPECT_EQ("acc-1", user->getUserProfile().getAccountId());
    // Here the server refuses the access token, and its status is passed on as the code.
    EXPECT_EQ(401, codeOf([&] { user->fetchUserProfile("stale"); }));
}

// The registry keeps text as UTF-8: the fuzzer's reply has a byte that is not UTF-8
// before a quote, which taken with it leaves a cached text that no longer parses.
TEST_F(UserIdentityTest, AProfileTheCacheCannotKeepIsHeldButNotCached)
{
    account("user-refresh-a");
    user->login();
    // The byte 0xe6 opens a multi-byte sequence in UTF-8, but a quote follows it, so the text is
    // not valid UTF-8.
    const std::string reply = "{\"accountI\xe6\":\"test-user\",\"personal\":{\"firstName\":\"Test\"}}";
    fakeCloud().queue({"GET", PROFILE, 200, {}, reply});
    EXPECT_EQ(0, codeOf([&] { user->fetchUserProfile(user->getAccessTokenValue()); }));
    EXPECT_EQ("Test", user->getUserProfile().getParameter("firstName"));
    // Empties the cache and does not keep the earlier account's text, which would no longer match
    // the profile held in memory.
    EXPECT_EQ("", user->getUserProfileJSON());

    // The next run has no profile before its login, instead of one that throws.
    lang::Ptr<TestUserIdentity> next(new TestUserIdentity(device.ptr()));
    // The inner check runs inside codeOf, so an exception while reading the cache would show as a
    // code other than 0.
    EXPECT_EQ(0, codeOf([&] { EXPECT_EQ("", next->getUserProfile().getAccountId()); }));
}

// With the fallback flag the device's token covers the two ways of having no user token: the
// subclass demanding a login, and a login that ends without a token. With OWN_TOKEN the same
// situations are errors, the first under its own exception type and the second as a general
// failure with code -1.
TEST_F(UserIdentityTest, TheDeviceTokenStandsInOnlyWhenAskedFor)
{
    const struct
    {
        bool loginRequired;
        bool stored;
    } cases[] = {{true, false}, {false, false}};
    for (const auto& c : cases) {
        user->loginRequired = c.loginRequired;
        EXPECT_EQ(device->getAccessTokenValue(), user->getAccessToken(cirrel::Identity::DEVICE_TOKEN_FALLBACK));
        try {
            user->getAccessToken(cirrel::Identity::OWN_TOKEN);
            ADD_FAILURE() << "no failure";
        } catch (const cirrel::CloudServiceZelvorLoginRequiredException&) {
            // The login-required type is caught ahead of the general one, so the two handlers tell
            // which failure came.
            EXPECT_TRUE(c.loginRequired);
        } catch (const cirrel::CloudServiceException& e) {
            EXPECT_FALSE(c.loginRequired);
            EXPECT_EQ(-1, e.code);
        }
    }
    // Other failures are never hidden by the device's token.
    account("user-refresh-a");
    fakeCloud().queue({"POST", REFRESH, 500, {}, ""});
    // The flag is the same as above, but now a token is stored and the server fails, so the caller
    // gets the 500.
    EXPECT_EQ(500, codeOf([&] { user->getAccessToken(cirrel::Identity::DEVICE_TOKEN_FALLBACK); }));
}

// Each case reads a text, compares the parts and writes the profile back. Booleans become "true"
// or "false", while numbers, nulls and objects become empty text. The writer leaves out email,
// isConfirmed and the facebook part, puts null where no personal field remains, and writes the
// phone part only if its number is not empty.
TEST(UserProfileJson, ReaderAndWriterKeepWhatBelongsWhere)
{
    const struct
    {
        const char* text;
        const char* accountId;
        Map parameters;
        Map phone;
        Map facebook;
        const char* written;
    } cases[] = {
        {R"({"accountId":"x","cxid":{"email":"e","isConfirmed":"false"},"personal":{"firstName":"A"}})", "x",
         {{"email", "e"}, {"isConfirmed", "false"}, {"firstName", "A"}}, {}, {}, R"({"personal":{"firstName":"A"}})"},
        {R"({"cxid":{"isConfirmed":true,"n":5,"z":null,"o":{}},"personal":{"email":"p"}})", "",
         {{"isConfirmed", "true"}, {"n", ""}, {"z", ""}, {"o", ""}, {"email", "p"}}, {}, {}, R"({"personal":{"n":"","o":"","z":""}})"},
        {R"({"accountId":null,"personal":"text","phoneNumber":{"phoneNumber":"123","country":"FI"},"facebook":{"id":"f"}})",
         "", {}, {{"phoneNumber", "123"}, {"country", "FI"}}, {{"id", "f"}},
         R"({"personal":null,"phoneNumber":{"country":"FI","phoneNumber":"123"}})"},
        {R"({"phoneNumber":{"phoneNumber":"","country":"FI"}})", "", {}, {{"phoneNumber", ""}, {"country", "FI"}}, {},
         R"({"personal":null})"},
        {"", "", {}, {}, {}, R"({"personal":null})"},
        {"[1,2]", "", {}, {}, {}, R"({"personal":null})"},
    };
    const cirrel::JsonUserProfileParser parser;
    for (const auto& c : cases) {
        const cirrel::UserProfile p = parser.parse(c.text);
        EXPECT_EQ(c.accountId, p.getAccountId()) << c.text;
        EXPECT_EQ(c.parameters, p.getParameters()) << c.text;
        EXPECT_EQ(c.phone, p.getPhoneNumberParameters()) << c.text;
        EXPECT_EQ(c.facebook, p.getFacebookParameters()) << c.text;
        EXPECT_EQ(c.written, parser.create(p).toString(false)) << c.text;
    }
    // Text cut off in the middle is a failure, unlike the empty text above, which counts as no
    // profile.
    EXPECT_EQ(-1, codeOf([&] { parser.parse("{\"accountId\":"); }));
}

} // namespace
