/*
 * Replaces the map entries named in a storage answer one by one, decoding the values of entries
 * marked as compressed. The answer is parsed whole before the first entry changes, so malformed
 * JSON leaves the map as it was, and keys the answer omits keep their entries.
 */
#include "cloud/storage/JsonStorageDataParser.h"

#include "cloud/CloudServiceException.h"
#include "cloud/Compression.h"
#include "cloud/storage/JsonStorageParser.h"
#include "lang/log.h"
#include "util/Base64.h"

namespace cirrel {

namespace {

// Reverses the encoding done in Storage::set: Base64 comes off first, then the compression.
std::string uncompressData(const std::string& encoded)
{
    // A character outside the alphabet is the decoder's own error.
    const std::string compressed = util::Base64::decode(encoded);
    try {
        return Compression::uncompress(compressed);
    } catch (...) {
        lang::log::log("", __FILE__, "uncompressData", __LINE__, 1, "Exception while trying to uncompress data");
        throw CloudServiceException("Exception while trying to uncompress data - corrupted data", -1);
    }
}

} // namespace

void JsonStorageDataParser::parse(const std::string& json, std::map<std::string, StoredValue>* values) const
{
    for (const StorageObjects& o : JsonStorageParser().parse(json)) {
        const auto entry = values->find(o.key);
        if (entry == values->end())
            throw CloudServiceException("JSON parse error when updating data", -1);
        const bool compress = entry->second.compress;
        std::string value;
        if (!o.value.empty())
            value = compress ? uncompressData(o.value) : o.value;
        // The compress flag is carried over from the old entry, since the answer does not bring
        // it. An answer without a value empties the entry's value; Storage::set puts the sent one
        // back after a save.
        entry->second = StoredValue(value, o.hash, false, compress);
    }
}

} // namespace cirrel
