#pragma once

#include "cloud/ServiceConfiguration.h"

#include <map>
#include <string>

namespace cirrel {

// Configuration replies: {"services": [{"name", "url", "parameters": {...}}]}.
class JsonConfigParser
{
public:
    // Elements without a string name and url are skipped; a later name replaces an
    // earlier one. Throws CloudServiceException -1.
    std::map<std::string, ServiceConfiguration> parse(const std::string& text) const;
};

} // namespace cirrel
