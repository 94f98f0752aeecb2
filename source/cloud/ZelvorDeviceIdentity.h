#pragma once

#include "cloud/IdentityLevel1.h"

#include <string>

namespace cirrel {

// The game's device identity: logs in with a signed form and then fetches the
// service configuration.
class ZelvorDeviceIdentity : public IdentityLevel1
{
public:
    ZelvorDeviceIdentity(const std::string& serverUrl, const std::string& clientId, const std::string& clientVersion,
                         const std::string& clientSecret, const std::string& locale,
                         const std::string& distributionChannel, const std::string& definition,
                         const std::string& buildId);

    // On failure the previous tokens and service table stay.
    void login() override;

private:
    const std::string m_locale;
    const std::string m_distributionChannel;
    const std::string m_definition;
    const std::string m_buildId;
};

} // namespace cirrel
