#pragma once

#include "cloud/storage/StoredValue.h"

#include <map>
#include <string>

namespace cirrel {

// Merges the storage service's answer into the map the request was made from.
class JsonStorageDataParser
{
public:
    // Entries merged before a failure stay merged. Throws CloudServiceException
    // for a bad answer, a key that was not asked for and a value that does not
    // uncompress; a bad Base64 value passes its own exception out.
    void parse(const std::string& json, std::map<std::string, StoredValue>* values) const;
};

} // namespace cirrel
