#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace io {

class InputStream;

// Archive back end. open and extract return 0 on success and the library's
// error code otherwise. A failing read of the archive stream is rethrown to the
// caller after the library call has returned.
class ZipFile
{
public:
    virtual ~ZipFile() = default;

    // The stream must stand at the archive's first byte and outlive the back end.
    virtual int open(InputStream& stream) = 0;
    // Appends the names of the archive's files (directories left out) in archive order.
    virtual int readHeader(std::vector<std::string>& names) = 0;
    // Fills bytes with the file listed at index; bytes stay unchanged on failure.
    virtual int extract(int index, std::vector<uint8_t>& bytes) = 0;
};

} // namespace io
