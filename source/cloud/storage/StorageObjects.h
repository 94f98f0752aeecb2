#pragma once

#include <string>

namespace cirrel {

// One entry of the storage service's answer, as it arrived.
struct StorageObjects
{
    std::string hash;
    std::string key;
    std::string value;
};

} // namespace cirrel
