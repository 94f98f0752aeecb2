/*
 * Runs the device login against the fake cloud: a signed form is posted to ACCESS, the token from
 * its reply is used to fetch CONFIG, and the services found there are cached for identities built
 * later. The tests queue replies or seed the fake's state beforehand and read its journal
 * afterwards to see what was sent. The reply parsers and the token expiry are also tested
 * directly, with the clock set to a fixed time. Fake cloud, clock and secure storage are shared by
 * all identities in a test, so the order of seeding, building and logging in matters.
 */
#include "cloud/Clock.h"
#include "cloud/CloudServiceException.h"
#include "cloud/JsonAccessParser.h"
#include "cloud/JsonConfigParser.h"
#include "cloud/SecureStorage.h"
#include "cloud/ServiceConfigurationTable.h"
#include "cloud/StringProtector.h"
#include "cloud/Tokens.h"
#include "cloud/UniqueDeviceIdentifier.h"
#include "cloud/ZelvorDeviceIdentity.h"
#include "cloud/getServiceUrl.h"
#include "lang/Ptr.h"

#include "support/LogCapture.h"
#include "support/cloud/FakeCloud.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

namespace {

using testsupport::fakeCloud;
using Reply = testsupport::FakeCloud::Reply;
using Pairs = std::vector<std::pair<std::string, std::string>>;

const char* const ACCESS = "/identity/2.0/access";
const char* const CONFIG = "/identity/2.0/config";

// Splits at each '&' and then at the first '=', keeping order and duplicates and decoding no
// percent escapes. "a=1&b" gives (a, 1) and (b, empty).
Pairs formOf(const std::string& body)
{
    Pairs pairs;
    size_t start = 0;
    // With <=, a trailing '&' still yields one pair with an empty name, so a stray separator shows
    // up in the field list. An empty body gives no pairs.
    while (start <= body.size() && !body.empty()) {
        size_t end = body.find('&', start);
        if (end == std::string::npos)
            end = body.size();
        const std::string item = body.substr(start, end - start);
        const size_t eq = item.find('=');
        pairs.emplace_back(item.substr(0, eq), eq == std::string::npos ? "" : item.substr(eq + 1));
        start = end + 1;
    }
    return pairs;
}

std::vector<std::string> namesOf(const Pairs& pairs)
{
    std::vector<std::string> names;
    for (const auto& p : pairs)
        names.push_back(p.first);
    return names;
}

// Returns the first match. The marker for a missing name keeps it apart from a field that was sent
// empty.
std::string valueOf(const Pairs& pairs, const std::string& name)
{
    for (const auto& p : pairs)
        if (p.first == name)
            return p.second;
    return "<absent>";
}

// By default the identity signs with the secret the fake checks against; with another secret the
// login is answered with 401. An empty definition is left out of the form.
lang::Ptr<cirrel::ZelvorDeviceIdentity> deviceIdentity(const std::string& secret = testsupport::FakeCloud::CLIENT_SECRET,
                                                       const std::string& definition = "")
{
    return new cirrel::ZelvorDeviceIdentity(fakeCloud().url(""), "Catapax", "3.2.0", secret, "", "generic_china",
                                            definition, "");
}

// The CloudServiceException that call throws.
cirrel::CloudServiceException failure(const std::function<void()>& call)
{
    // Exceptions of other types are not caught here and fail the calling test.
    try {
        call();
    } catch (const cirrel::CloudServiceException& e) {
        return e;
    }
    ADD_FAILURE() << "no CloudServiceException";
    return cirrel::CloudServiceException("", 0);
}

class DeviceIdentityTest : public testsupport::FakeCloudTest
{
protected:
    void TearDown() override
    {
        // The clock setting is static and would otherwise outlast the test in the same process.
        cirrel::Clock::setSeconds(std::nullopt);
        testsupport::FakeCloudTest::TearDown();
    }

    // Reads the whole state, changes one key and seeds everything back, so the other keys survive.
    // Use it before a login starts: a change the fake makes between the two calls would be
    // overwritten.
    void setIdentityState(const std::string& key, const util::JSON& value)
    {
        util::JSON state = fakeCloud().state("identity");
        state[key] = value;
        fakeCloud().seed("identity", state);
    }
};

TEST_F(DeviceIdentityTest, LogsInWithASignedFormAndFetchesAndCachesTheConfiguration)
{
    auto identity = deviceIdentity();
    // Holds only while no configuration is cached, because an identity answers from the cache
    // without a login, as the end of this test shows.
    EXPECT_FALSE(identity->isServiceAvailable("identityLevel2"));
    identity->login();
    EXPECT_TRUE(identity->isLoggedIn());
    EXPECT_EQ("device-access-1", identity->getAccessTokenValue());
    EXPECT_EQ("device-refresh-1", identity->getRefreshTokenValue());

    const auto journal = fakeCloud().journal();
    // A login makes exactly two requests, token first. The checks below index both entries, hence
    // the assertion that stops the test.
    ASSERT_EQ(2u, journal.size());
    EXPECT_EQ(ACCESS, journal[0].path);
    EXPECT_EQ(200, journal[0].status) << journal[0].body;
    EXPECT_FALSE(journal[0].hasHeader("X-Access-Token"));
    const Pairs form = formOf(journal[0].body);
    // Empty locale, definition and build id are left out.
    EXPECT_EQ((std::vector<std::string>{"clientId", "clientSignature", "clientSalt", "clientVersion", "persistentGuid",
                                        "deviceType", "os", "osVersion", "distributionChannel", "utcOffset"}),
              namesOf(form));
    EXPECT_EQ(cirrel::UniqueDeviceIdentifier::getIdentifier(), valueOf(form, "persistentGuid"));
    EXPECT_EQ(40u, valueOf(form, "persistentGuid").size());
    EXPECT_EQ("Android", valueOf(form, "os"));
    EXPECT_EQ("generic_china", valueOf(form, "distributionChannel"));
    // Only the signature and its salt may travel, never the secret they are made from.
    EXPECT_EQ(journal[0].body.find(testsupport::FakeCloud::CLIENT_SECRET), std::string::npos);

    EXPECT_EQ(CONFIG, journal[1].path);
    // The configuration request already carries the token from the access reply, although the
    // login is not yet complete.
    EXPECT_EQ("device-access-1", journal[1].header("X-Access-Token"));
    EXPECT_EQ(fakeCloud().url("/identityLevel2/"), cirrel::getServiceUrl(*identity, "identityLevel2"));
    const cirrel::ServiceConfiguration level2 = identity->getServiceConfiguration("identityLevel2");
    EXPECT_EQ(fakeCloud().url("/front/profile"), level2.getParameter("profileFront"));
    EXPECT_EQ("30", level2.getParameter("videoAdsRatio"));
    // An unknown parameter reads as empty text, while an unknown service throws, as the last lines
    // of this test show.
    EXPECT_EQ("", level2.getParameter("noSuchParameter"));

    // A new identity answers from the cache before any login.
    auto later = deviceIdentity();
    EXPECT_TRUE(later->isServiceAvailable("identityLevel2"));
    EXPECT_TRUE(later->isServiceAvailable("collector"));
    EXPECT_FALSE(later->isLoggedIn());
    EXPECT_EQ("", later->getAccessTokenValue());
    // Still the two requests of the first identity: the answers above came from the cache alone.
    EXPECT_EQ(2u, fakeCloud().journal().size());
    const auto missing = failure([&] { later->getServiceConfiguration("storage"); });
    EXPECT_EQ(-1, missing.code);
    EXPECT_STREQ("Service storage is not available with this identity", missing.what());
}

TEST_F(DeviceIdentityTest, EveryLoginDrawsANewSaltAndTheFakeAcceptsEachSignature)
{
    auto identity = deviceIdentity("fake-cloud-secret-20", "hd");
    identity->login();
    identity->login();
    std::vector<Pairs> forms;
    // Each login also fetches the configuration, so the access requests have to be picked out of
    // the journal.
    for (const auto& e : fakeCloud().journal())
        if (e.path == ACCESS) {
            EXPECT_EQ(200, e.status);
            forms.push_back(formOf(e.body));
        }
    ASSERT_EQ(2u, forms.size());
    EXPECT_EQ("hd", valueOf(forms[0], "definition"));
    EXPECT_NE(valueOf(forms[0], "clientSalt"), valueOf(forms[1], "clientSalt"));
    EXPECT_NE(valueOf(forms[0], "clientSignature"), valueOf(forms[1], "clientSignature"));
    // Computes each signature again from the salt that was sent with it, so the form must carry
    // the very salt used for signing.
    for (const Pairs& form : forms)
        EXPECT_EQ(cirrel::StringProtector::createSignatureWithSalt("fake-cloud-secret-20", "Catapax",
                                                                   valueOf(form, "clientSalt")),
                  valueOf(form, "clientSignature"));
    EXPECT_EQ("device-access-2", identity->getAccessTokenValue());
}

// The old tokens and services stay until both requests have succeeded and both replies have been
// parsed. In the last three cases the fake does grant a new access token, but the configuration
// step fails and the identity still reports device-access-1.
TEST_F(DeviceIdentityTest, AFailedLoginKeepsTheTokensAndTheServiceTable)
{
    auto identity = deviceIdentity();
    identity->login();
    // A Reply left as {} has an empty path and is not queued, so the fake answers that request by
    // itself. The expected code is the HTTP status when the server refused, and -1 when a reply
    // with status 200 could not be read.
    const struct
    {
        Reply access;
        Reply config;
        int code;
        const char* text;
    } cases[] = {
        {{"POST", ACCESS, 500, {}, "{}"}, {}, 500, "Login level 1 failure: 500"},
        {{"POST", ACCESS, 200, {}, "not json"}, {}, -1, "JSON parse error when parsing access response"},
        {{}, {"GET", CONFIG, 503, {}, ""}, 503, "Login level 1 failure while fetching configuration: 503"},
        {{}, {"GET", CONFIG, 200, {}, R"({"service":[]})"}, -1, "JSON parse error when parsing service configuration"},
        {{},
         {"GET", CONFIG, 200, {}, R"({"services":[{"name":"n","url":"u","parameters":{"p":null}}]})"},
         -1,
         "JSON parse error when parsing service configuration: unsupported property value type"},
    };
    for (const auto& c : cases) {
        if (!c.access.path.empty())
            fakeCloud().queue(c.access);
        if (!c.config.path.empty())
            fakeCloud().queue(c.config);
        const auto e = failure([&] { identity->login(); });
        EXPECT_EQ(c.code, e.code) << c.text;
        EXPECT_STREQ(c.text, e.what());
        EXPECT_EQ("device-access-1", identity->getAccessTokenValue()) << c.text;
        EXPECT_TRUE(identity->isServiceAvailable("identityLevel2")) << c.text;
    }
    // A wrong secret is refused by the server's check of the signature.
    auto impostor = deviceIdentity("not-the-secret-000000");
    // The signature is made with the wrong secret, so the HTTP status 401 comes back as the
    // exception's code.
    EXPECT_EQ(401, failure([&] { impostor->login(); }).code);
    EXPECT_FALSE(impostor->isLoggedIn());
}

TEST_F(DeviceIdentityTest, ConfigurationRepliesBecomeServicesAndTextParameters)
{
    const auto services = cirrel::JsonConfigParser().parse(R"({"services":[
        {"name":"a","url":"https://a/","parameters":{"flag":true,"off":false,"n":30,"x":1.5,"s":"text"}},
        {"name":"nourl"},
        {"name":"numberurl","url":5},
        {"url":"https://nameless/"},
        7,
        {"name":"b","url":"https://b1/"},
        {"name":"b","url":"https://b2/","parameters":"ignored"}]})");
    // Of the seven entries, four are skipped: no url, a url that is a number, no name, and one
    // that is not an object. The two named b share one key, and the later one wins.
    ASSERT_EQ(2u, services.size());
    // Values of every accepted type become text. Fractions are cut off, so 1.5 is stored as "1".
    const std::map<std::string, std::string> expected = {
        {"flag", "true"}, {"off", "false"}, {"n", "30"}, {"x", "1"}, {"s", "text"}};
    EXPECT_EQ(expected, services.at("a").getParameters());
    EXPECT_EQ("https://b2/", services.at("b").getUrl());
    // Parameters that are not an object count as none and do not cost the service its place.
    EXPECT_TRUE(services.at("b").getParameters().empty());

    // An unusable entry is merely skipped, but a parameter that holds an object or a list fails
    // the whole reply. So does a reply without a services array.
    for (const char* bad : {"", "[]", R"({"services":{}})", R"({"services":[{"name":"a","url":"u","parameters":{"o":{}}}]})",
                            R"({"services":[{"name":"a","url":"u","parameters":{"l":[1]}}]})", "{"})
        EXPECT_EQ(-1, failure([&] { cirrel::JsonConfigParser().parse(bad); }).code) << bad;
}

TEST_F(DeviceIdentityTest, AccessRepliesNeedBothTokensAndGiveAnExpiryFromTheLifetime)
{
    // The expiry is the clock's time plus the lifetime, so the clock must stand still for exact
    // comparisons.
    cirrel::Clock::setSeconds(1'800'000'000);
    // A lifetime of 3600 gives 1'800'000'000 + 3600 = 1'800'003'600. Zero and negative lifetimes
    // give 0, which the tokens treat as no expiry. 4294967297 is 2^32 + 1 and would wrap to a
    // lifetime of 1 in 32 bits; it is held at 2147483647 instead. A null error marks a reply that
    // must parse.
    const struct
    {
        const char* reply;
        long expiration;
        const char* error;
    } cases[] = {
        {R"({"accessToken":"a","refreshToken":"r","expiresIn":3600,"other":1})", 1'800'003'600, nullptr},
        {R"({"accessToken":"a","refreshToken":"r","expiresIn":1})", 1'800'000'001, nullptr},
        {R"({"accessToken":"a","refreshToken":"r","expiresIn":0})", 0, nullptr},
        {R"({"accessToken":"a","refreshToken":"r","expiresIn":-5})", 0, nullptr},
        // A lifetime no int holds saturates.
        {R"({"accessToken":"a","refreshToken":"r","expiresIn":4294967297})", 1'800'000'000 + 2147483647L, nullptr},
        {R"({"accessToken":"a","refreshToken":"r","expiresIn":-4294967297})", 0, nullptr},
        {R"({"accessToken":"a","refreshToken":"","expiresIn":10})", 0, "Server responded with empty access token"},
        {R"({"accessToken":"","refreshToken":"r","expiresIn":10})", 0, "Server responded with empty access token"},
        {R"({"accessToken":"a","refreshToken":"r"})", 0, "JSON parse error when parsing access response"},
        {R"({"accessToken":"a","refreshToken":"r","expiresIn":"10"})", 0,
         "JSON parse error when parsing access response"},
        {R"({"accessToken":1,"refreshToken":"r","expiresIn":10})", 0, "JSON parse error when parsing access response"},
        {"[1]", 0, "JSON parse error when parsing access response"},
        {"", 0, "JSON parse error when parsing access response"},
    };
    for (const auto& c : cases) {
        if (c.error) {
            const auto e = failure([&] { cirrel::JsonAccessParser().parse(c.reply); });
            EXPECT_EQ(-1, e.code);
            EXPECT_STREQ(c.error, e.what()) << c.reply;
            continue;
        }
        const cirrel::Tokens tokens = cirrel::JsonAccessParser().parse(c.reply);
        EXPECT_EQ("a", tokens.getAccessToken());
        EXPECT_EQ("r", tokens.getRefreshToken());
        EXPECT_EQ(c.expiration, tokens.getExpirationTime()) << c.reply;
    }
}

// A token counts as expired once the time reaches its expiry minus 600 seconds, the boundary
// included: T - 601 is still good, T - 600 is not. Expiry 0 means the token never runs out, even
// at twice T. An empty access token is expired whatever its time says.
TEST_F(DeviceIdentityTest, TokensExpireTenMinutesEarlyOnTheClock)
{
    const time_t T = 1'800'000'000;
    const struct
    {
        cirrel::Tokens tokens;
        time_t now;
        bool expired;
    } cases[] = {
        {cirrel::Tokens("a", "r", T), T - 601, false},
        {cirrel::Tokens("a", "r", T), T - 600, true},
        {cirrel::Tokens("a", "r", T), T + 10, true},
        {cirrel::Tokens("a", "r", 0), T * 2, false},
        {cirrel::Tokens("", "r", 0), 0, true},
        {cirrel::Tokens("", "r", T), T - 10'000, true},
        {cirrel::Tokens("r"), T, true},
    };
    for (const auto& c : cases) {
        cirrel::Clock::setSeconds(c.now);
        EXPECT_EQ(c.expired, c.tokens.hasAccessTokenExpired()) << c.tokens.getExpirationTime() << " at " << c.now;
    }
}

TEST_F(DeviceIdentityTest, AnExpiredTokenLogsInAgainOnTheNextRequestForIt)
{
    const time_t now = 1'800'000'000;
    cirrel::Clock::setSeconds(now);
    // The fake hands out tokens that live 1000 seconds. With the 600 second margin they are good
    // through now + 399 and expired from now + 400.
    setIdentityState("expiresIn", 1000.0);
    auto identity = deviceIdentity();
    // Logged out: asking for the token logs in.
    EXPECT_EQ("device-access-1", identity->getAccessToken(cirrel::Identity::OWN_TOKEN));
    cirrel::Clock::setSeconds(now + 1000 - 601);
    EXPECT_EQ("device-access-1", identity->getAccessToken(cirrel::Identity::OWN_TOKEN));
    EXPECT_EQ("device-refresh-1", identity->getRefreshToken());
    EXPECT_EQ(1u, fakeCloud().requests(ACCESS));
    cirrel::Clock::setSeconds(now + 1000 - 600);
    // The plain getter returns the stored token even though it has expired and sends nothing. Only
    // getAccessToken checks the expiry and logs in.
    EXPECT_EQ("device-access-1", identity->getAccessTokenValue());
    EXPECT_EQ(1u, fakeCloud().requests(ACCESS));
    EXPECT_EQ("device-access-2", identity->getAccessToken(cirrel::Identity::OWN_TOKEN));
    EXPECT_EQ(2u, fakeCloud().requests(ACCESS));
}

TEST_F(DeviceIdentityTest, ThreadsThatWaitedForALoginTakeItsTokenInsteadOfLoggingInAgain)
{
    auto identity = deviceIdentity();
    // The held login answers with a token the fake's registry knows.
    util::JSON token;
    // After the held reply, the login fetches the configuration with held-token. The fake has to
    // know that token to answer, so it is registered before the login starts.
    token["kind"] = "device";
    token["expires"] = 0.0;
    util::JSON tokens;
    tokens["held-token"] = token;
    setIdentityState("tokens", tokens);
    // The final true holds the reply until release is called, which keeps the first login open.
    fakeCloud().queue({"POST", ACCESS, 200, {}, R"({"accessToken":"held-token","refreshToken":"r","expiresIn":0})",
                       true});
    std::string first, second;
    std::thread a([&] { first = identity->getAccessToken(cirrel::Identity::OWN_TOKEN); });
    // Makes sure the first thread is inside its login before the second one asks, so that the
    // second cannot become the one that logs in.
    ASSERT_TRUE(fakeCloud().waitUntilHeld(ACCESS));
    // Whether this thread is already waiting at the release or arrives later, the result is the
    // same: it finds held-token, which has no expiry because expiresIn is 0, and sends no request.
    std::thread b([&] { second = identity->getAccessToken(cirrel::Identity::OWN_TOKEN); });
    // Neither the token's nor the services' questions wait for the login.
    EXPECT_FALSE(identity->isLoggedIn());
    EXPECT_EQ("", identity->getAccessTokenValue());
    EXPECT_FALSE(identity->isServiceAvailable("identityLevel2"));
    EXPECT_EQ(1, fakeCloud().release("POST", ACCESS));
    // Both joins come before the strings are read, since the threads write them without a lock.
    a.join();
    b.join();
    EXPECT_EQ("held-token", first);
    EXPECT_EQ("held-token", second);
    EXPECT_EQ(1u, fakeCloud().requests(ACCESS));
}

// Logs in without getting a token.
class EmptyLogin : public cirrel::Identity
{
public:
    // Stores no tokens, so a token request still finds none after this returns.
    void login() override { ++logins; }
    std::string getServerUrl() const override { return ""; }
    cirrel::ServiceConfiguration getServiceConfiguration(const std::string&) const override { return {}; }
    bool isServiceAvailable(const std::string&) const override { return false; }
    std::map<std::string, cirrel::ServiceConfiguration> getAllServiceConfigurations() const override { return {}; }
    int logins = 0;
};

TEST_F(DeviceIdentityTest, ALoginThatLeavesNoTokenFailsTheTokenRequest)
{
    lang::Ptr<EmptyLogin> identity(new EmptyLogin);
    // After one login without a token the request gives up with -1 and does not try again, as the
    // count below confirms.
    const auto e = failure([&] { identity->getAccessToken(cirrel::Identity::DEVICE_TOKEN_FALLBACK); });
    EXPECT_EQ(-1, e.code);
    EXPECT_EQ(1, identity->logins);
    // Expiry 0 keeps this token valid. The "a" below can only come from here, since login sets
    // nothing.
    identity->updateTokens(cirrel::Tokens("a", "r", 0));
    EXPECT_EQ("a", identity->getAccessToken(cirrel::Identity::OWN_TOKEN));
    identity->logout();
    EXPECT_FALSE(identity->isLoggedIn());
    EXPECT_EQ("", identity->getRefreshTokenValue());
    EXPECT_EQ("", identity->getAccessTokenValue());
}

TEST_F(DeviceIdentityTest, ACorruptCachedConfigurationIsLoggedAndClearedAndTheTableStartsEmpty)
{
    // One text is no JSON at all; the other is valid JSON that the configuration parser refuses
    // because of the null parameter.
    const char* const cases[] = {"{not json", R"({"services":[{"name":"a","url":"u","parameters":{"p":null}}]})"};
    for (const char* cached : cases) {
        cirrel::SecureStorage().set(cirrel::ServiceConfigurationTable::CACHE_KEY, cached);
        // The capture starts before the identity is built, so a message logged during construction
        // is counted too.
        testsupport::LogCapture log;
        auto identity = deviceIdentity();
        EXPECT_TRUE(identity->getAllServiceConfigurations().empty());
        // With the entry cleared, the next identity does not meet the same bad text again.
        EXPECT_EQ("", cirrel::SecureStorage().get(cirrel::ServiceConfigurationTable::CACHE_KEY));
        EXPECT_EQ(1u, log.size()) << cached;
    }
    // Counterpart to the cases above: a sound cached text is kept and fills a table that no login
    // has touched.
    cirrel::SecureStorage().set(cirrel::ServiceConfigurationTable::CACHE_KEY,
                                R"({"services":[{"name":"storage","url":"https://s/"}]})");
    EXPECT_TRUE(cirrel::ServiceConfigurationTable().isServiceAvailable("storage"));
}

} // namespace
