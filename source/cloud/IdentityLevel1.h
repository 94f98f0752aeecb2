#pragma once

#include "cloud/Identity.h"
#include "cloud/ServiceConfigurationTable.h"

#include <string>

namespace cirrel {

// The device-level identity: the installation logged in with the client's
// credentials, with the service configuration that login fetched (the cached one
// until then).
class IdentityLevel1 : public Identity
{
public:
    IdentityLevel1(const std::string& serverUrl, const std::string& clientId, const std::string& clientVersion,
                   const std::string& clientSecret);

    std::string getServerUrl() const override { return m_serverUrl; }
    ServiceConfiguration getServiceConfiguration(const std::string& name) const override;
    bool isServiceAvailable(const std::string& name) const override;
    std::map<std::string, ServiceConfiguration> getAllServiceConfigurations() const override;

    // Fetches the configuration with the token; the table is replaced only when
    // that succeeded.
    void fetchConfiguration(const std::string& accessToken);

protected:
    const std::string m_serverUrl;
    const std::string m_clientId;
    // The signing key of the login; never sent, never logged.
    const std::string m_clientSecret;
    const std::string m_clientVersion;

private:
    ServiceConfigurationTable m_services;
};

} // namespace cirrel
