#pragma once

#include "io/ZipFile.h"
#include "lang/Ptr.h"

namespace io {

// 7z back end over libarchive, reading the archive through the stream. Names, sizes
// and checksums come from the archive's database as stored, and every extraction is
// held against them. Result codes are the LZMA SDK's: 1 data, 2 memory, 3 CRC,
// 4 unsupported, 6 unexpected end of input, 8 read, 17 no archive.
class ZipFile7Zip : public ZipFile
{
public:
    ZipFile7Zip();
    ~ZipFile7Zip() override;

    int open(InputStream& stream) override;
    int readHeader(std::vector<std::string>& names) override;
    // Extractions in archive order go on where the last stopped; an earlier entry opens
    // the archive again.
    int extract(int index, std::vector<uint8_t>& bytes) override;

    class Impl;

private:
    lang::Ptr<Impl> m_impl;
};

} // namespace io
