#pragma once

#include "cloud/ServiceConfiguration.h"

#include <map>
#include <string>

namespace cirrel {

// The services offered to this client, by name.
class ServiceConfigurationTable
{
public:
    using Map = std::map<std::string, ServiceConfiguration>;

    // The configuration cached by the last successful fetch. A cache that no longer
    // parses is logged and cleared, and the table starts empty.
    ServiceConfigurationTable();
    // GET serverUrl + "/identity/2.0/config" with the token; caches the reply
    // once it parsed. Throws CloudServiceException.
    ServiceConfigurationTable(const std::string& serverUrl, const std::string& accessToken);

    const Map& getAllServiceConfigurations() const { return m_services; }
    bool isServiceAvailable(const std::string& name) const { return m_services.count(name) != 0; }
    // Throws CloudServiceException -1 for a service not in the table.
    const ServiceConfiguration& getServiceConfiguration(const std::string& name) const;

    // The registry key of the cached reply.
    static const char* const CACHE_KEY;

private:
    Map m_services;
};

} // namespace cirrel
