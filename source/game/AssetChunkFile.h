#pragma once

#include "io/DataInputStream.h"

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>

namespace io {
class InputStream;
}

namespace game {

// Four ASCII letters as one big-endian int32, the first in the top byte.
constexpr int32_t chunkTag(const char (&t)[5])
{
    return int32_t(uint32_t(uint8_t(t[0])) << 24 | uint32_t(uint8_t(t[1])) << 16 | uint32_t(uint8_t(t[2])) << 8 |
                   uint32_t(uint8_t(t[3])));
}

// Reader of the big-endian chunk container: the magic "VX4M", a header length, then
// chunks of tag, size and payload. One loop serves every reader; each handles the
// payload of its own tag and leaves the rest to be skipped.
class AssetChunkFile
{
public:
    static constexpr int32_t MAGIC = chunkTag("VX4M");
    static constexpr int32_t TAG_SPRT = chunkTag("SPRT");
    static constexpr int32_t TAG_FONT = chunkTag("FONT");
    static constexpr int32_t TAG_TEXT = chunkTag("TEXT");
    static constexpr int32_t TAG_LDAT = chunkTag("LDAT");
    static constexpr int32_t TAG_LIDS = chunkTag("LIDS");
    static constexpr int32_t TAG_TXGP = chunkTag("TXGP");
    static constexpr int32_t TAG_COMP = chunkTag("COMP");

    // How the header length is held against the bytes left: the sheet, font and
    // composite readers compare unsigned, the text readers signed.
    enum LengthCheck
    {
        LENGTH_UNSIGNED,
        LENGTH_SIGNED
    };

    struct Chunk
    {
        int32_t tag;
        int32_t size;
    };

    // Borrows in, which must outlive the reader. name goes into "Malformed VX4M file: {0}".
    AssetChunkFile(io::InputStream& in, std::string name);
    AssetChunkFile(const AssetChunkFile&) = delete;
    AssetChunkFile& operator=(const AssetChunkFile&) = delete;

    // Reads the magic and the length. False, with only the magic consumed, when the
    // data does not start with the magic. A length beyond the bytes left throws.
    bool readHeader(LengthCheck check);

    // The next chunk's tag and size; false when no byte is left. The size is only used
    // to skip the chunk.
    bool nextChunk(Chunk& chunk);

    // Passes over count bytes (at most to the end of the data). A negative count throws,
    // so that skipping can never move backwards.
    void skip(int count);

    // The top-level loop after readHeader: every chunk of tag is handed to payload with
    // its int16 version when that version is accepted; the payload reader leaves the
    // stream where its fields end and returns whether the loop goes on. Every other
    // chunk is skipped by its size; after a chunk of tag with another version the loop
    // reads the bytes that follow the version field as the next chunk.
    void forEachChunk(int32_t tag, std::initializer_list<int> versions,
                      const std::function<bool(int version)>& payload);

    io::DataInputStream& data() { return m_data; }
    const std::string& name() const { return m_name; }
    bool atEnd() const { return m_data.available() <= 0; }

    // Throws io::IOException "Malformed VX4M file: {0}".
    [[noreturn]] void malformed() const;

private:
    io::DataInputStream m_data;
    std::string m_name;
};

} // namespace game
