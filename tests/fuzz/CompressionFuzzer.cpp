// Feeds arbitrary bytes to cirrel::Compression::uncompress: cloud values come from the network.
#include "cloud/CloudServiceException.h"
#include "cloud/Compression.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string value(reinterpret_cast<const char*>(data), size);
    try {
        const std::string out = cirrel::Compression::uncompress(value);
        uint32_t stated = 0;
        for (int i = 0; i < 4; ++i)
            stated |= static_cast<uint32_t>(data[5 + i]) << (8 * i);
        // Whatever decodes has exactly the stated length.
        if (out.size() != stated)
            std::abort();
    } catch (const cirrel::CloudServiceException&) {
    }
    return 0;
}
