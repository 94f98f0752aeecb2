// AES-256-CBC and SHA-1 of the engine (on libcrypto) beside raw EVP calls on the same buffer.
#include "util/AES.h"
#include "util/SHA1.h"

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <cstdint>
#include <vector>

namespace {

// 1048576 bytes is exactly 65536 AES blocks of 16, as decryption without padding needs a whole
// number of blocks.
constexpr size_t kSize = 1 << 20;

// A linear congruential generator with a fixed start, so every call yields the same bytes. The top
// byte of the state is taken because the low bits of such a generator repeat after short periods.
std::vector<uint8_t> buffer(size_t n)
{
    std::vector<uint8_t> b(n);
    uint32_t x = 12345;
    for (auto& c : b) {
        x = x * 1103515245u + 12345u;
        c = static_cast<uint8_t>(x >> 24);
    }
    return b;
}

// 32 bytes make the 256-bit key. The generator restarts on each call, so these are also the first
// 32 bytes of every data buffer here.
const std::vector<uint8_t> kKey = buffer(32);

void AES256CBCDecrypt_Engine(benchmark::State& state)
{
    // The input is generated bytes, not the output of an encryption, so its end holds no valid
    // padding; NOPAD suits that.
    util::AES aes(kKey, util::AES::KEY_LENGTH_BITS_256, util::AES::PAD_MODE_NOPAD);
    const std::vector<uint8_t> cipher = buffer(kSize);
    std::vector<uint8_t> plain;
    for (auto _ : state) {
        aes.decrypt(cipher, plain);
        benchmark::DoNotOptimize(plain.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kSize));
}
BENCHMARK(AES256CBCDecrypt_Engine);

void AES256CBCDecrypt_OpenSSL(benchmark::State& state)
{
    const std::vector<uint8_t> cipher = buffer(kSize);
    std::vector<uint8_t> plain(kSize + 16);
    const uint8_t iv[16] = {};
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    for (auto _ : state) {
        int n = 0, m = 0;
        // Initialising inside the loop restarts the CBC chain from the same IV on each pass, and
        // puts the key setup into the measured time.
        EVP_DecryptInit_ex(ctx, EVP_aes_256_cbc(), nullptr, kKey.data(), iv);
        // Padding is on by default in EVP. Left on, the final call would check the last block for
        // padding that these bytes do not have.
        EVP_CIPHER_CTX_set_padding(ctx, 0);
        EVP_DecryptUpdate(ctx, plain.data(), &n, cipher.data(), int(kSize));
        EVP_DecryptFinal_ex(ctx, plain.data() + n, &m);
        benchmark::DoNotOptimize(plain.data());
    }
    EVP_CIPHER_CTX_free(ctx);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kSize));
}
BENCHMARK(AES256CBCDecrypt_OpenSSL);

void AES256CBCEncrypt_Engine(benchmark::State& state)
{
    util::AES aes(kKey, util::AES::KEY_LENGTH_BITS_256, util::AES::PAD_MODE_PKCS7);
    const std::vector<uint8_t> plain = buffer(kSize);
    std::vector<uint8_t> cipher;
    for (auto _ : state) {
        aes.encrypt(plain, cipher);
        benchmark::DoNotOptimize(cipher.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kSize));
}
BENCHMARK(AES256CBCEncrypt_Engine);

// The same work as the engine's PKCS#7 encryption: EVP pads the last block itself.
void AES256CBCEncrypt_OpenSSL(benchmark::State& state)
{
    const std::vector<uint8_t> plain = buffer(kSize);
    // PKCS#7 adds a whole block when the input is already a multiple of 16, so 1048576 bytes
    // become 1048592.
    std::vector<uint8_t> cipher(kSize + 16);
    const uint8_t iv[16] = {};
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    for (auto _ : state) {
        int n = 0, m = 0;
        EVP_EncryptInit_ex(ctx, EVP_aes_256_cbc(), nullptr, kKey.data(), iv);
        EVP_EncryptUpdate(ctx, cipher.data(), &n, plain.data(), int(kSize));
        // The update has written n bytes, all the full blocks, so the padding block goes right
        // behind them.
        EVP_EncryptFinal_ex(ctx, cipher.data() + n, &m);
        benchmark::DoNotOptimize(cipher.data());
    }
    EVP_CIPHER_CTX_free(ctx);
    // The rate counts the plaintext only, not the extra padding block, which keeps it comparable
    // with the engine's figure.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kSize));
}
BENCHMARK(AES256CBCEncrypt_OpenSSL);

void SHA1_Engine(benchmark::State& state)
{
    const std::vector<uint8_t> data = buffer(kSize);
    for (auto _ : state)
        benchmark::DoNotOptimize(util::SHA1::hash(data));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kSize));
}
BENCHMARK(SHA1_Engine);

void SHA1_OpenSSL(benchmark::State& state)
{
    const std::vector<uint8_t> data = buffer(kSize);
    // Room for the largest EVP digest; SHA-1 fills 20 bytes and len receives that number.
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    for (auto _ : state) {
        // This one call covers setup, hashing and finish, so all three are in the time.
        EVP_Digest(data.data(), kSize, md, &len, EVP_sha1(), nullptr);
        benchmark::DoNotOptimize(md);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kSize));
}
BENCHMARK(SHA1_OpenSSL);

} // namespace
