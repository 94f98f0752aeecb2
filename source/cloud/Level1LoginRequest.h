#pragma once

#include "cloud/Tokens.h"

#include <string>

namespace cirrel {

// The device login: POST serverUrl + "/identity/2.0/access" with a form signed
// by the client secret, which itself is never sent.
class Level1LoginRequest
{
public:
    Level1LoginRequest(const std::string& serverUrl, const std::string& clientId, const std::string& clientVersion,
                       const std::string& persistentGuid, const std::string& deviceType, const std::string& osName,
                       const std::string& osVersion, const std::string& clientSecret,
                       const std::string& distributionChannel, const std::string& locale,
                       const std::string& utcOffset, const std::string& definition, const std::string& buildId);

    // Throws CloudServiceException.
    Tokens execute() const;

private:
    std::string m_serverUrl;
    std::string m_clientId;
    std::string m_clientVersion;
    std::string m_persistentGuid;
    std::string m_deviceType;
    std::string m_osName;
    std::string m_osVersion;
    std::string m_clientSecret;
    std::string m_distributionChannel;
    std::string m_locale;
    std::string m_utcOffset;
    std::string m_definition;
    std::string m_buildId;
};

} // namespace cirrel
