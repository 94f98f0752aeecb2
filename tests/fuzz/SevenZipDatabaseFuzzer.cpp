// Reads arbitrary bytes as the database of a 7z archive, with the checksums that would
// stop most mutations at the door set right: bytes that begin with the signature are
// an archive whose start header and database checksums are fixed up; other bytes are
// the database itself, behind a start header that points at them.
#include "io/ByteArrayInputStream.h"
#include "io/SevenZipDatabase.h"

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

uint32_t crcOf(const uint8_t* data, size_t size)
{
    return static_cast<uint32_t>(crc32(crc32(0L, Z_NULL, 0), data, static_cast<uInt>(size)));
}

void put32(uint8_t* p, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(value >> (8 * i));
}

uint64_t get64(const uint8_t* p)
{
    uint64_t value = 0;
    for (int i = 7; i >= 0; --i)
        value = value << 8 | p[i];
    return value;
}

const uint8_t SIGNATURE[6] = {'7', 'z', 0xBC, 0xAF, 0x27, 0x1C};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (size_t(1) << 20))
        return 0;
    std::vector<uint8_t> archive;
    if (size >= 32 && std::memcmp(data, SIGNATURE, sizeof SIGNATURE) == 0) {
        archive.assign(data, data + size);
    } else {
        archive.assign(32, 0);
        std::memcpy(archive.data(), SIGNATURE, sizeof SIGNATURE);
        archive[7] = 4;
        for (int i = 0; i < 8; ++i)
            archive[20 + i] = static_cast<uint8_t>(uint64_t(size) >> (8 * i));
        archive.insert(archive.end(), data, data + size);
    }
    const uint64_t offset = get64(&archive[12]), length = get64(&archive[20]);
    const uint64_t room = archive.size() - 32;
    if (offset <= room && length <= room - offset)
        put32(&archive[28], crcOf(archive.data() + 32 + offset, static_cast<size_t>(length)));
    put32(&archive[8], crcOf(&archive[12], 20));

    io::ByteArrayInputStream in(archive.data(), static_cast<int>(archive.size()));
    io::SevenZipDatabase database;
    database.read(in, static_cast<int>(archive.size()));
    return 0;
}
