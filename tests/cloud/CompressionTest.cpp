/*
 * Checks the LZMA values of Compression from both sides: what compress writes is read back by
 * uncompress, by Python's lzma module and by xz, and uncompress reads values that Python made. One
 * shared list of samples feeds these round trips. The last two tests damage a good value instead
 * and expect either a CloudServiceException with code -1 or, for a single flipped bit, output of
 * exactly the size the header states.
 */
#include "cloud/CloudServiceException.h"
#include "cloud/Compression.h"

#include "support/Files.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using cirrel::Compression;

// A fixed seed gives the same bytes on every run, so a failure can be repeated. The cast keeps the
// low eight bits of each generator output.
std::string randomBytes(size_t n, unsigned seed)
{
    std::mt19937 random(seed);
    std::string s(n, '\0');
    for (char& c : s)
        c = static_cast<char>(random());
    return s;
}

// Reads bytes 5 to 8, the low half of the header's size, least significant byte first: F8 24 00 00
// gives 0x24F8 = 9464. The value needs at least nine bytes. The cast to unsigned char stops a byte
// above 0x7F from sign-extending into the higher bits.
uint32_t sizeField(const std::string& value)
{
    uint32_t size = 0;
    for (int i = 0; i < 4; ++i)
        size |= static_cast<uint32_t>(static_cast<unsigned char>(value[5 + i])) << (8 * i);
    return size;
}

struct Sample
{
    const char* name;
    std::string data;
};

// The damage tests pick the Lua text by its index 3, so a new sample belongs at the end.
std::vector<Sample> samples()
{
    std::string text;
    for (int i = 0; i < 300; ++i)
        text += "highscores = { level" + std::to_string(i) + " = " + std::to_string(i * 37 % 1000) + " }\n";
    return {
        {"empty", ""},
        {"zero bytes", std::string(5000, '\0')},
        {"one byte", "x"},
        {"lua text", text},
        {"1 MiB of random bytes", randomBytes(1 << 20, 3)},
    };
}

TEST(Compression, HeaderAndRoundTrips)
{
    for (const Sample& s : samples()) {
        const std::string packed = Compression::compress(s.data);
        // An assertion that stops the test, because sizeField and the substr calls below need the
        // 13 header bytes: one of properties, four of dictionary size, eight of length.
        ASSERT_GE(packed.size(), 13u) << s.name;
        // The length is given because the literal holds zero bytes. The dictionary size reads
        // 0x4000, which is 16 KiB.
        EXPECT_EQ(std::string("\x5D\x00\x40\x00\x00", 5), packed.substr(0, 5)) << s.name;
        EXPECT_EQ(s.data.size(), sizeField(packed)) << s.name;
        EXPECT_EQ(std::string(4, '\0'), packed.substr(9, 4)) << s.name;
        EXPECT_EQ(s.data, Compression::uncompress(packed)) << s.name;
    }
    EXPECT_EQ(5u, Compression::uncompress(Compression::compress("hello")).size());
}

TEST(Compression, ValuesDecodeWithPythonAndXz)
{
    testsupport::TempDir dir;
    for (const Sample& s : samples()) {
        const std::string packed = dir.file("value.lzma"), plain = dir.file("plain");
        testsupport::writeText(packed, Compression::compress(s.data));
        testsupport::writeText(plain, s.data);
        // sys.exit turns the comparison into the status: False, for equal bytes, exits with 0 and
        // True with 1.
        EXPECT_EQ(0, testsupport::runCommand("python3 -c \"import lzma, sys; "
                                             "sys.exit(lzma.decompress(open(sys.argv[1], 'rb').read(), "
                                             "format=lzma.FORMAT_ALONE) != open(sys.argv[2], 'rb').read())\" " +
                                             packed + " " + plain))
            << s.name;
        // The pipeline's status is that of cmp, so the decoded bytes are what is judged.
        EXPECT_EQ(0, testsupport::runCommand("xz --format=lzma -d -c " + packed + " | cmp -s - " + plain)) << s.name;
    }
}

TEST(Compression, ValuesMadeByPythonDecode)
{
    testsupport::TempDir dir;
    for (const Sample& s : samples()) {
        const std::string plain = dir.file("plain"), packed = dir.file("python.lzma");
        testsupport::writeText(plain, s.data);
        // Python writes an unknown size; the stored values carry the length.
        ASSERT_EQ(0, testsupport::runCommand("python3 -c \"import lzma, sys; d = open(sys.argv[1], 'rb').read(); "
                                             "v = bytearray(lzma.compress(d, format=lzma.FORMAT_ALONE)); "
                                             "v[5:13] = len(d).to_bytes(8, 'little'); "
                                             "open(sys.argv[2], 'wb').write(v)\" " +
                                             plain + " " + packed));
        EXPECT_EQ(s.data, Compression::uncompress(testsupport::readText(packed))) << s.name;
    }
}

// The text has 9464 bytes, stored as F8 24 00 00. The edits below make that 16786680 (byte 8 set
// to 1), 9463 (F8 to F7) and 9720 (24 to 25), while the stream itself stays intact. 0xE1 is 225,
// one more than the largest properties byte, (4 * 5 + 4) * 9 + 8 = 224.
TEST(Compression, DamagedValuesThrow)
{
    const std::string value = Compression::compress(samples()[3].data);
    std::string overCap = value;
    overCap[8] = 0x01; // size field 16 MiB and more
    std::string unsupported = value;
    unsupported[0] = static_cast<char>(0xE1); // beyond lc, lp, pb limits
    std::string smallerSize = value;
    smallerSize[5] = static_cast<char>(static_cast<unsigned char>(smallerSize[5]) - 1);
    std::string largerSize = value;
    largerSize[6] = static_cast<char>(static_cast<unsigned char>(largerSize[6]) + 1);

    const struct
    {
        const char* name;
        std::string value;
    } cases[] = {
        {"empty", ""},
        {"header cut", value.substr(0, 12)},
        {"header only", value.substr(0, 13)},
        {"stream cut", value.substr(0, value.size() / 2)},
        {"end marker cut", value.substr(0, value.size() - 1)},
        {"size above the cap", overCap},
        {"unsupported properties", unsupported},
        {"size one short", smallerSize},
        {"size larger than the stream", largerSize},
    };
    for (const auto& c : cases) {
        try {
            Compression::uncompress(c.value);
            ADD_FAILURE() << c.name << " decoded";
        } catch (const cirrel::CloudServiceException& e) {
            EXPECT_EQ(-1, e.code) << c.name;
        }
    }
}

// LZMA has no checksum: a flipped bit may decode, but never to another length.
TEST(Compression, FlippedBitsThrowOrKeepTheStatedSize)
{
    const std::string value = Compression::compress(samples()[3].data.substr(0, 2000));
    int decoded = 0;
    for (size_t bit = 0; bit < value.size() * 8; ++bit) {
        std::string damaged = value;
        // Bit 13, for example, is byte 1 with the mask 1 << 5.
        damaged[bit / 8] = static_cast<char>(damaged[bit / 8] ^ (1 << (bit % 8)));
        try {
            // The expected size comes from the damaged header, not from the 2000 original bytes,
            // since flips in bytes 5 to 8 change the stated size itself. A throw skips the count
            // below.
            EXPECT_EQ(sizeField(damaged), Compression::uncompress(damaged).size()) << "bit " << bit;
            ++decoded;
        } catch (const cirrel::CloudServiceException& e) {
            EXPECT_EQ(-1, e.code);
        }
    }
    // The dictionary-size bytes are not read back, so their flips decode.
    EXPECT_GT(decoded, 0);
}

} // namespace
