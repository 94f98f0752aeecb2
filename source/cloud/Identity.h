#pragma once

#include "cloud/ServiceConfiguration.h"
#include "cloud/Tokens.h"
#include "lang/Mutex.h"
#include "lang/Object.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace cirrel {

// Whoever makes cloud requests on someone's behalf. Tokens (and what a subclass
// keeps beside them) sit under a short lock held only to copy or replace them, so
// the frame's questions never wait on the network; logins are serialised by a
// separate recursive mutex held across their exchanges. A logout never waits for a
// running login: it cancels it, and what that login brings back is dropped.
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

    // Implementations hold a LoginLock from start to end. Throws CloudServiceException
    // -1 when a logout (or a login by other means) came while it ran; nothing it
    // fetched is kept then.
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
    // Opened by whatever stores what a request brought back (logins, profile fetches).
    // Nests per thread: an exchange inside another one on the same thread belongs to
    // the outer one. A logout from another thread cancels the open exchanges.
    class Exchange
    {
    public:
        explicit Exchange(const Identity& identity);
        ~Exchange();
        Exchange(const Exchange&) = delete;
        Exchange& operator=(const Exchange&) = delete;

    private:
        const Identity& m_identity;
    };

    // What a login holds from start to end: the login mutex and its exchange.
    class LoginLock
    {
    public:
        explicit LoginLock(const Identity& identity) : m_lock(identity.loginMutex()), m_exchange(identity) {}

    private:
        lang::MutexLock m_lock;
        Exchange m_exchange;
    };

    lang::Mutex& loginMutex() const;
    // Never held across a request or a call out of the class.
    std::mutex& stateMutex() const;
    // Held while results are stored, so that a logout comes wholly before or after a
    // store. Throws CloudServiceException -1 instead on a thread whose exchange a
    // logout has cancelled.
    std::unique_lock<std::recursive_mutex> storeLock() const;
    // Whether a logout (or cancelExchanges) came since this thread's exchange began.
    bool exchangeCancelled() const;
    // What the exchanges open on other threads bring back is dropped from now on:
    // a newer outcome replaces theirs.
    void cancelExchanges();
    // The access token after logging in when it had expired; may be empty.
    std::string loggedInAccessToken();
    [[noreturn]] static void throwNoAccessToken();

private:
    struct State;
    uint64_t cancels() const;

    std::unique_ptr<State> m_state;
};

} // namespace cirrel
