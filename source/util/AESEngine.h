#pragma once

#include <cstdint>

// FIPS-197 block engine (128-bit block; 128-, 192- or 256-bit key) on per-round
// lookup tables, with ECB and CBC over whole blocks. CBC always starts from an
// all-zero IV.
class AES
{
public:
    enum BlockMode
    {
        ECB = 0,
        CBC = 1,
    };

    AES() noexcept;
    ~AES();
    AES(const AES&) = delete;
    AES& operator=(const AES&) = delete;

    // Key and block length in bits. Only the 128-bit block is supported; any value
    // the engine cannot serve leaves it unset (Nb = Nk = Nr = 0), and it does nothing.
    void SetParameters(int keyLength, int blockLength) noexcept;

    // key: Nk * 4 bytes. The later of the two decides the direction of the schedule.
    void StartEncryption(const uint8_t* key) noexcept;
    void StartDecryption(const uint8_t* key) noexcept;

    void EncryptBlock(const uint8_t* in, uint8_t* out) const noexcept;
    void DecryptBlock(const uint8_t* in, uint8_t* out) const noexcept;

    // numBlocks blocks of 16 bytes. out may equal in.
    void Encrypt(const uint8_t* in, uint8_t* out, unsigned int numBlocks, BlockMode mode) const noexcept;
    void Decrypt(const uint8_t* in, uint8_t* out, unsigned int numBlocks, BlockMode mode) const noexcept;

private:
    void KeyExpansion(const uint8_t* key) noexcept;

    int m_Nb;
    int m_Nk;
    int m_Nr;
    uint32_t m_expandedKey[120];
};
