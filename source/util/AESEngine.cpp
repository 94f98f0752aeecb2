/*
 * Implements the AES block cipher with lookup tables, on states of four big-endian words.
 * SetParameters comes first, then StartEncryption or StartDecryption, then block calls of the same
 * direction, because both directions share m_expandedKey and lay it out differently. Unsupported
 * lengths leave m_Nr at 0, and the later calls then return without touching their output. Encrypt
 * and Decrypt add ECB and CBC on top, and CBC starts from a zero chain on each call.
 */
#include "util/AESEngine.h"

#include <array>
#include <cstring>
#include <string.h>

namespace {

struct Tables
{
    std::array<uint8_t, 256> sbox;
    std::array<uint8_t, 256> invSbox;
    // te[r][x]: the round's contribution of state byte x in row r (SubBytes,
    // ShiftRows and MixColumns in one lookup); td the same for the inverse round.
    std::array<std::array<uint32_t, 256>, 4> te;
    std::array<std::array<uint32_t, 256>, 4> td;
    std::array<uint32_t, 10> rcon;
};

// Doubles x in GF(2^8): a bit shifted out at the top is folded back in as 0x1B. So 0x57 gives
// 0xAE, and 0xAE gives 0x47.
constexpr uint8_t xtime(uint8_t x)
{
    return static_cast<uint8_t>((x << 1) ^ ((x & 0x80) ? 0x1B : 0));
}

// Shift-and-add multiplication with XOR as the sum: gmul(0x57, 3) is 0x57 ^ 0xAE = 0xF9.
constexpr uint8_t gmul(uint8_t a, uint8_t b)
{
    uint8_t r = 0;
    while (b) {
        if (b & 1)
            r ^= a;
        a = xtime(a);
        b >>= 1;
    }
    return r;
}

constexpr uint32_t word(uint8_t a, uint8_t b, uint8_t c, uint8_t d)
{
    return (uint32_t(a) << 24) | (uint32_t(b) << 16) | (uint32_t(c) << 8) | d;
}

// Moves each byte one row down: 0x01020304 becomes 0x04010203.
constexpr uint32_t ror8(uint32_t w)
{
    return (w >> 8) | (w << 24);
}

// Built at compile time, so no engine can see them half made.
constexpr Tables makeTables()
{
    Tables t{};
    // Powers and logarithms of the generator 3 in GF(2^8) mod 0x11B.
    std::array<uint8_t, 256> pow{}, log{};
    uint8_t x = 1;
    for (int i = 0; i < 255; ++i) {
        pow[i] = x;
        log[x] = static_cast<uint8_t>(i);
        // x ^ 2x is 3x in this field. The 255 steps visit each nonzero value once, so log[0] is
        // left unset and must not be used.
        x = static_cast<uint8_t>(x ^ xtime(x));
    }
    for (int i = 0; i < 256; ++i) {
        // The inverse of 3^k is 3^(255 - k). The modulo matters for i = 1, where k is 0 and index
        // 255 lies past the filled part of pow. Zero has no inverse and maps to itself.
        uint8_t inv = i == 0 ? 0 : pow[(255 - log[i]) % 255];
        uint8_t s = inv;
        // The affine step of the S-box: inv is XORed with its rotations by 1 to 4 bits, then with
        // 0x63. For i = 0 this leaves 0x63.
        for (int k = 1; k <= 4; ++k)
            s ^= static_cast<uint8_t>((inv << k) | (inv >> (8 - k)));
        s ^= 0x63;
        t.sbox[i] = s;
        t.invSbox[s] = static_cast<uint8_t>(i);
    }
    // A separate loop, since invSbox is filled in S-box order and is complete only after the loop
    // above.
    for (int i = 0; i < 256; ++i) {
        uint8_t s = t.sbox[i];
        // One MixColumns column with factors 2, 1, 1, 3. For i = 0, s is 0x63 and the word is
        // 0xC66363A5.
        uint32_t e = word(gmul(s, 2), s, s, gmul(s, 3));
        uint8_t v = t.invSbox[i];
        uint32_t d = word(gmul(v, 14), gmul(v, 9), gmul(v, 13), gmul(v, 11));
        for (int r = 0; r < 4; ++r) {
            t.te[r][i] = e;
            t.td[r][i] = d;
            e = ror8(e);
            d = ror8(d);
        }
    }
    // The round constants double each time: 1, 2, 4 up to 0x80, then 0x1B and 0x36. Ten are
    // enough, as a 128-bit key uses the most, with i / m_Nk reaching 40 / 4 = 10.
    uint8_t rc = 1;
    for (int i = 0; i < 10; ++i) {
        t.rcon[i] = uint32_t(rc) << 24;
        rc = xtime(rc);
    }
    return t;
}

constexpr Tables T = makeTables();

inline uint32_t load32(const uint8_t* p)
{
    // memcpy allows p to be unaligned. The swap puts the first byte in the top position on a
    // little-endian machine.
    uint32_t w;
    std::memcpy(&w, p, 4);
    return __builtin_bswap32(w);
}

inline void store32(uint8_t* p, uint32_t w)
{
    w = __builtin_bswap32(w);
    std::memcpy(p, &w, 4);
}

inline void load(const uint8_t* p, uint32_t w[4])
{
    for (int i = 0; i < 4; ++i)
        w[i] = load32(p + 4 * i);
}

inline void store(uint8_t* p, const uint32_t w[4])
{
    for (int i = 0; i < 4; ++i)
        store32(p + 4 * i, w[i]);
}

inline uint32_t subWord(uint32_t w)
{
    return word(T.sbox[w >> 24], T.sbox[(w >> 16) & 0xFF], T.sbox[(w >> 8) & 0xFF], T.sbox[w & 0xFF]);
}

// The td tables begin with the inverse S-box. Sending each byte through sbox first cancels that,
// leaving InvMixColumns alone.
inline uint32_t invMixColumn(uint32_t w)
{
    return T.td[0][T.sbox[w >> 24]] ^ T.td[1][T.sbox[(w >> 16) & 0xFF]] ^ T.td[2][T.sbox[(w >> 8) & 0xFF]] ^
           T.td[3][T.sbox[w & 0xFF]];
}

} // namespace

AES::AES() noexcept : m_Nb(0), m_Nk(0), m_Nr(0), m_expandedKey{} {}

AES::~AES()
{
    // Unlike a memset before destruction, explicit_bzero is not removed as a dead store.
    explicit_bzero(m_expandedKey, sizeof(m_expandedKey));
}

void AES::SetParameters(int keyLength, int blockLength) noexcept
{
    // Cleared first, so a refused length also disables a setting that was valid before.
    m_Nb = m_Nk = m_Nr = 0;
    if (blockLength != 128 || (keyLength != 128 && keyLength != 192 && keyLength != 256))
        return;
    m_Nb = blockLength / 32;
    m_Nk = keyLength / 32;
    // Key lengths 128, 192 and 256 give m_Nk 4, 6 and 8, hence 10, 12 and 14 rounds.
    m_Nr = (m_Nk > m_Nb ? m_Nk : m_Nb) + 6;
}

void AES::KeyExpansion(const uint8_t* key) noexcept
{
    // One round key more than there are rounds: 44, 52 or 60 words.
    const int total = m_Nb * (m_Nr + 1);
    uint32_t* w = m_expandedKey;
    for (int i = 0; i < m_Nk; ++i)
        w[i] = load32(key + 4 * i);
    for (int i = m_Nk; i < total; ++i) {
        uint32_t temp = w[i - 1];
        // The first word of each group of m_Nk is rotated by a byte, substituted and mixed with a
        // round constant. Keys with m_Nk of 8 get one more substitution in the middle of the
        // group.
        if (i % m_Nk == 0)
            temp = subWord((temp << 8) | (temp >> 24)) ^ T.rcon[i / m_Nk - 1];
        else if (m_Nk > 6 && i % m_Nk == 4)
            temp = subWord(temp);
        w[i] = w[i - m_Nk] ^ temp;
    }
}

void AES::StartEncryption(const uint8_t* key) noexcept
{
    if (m_Nr == 0)
        return;
    KeyExpansion(key);
}

void AES::StartDecryption(const uint8_t* key) noexcept
{
    if (m_Nr == 0)
        return;
    KeyExpansion(key);
    // Equivalent inverse cipher: round keys in reverse order, the inner ones
    // passed through InvMixColumns.
    uint32_t* w = m_expandedKey;
    // Swaps round key i with round key m_Nr - i. With 10 rounds, key 5 is the middle one and stays
    // in place.
    for (int i = 0, j = m_Nr; i < j; ++i, --j)
        for (int c = 0; c < 4; ++c) {
            uint32_t t = w[4 * i + c];
            w[4 * i + c] = w[4 * j + c];
            w[4 * j + c] = t;
        }
    // The first and last round keys are left alone, because the rounds they belong to have no
    // InvMixColumns step.
    for (int i = 4; i < 4 * m_Nr; ++i)
        w[i] = invMixColumn(w[i]);
}

namespace {

template <int NR>
void encryptWords(const uint32_t* rk, const uint32_t in[4], uint32_t out[4]) noexcept
{
    // The input is copied into locals before out is written, so in and out may be the same array,
    // as the callers here rely on.
    uint32_t s0 = in[0] ^ rk[0], s1 = in[1] ^ rk[1], s2 = in[2] ^ rk[2], s3 = in[3] ^ rk[3];
    const auto& t0 = T.te[0];
    const auto& t1 = T.te[1];
    const auto& t2 = T.te[2];
    const auto& t3 = T.te[3];
#pragma GCC unroll 16
    for (int r = 1; r < NR; ++r) {
        rk += 4;
        // ShiftRows shows in the choice of words: row r of column c comes from column c + r,
        // modulo 4. The results go to u0..u3 first because each of them still needs the old state.
        uint32_t u0 = t0[s0 >> 24] ^ t1[(s1 >> 16) & 0xFF] ^ t2[(s2 >> 8) & 0xFF] ^ t3[s3 & 0xFF] ^ rk[0];
        uint32_t u1 = t0[s1 >> 24] ^ t1[(s2 >> 16) & 0xFF] ^ t2[(s3 >> 8) & 0xFF] ^ t3[s0 & 0xFF] ^ rk[1];
        uint32_t u2 = t0[s2 >> 24] ^ t1[(s3 >> 16) & 0xFF] ^ t2[(s0 >> 8) & 0xFF] ^ t3[s1 & 0xFF] ^ rk[2];
        uint32_t u3 = t0[s3 >> 24] ^ t1[(s0 >> 16) & 0xFF] ^ t2[(s1 >> 8) & 0xFF] ^ t3[s2 & 0xFF] ^ rk[3];
        s0 = u0;
        s1 = u1;
        s2 = u2;
        s3 = u3;
    }
    rk += 4;
    // The last round has no MixColumns, so it uses the plain S-box in place of the te tables.
    const auto& s = T.sbox;
    out[0] = word(s[s0 >> 24], s[(s1 >> 16) & 0xFF], s[(s2 >> 8) & 0xFF], s[s3 & 0xFF]) ^ rk[0];
    out[1] = word(s[s1 >> 24], s[(s2 >> 16) & 0xFF], s[(s3 >> 8) & 0xFF], s[s0 & 0xFF]) ^ rk[1];
    out[2] = word(s[s2 >> 24], s[(s3 >> 16) & 0xFF], s[(s0 >> 8) & 0xFF], s[s1 & 0xFF]) ^ rk[2];
    out[3] = word(s[s3 >> 24], s[(s0 >> 16) & 0xFF], s[(s1 >> 8) & 0xFF], s[s2 & 0xFF]) ^ rk[3];
}

template <int NR>
void decryptWords(const uint32_t* rk, const uint32_t in[4], uint32_t out[4]) noexcept
{
    uint32_t s0 = in[0] ^ rk[0], s1 = in[1] ^ rk[1], s2 = in[2] ^ rk[2], s3 = in[3] ^ rk[3];
    const auto& t0 = T.td[0];
    const auto& t1 = T.td[1];
    const auto& t2 = T.td[2];
    const auto& t3 = T.td[3];
#pragma GCC unroll 16
    for (int r = 1; r < NR; ++r) {
        rk += 4;
        // The inverse shift goes the other way: row r of column c comes from column c - r, hence
        // s0, s3, s2, s1.
        uint32_t u0 = t0[s0 >> 24] ^ t1[(s3 >> 16) & 0xFF] ^ t2[(s2 >> 8) & 0xFF] ^ t3[s1 & 0xFF] ^ rk[0];
        uint32_t u1 = t0[s1 >> 24] ^ t1[(s0 >> 16) & 0xFF] ^ t2[(s3 >> 8) & 0xFF] ^ t3[s2 & 0xFF] ^ rk[1];
        uint32_t u2 = t0[s2 >> 24] ^ t1[(s1 >> 16) & 0xFF] ^ t2[(s0 >> 8) & 0xFF] ^ t3[s3 & 0xFF] ^ rk[2];
        uint32_t u3 = t0[s3 >> 24] ^ t1[(s2 >> 16) & 0xFF] ^ t2[(s1 >> 8) & 0xFF] ^ t3[s0 & 0xFF] ^ rk[3];
        s0 = u0;
        s1 = u1;
        s2 = u2;
        s3 = u3;
    }
    rk += 4;
    const auto& s = T.invSbox;
    out[0] = word(s[s0 >> 24], s[(s3 >> 16) & 0xFF], s[(s2 >> 8) & 0xFF], s[s1 & 0xFF]) ^ rk[0];
    out[1] = word(s[s1 >> 24], s[(s0 >> 16) & 0xFF], s[(s3 >> 8) & 0xFF], s[s2 & 0xFF]) ^ rk[1];
    out[2] = word(s[s2 >> 24], s[(s1 >> 16) & 0xFF], s[(s0 >> 8) & 0xFF], s[s3 & 0xFF]) ^ rk[2];
    out[3] = word(s[s3 >> 24], s[(s2 >> 16) & 0xFF], s[(s1 >> 8) & 0xFF], s[s0 & 0xFF]) ^ rk[3];
}

// Runs f with the round count as a constant, so the rounds unroll.
template <class F>
inline void withRounds(int rounds, F&& f)
{
    // SetParameters produces 0, 10, 12 or 14 rounds, and the callers have returned already on 0.
    switch (rounds) {
    case 10: f.template operator()<10>(); break;
    case 12: f.template operator()<12>(); break;
    case 14: f.template operator()<14>(); break;
    default: break;
    }
}

} // namespace

void AES::EncryptBlock(const uint8_t* in, uint8_t* out) const noexcept
{
    if (m_Nr == 0)
        return;
    uint32_t w[4];
    load(in, w);
    withRounds(m_Nr, [&]<int NR>() { encryptWords<NR>(m_expandedKey, w, w); });
    store(out, w);
}

void AES::DecryptBlock(const uint8_t* in, uint8_t* out) const noexcept
{
    if (m_Nr == 0)
        return;
    uint32_t w[4];
    load(in, w);
    withRounds(m_Nr, [&]<int NR>() { decryptWords<NR>(m_expandedKey, w, w); });
    store(out, w);
}

void AES::Encrypt(const uint8_t* in, uint8_t* out, unsigned int numBlocks, BlockMode mode) const noexcept
{
    if (m_Nr == 0 || numBlocks == 0)
        return;
    if (mode == ECB) {
        for (unsigned int i = 0; i < numBlocks; ++i)
            EncryptBlock(in + 16 * i, out + 16 * i);
    } else if (mode == CBC) {
        withRounds(m_Nr, [&]<int NR>() {
            // Holds the previous ciphertext block, with zeros acting as the IV. It does not
            // survive the call, so a CBC message has to be passed in one piece.
            uint32_t chain[4] = {0, 0, 0, 0};
            for (unsigned int i = 0; i < numBlocks; ++i, in += 16, out += 16) {
                uint32_t w[4];
                load(in, w);
                for (int k = 0; k < 4; ++k)
                    chain[k] ^= w[k];
                encryptWords<NR>(m_expandedKey, chain, chain);
                store(out, chain);
            }
        });
    }
}

void AES::Decrypt(const uint8_t* in, uint8_t* out, unsigned int numBlocks, BlockMode mode) const noexcept
{
    if (m_Nr == 0 || numBlocks == 0)
        return;
    if (mode == ECB) {
        for (unsigned int i = 0; i < numBlocks; ++i)
            DecryptBlock(in + 16 * i, out + 16 * i);
    } else if (mode == CBC) {
        withRounds(m_Nr, [&]<int NR>() {
            uint32_t prev[4] = {0, 0, 0, 0};
            for (unsigned int i = 0; i < numBlocks; ++i, in += 16, out += 16) {
                // The ciphertext is kept before out is written, so in place works too.
                uint32_t c[4], p[4];
                load(in, c);
                decryptWords<NR>(m_expandedKey, c, p);
                for (int k = 0; k < 4; ++k) {
                    // Undoes the chaining: the plaintext is the decrypted block XORed with the
                    // ciphertext block before it, or with zeros for the first.
                    p[k] ^= prev[k];
                    prev[k] = c[k];
                }
                store(out, p);
            }
        });
    }
}
