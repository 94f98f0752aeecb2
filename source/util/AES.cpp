/*
 * Encrypts and decrypts byte buffers with AES-CBC through OpenSSL's EVP interface, adding and
 * removing the padding itself. The Impl constructor checks the key size, context() supplies one
 * cipher context per direction, rewound to the zero IV, and run() feeds whole blocks through it.
 * Because run() continues the chain, encrypt() can pass the full blocks and then the padded last
 * block, provided it calls context() just once per message.
 */
#include "util/AES.h"

#include "lang/Exception.h"
#include "lang/Object.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <functional>

namespace util {

namespace {

// The default case stands for 32 bytes: the Impl constructor has refused sizes other than 16, 24
// and 32.
const EVP_CIPHER* cipherFor(size_t keySize)
{
    switch (keySize) {
    case 16:
        return EVP_aes_128_cbc();
    case 24:
        return EVP_aes_192_cbc();
    default:
        return EVP_aes_256_cbc();
    }
}

[[noreturn]] void cryptoFailed()
{
    lang::throwError(lang::Exception(lang::Format("AES: libcrypto failed")));
}

} // namespace

class AES::Impl : public lang::Object
{
public:
    Impl(const std::vector<uint8_t>& key, KeyLengthBits keyLength, PadMode padMode);
    ~Impl() override;

    // Keyed once per direction on first use; each call only resets the IV.
    EVP_CIPHER_CTX* context(bool encrypt);
    // Runs CBC over whole blocks, continuing the chain of the context.
    static void run(EVP_CIPHER_CTX* ctx, const uint8_t* in, uint8_t* out, size_t n);

    std::vector<uint8_t> key;
    PadMode padMode;
    // Null until the direction is first used; EVP_CIPHER_CTX_free accepts null, so the destructor
    // needs no test.
    EVP_CIPHER_CTX* enc = nullptr;
    EVP_CIPHER_CTX* dec = nullptr;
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
    // An AUTO key passes trivially, as expected was set from its size. A 16-octet key with
    // KEY_LENGTH_BITS_192 compares 16 with 24 and throws.
    if (size != expected)
        lang::throwError(
            lang::Exception(lang::Format("Invalid key length for decrypter: {0}, expected: {1}", size, expected)));
}

AES::Impl::~Impl()
{
    // Freeing a context cleanses its key schedule.
    EVP_CIPHER_CTX_free(enc);
    EVP_CIPHER_CTX_free(dec);
    if (!key.empty())
        OPENSSL_cleanse(key.data(), key.size());
}

EVP_CIPHER_CTX* AES::Impl::context(bool encrypt)
{
    static const uint8_t zeroIV[BLOCK_SIZE] = {};
    // A reference to the member pointer, so the assignment below stores the new context in enc or
    // dec.
    EVP_CIPHER_CTX*& ctx = encrypt ? enc : dec;
    if (!ctx) {
        EVP_CIPHER_CTX* made = EVP_CIPHER_CTX_new();
        if (!made || EVP_CipherInit_ex(made, cipherFor(key.size()), nullptr, key.data(), zeroIV, encrypt ? 1 : 0) != 1) {
            // The member is set after setup has succeeded, so a failure here leaves it null and
            // the next call starts again.
            EVP_CIPHER_CTX_free(made);
            cryptoFailed();
        }
        // With EVP's own padding on, decryption would hold back the last block, and run() would
        // see fewer bytes written than it passed in.
        EVP_CIPHER_CTX_set_padding(made, 0);
        ctx = made;
        return ctx;
    }
    // Null cipher and key keep the existing key schedule, and -1 keeps the direction.
    if (EVP_CipherInit_ex(ctx, nullptr, nullptr, nullptr, zeroIV, -1) != 1)
        cryptoFailed();
    return ctx;
}

void AES::Impl::run(EVP_CIPHER_CTX* ctx, const uint8_t* in, uint8_t* out, size_t n)
{
    // EVP counts in int: longer inputs go in block-aligned pieces.
    constexpr size_t piece = (INT_MAX / BLOCK_SIZE) * BLOCK_SIZE;
    while (n) {
        // A piece is at most 2147483632 bytes, the largest multiple of 16 within INT_MAX.
        const size_t len = n < piece ? n : piece;
        int written = 0;
        if (EVP_CipherUpdate(ctx, out, &written, in, static_cast<int>(len)) != 1 ||
            static_cast<size_t>(written) != len)
            cryptoFailed();
        in += len;
        out += len;
        n -= len;
    }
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

namespace {

// Whether [begin, end) lies in output's storage, which resizing output may move.
bool inside(const uint8_t* begin, const uint8_t* end, const std::vector<uint8_t>& output)
{
    // std::less_equal orders pointers into unrelated buffers consistently, which the built-in
    // operator does not promise.
    const std::less_equal<const uint8_t*> notAfter;
    const uint8_t* first = output.data();
    return begin != end && first && notAfter(first, begin) && notAfter(end, first + output.capacity());
}

} // namespace

void AES::encrypt(const uint8_t* begin, const uint8_t* end, std::vector<uint8_t>& output)
{
    if (inside(begin, end, output)) {
        // The ciphertext is longer than the plaintext, so it goes elsewhere first.
        std::vector<uint8_t> cipher;
        // The nested call does not come back to this branch, since the input cannot lie in a new,
        // empty vector.
        encrypt(begin, end, cipher);
        output.swap(cipher);
        return;
    }
    Impl& d = *m_impl;
    const size_t n = static_cast<size_t>(end - begin);
    if (d.padMode == PAD_MODE_NOPAD) {
        if (n % BLOCK_SIZE != 0)
            lang::throwError(lang::Exception(lang::Format(
                "Encryption with PadMode = PAD_MODE_NOPAD requires input size to be multiple of BLOCK_SIZE")));
        output.resize(n);
        if (n)
            Impl::run(d.context(true), begin, output.data(), n);
        return;
    }
    if (d.padMode != PAD_MODE_PKCS7 && d.padMode != PAD_MODE_RANDOM)
        lang::throwError(lang::Exception(lang::Format("Unexpected PadMode value")));

    // For n = 20, whole is 16 and p is 12: four data bytes, eleven filler bytes and the count 12
    // form the last block. For n = 32, p is 16 and a full block of padding is added.
    const size_t whole = n - n % BLOCK_SIZE;
    const size_t p = BLOCK_SIZE - n % BLOCK_SIZE;
    uint8_t last[BLOCK_SIZE];
    if (n > whole)
        std::memcpy(last, begin + whole, n - whole);
    for (size_t i = n - whole; i < BLOCK_SIZE - 1; ++i)
        last[i] = d.padMode == PAD_MODE_RANDOM ? static_cast<uint8_t>(lrand48() % 255) : static_cast<uint8_t>(p);
    last[BLOCK_SIZE - 1] = static_cast<uint8_t>(p);

    output.resize(whole + BLOCK_SIZE);
    EVP_CIPHER_CTX* ctx = d.context(true);
    Impl::run(ctx, begin, output.data(), whole);
    Impl::run(ctx, last, output.data() + whole, BLOCK_SIZE);
    // The block held the tail of the plaintext; unlike memset, this clearing is not optimised
    // away.
    OPENSSL_cleanse(last, sizeof last);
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
        // Both padding modes add at least one byte, so their ciphertext has at least one block.
        if (n == 0)
            return false;
        // For decrypt(v, v), n is already the vector's size, so this neither moves nor alters the
        // input.
        output.resize(n);
    }
    if (n == 0)
        return true;
    Impl::run(d.context(false), begin, output.data(), n);
    if (d.padMode == PAD_MODE_NOPAD)
        return true;
    // Only the count byte is checked, so either padding mode reads the other's output.
    const uint8_t c = output.back();
    // With n at least 16, a count up to 16 keeps n - c from wrapping below zero.
    if (c > BLOCK_SIZE)
        return false;
    output.resize(n - c);
    return true;
}

} // namespace util
