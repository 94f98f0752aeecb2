#include "util/SHA1.h"

#include "util/Base16.h"

#include <cstdint>
#include <cstring>

namespace util {

namespace {

inline uint32_t rol(uint32_t x, int n)
{
    return (x << n) | (x >> (32 - n));
}

inline uint32_t load32(const unsigned char* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

// Five steps per pass with the roles of the working words rotated, so no word moves.
#define SHA1_STEP(a, b, c, d, e, f, k, wi)                                                                             \
    do {                                                                                                               \
        e += rol(a, 5) + (f) + (k) + (wi);                                                                             \
        b = rol(b, 30);                                                                                                \
    } while (0)

void compress(uint32_t h[5], const unsigned char* block)
{
    // Fully unrolled: with fixed indices the working words stay in registers.
    uint32_t w[80];
    for (int i = 0; i < 16; ++i)
        w[i] = load32(block + 4 * i);
#pragma GCC unroll 64
    for (int i = 16; i < 80; ++i)
        w[i] = rol(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);

    uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
#pragma GCC unroll 4
    for (int i = 0; i < 20; i += 5) {
        SHA1_STEP(a, b, c, d, e, d ^ (b & (c ^ d)), 0x5A827999, w[i]);
        SHA1_STEP(e, a, b, c, d, c ^ (a & (b ^ c)), 0x5A827999, w[i + 1]);
        SHA1_STEP(d, e, a, b, c, b ^ (e & (a ^ b)), 0x5A827999, w[i + 2]);
        SHA1_STEP(c, d, e, a, b, a ^ (d & (e ^ a)), 0x5A827999, w[i + 3]);
        SHA1_STEP(b, c, d, e, a, e ^ (c & (d ^ e)), 0x5A827999, w[i + 4]);
    }
#pragma GCC unroll 4
    for (int i = 20; i < 40; i += 5) {
        SHA1_STEP(a, b, c, d, e, b ^ c ^ d, 0x6ED9EBA1, w[i]);
        SHA1_STEP(e, a, b, c, d, a ^ b ^ c, 0x6ED9EBA1, w[i + 1]);
        SHA1_STEP(d, e, a, b, c, e ^ a ^ b, 0x6ED9EBA1, w[i + 2]);
        SHA1_STEP(c, d, e, a, b, d ^ e ^ a, 0x6ED9EBA1, w[i + 3]);
        SHA1_STEP(b, c, d, e, a, c ^ d ^ e, 0x6ED9EBA1, w[i + 4]);
    }
#pragma GCC unroll 4
    for (int i = 40; i < 60; i += 5) {
        SHA1_STEP(a, b, c, d, e, (b & c) | (d & (b | c)), 0x8F1BBCDC, w[i]);
        SHA1_STEP(e, a, b, c, d, (a & b) | (c & (a | b)), 0x8F1BBCDC, w[i + 1]);
        SHA1_STEP(d, e, a, b, c, (e & a) | (b & (e | a)), 0x8F1BBCDC, w[i + 2]);
        SHA1_STEP(c, d, e, a, b, (d & e) | (a & (d | e)), 0x8F1BBCDC, w[i + 3]);
        SHA1_STEP(b, c, d, e, a, (c & d) | (e & (c | d)), 0x8F1BBCDC, w[i + 4]);
    }
#pragma GCC unroll 4
    for (int i = 60; i < 80; i += 5) {
        SHA1_STEP(a, b, c, d, e, b ^ c ^ d, 0xCA62C1D6, w[i]);
        SHA1_STEP(e, a, b, c, d, a ^ b ^ c, 0xCA62C1D6, w[i + 1]);
        SHA1_STEP(d, e, a, b, c, e ^ a ^ b, 0xCA62C1D6, w[i + 2]);
        SHA1_STEP(c, d, e, a, b, d ^ e ^ a, 0xCA62C1D6, w[i + 3]);
        SHA1_STEP(b, c, d, e, a, c ^ d ^ e, 0xCA62C1D6, w[i + 4]);
    }
    h[0] += a;
    h[1] += b;
    h[2] += c;
    h[3] += d;
    h[4] += e;
}

#undef SHA1_STEP

} // namespace

std::string SHA1::hash(const void* data, int length)
{
    const unsigned char* p = static_cast<const unsigned char*>(data);
    const size_t n = length > 0 ? static_cast<size_t>(length) : 0;
    uint32_t h[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};

    size_t done = 0;
    for (; n - done >= 64; done += 64)
        compress(h, p + done);

    unsigned char last[128] = {};
    const size_t rest = n - done;
    if (rest)
        std::memcpy(last, p + done, rest);
    last[rest] = 0x80;
    const size_t total = rest < 56 ? 64 : 128;
    // The full 64-bit bit count, so lengths past 512 MiB hash correctly too.
    const uint64_t bits = static_cast<uint64_t>(n) * 8;
    for (int i = 0; i < 8; ++i)
        last[total - 1 - i] = static_cast<unsigned char>(bits >> (8 * i));
    compress(h, last);
    if (total == 128)
        compress(h, last + 64);

    std::string digest(20, '\0');
    for (int i = 0; i < 5; ++i)
        for (int k = 0; k < 4; ++k)
            digest[4 * i + k] = static_cast<char>(h[i] >> (24 - 8 * k));
    return Base16::encode(digest);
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
