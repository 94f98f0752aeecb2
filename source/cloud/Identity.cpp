#include "cloud/Identity.h"

#include "cloud/CloudServiceException.h"
#include "lang/Mutex.h"

namespace cirrel {

struct Identity::State
{
    lang::Mutex login;
    std::mutex state;
    Tokens tokens;
};

Identity::Identity() : m_state(std::make_unique<State>()) {}

Identity::~Identity() = default;

lang::Mutex& Identity::loginMutex() const
{
    return m_state->login;
}

std::mutex& Identity::stateMutex() const
{
    return m_state->state;
}

void Identity::logout()
{
    std::lock_guard<std::mutex> lock(m_state->state);
    m_state->tokens.reset();
}

bool Identity::isLoggedIn() const
{
    std::lock_guard<std::mutex> lock(m_state->state);
    return !m_state->tokens.getAccessToken().empty();
}

std::string Identity::loggedInAccessToken()
{
    {
        std::lock_guard<std::mutex> lock(m_state->state);
        if (!m_state->tokens.hasAccessTokenExpired())
            return m_state->tokens.getAccessToken();
    }
    lang::MutexLock login(m_state->login);
    {
        // Another thread may have logged in while this one waited.
        std::lock_guard<std::mutex> lock(m_state->state);
        if (!m_state->tokens.hasAccessTokenExpired())
            return m_state->tokens.getAccessToken();
    }
    this->login();
    return getAccessTokenValue();
}

void Identity::throwNoAccessToken()
{
    throw CloudServiceException("Login gave no access token", -1);
}

std::string Identity::getAccessToken(AccessTokenRetrievalMode)
{
    std::string token = loggedInAccessToken();
    if (token.empty())
        throwNoAccessToken();
    return token;
}

std::string Identity::getRefreshToken()
{
    {
        std::lock_guard<std::mutex> lock(m_state->state);
        if (!m_state->tokens.hasAccessTokenExpired())
            return m_state->tokens.getRefreshToken();
    }
    lang::MutexLock login(m_state->login);
    {
        std::lock_guard<std::mutex> lock(m_state->state);
        if (!m_state->tokens.hasAccessTokenExpired())
            return m_state->tokens.getRefreshToken();
    }
    this->login();
    return getRefreshTokenValue();
}

std::string Identity::getAccessTokenValue() const
{
    std::lock_guard<std::mutex> lock(m_state->state);
    return m_state->tokens.getAccessToken();
}

std::string Identity::getRefreshTokenValue() const
{
    std::lock_guard<std::mutex> lock(m_state->state);
    return m_state->tokens.getRefreshToken();
}

bool Identity::hasAccessTokenExpired() const
{
    std::lock_guard<std::mutex> lock(m_state->state);
    return m_state->tokens.hasAccessTokenExpired();
}

void Identity::updateTokens(const Tokens& tokens)
{
    std::lock_guard<std::mutex> lock(m_state->state);
    m_state->tokens = tokens;
}

} // namespace cirrel
