#include "cloud/CHMAC_SHA1.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <new>

void CHMAC_SHA1::HMAC_SHA1(const unsigned char* message, int messageLength, const unsigned char* key, int keyLength,
                           unsigned char* digest)
{
    // libcrypto's HMAC reads no bytes for a zero length but wants a non-null pointer.
    static const unsigned char none = 0;
    if (messageLength <= 0 || !message) {
        message = &none;
        messageLength = 0;
    }
    if (keyLength <= 0 || !key) {
        key = &none;
        keyLength = 0;
    }
    unsigned int length = 0;
    if (!HMAC(EVP_sha1(), key, keyLength, message, static_cast<size_t>(messageLength), digest, &length))
        throw std::bad_alloc();
}
