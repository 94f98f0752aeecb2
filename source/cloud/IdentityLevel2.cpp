/*
 * Logs a user in on top of a device identity, and keeps the refresh token and the profile both in
 * memory and in SecureStorage. A login first tries the stored refresh token and turns to
 * retrieveTokens when there is none or the server answers 403. Network replies are gathered first
 * and then saved under the store lock, so that a logout falls before or after a save, not inside
 * it. The server URL and the service configuration come from the device identity.
 */
#include "cloud/IdentityLevel2.h"

#include "cloud/Cloud.h"
#include "cloud/CloudServiceException.h"
#include "cloud/CloudServiceZelvorLoginRequiredException.h"
#include "cloud/FormData.h"
#include "cloud/FormDataBody.h"
#include "cloud/HttpClient.h"
#include "cloud/HttpCloudClient.h"
#include "cloud/JsonAccessParser.h"
#include "cloud/JsonUserProfileParser.h"
#include "cloud/Request.h"
#include "cloud/SecureStorage.h"
#include "cloud/getServiceUrl.h"

namespace cirrel {

namespace {

Identity& device(Identity* identity)
{
    // Turns a missing device identity into an exception that callers already handle, instead of a
    // null dereference.
    if (!identity)
        throw CloudServiceException("User identity without a device identity", -1);
    return *identity;
}

} // namespace

IdentityLevel2::IdentityLevel2(Identity* deviceIdentity) : m_deviceIdentity(deviceIdentity), m_userAlias("default")
{
}

const std::string& IdentityLevel2::getServiceName()
{
    static const std::string name = "identityLevel2";
    return name;
}

void IdentityLevel2::login()
{
    const LoginLock lock(*this);
    SecureStorage storage;
    const std::string refreshTokenName = getRefreshTokenName();
    const std::string stored = storage.get(refreshTokenName);
    // The base version is called on purpose: it changes the tokens in memory only, while this
    // class's own updateTokens would also write SecureStorage.
    Identity::updateTokens(Tokens(stored));
    Identity& level1 = device(m_deviceIdentity);
    // The token itself is not used. The call makes the device log in if it has to, and a failure
    // there ends this login before any user request is sent.
    level1.getAccessToken(OWN_TOKEN);
    if (stored.empty()) {
        retrieveTokens();
        return;
    }
    try {
        FormData form;
        form.append("level1RefreshToken", level1.getRefreshToken());
        form.append("refreshToken", stored);
        Request request(getServiceUrl(*this, getServiceName()) + "refresh");
        request << FormDataBody(form);
        // Sent on the device's behalf: sending it as this identity would ask for the very access
        // token that this login is still fetching.
        const Tokens fresh = JsonAccessParser().parse(HttpCloudClient().post(level1, request, OWN_TOKEN).body);
        {
            // A server that rotates refresh tokens has spent the old one: keep the new one
            // even when the profile fetch below fails.
            const auto store = storeLock();
            Identity::updateTokens(Tokens(fresh.getRefreshToken()));
            storage.set(refreshTokenName, fresh.getRefreshToken());
        }
        ProfileReply profile;
        // Without an access token the profile cannot be requested; storeLogin then gets null and
        // leaves the profile as it is.
        const bool fetched = !fresh.getAccessToken().empty();
        if (fetched)
            profile = requestUserProfile(fresh.getAccessToken());
        storeLogin(fresh, fetched ? &profile : nullptr);
    } catch (const CloudServiceException& e) {
        // Only a 403 gives up the stored refresh token. Another failure, such as -1 for a lost
        // connection, is passed on and leaves the token for the next login. After a logout even a
        // 403 is passed on, so that no new login starts behind it.
        if (e.code != 403 || exchangeCancelled())
            throw;
        {
            // Forgotten where it is held as well as where it is stored.
            const auto store = storeLock();
            Identity::updateTokens(Tokens());
            // An empty value counts as no token, so the next login goes straight to
            // retrieveTokens.
            storage.set(refreshTokenName, "");
        }
        retrieveTokens();
    }
}

void IdentityLevel2::logout()
{
    // Comes first because it cancels the exchanges open on other threads: from here on, what they
    // bring back is refused by storeLock.
    Identity::logout();
    if (m_deviceIdentity)
        m_deviceIdentity->logout();
    SecureStorage().set(getRefreshTokenName(), "");
    resetUserProfile();
    // A login that began meanwhile may have stored what it brought already: the logout
    // ends last, so it clears everything again, in one step. A login still running
    // stores all of its outcome in one later step, and so ends last itself.
    const auto store = storeLock();
    Identity::updateTokens(Tokens());
    SecureStorage().set(getRefreshTokenName(), "");
    clearProfile();
    loginForgotten();
}

std::string IdentityLevel2::getAccessToken(AccessTokenRetrievalMode mode)
{
    std::string token;
    try {
        token = loggedInAccessToken();
    } catch (const CloudServiceZelvorLoginRequiredException&) {
        // With OWN_TOKEN the caller learns that the user must log in; with DEVICE_TOKEN_FALLBACK
        // the request goes out under the device's token instead.
        if (mode != DEVICE_TOKEN_FALLBACK)
            throw;
        return device(m_deviceIdentity).getAccessToken(OWN_TOKEN);
    }
    if (token.empty()) {
        if (mode == DEVICE_TOKEN_FALLBACK)
            return device(m_deviceIdentity).getAccessToken(OWN_TOKEN);
        throwNoAccessToken();
    }
    return token;
}

std::string IdentityLevel2::getServerUrl() const
{
    return device(m_deviceIdentity).getServerUrl();
}

ServiceConfiguration IdentityLevel2::getServiceConfiguration(const std::string& name) const
{
    return device(m_deviceIdentity).getServiceConfiguration(name);
}

bool IdentityLevel2::isServiceAvailable(const std::string& name) const
{
    // Unlike its neighbours this answers false without a device identity rather than throwing.
    return m_deviceIdentity && m_deviceIdentity->isServiceAvailable(name);
}

std::map<std::string, ServiceConfiguration> IdentityLevel2::getAllServiceConfigurations() const
{
    return device(m_deviceIdentity).getAllServiceConfigurations();
}

void IdentityLevel2::updateTokens(const Tokens& tokens)
{
    // Held over both writes, so memory and SecureStorage change together; the base version takes
    // it again, which the recursive mutex allows. If the exchange was cancelled, this line throws
    // and neither is touched.
    const auto store = storeLock();
    Identity::updateTokens(tokens);
    SecureStorage().set(getRefreshTokenName(), tokens.getRefreshToken());
}

UserProfile IdentityLevel2::getUserProfile()
{
    // Opened before the cache is read: a logout that ends before the profile is held
    // leaves it unheld and unreturned.
    const Exchange exchange(*this);
    {
        std::lock_guard<std::mutex> lock(stateMutex());
        // An empty account id marks that no profile is held yet.
        if (!m_userProfile.getAccountId().empty())
            return m_userProfile;
    }
    const std::string cached = getUserProfileJSON();
    if (!cached.empty()) {
        const UserProfile profile = JsonUserProfileParser().parse(cached);
        try {
            holdProfile(profile);
            return profile;
        } catch (const CloudServiceException&) {
            // A logout during the read makes holdProfile throw. That is not an error for the
            // caller: control falls through to whatever is held now, and the profile read from the
            // cache is dropped.
            if (!exchangeCancelled())
                throw;
        }
    }
    std::lock_guard<std::mutex> lock(stateMutex());
    return m_userProfile;
}

void IdentityLevel2::updateUserProfile(const UserProfile& profile)
{
    const Exchange exchange(*this);
    FormData form;
    form.append("model", JsonUserProfileParser().create(profile).toString(false));
    Request request(getServiceUrl(*this, getServiceName()) + "profile/own");
    request << FormDataBody(form);
    // Posted as this identity, so it may log in first; that login's exchange nests in the one
    // opened above.
    const net::HttpResponse response = HttpCloudClient().post(*this, request, OWN_TOKEN);
    // Holds the profile the server answered with, not the one passed in.
    holdProfile(JsonUserProfileParser().parse(response.body));
}

void IdentityLevel2::setUserAlias(const std::string& alias)
{
    std::lock_guard<std::mutex> lock(stateMutex());
    m_userAlias = alias;
}

std::string IdentityLevel2::getUserAlias() const
{
    std::lock_guard<std::mutex> lock(stateMutex());
    return m_userAlias;
}

std::string IdentityLevel2::profileKey() const
{
    // Each alias has its own cache entry: the initial alias gives "CloudUserProfile_default".
    // After setUserAlias, reads and writes go to the new alias's entry.
    return "CloudUserProfile_" + getUserAlias();
}

std::string IdentityLevel2::getUserProfileJSON()
{
    return SecureStorage().get(profileKey());
}

void IdentityLevel2::fetchUserProfile(const std::string& accessToken)
{
    const Exchange exchange(*this);
    // The request runs before storeUserProfile takes the store lock, so a logout is not kept
    // waiting by the network.
    storeUserProfile(requestUserProfile(accessToken));
}

IdentityLevel2::ProfileReply IdentityLevel2::requestUserProfile(const std::string& accessToken)
{
    Request request(getServiceUrl(*this, getServiceName()) + "profile/own");
    // The token is added by hand and the plain client is used, because a login calls this before
    // its tokens are stored. HttpCloudClient would ask the identity for a token and log in again
    // on a refusal.
    request << ("X-Access-Token: " + accessToken);
    const net::HttpResponse response = Cloud::getClientInstance()->get(request);
    if (response.statusCode != 200)
        throw CloudServiceException("Failed to fetch user profile", response.statusCode);
    // Parsed first, so that a reply that is not a profile never reaches the cache.
    return {JsonUserProfileParser().parse(response.body), response.body};
}

void IdentityLevel2::storeUserProfile(const ProfileReply& reply)
{
    const auto store = storeLock();
    SecureStorage storage;
    storage.set(profileKey(), reply.text);
    // The registry keeps text as UTF-8 only: other bytes may change it so that it no
    // longer parses, and getUserProfile would then throw on every later call.
    try {
        JsonUserProfileParser().parse(storage.get(profileKey()));
    } catch (const CloudServiceException&) {
        // Drops just the cached text; the profile parsed from the reply is still held in memory
        // below.
        storage.set(profileKey(), "");
    }
    holdProfile(reply.profile);
}

void IdentityLevel2::storeLogin(const Tokens& tokens, const ProfileReply* profile)
{
    // One lock over the whole outcome, so a logout cannot leave the profile of one login beside
    // the tokens of another. The profile goes first: if saving it throws, the new tokens are not
    // stored either.
    const auto store = storeLock();
    if (profile)
        storeUserProfile(*profile);
    updateTokens(tokens);
    loginStored();
}

void IdentityLevel2::resetUserProfile()
{
    clearProfile();
}

void IdentityLevel2::clearProfile()
{
    // Covers the held profile and its cache entry together; otherwise another thread could store a
    // new profile between the two steps and lose only its cached half.
    const auto store = storeLock();
    holdProfile(UserProfile());
    SecureStorage().set(profileKey(), "");
}

void IdentityLevel2::holdProfile(const UserProfile& profile)
{
    // Taken before the state lock, the same order as in Identity; the reverse order in one place
    // could deadlock two threads.
    const auto store = storeLock();
    std::lock_guard<std::mutex> lock(stateMutex());
    m_userProfile = profile;
}

} // namespace cirrel
