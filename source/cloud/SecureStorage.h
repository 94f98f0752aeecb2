#pragma once

#include <string>

namespace cirrel {

// The SDK's string values, in the member "cloud" of the engine's encrypted
// registry. Every instance sees the same data; each call holds the registry for
// its whole length.
class SecureStorage
{
public:
    void set(const std::string& key, const std::string& value);
    // "" for a key never set or a value that is not a string.
    std::string get(const std::string& key) const;
};

} // namespace cirrel
