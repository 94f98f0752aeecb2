#pragma once

#include <string>

namespace cirrel {

// An access and refresh token pair with the access token's expiry.
class Tokens
{
public:
    Tokens() : m_expirationTime(0) {}
    Tokens(const std::string& access, const std::string& refresh, long expirationTime)
        : m_accessToken(access), m_refreshToken(refresh), m_expirationTime(expirationTime)
    {
    }
    explicit Tokens(const std::string& refreshToken) : m_refreshToken(refreshToken), m_expirationTime(0) {}

    void reset();
    // An empty token has expired; expiry 0 never does; otherwise ten minutes
    // early, on Clock::seconds().
    bool hasAccessTokenExpired() const;
    void invalidateRefreshToken() { m_refreshToken.clear(); }

    const std::string& getAccessToken() const { return m_accessToken; }
    const std::string& getRefreshToken() const { return m_refreshToken; }
    // Seconds since 1970; 0 when no expiry is known.
    const long& getExpirationTime() const { return m_expirationTime; }

private:
    std::string m_accessToken;
    std::string m_refreshToken;
    long m_expirationTime;
};

} // namespace cirrel
