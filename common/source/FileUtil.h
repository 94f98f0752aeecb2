#pragma once

#include "io/ZipEntryInputStream.h"
#include "lang/Ptr.h"

#include <vector>

namespace io {
class BundleInputStream;
class ByteArrayInputStream;
} // namespace io

// Reads the game's encrypted bundle files: AES (static key, PKCS#7) over a 7z archive
// whose first entry is the payload.
class FileUtil
{
public:
    // The first entry of the bundle file at path (no further resolution); null, with
    // "Unable to load file %s" logged, when any step fails.
    static lang::Ptr<io::ZipEntryInputStream> loadFile(const char* path);
    // Reads the whole stream and decrypts it into out; lang::Exception when it does not decrypt.
    static void decrypt(io::BundleInputStream& in, std::vector<unsigned char>& out);
    // The first entry of the 7z archive in the bytes; lang::Exception when there is none.
    static lang::Ptr<io::ZipEntryInputStream> decompress(io::ByteArrayInputStream& in);
    // The three steps together; throws what they throw.
    static lang::Ptr<io::ZipEntryInputStream> read(const std::string& path);
};
