#pragma once

#include "io/ZipFile.h"

#include <cstdint>
#include <exception>
#include <memory>

namespace io {

// Zip back end over minizip's 32-bit unzip interface, reading the archive
// through the stream. Result codes are minizip's (1 when opening fails).
class ZipFileInfoZip : public ZipFile
{
public:
    ZipFileInfoZip();
    ~ZipFileInfoZip() override;
    ZipFileInfoZip(const ZipFileInfoZip&) = delete;
    ZipFileInfoZip& operator=(const ZipFileInfoZip&) = delete;

    // A header read that comes up short (a cut archive, or input shorter than
    // the end record) throws lang::Exception "Error" from open and readHeader;
    // extract reports it as an error code.
    int open(InputStream& stream) override;
    int readHeader(std::vector<std::string>& names) override;
    int extract(int index, std::vector<uint8_t>& bytes) override;

    // minizip's file functions, in table order, over this state.
    struct StreamState
    {
        int32_t position = 0;
        int32_t size = 0;
        InputStream* stream = nullptr;
        std::exception_ptr pending;
        bool shortRead = false;
    };

private:
    struct FilePos
    {
        unsigned long posInDir;
        unsigned long numFile;
    };

    void close();
    // Rethrows a failure of the stream; then, when minizip met a short header
    // read and throwShort is set, throws lang::Exception "Error".
    void check(bool throwShort);

    void* m_zip;
    StreamState m_state;
    std::vector<FilePos> m_files;
};

} // namespace io
