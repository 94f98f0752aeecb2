#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

// One entry of a written archive. Names are the UTF-16 units the archive stores, so a
// test may store any of them; sizes and checksums are the data's unless told otherwise.
struct SevenZipEntry
{
    std::u16string name;
    std::vector<uint8_t> data;
    bool directory = false;
    // What the database claims: the entry's size, and its CRC (none with withCrc false).
    std::optional<uint64_t> declaredSize;
    bool withCrc = true;
    std::optional<uint32_t> declaredCrc;
};

// A 7z archive as 7z a -m0=Copy -mhc=off writes it: the data stored in one folder, the
// database in plain view after it. 7z t passes it when nothing is declared falsely.
std::vector<uint8_t> writeSevenZip(const std::vector<SevenZipEntry>& entries);

// A number as the 7z database stores it: a first byte whose high one bits count the
// bytes after it, low byte first.
void putSevenZipNumber(std::vector<uint8_t>& out, uint64_t value);
void putUInt32(std::vector<uint8_t>& out, uint32_t value);

// An archive of the given packed area and plain database after it, its start header's
// checksums right.
std::vector<uint8_t> sevenZipArchive(const std::vector<uint8_t>& packed, const std::vector<uint8_t>& header);

// The CRC-32 of the 7z and zip formats.
uint32_t crc32Of(const std::vector<uint8_t>& data);

} // namespace testsupport
