/*
 * Computes a SHA-1 digest with libcrypto and spells its 20 bytes as hexadecimal text. The string
 * and vector overloads forward to the pointer overload, narrowing their size to int.
 */
#include "util/SHA1.h"

#include "lang/Exception.h"

#include <openssl/evp.h>

namespace util {

std::string SHA1::hash(const void* data, int length)
{
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    // A zero or negative length hashes as the empty message, and data is then not read, so it may
    // be null.
    const size_t n = length > 0 ? static_cast<size_t>(length) : 0;
    if (EVP_Digest(n ? data : "", n, md, &size, EVP_sha1(), nullptr) != 1 || size != 20)
        lang::throwError(lang::Exception(lang::Format("SHA1: libcrypto failed")));
    static const char digits[] = "0123456789ABCDEF";
    std::string hex(40, '0');
    for (unsigned int i = 0; i < 20; ++i) {
        hex[2 * i] = digits[md[i] >> 4];
        hex[2 * i + 1] = digits[md[i] & 15];
    }
    return hex;
}

std::string SHA1::hash(const std::string& data)
{
    return hash(data.data(), static_cast<int>(data.size()));
}

std::string SHA1::hash(const std::vector<unsigned char>& data)
{
    return hash(data.data(), static_cast<int>(data.size()));
}

std::string SHA1::hash(const std::vector<char>& data)
{
    return hash(data.data(), static_cast<int>(data.size()));
}

} // namespace util
