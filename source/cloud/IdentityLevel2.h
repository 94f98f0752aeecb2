#pragma once

#include "cloud/Identity.h"
#include "cloud/UserProfile.h"

#include <string>

namespace cirrel {

// A person's account on top of a device identity, whose token and service
// configuration it borrows. Logs in with a stored refresh token; how the first
// login happens and where the refresh token is kept belong to the subclass.
class IdentityLevel2 : public Identity
{
public:
    // The device identity is not owned and must outlive this one.
    explicit IdentityLevel2(Identity* deviceIdentity);

    // The service every request of a user identity goes to.
    static const std::string& getServiceName();

    void login() override;
    // Cancels the logins running when it begins. One that begins while it runs either
    // ends first, and the logout's last step clears what it stored, or stores all of
    // its outcome in one step after that, and stays logged in: the call that ends last
    // leaves its outcome whole.
    void logout() override;
    // Mode DEVICE_TOKEN_FALLBACK answers with the device's token when this
    // identity needs the user or its login gave no token.
    std::string getAccessToken(AccessTokenRetrievalMode mode) override;
    std::string getServerUrl() const override;
    ServiceConfiguration getServiceConfiguration(const std::string& name) const override;
    bool isServiceAvailable(const std::string& name) const override;
    std::map<std::string, ServiceConfiguration> getAllServiceConfigurations() const override;
    // Also stores the refresh token.
    void updateTokens(const Tokens& tokens) override;

    // A copy, read from the cache when none is held: workers read it too.
    virtual UserProfile getUserProfile();
    virtual void updateUserProfile(const UserProfile& profile);
    virtual void setUserAlias(const std::string& alias);
    virtual std::string getUserAlias() const;
    virtual std::string getRefreshTokenName() const = 0;
    virtual std::string getUserProfileJSON();
    // The first login, when no refresh token is stored.
    virtual void retrieveTokens() = 0;
    virtual void fetchUserProfile(const std::string& accessToken);
    virtual void resetUserProfile();

protected:
    // A profile fetched and parsed, not yet stored: the profile and its text.
    struct ProfileReply
    {
        UserProfile profile;
        std::string text;
    };

    Identity* deviceIdentity() const { return m_deviceIdentity; }
    // "CloudUserProfile_" and the alias: the cache of the profile's JSON text.
    std::string profileKey() const;
    // Replaces the held profile, not the cache.
    void holdProfile(const UserProfile& profile);
    ProfileReply requestUserProfile(const std::string& accessToken);
    // Holds and caches it.
    void storeUserProfile(const ProfileReply& reply);
    // What a login brought (the profile may be null), in one step under the store
    // lock: a logout that ends while the login runs comes wholly before or after it.
    void storeLogin(const Tokens& tokens, const ProfileReply* profile);
    // Inside storeLogin's step, for what a subclass keeps of a login.
    virtual void loginStored() {}
    // Inside a logout's last step, for what a subclass keeps of a login.
    virtual void loginForgotten() {}

private:
    // The held profile and its cache, emptied.
    void clearProfile();

    Identity* const m_deviceIdentity;
    // Under stateMutex().
    std::string m_userAlias;
    UserProfile m_userProfile;
};

} // namespace cirrel
