/*
 * Checks the cipher in three ways: against published single-block answers, against the openssl
 * command line, and against its own padding and error rules. The openssl comparisons use
 * deterministic keys and data from keyOf and pattern, pass them through opensslEnc and compare
 * whole byte vectors. Padding is examined by pairing two ciphers on one key, a padding one and a
 * NOPAD one, so that one side can see or forge the bytes the other adds or strips. Tests share no
 * state, but the openssl tool must be installed.
 */
#include "util/AES.h"

#include "lang/Exception.h"
#include "support/Files.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

using Cipher = util::AES;
using Bytes = std::vector<uint8_t>;

namespace {

// Reads two digits per byte and silently drops an odd last digit. A pair that does not start with
// a number makes std::stoi throw.
Bytes fromHex(const std::string& hex)
{
    Bytes out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

std::string toHex(const Bytes& b)
{
    static const char* digits = "0123456789abcdef";
    std::string s;
    for (uint8_t c : b) {
        s += digits[c >> 4];
        s += digits[c & 15];
    }
    return s;
}

// Gives the same bytes for the same arguments, so a failure can be repeated. The i >> 3 term stops
// the data from repeating every 256 bytes: byte 256 is 32 higher than byte 0, modulo 256.
Bytes pattern(size_t n, unsigned seed)
{
    Bytes b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = static_cast<uint8_t>((i * 131 + seed * 17 + (i >> 3)) & 0xFF);
    return b;
}

// The size goes into the seed, so a short key is not a prefix of a longer one: the first byte is
// 135 for 16 bytes, 15 for 24 and 151 for 32.
Bytes keyOf(size_t n)
{
    return pattern(n, 7 + static_cast<unsigned>(n));
}

// Runs `openssl enc` on data and returns its output.
Bytes opensslEnc(const std::string& args, const Bytes& key, const Bytes& data)
{
    testsupport::TempDir dir;
    testsupport::writeBytes(dir.file("in"), data);
    // args starts with the cipher name and may carry more options. Without -nopad, openssl applies
    // PKCS7 padding itself, so data goes in unpadded.
    const std::string cmd = "openssl enc " + args + " -K " + toHex(key) + " -iv 00000000000000000000000000000000 -in " +
                            dir.file("in") + " -out " + dir.file("out");
    // ASSERT_EQ cannot be used in a function that returns a value, so after a failed command the
    // read below still runs.
    EXPECT_EQ(testsupport::runCommand(cmd), 0) << cmd;
    return testsupport::readBytes(dir.file("out"));
}

// Catches lang::Exception only; another exception type escapes and fails the test. The fixed text
// for no exception makes a missing throw show up as a plain string mismatch.
std::string errorOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const lang::Exception& e) {
        return e.what();
    }
    return "(no exception)";
}

} // namespace

// One block under a zero IV is the bare block cipher, so the standard's answers hold.
TEST(AESCipher, KnownAnswersOfTheStandard)
{
    struct Case
    {
        Cipher::KeyLengthBits bits;
        const char* key;
        const char* cipher;
    };
    const Case cases[] = {
        {Cipher::KEY_LENGTH_BITS_128, "000102030405060708090a0b0c0d0e0f", "69c4e0d86a7b0430d8cdb78070b4c55a"},
        {Cipher::KEY_LENGTH_BITS_192, "000102030405060708090a0b0c0d0e0f1011121314151617",
         "dda97ca4864cdfe06eaf70a0ec0d7191"},
        {Cipher::KEY_LENGTH_BITS_256, "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f",
         "8ea2b7ca516745bfeafc49904b496089"},
    };
    const Bytes plain = fromHex("00112233445566778899aabbccddeeff");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // NOPAD keeps the result at 16 bytes. A padding mode would append a whole block to this
        // 16-byte input and the comparison would fail.
        Cipher raw(fromHex(c.key), c.bits, Cipher::PAD_MODE_NOPAD);
        // Twice each way: a kept context restarts from the zero IV at every call.
        for (int round = 0; round < 2; ++round) {
            Bytes out;
            raw.encrypt(plain, out);
            EXPECT_EQ(toHex(out), c.cipher);
            Bytes back;
            EXPECT_TRUE(raw.decrypt(out, back));
            EXPECT_EQ(back, plain);
        }
    }
}

// Our CBC output against openssl's for every key size, across padding boundaries.
TEST(AESCipher, MatchesOpensslBothWays)
{
    // The lengths sit on both sides of block boundaries: 15 takes one padding byte, 17 takes
    // fifteen, and 0, 16 and 32 take a full block of sixteen.
    const size_t lengths[] = {0, 1, 15, 16, 17, 31, 32, 1000};
    // The 24-byte row leaves the length to be found from the key, while the other rows state it,
    // so both ways are compared with openssl.
    const struct
    {
        size_t keySize;
        Cipher::KeyLengthBits bits;
        const char* cipher;
    } keys[] = {{16, Cipher::KEY_LENGTH_BITS_128, "-aes-128-cbc"},
                {24, Cipher::KEY_LENGTH_BITS_AUTO, "-aes-192-cbc"},
                {32, Cipher::KEY_LENGTH_BITS_256, "-aes-256-cbc"}};
    for (const auto& k : keys) {
        const Bytes key = keyOf(k.keySize);
        for (size_t n : lengths) {
            SCOPED_TRACE(std::string(k.cipher) + " length " + std::to_string(n));
            const Bytes plain = pattern(n, static_cast<unsigned>(n));

            Cipher pkcs(key, k.bits, Cipher::PAD_MODE_PKCS7);
            // A stale, longer output must end up exactly the ciphertext's size.
            Bytes ours(100, 0xEE);
            // The range form is needed for length 0: it still writes one padding block, as openssl
            // does, whereas the vector form leaves the output alone on empty input.
            pkcs.encrypt(plain.data(), plain.data() + plain.size(), ours);
            const Bytes theirs = opensslEnc(k.cipher, key, plain);
            EXPECT_EQ(ours, theirs);

            // Here the stale output is shorter than most results, so it has to grow as well as
            // shrink.
            Bytes back(3, 0xEE);
            EXPECT_TRUE(pkcs.decrypt(theirs, back));
            EXPECT_EQ(back, plain);

            // NOPAD encryption throws for other lengths. Length 0 passes this check, and then the
            // one stale byte in rawBack must disappear.
            if (n % 16 == 0) {
                Cipher nopad(key, k.bits, Cipher::PAD_MODE_NOPAD);
                Bytes raw;
                nopad.encrypt(plain.data(), plain.data() + plain.size(), raw);
                const Bytes theirsRaw = opensslEnc(std::string(k.cipher) + " -nopad", key, plain);
                EXPECT_EQ(raw, theirsRaw);
                Bytes rawBack(1, 0xEE);
                EXPECT_TRUE(nopad.decrypt(theirsRaw.data(), theirsRaw.data() + theirsRaw.size(), rawBack));
                EXPECT_EQ(rawBack, plain);
            }
        }
    }
}

// The output may be the input's own vector: encrypt(v, v), decrypt(v, v) and the
// range forms over part of it give openssl's bytes.
TEST(AESCipher, InPlaceMatchesOpenssl)
{
    const Bytes key = keyOf(32);
    Cipher pkcs(key, Cipher::KEY_LENGTH_BITS_AUTO, Cipher::PAD_MODE_PKCS7);
    Cipher nopad(key, Cipher::KEY_LENGTH_BITS_AUTO, Cipher::PAD_MODE_NOPAD);
    // Only 5 is not a multiple of 16 and skips the NOPAD part. With padding every size grows in
    // place, for example 5 to 16 and 48 to 64.
    for (size_t n : {5u, 16u, 48u, 4096u, 100000u}) {
        SCOPED_TRACE(n);
        const Bytes plain = pattern(n, 11);
        const Bytes theirs = opensslEnc("-aes-256-cbc", key, plain);

        Bytes v = plain;
        pkcs.encrypt(v, v);
        EXPECT_EQ(v, theirs);
        EXPECT_TRUE(pkcs.decrypt(v, v));
        EXPECT_EQ(v, plain);

        // The tail of a longer vector, encrypted into that vector.
        Bytes w = plain;
        // Three extra bytes put the input at offset 3 while the output starts at offset 0 of the
        // same vector. For n = 5, eight bytes become sixteen, so the vector may reallocate while
        // its old contents are still the input.
        w.insert(w.begin(), 3, 0xEE);
        pkcs.encrypt(w.data() + 3, w.data() + w.size(), w);
        EXPECT_EQ(w, theirs);

        if (n % 16 == 0) {
            Bytes raw = plain;
            nopad.encrypt(raw, raw);
            EXPECT_EQ(raw, opensslEnc("-aes-256-cbc -nopad", key, plain));
            EXPECT_TRUE(nopad.decrypt(raw, raw));
            EXPECT_EQ(raw, plain);
        }
    }
}

// The NOPAD cipher decrypts what the random one wrote, which leaves the padding in place for
// inspection.
TEST(AESCipher, RandomPaddingLayout)
{
    const Bytes key = keyOf(32);
    Cipher random(key, Cipher::KEY_LENGTH_BITS_AUTO, Cipher::PAD_MODE_RANDOM);
    Cipher raw(key, Cipher::KEY_LENGTH_BITS_AUTO, Cipher::PAD_MODE_NOPAD);
    for (size_t n : {1u, 15u, 16u, 40u}) {
        SCOPED_TRACE(n);
        const Bytes plain = pattern(n, 3);
        Bytes cipher;
        random.encrypt(plain, cipher);
        // Between 1 and 16, never 0: n = 15 gives 1, n = 40 gives 8, and n = 16 gives a full block
        // of 16.
        const size_t p = 16 - n % 16;
        ASSERT_EQ(cipher.size(), n + p);

        Bytes clear;
        ASSERT_TRUE(raw.decrypt(cipher, clear));
        EXPECT_EQ(Bytes(clear.begin(), clear.begin() + static_cast<long>(n)), plain);
        EXPECT_EQ(clear.back(), p);
        // Stops before the last byte, which is the count and not filler. For n = 15 there is no
        // filler and the loop does not run.
        for (size_t i = n; i + 1 < clear.size(); ++i)
            EXPECT_LT(clear[i], 255) << "filler " << i;
    }
}

// Forty bytes are two full blocks plus 8 data bytes, 7 filler bytes and the count. In CBC a block
// depends only on the plaintext up to it, so the first 32 ciphertext bytes must repeat.
TEST(AESCipher, RandomFillerOnlyChangesTheLastBlock)
{
    const Bytes key = keyOf(16);
    Cipher random(key, Cipher::KEY_LENGTH_BITS_128, Cipher::PAD_MODE_RANDOM);
    const Bytes plain = pattern(40, 9);
    Bytes a, b;
    random.encrypt(plain, a);
    // Sixteen tries make equal filler by chance practically impossible.
    bool lastDiffers = false;
    for (int i = 0; i < 16 && !lastDiffers; ++i) {
        random.encrypt(plain, b);
        ASSERT_EQ(b.size(), 48u);
        EXPECT_TRUE(std::equal(a.begin(), a.begin() + 32, b.begin()));
        lastDiffers = !std::equal(a.begin() + 32, a.end(), b.begin() + 32);
    }
    EXPECT_TRUE(lastDiffers);
}

// 21 bytes take 11 bytes of padding. PKCS7 sets them all to 11 but random mode only the last, so
// the PKCS7 side must accept filler that does not match the count.
TEST(AESCipher, PaddingModesReadEachOther)
{
    const Bytes key = keyOf(24);
    Cipher pkcs(key, Cipher::KEY_LENGTH_BITS_192, Cipher::PAD_MODE_PKCS7);
    Cipher random(key, Cipher::KEY_LENGTH_BITS_192, Cipher::PAD_MODE_RANDOM);
    const Bytes plain = pattern(21, 4);
    Bytes c1, c2, p1, p2;
    random.encrypt(plain, c1);
    pkcs.encrypt(plain, c2);
    ASSERT_TRUE(pkcs.decrypt(c1, p1));
    ASSERT_TRUE(random.decrypt(c2, p2));
    EXPECT_EQ(p1, plain);
    EXPECT_EQ(p2, plain);
}

// Only the count byte decides: 0 removes nothing, above 16 is refused.
TEST(AESCipher, DecryptJudgesTheCountByte)
{
    const Bytes key = keyOf(16);
    Cipher raw(key, Cipher::KEY_LENGTH_BITS_128, Cipher::PAD_MODE_NOPAD);
    Cipher pkcs(key, Cipher::KEY_LENGTH_BITS_128, Cipher::PAD_MODE_PKCS7);
    const struct
    {
        uint8_t last;
        bool ok;
        size_t size;
    } cases[] = {{0, true, 32}, {1, true, 31}, {16, true, 16}, {17, false, 32}, {255, false, 32}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.last));
        Bytes plain = pattern(32, 1);
        // Encrypting without padding lets the test choose the count byte, including values that no
        // padding mode would write.
        plain.back() = c.last;
        Bytes cipher, out;
        raw.encrypt(plain, cipher);
        EXPECT_EQ(pkcs.decrypt(cipher, out), c.ok);
        // A refused count still delivers all 32 bytes, so the return value is the only sign of
        // failure. The size must hold before the comparison below walks out.
        ASSERT_EQ(out.size(), c.size);
        EXPECT_TRUE(std::equal(out.begin(), out.end(), plain.begin()));
    }
}

TEST(AESCipher, EmptyAndMisalignedInput)
{
    const Bytes key = keyOf(16);
    Cipher pkcs(key, Cipher::KEY_LENGTH_BITS_AUTO, Cipher::PAD_MODE_PKCS7);
    Cipher raw(key, Cipher::KEY_LENGTH_BITS_AUTO, Cipher::PAD_MODE_NOPAD);
    const Bytes kept = {1, 2, 3};
    Bytes out = kept;

    // An empty vector is a no-op both ways: the output keeps its old content, and decrypt still
    // reports success.
    pkcs.encrypt(Bytes(), out);
    EXPECT_EQ(out, kept);
    EXPECT_TRUE(pkcs.decrypt(Bytes(), out));
    EXPECT_EQ(out, kept);

    const Bytes seventeen(17, 4);
    EXPECT_FALSE(pkcs.decrypt(seventeen, out));
    EXPECT_FALSE(raw.decrypt(seventeen, out));
    // An empty range is no ciphertext of a padding mode, but a valid NOPAD one.
    EXPECT_FALSE(pkcs.decrypt(kept.data(), kept.data(), out));
    EXPECT_TRUE(raw.decrypt(kept.data(), kept.data(), out));
    EXPECT_TRUE(out.empty());

    // The calls above left out empty, so it is refilled to show that a refused encryption does not
    // touch it.
    out = kept;
    EXPECT_EQ(errorOf([&] { raw.encrypt(seventeen, out); }),
              "Encryption with PadMode = PAD_MODE_NOPAD requires input size to be multiple of BLOCK_SIZE");
    EXPECT_EQ(out, kept);
}

TEST(AESCipher, KeyLengthErrors)
{
    const struct
    {
        size_t keySize;
        // An int, so that the last row can pass 4, which must be refused even though its 16-byte
        // key is a valid size.
        int bits;
        const char* message;
    } cases[] = {
        {20, Cipher::KEY_LENGTH_BITS_AUTO, "Key length (20) is not either 16, 24 or 32 octets"},
        {0, Cipher::KEY_LENGTH_BITS_AUTO, "Key length (0) is not either 16, 24 or 32 octets"},
        {16, Cipher::KEY_LENGTH_BITS_256, "Invalid key length for decrypter: 16, expected: 32"},
        {32, Cipher::KEY_LENGTH_BITS_192, "Invalid key length for decrypter: 32, expected: 24"},
        {16, 4, "Unexpected KeyLengthBits value"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(errorOf([&] { Cipher(keyOf(c.keySize), Cipher::KeyLengthBits(c.bits), Cipher::PAD_MODE_PKCS7); }),
                  c.message);
}
