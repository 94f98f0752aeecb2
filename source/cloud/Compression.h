#pragma once

#include <string>

namespace cirrel {

// Cloud-storage values: LZMA with the 13-byte standalone header (5 property
// bytes, 64-bit little-endian size), dictionary 16384 bytes, end marker.
class Compression
{
public:
    // Throws CloudServiceException -1 when the coder fails.
    static std::string compress(const std::string& data);
    // Exactly as many bytes as the header's size. Throws CloudServiceException -1
    // for a value that is short, claims more than 16 MiB or does not decode
    // completely to that size.
    static std::string uncompress(const std::string& compressed);

    static constexpr size_t HEADER_SIZE = 13;
    static constexpr size_t MAX_UNCOMPRESSED_SIZE = 16u << 20;
};

} // namespace cirrel
