#pragma once

#include "cloud/storage/StorageObjects.h"

#include <string>
#include <vector>

namespace cirrel {

// Reads the storage service's answer: an array of {"hash", "key"[, "value"]}.
class JsonStorageParser
{
public:
    // Throws CloudServiceException "JSON parse error when parsing storage" (-1)
    // for anything else; nothing is returned partly.
    std::vector<StorageObjects> parse(const std::string& json) const;
};

} // namespace cirrel
