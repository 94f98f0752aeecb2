/*
 * Answers service questions from a configuration table held in memory, and replaces that table as
 * a whole after a fetch. Readers get copies made under the state lock.
 */
#include "cloud/IdentityLevel1.h"

namespace cirrel {

IdentityLevel1::IdentityLevel1(const std::string& serverUrl, const std::string& clientId,
                               const std::string& clientVersion, const std::string& clientSecret)
    : m_serverUrl(serverUrl), m_clientId(clientId), m_clientSecret(clientSecret), m_clientVersion(clientVersion)
{
}

ServiceConfiguration IdentityLevel1::getServiceConfiguration(const std::string& name) const
{
    std::lock_guard<std::mutex> lock(stateMutex());
    return m_services.getServiceConfiguration(name);
}

bool IdentityLevel1::isServiceAvailable(const std::string& name) const
{
    std::lock_guard<std::mutex> lock(stateMutex());
    return m_services.isServiceAvailable(name);
}

std::map<std::string, ServiceConfiguration> IdentityLevel1::getAllServiceConfigurations() const
{
    std::lock_guard<std::mutex> lock(stateMutex());
    return m_services.getAllServiceConfigurations();
}

void IdentityLevel1::fetchConfiguration(const std::string& accessToken)
{
    // Built before the lock is taken, so readers do not wait for the fetch, and an exception here
    // leaves the old table in place. After the swap the old table sits in fetched, which is
    // declared before the lock and so is destroyed after its release.
    ServiceConfigurationTable fetched(m_serverUrl, accessToken);
    std::lock_guard<std::mutex> lock(stateMutex());
    std::swap(m_services, fetched);
}

} // namespace cirrel
