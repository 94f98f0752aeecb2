/*
 * Fills the table of services either from the reply cached in SecureStorage or from the server,
 * with the same JsonConfigParser for both. The fetch stores the raw reply text under CACHE_KEY,
 * and the default constructor parses that text again later. A table that started empty is not
 * refilled in place; a new one has to be constructed from a fetch.
 */
#include "cloud/ServiceConfigurationTable.h"

#include "cloud/Cloud.h"
#include "cloud/CloudServiceException.h"
#include "cloud/HttpClient.h"
#include "cloud/JsonConfigParser.h"
#include "cloud/Request.h"
#include "cloud/SecureStorage.h"
#include "lang/Format.h"
#include "lang/log.h"

namespace cirrel {

const char* const ServiceConfigurationTable::CACHE_KEY = "IdentityLevel1ConfigCache";

ServiceConfigurationTable::ServiceConfigurationTable()
{
    SecureStorage storage;
    const std::string cached = storage.get(CACHE_KEY);
    // Nothing was cached, or the cache was cleared after a parse failure: the table stays empty,
    // and getServiceConfiguration() throws for every name.
    if (cached.empty())
        return;
    try {
        m_services = JsonConfigParser().parse(cached);
    } catch (const CloudServiceException& e) {
        // A bad cache must not keep the identity from being made; the next login refills it.
        lang::log::log("Cloud/Identity", __FILE__, __func__, __LINE__, 2,
                       "Dropping the cached service configuration: %s", e.what());
        storage.set(CACHE_KEY, "");
    }
}

ServiceConfigurationTable::ServiceConfigurationTable(const std::string& serverUrl, const std::string& accessToken)
{
    Request request(serverUrl + "/identity/2.0/config");
    request << ("X-Access-Token: " + accessToken);
    const net::HttpResponse response = Cloud::getClientInstance()->get(request);
    // Any status but 200 throws, even another success such as 204, and leaves the earlier cache as
    // it was.
    if (response.statusCode != 200)
        throw CloudServiceException(
            lang::Format("Login level 1 failure while fetching configuration: {0}", response.statusCode).format(),
            response.statusCode);
    m_services = JsonConfigParser().parse(response.body);
    // Comes after parse(), so a reply that throws there does not overwrite the earlier cache.
    SecureStorage().set(CACHE_KEY, response.body);
}

const ServiceConfiguration& ServiceConfigurationTable::getServiceConfiguration(const std::string& name) const
{
    const auto it = m_services.find(name);
    if (it == m_services.end())
        throw CloudServiceException("Service " + name + " is not available with this identity", -1);
    // The reference points into m_services, so it must not outlive this table.
    return it->second;
}

} // namespace cirrel
