/*
 * Walks a container of tagged chunks: readHeader checks the start, then forEachChunk hands chunks
 * with the wanted tag to a callback and skips the others. The steps advance one shared stream, so
 * the header has to be read first and a callback must consume its own fields and no more.
 */
#include "game/AssetChunkFile.h"

#include "io/IOException.h"

#include <algorithm>

namespace game {

AssetChunkFile::AssetChunkFile(io::InputStream& in, std::string name) : m_data(in), m_name(std::move(name)) {}

void AssetChunkFile::malformed() const
{
    throw io::IOException(lang::Format("Malformed VX4M file: {0}", m_name));
}

bool AssetChunkFile::readHeader(LengthCheck check)
{
    if (m_data.readInt() != MAGIC)
        return false;
    const int32_t length = m_data.readInt();
    // Taken after the magic and the length, so those eight bytes are not counted. A length of -1
    // becomes 4294967295 in the unsigned check and throws, while the signed check lets it pass.
    const int32_t left = m_data.available();
    const bool tooLong =
        check == LENGTH_UNSIGNED ? uint32_t(length) > uint32_t(std::max(left, 0)) : length > left;
    if (tooLong)
        malformed();
    return true;
}

bool AssetChunkFile::nextChunk(Chunk& chunk)
{
    if (atEnd())
        return false;
    chunk.tag = m_data.readInt();
    chunk.size = m_data.readInt();
    return true;
}

void AssetChunkFile::skip(int count)
{
    if (count < 0)
        malformed();
    if (count > 0)
        m_data.skip(count);
}

void AssetChunkFile::forEachChunk(int32_t tag, std::initializer_list<int> versions,
                                  const std::function<bool(int version)>& payload)
{
    Chunk chunk;
    while (nextChunk(chunk)) {
        if (chunk.tag != tag) {
            skip(chunk.size);
            continue;
        }
        // A version not accepted leaves the rest of the chunk to be read as the next tag.
        const int version = m_data.readShort();
        if (std::find(versions.begin(), versions.end(), version) == versions.end())
            continue;
        if (!payload(version))
            return;
    }
}

} // namespace game
