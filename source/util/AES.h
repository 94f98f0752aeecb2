#pragma once

#include "lang/Ptr.h"

#include <cstdint>
#include <vector>

namespace util {

// AES over whole byte vectors: CBC with an all-zero IV and one of three pad modes.
// Not for two threads at once: the cipher contexts are kept between calls.
class AES
{
public:
    enum KeyLengthBits
    {
        KEY_LENGTH_BITS_AUTO = 0,
        KEY_LENGTH_BITS_128 = 1,
        KEY_LENGTH_BITS_192 = 2,
        KEY_LENGTH_BITS_256 = 3,
    };

    // In both padding modes the last plaintext byte is the pad count, 1..16.
    enum PadMode
    {
        PAD_MODE_PKCS7 = 0,
        PAD_MODE_RANDOM = 1, // filler from lrand48() % 255
        PAD_MODE_NOPAD = 2,
    };

    static constexpr int BLOCK_SIZE = 16;

    // Copies the key. Throws lang::Exception when its size does not fit keyLength.
    AES(const std::vector<uint8_t>& key, KeyLengthBits keyLength, PadMode padMode);
    ~AES();

    // Sets output to the ciphertext. An empty vector leaves output untouched. The input
    // may lie in output: encrypt(v, v) encrypts v in place.
    void encrypt(const std::vector<uint8_t>& input, std::vector<uint8_t>& output);
    void encrypt(const uint8_t* begin, const uint8_t* end, std::vector<uint8_t>& output);

    // False when the input cannot be a ciphertext of this pad mode (output then
    // holds whatever was decrypted). An empty vector gives true, output untouched.
    // decrypt(v, v) decrypts v in place.
    bool decrypt(const std::vector<uint8_t>& input, std::vector<uint8_t>& output);
    bool decrypt(const uint8_t* begin, const uint8_t* end, std::vector<uint8_t>& output);

    class Impl;

private:
    lang::Ptr<Impl> m_impl;
};

} // namespace util
