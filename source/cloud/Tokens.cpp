#include "cloud/Tokens.h"

#include "cloud/Clock.h"

namespace cirrel {

namespace {

// Tokens are renewed this long before the server would refuse them.
constexpr long EXPIRY_MARGIN_SECONDS = 600;

} // namespace

void Tokens::reset()
{
    m_accessToken.clear();
    m_refreshToken.clear();
    m_expirationTime = 0;
}

bool Tokens::hasAccessTokenExpired() const
{
    if (m_accessToken.empty())
        return true;
    if (m_expirationTime == 0)
        return false;
    return static_cast<long>(Clock::seconds()) >= m_expirationTime - EXPIRY_MARGIN_SECONDS;
}

} // namespace cirrel
