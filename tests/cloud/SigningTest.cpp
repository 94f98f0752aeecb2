/*
 * Checks SHA-1, HMAC-SHA1 and the salted signatures built on them. Expected values come from fixed
 * test vectors and from the sha1sum and openssl commands, which must be installed, and util::SHA1
 * and CSHA1 are held against the same digests. CSHA1 works in steps: data goes in through Update
 * or HashFile, Final closes the digest, and GetHash then copies it out. The signature tests build
 * on the repeated hashing and the HMAC checked before them.
 */
#include "cloud/CHMAC_SHA1.h"
#include "cloud/CSHA1.h"
#include "cloud/StringProtector.h"

#include "lang/Exception.h"
#include "support/Files.h"
#include "support/TempDir.h"
#include "support/cloud/FakeCloud.h"
#include "util/Base16.h"
#include "util/SHA1.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <random>

namespace {

using cirrel::StringProtector;

// Gives two upper-case digits for each byte, the form in which the expected digests are written.
std::string hex(const std::string& bytes)
{
    return util::Base16::encode(bytes);
}

std::string unhex(const std::string& text)
{
    return util::Base16::decode(text);
}

// CSHA1 fed in pieces of the given size.
std::string csha1(const std::string& data, size_t piece)
{
    CSHA1 sha;
    // The piece size must not be 0, or the loop would never move on. The last piece is cut to what
    // is left, so 56 bytes in pieces of 1000 make a single Update of 56.
    for (size_t done = 0; done < data.size(); done += piece) {
        const size_t n = std::min(piece, data.size() - done);
        sha.Update(reinterpret_cast<const unsigned char*>(data.data() + done), static_cast<unsigned int>(n));
    }
    // Final adds the padding and the message length, so GetHash must come after it.
    sha.Final();
    unsigned char digest[20];
    sha.GetHash(digest);
    return hex(std::string(reinterpret_cast<char*>(digest), 20));
}

TEST(CSHA1Digest, FipsExamplesThroughBothInterfaces)
{
    const struct
    {
        std::string message;
        const char* digest;
    } cases[] = {
        {"abc", "A9993E364706816ABA3E25717850C26C9CD0D89D"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "84983E441C3BD26EBAAE4AA1F95129E5E54670F1"},
        {std::string(1000000, 'a'), "34AA973CD4C4DAA4F61EEB2BDBAD27316534016F"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.digest, util::SHA1::hash(c.message));
        // SHA-1 works on blocks of 64 bytes. Pieces of 63 leave a part block to be carried into
        // the next Update, pieces of 64 end exactly on a block, and pieces of 1000 hold several
        // blocks and a rest.
        for (size_t piece : {size_t(1), size_t(63), size_t(64), size_t(1000), c.message.size()})
            EXPECT_EQ(c.digest, csha1(c.message, piece)) << "pieces of " << piece;
        // getSHA1 runs all the steps itself and returns the 20 raw bytes, not hex.
        CSHA1 sha;
        EXPECT_EQ(c.digest, hex(sha.getSHA1(c.message)));
    }
}

TEST(CSHA1Digest, FilesAgreeWithSha1sum)
{
    testsupport::TempDir dir;
    // The fixed seed gives the same file contents on every run.
    std::mt19937 random(7);
    for (size_t size : {0, 1, 7999, 8000, 8001, 100003}) {
        std::vector<uint8_t> data(size);
        for (auto& b : data)
            b = static_cast<uint8_t>(random());
        const std::string path = dir.file("f" + std::to_string(size));
        testsupport::writeBytes(path, data);
        std::string out;
        ASSERT_EQ(0, testsupport::runCommand("sha1sum " + path, &out));

        CSHA1 sha;
        ASSERT_TRUE(sha.HashFile(path.c_str()));
        // HashFile only feeds the file in; closing the digest is left to the caller.
        sha.Final();
        unsigned char digest[20];
        sha.GetHash(digest);
        std::string lowerHex;
        // Room for two digits and the terminating NUL that snprintf writes.
        char two[3];
        for (unsigned char b : digest) {
            std::snprintf(two, sizeof two, "%02x", b);
            lowerHex += two;
        }
        // The output of sha1sum starts with 40 lower-case digits, followed by the file name, so
        // only that part is compared.
        EXPECT_EQ(out.substr(0, 40), lowerHex) << size;
        EXPECT_EQ(util::SHA1::hash(std::vector<unsigned char>(data.begin(), data.end())), hex(std::string(reinterpret_cast<char*>(digest), 20)));
    }
    CSHA1 sha;
    // A null path and a file that cannot be opened are both reported by the return value.
    EXPECT_FALSE(sha.HashFile(nullptr));
    EXPECT_FALSE(sha.HashFile(dir.file("missing").c_str()));
}

TEST(CSHA1Digest, ReportHashWritesWithinItsBuffer)
{
    CSHA1 sha;
    sha.getSHA1("abc");
    // ReportHash appends to the text already in the buffer, so the buffer must hold a terminated
    // string before the call. The prefix here has to survive.
    char text[100] = "sha: ";
    sha.ReportHash(text, CSHA1::REPORT_HEX, sizeof text);
    EXPECT_STREQ("sha: a9 99 3e 36 47 06 81 6a ba 3e 25 71 78 50 c2 6c 9c d0 d8 9d", text);

    char digits[100] = "";
    sha.ReportHash(digits, CSHA1::REPORT_DIGIT, sizeof digits);
    EXPECT_STREQ("169 153 62 54 71 6 129 106 186 62 37 113 120 80 194 108 156 208 216 157", digits);

    // Too small a buffer is filled and terminated, never overrun.
    char small[12];
    // The array has 12 bytes but the call is told 8, which leaves room for 7 characters and the
    // NUL. The x at index 8 shows that nothing was written past the stated size.
    std::memset(small, 'x', sizeof small);
    small[0] = '\0';
    sha.ReportHash(small, CSHA1::REPORT_HEX, 8);
    EXPECT_STREQ("a9 99 3", small);
    EXPECT_EQ('x', small[8]);

    char error[100] = "";
    // A report type that is neither of the two formats still leaves some text; its wording is not
    // checked.
    sha.ReportHash(error, 2, sizeof error);
    EXPECT_STRNE("", error);
}

TEST(HmacSha1, Rfc2202Cases)
{
    const struct
    {
        // Keys longer than the 64-byte block, such as the two of 80 bytes, are hashed first and
        // the digest serves as the key. The shorter ones are padded with zeros.
        std::string key;
        std::string data;
        const char* mac;
    } cases[] = {
        {std::string(20, '\x0b'), "Hi There", "B617318655057264E28BC0B6FB378C8EF146BE00"},
        {"Jefe", "what do ya want for nothing?", "EFFCDF6AE5EB2FA2D27416D5F184DF9C259A7C79"},
        {std::string(20, '\xaa'), std::string(50, '\xdd'), "125D7342B9AC11CD91A39AF48AA17B4F63F175D3"},
        {unhex("0102030405060708090A0B0C0D0E0F10111213141516171819"), std::string(50, '\xcd'),
         "4C9007F4026250C6BC8414F9BF50C86C2D7235DA"},
        {std::string(20, '\x0c'), "Test With Truncation", "4C1A03424B55E07FE7F27BE1D58BB9324A9A5A04"},
        {std::string(80, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First",
         "AA4AE5E15272D00E95705637CE8A3B55ED402112"},
        {std::string(80, '\xaa'), "Test Using Larger Than Block-Size Key and Larger Than One Block-Size Data",
         "E8E99D0F45237D786D6BBAA7965C7808BBFF1A91"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.mac, hex(StringProtector::runHMAC_SHA1(c.key, c.data))) << c.data;
}

TEST(HmacSha1, AgreesWithOpenssl)
{
    testsupport::TempDir dir;
    std::mt19937 random(11);
    // A key of 64 bytes is the longest that HMAC uses as it is, and one of 65 the shortest that is
    // hashed first, so both sides of that limit are covered.
    for (size_t keySize : {1, 20, 64, 65, 200}) {
        std::string key(keySize, '\0'), message(keySize * 3 + 5, '\0');
        for (char& c : key)
            c = static_cast<char>(random());
        for (char& c : message)
            c = static_cast<char>(random());
        const std::string path = dir.file("m");
        testsupport::writeText(path, message);
        std::string out;
        // The key is passed as hex because random bytes cannot stand on a command line. With -r
        // the digest comes first in the output, so its first 40 characters are the MAC.
        const std::string command = "openssl dgst -sha1 -mac HMAC -macopt hexkey:" + hex(key) + " -r " + path;
        ASSERT_EQ(0, testsupport::runCommand(command, &out)) << command;
        unsigned char digest[20];
        CHMAC_SHA1 mac;
        mac.HMAC_SHA1(reinterpret_cast<const unsigned char*>(message.data()), static_cast<int>(message.size()),
                      reinterpret_cast<const unsigned char*>(key.data()), static_cast<int>(key.size()), digest);
        const std::string theirs = out.substr(0, 40);
        std::string ours = hex(std::string(reinterpret_cast<char*>(digest), 20));
        // openssl prints lower-case digits while hex gives upper-case ones. The cast to unsigned
        // char is there because tolower is undefined for negative values other than EOF.
        for (char& c : ours)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        EXPECT_EQ(theirs, ours) << "key of " << keySize << " bytes";
    }
}

TEST(StringProtector, RepeatedSha1AndSignaturesMatchAPythonReference)
{
    // hashlib: sha1 applied n times to b"Catapax secret".
    const struct
    {
        // A count of zero or less does no hashing: -1 and 0 both return the text itself, seen here
        // as the hex of its 14 bytes. From 1 on the result is a raw 20-byte digest.
        int n;
        const char* result;
    } passes[] = {
        {-1, "4361746170617820736563726574"},
        {0, "4361746170617820736563726574"},
        {1, "62643A2563B894064C1C0A1D9C9FE1F6F8B898B2"},
        {2, "DCAA819FF1F63AEFA3C51529D76DF3079F71031A"},
        {32, "61C2B7BC8C39C6B0CCDDFCF975C479C19ED1E5D3"},
    };
    for (const auto& p : passes)
        EXPECT_EQ(p.result, hex(StringProtector::runSHA1ICTimes("Catapax secret", p.n))) << p.n;

    // hmac.new(sha1^32(secret + bytes.fromhex(salt)), message, sha1), upper-case hex.
    const struct
    {
        std::string secretHex;
        // A std::string with a given length, so that a NUL inside the message counts: 15
        // characters, the NUL and 5 more make the 21 of the third row.
        std::string message;
        const char* salt;
        const char* signature;
    } signatures[] = {
        {"0101010101010101010101010101010101010101", "Catapax", "0123456789ABCDEF0123456789ABCDEF01234567",
         "40A7C3DA598DB5FC72596A8A286E2A1230F7F2D9"},
        {"000102030405060708090A0B0C0D0E0F10111213", "", "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF",
         "0C99DBC90D82945CFB99C75A19B70F93B0A8A881"},
        {"746573742D7365637265742D6E6F742D7265616C", std::string("client id with \0 byte", 21),
         "A1B2C3D4E5F60718293A4B5C6D7E8F9001122334", "D10E0A80098B1BB3EF7DEA5527E95E1C64E67389"},
        {"", "m", "00", "8D37EE312621DB61DAA4DFB6A98AC022F9D4DEA7"},
    };
    // The secret is passed as raw bytes but the salt as hex text. The last row shows that an empty
    // secret and a salt of a single byte are accepted.
    for (const auto& s : signatures)
        EXPECT_EQ(s.signature, StringProtector::createSignatureWithSalt(unhex(s.secretHex), s.message, s.salt))
            << s.salt;
}

TEST(StringProtector, SaltsAreUpperCaseHexOnly)
{
    // Each salt breaks the rule in its own way: lower-case letters, a letter past F, a sign, and
    // an 0x prefix. A general parser such as strtol would let some of these through.
    for (const char* salt : {"0123456789abcdef0123456789ABCDEF01234567", "G0", "-1", "0x12"})
        EXPECT_THROW(StringProtector::createSignatureWithSalt("secret", "m", salt), lang::Exception) << salt;
    EXPECT_EQ(std::string("\x01\xAB", 2), StringProtector::toBytes("01AB"));
}

// Runs on the fake cloud fixture because createSignature makes its own salt, while the tests above
// pass one in.
class Signature : public testsupport::FakeCloudTest
{
};

TEST_F(Signature, EveryCallHasAFreshSalt)
{
    const std::string secret = unhex("00112233445566778899AABBCCDDEEFF00112233");
    const auto first = StringProtector::createSignature(secret, "Catapax");
    const auto second = StringProtector::createSignature(secret, "Catapax");
    // In each pair the signature comes first and its salt second, both as 40 hex digits for 20
    // bytes.
    for (const auto& s : {first, second}) {
        EXPECT_EQ(40u, s.first.size());
        EXPECT_EQ(40u, s.second.size());
        // Decoding and encoding again gives back the same text only if the salt is upper-case hex,
        // the form createSignatureWithSalt insists on.
        EXPECT_EQ(hex(unhex(s.second)), s.second);
        // The returned salt is enough, with the secret and the message, to work out the signature
        // again.
        EXPECT_EQ(s.first, StringProtector::createSignatureWithSalt(secret, "Catapax", s.second));
    }
    // Secret and message are the same in both calls, so only the salt can make the signatures
    // differ.
    EXPECT_NE(first.second, second.second);
    EXPECT_NE(first.first, second.first);
}

} // namespace
