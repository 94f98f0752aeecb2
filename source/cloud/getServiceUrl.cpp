/*
 * Looks a service up in the identity's configurations and returns its URL.
 */
#include "cloud/getServiceUrl.h"

#include "cloud/Identity.h"

namespace cirrel {

std::string getServiceUrl(const Identity& identity, const std::string& serviceName)
{
    return identity.getServiceConfiguration(serviceName).getUrl();
}

} // namespace cirrel
