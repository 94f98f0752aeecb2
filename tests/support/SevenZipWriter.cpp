/*
 * Builds 7z archives in memory, including ones whose database makes false claims about sizes and
 * checksums. writeSevenZip joins the data of all entries into one uncompressed area, describes it
 * in a header, and passes both to sevenZipArchive, which puts the start header in front. Declared
 * values change only the header, while the packed bytes are always the real data.
 */
#include "support/SevenZipWriter.h"

#include <algorithm>

namespace testsupport {

namespace {

using Bytes = std::vector<uint8_t>;

// Packs flags with the first in the highest bit and pads the last byte with zeros: true, false,
// true gives 0xA0.
void bits(Bytes& out, const std::vector<bool>& values)
{
    for (size_t i = 0; i < values.size(); i += 8) {
        uint8_t b = 0;
        for (size_t j = 0; j < 8 && i + j < values.size(); ++j)
            if (values[i + j])
                b = static_cast<uint8_t>(b | (0x80 >> j));
        out.push_back(b);
    }
}

// The size before the data lets a reader skip a property it does not know.
void property(Bytes& out, uint8_t id, const Bytes& data)
{
    out.push_back(id);
    putSevenZipNumber(out, data.size());
    out.insert(out.end(), data.begin(), data.end());
}

} // namespace

void putSevenZipNumber(std::vector<uint8_t>& out, uint64_t value)
{
    // n extra bytes, low byte first, behind a first byte of n one bits and the top part.
    for (int n = 0; n < 8; ++n) {
        // n extra bytes leave room for 7 * (n + 1) bits of value. 300 is 0x12C and needs n = 1:
        // the first byte is 0x80 | 1 = 0x81, then comes 0x2C.
        if (value < (uint64_t(1) << (7 * (n + 1)))) {
            out.push_back(static_cast<uint8_t>(((0xFF00 >> n) & 0xFF) | (value >> (8 * n))));
            for (int i = 0; i < n; ++i)
                out.push_back(static_cast<uint8_t>(value >> (8 * i)));
            return;
        }
    }
    // Values of 2^56 and above take all eight bytes, and the first byte has no room for a part of
    // them.
    out.push_back(0xFF);
    for (int i = 0; i < 8; ++i)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

void putUInt32(std::vector<uint8_t>& out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

uint32_t crc32Of(const std::vector<uint8_t>& data)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (uint8_t b : data) {
        crc ^= b;
        // 0u - (crc & 1) is all ones when the low bit is set and zero otherwise, so the polynomial
        // is applied without a branch. Empty data gives 0.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

std::vector<uint8_t> writeSevenZip(const std::vector<SevenZipEntry>& entries)
{
    Bytes packed;
    std::vector<const SevenZipEntry*> streams;
    std::vector<bool> emptyStream, emptyFile;
    for (const SevenZipEntry& e : entries) {
        // Folders and empty files have no stream, and a folder's data is ignored. emptyStream has
        // a bit for each entry, emptyFile only for those without a stream. A file with data, a
        // folder and an empty file give 0,1,1 (0x60) and 0,1 (0x40).
        const bool hasStream = !e.directory && !e.data.empty();
        emptyStream.push_back(!hasStream);
        if (!hasStream)
            emptyFile.push_back(!e.directory);
        if (hasStream) {
            streams.push_back(&e);
            packed.insert(packed.end(), e.data.begin(), e.data.end());
        }
    }
    auto sizeOf = [](const SevenZipEntry* e) { return e->declaredSize.value_or(e->data.size()); };

    Bytes h;
    h.push_back(0x01); // header
    if (!streams.empty()) {
        h.push_back(0x04); // main streams
        h.push_back(0x06); // pack info: at 0, one stream
        putSevenZipNumber(h, 0);
        putSevenZipNumber(h, 1);
        h.push_back(0x09);
        putSevenZipNumber(h, packed.size());
        h.push_back(0x00);
        h.push_back(0x07); // one folder of the copy coder
        h.push_back(0x0B);
        putSevenZipNumber(h, 1);
        h.push_back(0x00);
        putSevenZipNumber(h, 1);
        h.push_back(0x01);
        h.push_back(0x00);
        h.push_back(0x0C);
        // Sums the declared sizes, not the packed ones, so a false size shows here as well.
        uint64_t folderSize = 0;
        for (const SevenZipEntry* e : streams)
            folderSize += sizeOf(e);
        putSevenZipNumber(h, folderSize);
        h.push_back(0x00);
        h.push_back(0x08); // substreams
        // A single stream is the format's default, so neither its count nor its size is written.
        if (streams.size() != 1) {
            h.push_back(0x0D);
            putSevenZipNumber(h, streams.size());
            h.push_back(0x09);
            // The last size is left out, as a reader gets it by subtraction: sizes 3, 5 and 2
            // store a total of 10, then 3 and 5, which leaves 2.
            for (size_t i = 0; i + 1 < streams.size(); ++i)
                putSevenZipNumber(h, sizeOf(streams[i]));
        }
        std::vector<bool> defined;
        for (const SevenZipEntry* e : streams)
            defined.push_back(e->withCrc);
        h.push_back(0x0A);
        // One byte says whether every stream has a CRC; if not, a bit for each stream follows.
        // CRCs are then stored just for the streams that have one, so both loops must keep the
        // same order.
        const bool all = std::find(defined.begin(), defined.end(), false) == defined.end();
        h.push_back(all ? 1 : 0);
        if (!all)
            bits(h, defined);
        for (const SevenZipEntry* e : streams)
            if (e->withCrc)
                putUInt32(h, e->declaredCrc.value_or(crc32Of(e->data)));
        h.push_back(0x00);
        h.push_back(0x00);
    }
    h.push_back(0x05); // files
    putSevenZipNumber(h, entries.size());
    if (!entries.empty()) {
        if (std::find(emptyStream.begin(), emptyStream.end(), true) != emptyStream.end()) {
            Bytes v;
            bits(v, emptyStream);
            property(h, 0x0E, v);
            v.clear();
            bits(v, emptyFile);
            property(h, 0x0F, v);
        }
        // Names are stored low byte first, each ended by a zero unit, so a zero unit within a name
        // would end it early for a reader.
        Bytes names{0};
        for (const SevenZipEntry& e : entries) {
            for (char16_t u : e.name) {
                names.push_back(static_cast<uint8_t>(u));
                names.push_back(static_cast<uint8_t>(u >> 8));
            }
            names.push_back(0);
            names.push_back(0);
        }
        property(h, 0x11, names);
        Bytes attributes{1, 0};
        // The Windows attribute values for a folder and for an ordinary file.
        for (const SevenZipEntry& e : entries)
            putUInt32(attributes, e.directory ? 0x10 : 0x20);
        property(h, 0x15, attributes);
    }
    h.push_back(0x00);
    h.push_back(0x00);

    return sevenZipArchive(packed, h);
}

std::vector<uint8_t> sevenZipArchive(const std::vector<uint8_t>& packed, const std::vector<uint8_t>& header)
{
    Bytes start;
    // The offset counts from the end of the 32 bytes at the front, so it equals the packed size:
    // with 10 packed bytes the header begins at byte 42.
    const uint64_t offset = packed.size(), length = header.size();
    for (int i = 0; i < 8; ++i)
        start.push_back(static_cast<uint8_t>(offset >> (8 * i)));
    for (int i = 0; i < 8; ++i)
        start.push_back(static_cast<uint8_t>(length >> (8 * i)));
    putUInt32(start, crc32Of(header));

    Bytes out{'7', 'z', 0xBC, 0xAF, 0x27, 0x1C, 0, 4};
    // Covers the 20 bytes of start, so it must be computed after the header's own CRC is in them.
    putUInt32(out, crc32Of(start));
    out.insert(out.end(), start.begin(), start.end());
    out.insert(out.end(), packed.begin(), packed.end());
    out.insert(out.end(), header.begin(), header.end());
    return out;
}

} // namespace testsupport
