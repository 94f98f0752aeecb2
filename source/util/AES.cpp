#include "util/AES.h"

#include "lang/Exception.h"
#include "lang/Object.h"
#include "util/AESEngine.h"

#include <cstdlib>
#include <cstring>
#include <string.h>

namespace util {

class AES::Impl : public lang::Object
{
public:
    Impl(const std::vector<uint8_t>& key, KeyLengthBits keyLength, PadMode padMode);
    ~Impl() override;

    ::AES engine;
    std::vector<uint8_t> key;
    PadMode padMode;
};

AES::Impl::Impl(const std::vector<uint8_t>& k, KeyLengthBits keyLength, PadMode mode) : key(k), padMode(mode)
{
    const int size = static_cast<int>(key.size());
    int expected;
    switch (keyLength) {
    case KEY_LENGTH_BITS_128:
        expected = 16;
        break;
    case KEY_LENGTH_BITS_192:
        expected = 24;
        break;
    case KEY_LENGTH_BITS_256:
        expected = 32;
        break;
    case KEY_LENGTH_BITS_AUTO:
        if (size != 16 && size != 24 && size != 32)
            lang::throwError(lang::Exception(lang::Format("Key length ({0}) is not either 16, 24 or 32 octets", size)));
        expected = size;
        break;
    default:
        lang::throwError(lang::Exception(lang::Format("Unexpected KeyLengthBits value")));
    }
    if (size != expected)
        lang::throwError(
            lang::Exception(lang::Format("Invalid key length for decrypter: {0}, expected: {1}", size, expected)));
    engine.SetParameters(expected * 8, 128);
}

AES::Impl::~Impl()
{
    if (!key.empty())
        explicit_bzero(key.data(), key.size());
}

AES::AES(const std::vector<uint8_t>& key, KeyLengthBits keyLength, PadMode padMode)
    : m_impl(new Impl(key, keyLength, padMode))
{
}

AES::~AES() = default;

void AES::encrypt(const std::vector<uint8_t>& input, std::vector<uint8_t>& output)
{
    if (input.empty())
        return;
    encrypt(input.data(), input.data() + input.size(), output);
}

void AES::encrypt(const uint8_t* begin, const uint8_t* end, std::vector<uint8_t>& output)
{
    Impl& d = *m_impl;
    const size_t n = static_cast<size_t>(end - begin);
    if (d.padMode == PAD_MODE_NOPAD) {
        if (n % BLOCK_SIZE != 0)
            lang::throwError(lang::Exception(lang::Format(
                "Encryption with PadMode = PAD_MODE_NOPAD requires input size to be multiple of BLOCK_SIZE")));
        output.resize(n);
        d.engine.StartEncryption(d.key.data());
        d.engine.Encrypt(begin, output.data(), static_cast<unsigned int>(n / BLOCK_SIZE), ::AES::CBC);
        return;
    }
    if (d.padMode != PAD_MODE_PKCS7 && d.padMode != PAD_MODE_RANDOM)
        lang::throwError(lang::Exception(lang::Format("Unexpected PadMode value")));

    const size_t p = BLOCK_SIZE - n % BLOCK_SIZE;
    std::vector<uint8_t> work(n + p);
    if (n)
        std::memcpy(work.data(), begin, n);
    for (size_t i = n; i < n + p - 1; ++i)
        work[i] = d.padMode == PAD_MODE_RANDOM ? static_cast<uint8_t>(lrand48() % 255) : static_cast<uint8_t>(p);
    work[n + p - 1] = static_cast<uint8_t>(p);

    output.resize(work.size());
    d.engine.StartEncryption(d.key.data());
    d.engine.Encrypt(work.data(), output.data(), static_cast<unsigned int>(work.size() / BLOCK_SIZE), ::AES::CBC);
}

bool AES::decrypt(const std::vector<uint8_t>& input, std::vector<uint8_t>& output)
{
    if (input.empty())
        return true;
    return decrypt(input.data(), input.data() + input.size(), output);
}

bool AES::decrypt(const uint8_t* begin, const uint8_t* end, std::vector<uint8_t>& output)
{
    Impl& d = *m_impl;
    const size_t n = static_cast<size_t>(end - begin);
    if (n % BLOCK_SIZE != 0)
        return false;
    if (d.padMode == PAD_MODE_NOPAD) {
        output.resize(n);
    } else {
        if (d.padMode != PAD_MODE_PKCS7 && d.padMode != PAD_MODE_RANDOM)
            return false;
        if (n == 0)
            return false;
        output.resize(n);
    }
    if (n == 0)
        return true;
    d.engine.StartDecryption(d.key.data());
    d.engine.Decrypt(begin, output.data(), static_cast<unsigned int>(n / BLOCK_SIZE), ::AES::CBC);
    if (d.padMode == PAD_MODE_NOPAD)
        return true;
    // Only the count byte is checked, so either padding mode reads the other's output.
    const uint8_t c = output.back();
    if (c > BLOCK_SIZE)
        return false;
    output.resize(n - c);
    return true;
}

} // namespace util
