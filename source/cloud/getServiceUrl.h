#pragma once

#include <string>

namespace cirrel {

class Identity;

// The named service's base URL; throws CloudServiceException -1 when the identity
// does not know the service.
std::string getServiceUrl(const Identity& identity, const std::string& serviceName);

} // namespace cirrel
