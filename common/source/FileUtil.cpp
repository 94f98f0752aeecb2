/*
 * Turns an encrypted bundle file into a readable entry stream: the bytes are read in full,
 * decrypted in memory, then opened as an archive. The steps report failure by throwing
 * lang::Exception, and loadFile turns that into a log line, a dialog and a null result.
 */
#include "FileUtil.h"

#include "KeyProviders.h"
#include "io/BundleInputStream.h"
#include "io/ByteArrayInputStream.h"
#include "io/ZipFileInputStream.h"
#include "lang/Exception.h"
#include "lang/log.h"
#include "util/AES.h"

void FileUtil::decrypt(io::BundleInputStream& in, std::vector<unsigned char>& out)
{
    // A negative count would become a huge size in the cast, so it is treated as empty.
    const int available = in.available();
    std::vector<unsigned char> cipher(available > 0 ? static_cast<size_t>(available) : 0, 0);
    size_t done = 0;
    // A read may deliver less than asked, so each pass continues at the offset reached.
    while (done < cipher.size()) {
        const int n = in.read(cipher.data() + done, static_cast<int>(cipher.size() - done));
        if (n <= 0)
            break;
        done += static_cast<size_t>(n);
    }
    util::AES aes(getStaticKey(), util::AES::KEY_LENGTH_BITS_AUTO, util::AES::PAD_MODE_PKCS7);
    out.clear();
    if (!aes.decrypt(cipher, out))
        throw lang::Exception();
}

lang::Ptr<io::ZipEntryInputStream> FileUtil::decompress(io::ByteArrayInputStream& in)
{
    io::ZipFileInputStream zip(in, io::ZipFileInputStream::FILE_FORMAT_7ZIP);
    if (zip.getEntryCount() < 1)
        throw lang::Exception();
    lang::Ptr<io::ZipEntryInputStream> entry = zip.getEntryStream(0);
    if (!entry)
        throw lang::Exception();
    return entry;
}

lang::Ptr<io::ZipEntryInputStream> FileUtil::read(const std::string& path)
{
    io::BundleInputStream in(path);
    std::vector<unsigned char> plain;
    decrypt(in, plain);
    io::ByteArrayInputStream bytes(plain.data(), static_cast<int>(plain.size()));
    return decompress(bytes);
}

lang::Ptr<io::ZipEntryInputStream> FileUtil::loadFile(const char* path)
{
    // Only lang::Exception is caught; other exceptions reach the caller.
    try {
        return read(path ? path : "");
    } catch (const lang::Exception& e) {
        lang::log::log("", __FILE__, "loadFile", __LINE__, 1, "Unable to load file %s", path ? path : "");
        e.showExceptionDialog();
        return nullptr;
    }
}
