/*
 * Packs text files with the packer command, loads them through FileUtil and checks that the same
 * text comes back. A bundle file is a 7z archive encrypted with AES, so loading decrypts first and
 * unpacks second, and the tests break each of those steps in turn. The fixture keeps plain sources
 * in one temporary folder and packed files in another, which it sets as the bundle folder that
 * loadFile reads. openssl and 7z serve as a second opinion on the format, and the last test
 * compares the key functions with the configured values.
 */
#include "files/FileUtil.h"
#include "files/KeyProviders.h"
#include "support/Files.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "support/jvm/Jvm.h"
#include "io/ByteArrayInputStream.h"
#include "util/AES.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using testsupport::readBytes;
using testsupport::runCommand;
using testsupport::writeBytes;
using testsupport::writeText;

// Writes two lower-case digits for each byte, high half first: 0xe9 gives digits[14] and
// digits[9], "e9". A 32-byte key becomes the 64 digits that openssl takes after -K.
std::string hex(const std::vector<unsigned char>& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

// Changes A to F only, which is enough for hex digits, so a key configured in either case can be
// compared with the output of hex().
std::string lower(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'F')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

std::string packer()
{
    return CATAPAX_PACK;
}

// Makes bundle bytes without the packer, so a test can choose the plaintext, key and padding
// itself. The AES key length follows from the size of key. With PAD_MODE_NOPAD the plaintext must
// already be a multiple of 16 bytes.
std::vector<unsigned char> encrypt(const std::vector<unsigned char>& plain, const std::vector<unsigned char>& key,
                                   util::AES::PadMode mode = util::AES::PAD_MODE_PKCS7)
{
    util::AES aes(key, util::AES::KEY_LENGTH_BITS_AUTO, mode);
    std::vector<unsigned char> out;
    aes.encrypt(plain, out);
    return out;
}

// Reads an entry to its end. The pointer must not be null, so tests assert on the result of
// loadFile before they call this.
std::string text(const lang::Ptr<io::ZipEntryInputStream>& entry)
{
    std::string out;
    char buffer[4096];
    int n;
    // Longer texts arrive in several rounds of up to 4096 bytes; zero or a negative count ends the
    // loop.
    while ((n = entry->read(buffer, sizeof buffer)) > 0)
        out.append(buffer, static_cast<size_t>(n));
    return out;
}

class BundleFileTest : public testjvm::JvmTest
{
protected:
    void SetUp() override
    {
        JvmTest::SetUp();
        testjvm::setBundleFolder(m_bundle.path());
    }

    // Packs text as a bundle file named name; extra packer options before the files.
    void pack(const std::string& name, const std::string& source, const std::string& options = "")
    {
        writeText(m_plain.file(name), source);
        // A failed ASSERT leaves only pack, not the calling test, which then goes on without the
        // bundle file.
        ASSERT_EQ(runCommand(packer() + " " + options + " " + m_plain.file(name) + " " + m_bundle.file(name)), 0);
    }

    testsupport::TempDir m_bundle;
    testsupport::TempDir m_plain;
};

TEST_F(BundleFileTest, PackedFileLoadsAndIndependentToolsGiveItBack)
{
    // The bytes c3 a9 are one accented letter in UTF-8, so the comparison also covers text outside
    // ASCII.
    const std::string source = "starTable = { 1, 2, 3 }\nname = \"caf\xc3\xa9\"\n";
    pack("starLimits.lua", source);

    lang::Ptr<io::ZipEntryInputStream> entry = FileUtil::loadFile("starLimits.lua");
    ASSERT_TRUE(entry);
    EXPECT_EQ(text(entry), source);

    testsupport::TempDir out;
    // openssl checks and removes the padding itself and exits with an error if it is wrong, so the
    // exit code tests the packer's padding too.
    const std::string decrypt = "openssl enc -d -aes-256-cbc -K " + hex(getStaticKey()) +
                                " -iv 00000000000000000000000000000000 -in " + m_bundle.file("starLimits.lua") +
                                " -out " + out.file("bundle.7z");
    ASSERT_EQ(runCommand(decrypt), 0);
    ASSERT_EQ(runCommand("cd " + out.path() + " && 7z x -y -bd bundle.7z >/dev/null"), 0);
    // The archive entry carries the name of the source file, which is why 7z restores it under
    // that name.
    EXPECT_EQ(testsupport::readText(out.file("starLimits.lua")), source);
}

TEST_F(BundleFileTest, ArchiveOfSeveralEntriesYieldsItsFirst)
{
    writeText(m_plain.file("a.lua"), "first = 1\n");
    writeText(m_plain.file("b.lua"), "second = 2\n");
    ASSERT_EQ(runCommand("cd " + m_plain.path() + " && 7z a -t7z -bd -y two.7z a.lua b.lua >/dev/null"), 0);
    // The archive is encrypted here because pack() passes a single source file. The bundle name
    // two.lua matches neither entry, yet the first one is returned.
    writeBytes(m_bundle.file("two.lua"), encrypt(readBytes(m_plain.file("two.7z")), getStaticKey()));

    lang::Ptr<io::ZipEntryInputStream> entry = FileUtil::loadFile("two.lua");
    ASSERT_TRUE(entry);
    EXPECT_EQ(text(entry), "first = 1\n");
}

TEST_F(BundleFileTest, DamagedFilesLoadAsNothingAndAreLogged)
{
    pack("good.lua", "x = 1\n");
    const std::vector<unsigned char> good = readBytes(m_bundle.file("good.lua"));
    // An intact archive that is not yet encrypted, so the cases below can encrypt it with a wrong
    // key or cut it first.
    const std::vector<unsigned char> archive = [&] {
        writeText(m_plain.file("c.lua"), std::string(3000, 'c'));
        runCommand("cd " + m_plain.path() + " && 7z a -t7z -bd -y c.7z c.lua >/dev/null");
        return readBytes(m_plain.file("c.7z"));
    }();

    // One byte short of whole 16-byte blocks, which the decryption cannot accept.
    std::vector<unsigned char> notBlocks = good;
    notBlocks.pop_back();
    // Plaintext whose last byte claims 32 pad bytes.
    std::vector<unsigned char> badPad(32, 0x20);
    // Half an archive under the right key and padding: decryption succeeds and the failure has to
    // come from unpacking.
    std::vector<unsigned char> cut(archive.begin(), archive.begin() + static_cast<long>(archive.size() / 2));

    struct Case
    {
        const char* name;
        std::vector<unsigned char> bytes;
    };
    // The cases fail at different steps. bad-pad.lua is encrypted without padding, so its own last
    // byte, 0x20, is read as a pad length of 32, more than a 16-byte block allows. not-7z.lua
    // decrypts well, 100 bytes padded to 112, but holds no archive.
    const Case cases[] = {
        {"not-blocks.lua", notBlocks},
        {"bad-pad.lua", encrypt(badPad, getStaticKey(), util::AES::PAD_MODE_NOPAD)},
        {"wrong-key.lua", encrypt(archive, std::vector<unsigned char>(32, 7))},
        {"cut.lua", encrypt(cut, getStaticKey())},
        {"not-7z.lua", encrypt(std::vector<unsigned char>(100, 'z'), getStaticKey())},
        {"empty.lua", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeBytes(m_bundle.file(c.name), c.bytes);
        // A new capture for each case, so the message has to come from this load.
        testsupport::LogCapture log;
        EXPECT_FALSE(FileUtil::loadFile(c.name));
        EXPECT_TRUE(log.contains(1, std::string("Unable to load file ") + c.name)) << log.dump();
    }
    testsupport::LogCapture log;
    EXPECT_FALSE(FileUtil::loadFile("missing.lua"));
    EXPECT_TRUE(log.contains(1, "Unable to load file missing.lua"));
}

TEST_F(BundleFileTest, PackerTakesHexAndTextKeys)
{
    // 32 hex digits make a 16-byte key, and the text key below has 16 characters, so both select
    // AES-128 rather than the 32 bytes of the static key.
    pack("hex.lua", "h = 1\n", "--key-hex 000102030405060708090a0b0c0d0e0f");
    pack("text.lua", "t = 1\n", "--key-text level-key-16-byt");
    EXPECT_FALSE(FileUtil::loadFile("hex.lua")) << "not the static key";

    std::vector<unsigned char> plain;
    util::AES hexAes(std::vector<unsigned char>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},
                     util::AES::KEY_LENGTH_BITS_AUTO, util::AES::PAD_MODE_PKCS7);
    ASSERT_TRUE(hexAes.decrypt(readBytes(m_bundle.file("hex.lua")), plain));
    io::ByteArrayInputStream hexArchive(plain.data(), static_cast<int>(plain.size()));
    // loadFile works with the static key, so the test decrypts by itself and calls the unpacking
    // step directly.
    EXPECT_EQ(text(FileUtil::decompress(hexArchive)), "h = 1\n");

    const std::string key = "level-key-16-byt";
    // The characters of the text are the key bytes as they stand, with no hashing in between.
    util::AES textAes(std::vector<unsigned char>(key.begin(), key.end()), util::AES::KEY_LENGTH_BITS_AUTO,
                      util::AES::PAD_MODE_PKCS7);
    ASSERT_TRUE(textAes.decrypt(readBytes(m_bundle.file("text.lua")), plain));
    io::ByteArrayInputStream textArchive(plain.data(), static_cast<int>(plain.size()));
    EXPECT_EQ(text(FileUtil::decompress(textArchive)), "t = 1\n");

    EXPECT_NE(runCommand(packer() + " --key-text short " + m_plain.file("text.lua") + " " + m_bundle.file("x.lua") +
                         " 2>/dev/null"),
              0)
        << "a key of 5 bytes is refused";
    // A missing source must give a failing exit code and must not leave an output file behind.
    EXPECT_NE(runCommand(packer() + " " + m_plain.file("none.lua") + " " + m_bundle.file("y.lua") + " 2>/dev/null"), 0);
    EXPECT_FALSE(testsupport::fileExists(m_bundle.file("y.lua")));
}

TEST(KeyProvidersTest, KeysAreTheConfiguredValues)
{
    const std::vector<unsigned char>& staticKey = getStaticKey();
    // Equal addresses show that repeated calls return a reference to the same vector, not a new
    // copy.
    EXPECT_EQ(&staticKey, &getStaticKey());
    ASSERT_EQ(staticKey.size(), 32u);
    EXPECT_EQ(hex(staticKey), lower(CONFIGURED_STATIC_KEY));
    ASSERT_EQ(getVariableKey().size(), 32u);
    EXPECT_EQ(hex(getVariableKey()), lower(CONFIGURED_VARIABLE_KEY));
    EXPECT_EQ(&getVariableKey(), &getVariableKey());

    // The fill of 'x' makes visible how far setCloudKey writes: 19 characters and the NUL at index
    // 19, so the caller's buffer needs at least 20 bytes.
    char buffer[24];
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(setCloudKey(buffer), buffer);
    EXPECT_EQ(std::string(buffer), CONFIGURED_CLOUD_SECRET);
    EXPECT_EQ(buffer[19], 0);
    EXPECT_EQ(buffer[20], 'x') << "nothing past the NUL";

    EXPECT_STREQ(getAndroidFlurryKey(), CONFIGURED_FLURRY_KEY);
    EXPECT_STREQ(getAndroidPremiumFlurryKey(), CONFIGURED_PREMIUM_FLURRY_KEY);
    // EXPECT_EQ on two char pointers compares the addresses, not the text, so repeated calls must
    // return the same string.
    EXPECT_EQ(getAndroidFlurryKey(), getAndroidFlurryKey());
}

} // namespace
