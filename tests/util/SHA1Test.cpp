/*
 * Checks SHA1::hash against fixed digests and against the sha1sum command, passing the same
 * generated data through each of the four call forms used here. Digests are compared as upper-case
 * hex.
 */
#include "util/SHA1.h"

#include "support/Files.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

using util::SHA1;

namespace {

std::string sha1sum(const std::string& data)
{
    testsupport::TempDir dir;
    testsupport::writeText(dir.file("in"), data);
    std::string out;
    EXPECT_EQ(testsupport::runCommand("sha1sum " + dir.file("in"), &out), 0);
    // sha1sum prints the digest, then the file name; the 20-byte digest takes the first 40
    // characters.
    out = out.substr(0, 40);
    for (char& c : out)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

} // namespace

TEST(SHA1, StandardVectors)
{
    EXPECT_EQ(SHA1::hash(std::string()), "DA39A3EE5E6B4B0D3255BFEF95601890AFD80709");
    EXPECT_EQ(SHA1::hash(std::string("abc")), "A9993E364706816ABA3E25717850C26C9CD0D89D");
    EXPECT_EQ(SHA1::hash(std::string("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq")),
              "84983E441C3BD26EBAAE4AA1F95129E5E54670F1");
}

// Lengths around the one- and two-block padding boundaries, and a long input.
TEST(SHA1, MatchesSha1sumAtEveryForm)
{
    // With the 0x80 byte and the 8-byte length, 55 bytes just fill one 64-byte block (55 + 1 + 8);
    // 56 need a second.
    for (size_t n : {0u, 1u, 3u, 55u, 56u, 63u, 64u, 65u, 119u, 120u, 128u, 1u << 20}) {
        SCOPED_TRACE(n);
        std::string data(n, '\0');
        // The i >> 8 term makes successive 256-byte runs differ.
        for (size_t i = 0; i < n; ++i)
            data[i] = static_cast<char>((i * 7 + (i >> 8)) & 0xFF);
        const std::string expected = sha1sum(data);
        EXPECT_EQ(SHA1::hash(data), expected);
        EXPECT_EQ(SHA1::hash(data.data(), static_cast<int>(n)), expected);
        EXPECT_EQ(SHA1::hash(std::vector<unsigned char>(data.begin(), data.end())), expected);
        EXPECT_EQ(SHA1::hash(std::vector<char>(data.begin(), data.end())), expected);
    }
}
