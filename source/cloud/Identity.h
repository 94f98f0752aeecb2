#pragma once

#include "cloud/ServiceConfiguration.h"
#include "cloud/Tokens.h"
#include "lang/Object.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace lang {
class Mutex;
}

namespace cirrel {

// Whoever makes cloud requests on someone's behalf. Tokens (and what a subclass
// keeps beside them) sit under a short lock held only to copy or replace them, so
// the frame's questions never wait on the network; logins are serialised by a
// separate recursive mutex held across their exchanges.
class Identity : public lang::Object
{
public:
    enum AccessTokenRetrievalMode : int32_t
    {
        OWN_TOKEN = 0,
        // A user identity that needs the user answers with its device's token.
        DEVICE_TOKEN_FALLBACK = 1,
    };

    Identity();
    ~Identity() override;
    Identity(const Identity&) = delete;
    Identity& operator=(const Identity&) = delete;

    // Implementations hold loginMutex() from start to end.
    virtual void login() = 0;
    virtual void logout();
    virtual bool isLoggedIn() const;
    // Logs in first when the token has expired. Throws CloudServiceException -1
    // rather than answer with an empty token.
    virtual std::string getAccessToken(AccessTokenRetrievalMode mode);
    virtual std::string getRefreshToken();
    // Never log in.
    virtual std::string getAccessTokenValue() const;
    virtual std::string getRefreshTokenValue() const;
    virtual std::string getServerUrl() const = 0;
    // Throws CloudServiceException -1 for a service this identity does not know.
    virtual ServiceConfiguration getServiceConfiguration(const std::string& name) const = 0;
    virtual bool isServiceAvailable(const std::string& name) const = 0;
    virtual std::map<std::string, ServiceConfiguration> getAllServiceConfigurations() const = 0;
    virtual void updateTokens(const Tokens& tokens);

    // Whether getAccessToken would log in first; never logs in.
    bool hasAccessTokenExpired() const;

protected:
    lang::Mutex& loginMutex() const;
    // Never held across a request or a call out of the class.
    std::mutex& stateMutex() const;
    // The access token after logging in when it had expired; may be empty.
    std::string loggedInAccessToken();
    [[noreturn]] static void throwNoAccessToken();

private:
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace cirrel
