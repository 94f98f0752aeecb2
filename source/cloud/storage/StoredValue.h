#pragma once

#include <string>

namespace cirrel {

// One value of cloud storage with the server's hash it was last seen with.
class StoredValue
{
public:
    StoredValue() = default;
    explicit StoredValue(const std::string& value) : value(value) {}
    StoredValue(const std::string& value, const std::string& hash, bool force, bool compress)
        : value(value), hash(hash), force(force), compress(compress)
    {
    }
    StoredValue(const unsigned char* data, unsigned length, const std::string& hash, bool force, bool compress)
        : value(data && length > 0 ? std::string(reinterpret_cast<const char*>(data), length) : std::string()),
          hash(hash), force(force), compress(compress)
    {
    }

    // Any bytes, zeros included.
    std::string value;
    // Sent back with a save; "" while none is known.
    std::string hash;
    // Asks the server to store the value whatever hash it holds.
    bool force = false;
    // Travels LZMA-compressed and Base64-encoded both ways.
    bool compress = true;
};

inline bool operator==(const StoredValue& a, const StoredValue& b)
{
    return a.value == b.value && a.hash == b.hash && a.force == b.force && a.compress == b.compress;
}

} // namespace cirrel
