/*
 * Reads the locale codes of a text file and, on request, the texts of single locales into groups
 * kept by code. A code's position in m_locales is also the index of its texts in the file, so
 * loadLocaleCodes has to run before a locale can be loaded. Both readers open the file anew and
 * handle two layouts: the chunked one when readHeader accepts the file, otherwise the older one,
 * read again from the start.
 */
#include "game/TextGroupSet.h"

#include <algorithm>
#include <cstdint>

#include "game/AssetChunkFile.h"
#include "io/BundleInputStream.h"
#include "io/ByteArrayInputStream.h"
#include "io/IOException.h"
#include "lang/Exception.h"

namespace game {

namespace {

const char* const kAll = "ALL";

// The locale block's length or a locale's offset, a count of bytes to skip.
int skipCount(AssetChunkFile& file)
{
    const int count = file.data().readInt();
    if (count < 0)
        file.malformed();
    return count;
}

} // namespace

TextGroupSet::TextGroupSet(const std::string& file) : m_file(file) {}

TextGroupSet::~TextGroupSet() = default;

void TextGroupSet::loadLocaleCodes()
{
    io::BundleInputStream bundle(m_file);
    io::ByteArrayInputStream in(bundle);
    AssetChunkFile file(in, m_file);
    io::DataInputStream& data = file.data();
    // Filled apart from m_locales, which is replaced only at the end, so a read that throws midway
    // leaves the former codes in place.
    std::vector<std::string> locales;
    // Without a code list the codes stay as they were.
    bool found = false;
    if (file.readHeader(AssetChunkFile::LENGTH_SIGNED)) {
        file.forEachChunk(AssetChunkFile::TAG_TEXT, {1}, [&](int) {
            AssetChunkFile::Chunk sub;
            while (file.nextChunk(sub)) {
                if (sub.tag != AssetChunkFile::TAG_LDAT) {
                    file.skip(sub.size);
                    continue;
                }
                const int count = data.readShort();
                // A negative count becomes 0 and gives an empty list; cast directly to size_t it
                // would ask for a huge one. assign also discards the codes of an earlier LDAT
                // chunk.
                locales.assign(static_cast<size_t>(std::max(count, 0)), std::string());
                for (std::string& code : locales)
                    code = data.readUTF();
                found = true;
            }
            return false;
        });
        if (!found)
            return;
    } else {
        // The older layout: lead byte, locale block length, then the block itself.
        in.seek(0, io::InputStream::SEEK_FROM_START);
        data.readByte();
        data.readInt();
        // The count is one signed byte in this layout: 0xFF becomes -1, which the next line turns
        // into no codes.
        const int count = static_cast<int8_t>(data.readByte());
        locales.assign(static_cast<size_t>(std::max(count, 0)), std::string());
        for (std::string& code : locales)
            code = data.readUTF();
    }
    m_locales = std::move(locales);
}

lang::Ptr<TextGroup> TextGroupSet::readTextGroup(int index) const
{
    io::BundleInputStream bundle(m_file);
    io::ByteArrayInputStream in(bundle);
    AssetChunkFile file(in, m_file);
    io::DataInputStream& data = file.data();
    lang::Ptr<TextGroup> group;
    // The texts carry no ids of their own: the first string belongs to the first id, and so on, so
    // the ids must be complete and in file order. For a repeated id the last text stays.
    auto readTexts = [&](const std::vector<std::string>& ids) {
        group = new TextGroup;
        for (const std::string& id : ids)
            group->m_texts[id] = data.readUTF();
    };
    if (file.readHeader(AssetChunkFile::LENGTH_SIGNED)) {
        file.forEachChunk(AssetChunkFile::TAG_TEXT, {1}, [&](int) {
            std::vector<std::string> ids;
            int ordinal = 0;
            AssetChunkFile::Chunk sub;
            while (file.nextChunk(sub)) {
                if (sub.tag == AssetChunkFile::TAG_LIDS) {
                    const int count = data.readShort();
                    if (count < 0)
                        file.malformed();
                    ids.resize(static_cast<size_t>(count));
                    for (std::string& id : ids)
                        id = data.readUTF();
                } else if (sub.tag == AssetChunkFile::TAG_TXGP) {
                    if (ids.empty())
                        throw io::IOException(lang::Format("Missing LIDS chunk before TXGP chunk in file {0}", m_file));
                    // TXGP chunks are counted in file order. With index 2 the first two are
                    // skipped, taking ordinal from 0 to 2, and the third is read.
                    if (ordinal == index) {
                        readTexts(ids);
                        return false;
                    }
                    file.skip(sub.size);
                    ++ordinal;
                } else {
                    file.skip(sub.size);
                }
            }
            return false;
        });
        // Still null when no TXGP chunk with this ordinal was met; loadLocale passes that on and
        // stores nothing.
        return group;
    }
    // The older layout: lead byte, the locale block skipped by its length, the ids,
    // then one offset per locale, each counted from its own end.
    in.seek(0, io::InputStream::SEEK_FROM_START);
    data.readByte();
    data.skip(skipCount(file));
    const int count = data.readShort();
    if (count < 0)
        file.malformed();
    std::vector<std::string> ids(static_cast<size_t>(count));
    for (std::string& id : ids)
        id = data.readUTF();
    // Each offset takes 4 bytes. With three locales and index 1, this passes offset 0, the next
    // line reads offset 1 and skips that many bytes from there, so its distance also covers the 4
    // bytes of offset 2.
    data.skip(4 * index);
    data.skip(skipCount(file));
    readTexts(ids);
    return group;
}

TextGroup* TextGroupSet::loadTextGroup(const std::string& locale)
{
    if (locale != kAll)
        return loadLocale(locale);
    // Each code is loaded as itself, so a file with a code "ALL" cannot recurse.
    for (const std::string& code : m_locales)
        loadLocale(code);
    if (m_locales.empty())
        return nullptr;
    // Looked up instead of remembered from the loop: if the first code's load gave null, a group
    // loaded for it earlier is still in the map and is returned.
    const auto it = m_groups.find(m_locales.front());
    return it == m_groups.end() ? nullptr : it->second.ptr();
}

TextGroup* TextGroupSet::loadLocale(const std::string& locale)
{
    const auto code = std::find(m_locales.begin(), m_locales.end(), locale);
    if (code == m_locales.end())
        throw lang::Exception(lang::Format(
            "Trying to load TextGroup for language not present in data file. Language: \"{0}\"", locale));
    // The distance from the start is the file index: for the second code it is 1. If a code occurs
    // twice, the first position is used.
    lang::Ptr<TextGroup> group = readTextGroup(static_cast<int>(code - m_locales.begin()));
    if (!group)
        return nullptr;
    // The map's reference keeps the group alive behind the plain pointer returned. Loading the
    // same locale again or releasing it drops that reference, so a caller keeping the group longer
    // needs a Ptr of its own.
    m_groups[locale] = group;
    return group.ptr();
}

// "ALL" has no special meaning here, unlike in loadTextGroup and releaseTextGroup. The two
// messages tell a locale that still needs loading from one the code list lacks.
TextGroup* TextGroupSet::getTextGroup(const std::string& locale) const
{
    const auto it = m_groups.find(locale);
    if (it != m_groups.end())
        return it->second.ptr();
    if (std::find(m_locales.begin(), m_locales.end(), locale) != m_locales.end())
        throw lang::Exception(
            lang::Format("Trying to get TextGroup for language which is not loaded. Language: \"{0}\"", locale));
    throw lang::Exception(
        lang::Format("Trying to get TextGroup for language not present in data file. Language: \"{0}\"", locale));
}

void TextGroupSet::releaseTextGroup(const std::string& locale)
{
    if (locale == kAll) {
        m_groups.clear();
        return;
    }
    if (std::find(m_locales.begin(), m_locales.end(), locale) == m_locales.end())
        throw lang::Exception(lang::Format(
            "Trying to release TextGroup for language not present in data file. Language: \"{0}\"", locale));
    // Does nothing for a known locale that is not loaded, so releasing twice is harmless.
    m_groups.erase(locale);
}

} // namespace game
