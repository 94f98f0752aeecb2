#pragma once

#include "lang/string.h"

#include <cstdint>
#include <vector>

namespace io {

class InputStream;

// What the database of a 7z archive says of its files, read apart from the decoder:
// the names as stored, and each file's size and checksum, which an extraction is
// held against. Files stand in archive order, directories included.
struct SevenZipDatabase
{
    struct File
    {
        lang::u16string name;
        // False for directories and empty files, which hold no data.
        bool hasStream = false;
        uint64_t size = 0;
        bool hasCrc = false;
        uint32_t crc = 0;
    };

    std::vector<File> files;

    // Reads the database of the archive that fills the stream's size bytes from its
    // start. 0, or the LZMA SDK's code: 1 data, 2 memory, 3 CRC, 4 unsupported (a
    // header packed by another method than LZMA), 8 read. A stream failure throws.
    int read(InputStream& stream, int size);
};

} // namespace io
