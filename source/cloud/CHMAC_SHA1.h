#pragma once

#include "cloud/CSHA1.h"

// HMAC-SHA1 (RFC 2104, 64-byte blocks); each use makes its own object.
class CHMAC_SHA1 : public CSHA1
{
public:
    // Writes the 20-byte HMAC of message under key to digest. A key longer than
    // 64 bytes is hashed first; negative lengths count as 0.
    void HMAC_SHA1(const unsigned char* message, int messageLength, const unsigned char* key, int keyLength,
                   unsigned char* digest);
};
