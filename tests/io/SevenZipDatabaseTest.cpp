#include "io/ByteArrayInputStream.h"
#include "io/SevenZipDatabase.h"

#include "support/Files.h"
#include "support/SevenZipWriter.h"
#include "support/TempDir.h"

#include "LargestAllocation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

namespace {

using testsupport::putSevenZipNumber;
using testsupport::putUInt32;

// A database that stores header at packPos with the copy coder.
Bytes encodedHeader(uint64_t packPos, const Bytes& header)
{
    Bytes h{0x17, 0x06};
    putSevenZipNumber(h, packPos);
    putSevenZipNumber(h, 1);
    h.push_back(0x09);
    putSevenZipNumber(h, header.size());
    h.insert(h.end(), {0x00, 0x07, 0x0B, 0x01, 0x00, 0x01, 0x01, 0x00, 0x0C});
    putSevenZipNumber(h, header.size());
    h.push_back(0x0A);
    h.push_back(0x01);
    putUInt32(h, testsupport::crc32Of(header));
    h.insert(h.end(), {0x00, 0x00});
    return h;
}

int readDatabase(const Bytes& archive, io::SevenZipDatabase& db)
{
    io::ByteArrayInputStream in(archive.data(), static_cast<int>(archive.size()));
    return db.read(in, static_cast<int>(archive.size()));
}

} // namespace

// A database packed inside a packed database, up to the limit of four packings.
TEST(SevenZipDatabase, NestedPackedHeadersUpToFourLevels)
{
    const Bytes plain = testsupport::writeSevenZip(
        {{u"a.txt", {'h', 'i'}, false, {}, true, {}}, {u"b.txt", {'y', 'o', '!'}, false, {}, true, {}}});
    // The writer's layout: signature header, the data, then the database.
    const Bytes data(plain.begin() + 32, plain.begin() + 37);
    const Bytes database(plain.begin() + 37, plain.end());
    for (int levels = 0; levels <= 5; ++levels) {
        SCOPED_TRACE(levels);
        Bytes packed = data;
        Bytes header = database;
        for (int i = 0; i < levels; ++i) {
            const uint64_t at = packed.size();
            packed.insert(packed.end(), header.begin(), header.end());
            header = encodedHeader(at, header);
        }
        io::SevenZipDatabase db;
        const int result = readDatabase(testsupport::sevenZipArchive(packed, header), db);
        if (levels <= 4) {
            ASSERT_EQ(result, 0);
            ASSERT_EQ(db.files.size(), 2u);
            EXPECT_EQ(db.files[0].name, u"a.txt");
            EXPECT_EQ(db.files[1].size, 3u);
        } else {
            EXPECT_EQ(result, 4);
            EXPECT_TRUE(db.files.empty());
        }
    }
}

// Counts that claim more than the bytes behind them hold are refused before anything
// of their size is allocated.
TEST(SevenZipDatabase, ClaimedCountsCostNoMoreThanTheirBytes)
{
    constexpr uint64_t filler = 64 << 10;
    const auto withFiller = [&](Bytes h) {
        h.resize(h.size() + filler, 0);
        h.insert(h.end(), {0x00, 0x00});
        return h;
    };
    Bytes folders{0x01, 0x04, 0x07, 0x0B};
    putSevenZipNumber(folders, filler);
    folders.push_back(0x00);
    // Empty-stream bits for eight files a byte, and no names.
    Bytes emptyFiles{0x01, 0x05};
    putSevenZipNumber(emptyFiles, filler * 8);
    emptyFiles.push_back(0x0E);
    putSevenZipNumber(emptyFiles, filler);
    // One name for a claim of a file per byte.
    Bytes names{0x01, 0x05};
    putSevenZipNumber(names, filler);
    names.push_back(0x0E);
    putSevenZipNumber(names, filler / 8);
    names.resize(names.size() + filler / 8, 0xFF);
    names.insert(names.end(), {0x11, 0x05, 0x00, 'a', 0x00, 0x00, 0x00, 0x00, 0x00});
    const struct
    {
        const char* what;
        Bytes header;
    } claims[] = {
        {"folders", withFiller(folders)},
        {"files without streams", withFiller(emptyFiles)},
        {"files without names", names},
    };
    for (const auto& c : claims) {
        SCOPED_TRACE(c.what);
        const Bytes archive = testsupport::sevenZipArchive({'x'}, c.header);
        io::SevenZipDatabase db;
        testio::resetLargestAllocation();
        EXPECT_NE(readDatabase(archive, db), 0);
        EXPECT_TRUE(db.files.empty());
        // What is read costs a few words a byte at most; the claims cost 56 to 448 bytes a byte.
        EXPECT_LE(testio::largestAllocation(), 32 * archive.size());
    }
}

namespace {

// The database packed with LZMA by python3's lzma module, as the 7z tool packs headers.
Bytes lzmaPacked(const Bytes& header)
{
    testsupport::TempDir dir;
    testsupport::writeBytes(dir.file("header"), header);
    const std::string script =
        "import lzma, sys\n"
        "d = open(sys.argv[1], 'rb').read()\n"
        "f = [{'id': lzma.FILTER_LZMA1, 'dict_size': 1 << 20, 'lc': 3, 'lp': 0, 'pb': 2}]\n"
        "c = lzma.compress(d, format=lzma.FORMAT_RAW, filters=f)\n"
        "open(sys.argv[2], 'wb').write(bytes([93]) + (1 << 20).to_bytes(4, 'little') + c)\n";
    testsupport::writeText(dir.file("pack.py"), script);
    EXPECT_EQ(testsupport::runCommand("python3 " + dir.file("pack.py") + " " + dir.file("header") + " " +
                                      dir.file("packed")),
              0);
    const Bytes propsAndData = testsupport::readBytes(dir.file("packed"));
    const Bytes data(propsAndData.begin() + 5, propsAndData.end());
    Bytes h{0x17, 0x06, 0x00, 0x01, 0x09};
    putSevenZipNumber(h, data.size());
    h.insert(h.end(), {0x00, 0x07, 0x0B, 0x01, 0x00, 0x01, 0x23, 0x03, 0x01, 0x01, 0x05});
    h.insert(h.end(), propsAndData.begin(), propsAndData.begin() + 5);
    h.push_back(0x0C);
    putSevenZipNumber(h, header.size());
    h.insert(h.end(), {0x00, 0x00});
    return testsupport::sevenZipArchive(data, h);
}

} // namespace

// A packed database may hold far more than its archive: what it holds costs memory in
// proportion to the archive, not to what it unpacks to.
TEST(SevenZipDatabase, PackedDatabasesCostInProportionToTheArchive)
{
    constexpr uint64_t count = 1 << 20;
    // A million folders of one coder each, two bytes apiece.
    Bytes folders{0x01, 0x04, 0x07, 0x0B};
    putSevenZipNumber(folders, count);
    folders.push_back(0x00);
    for (uint64_t i = 0; i < count; ++i)
        folders.insert(folders.end(), {0x01, 0x00});
    folders.push_back(0x0C);
    folders.resize(folders.size() + count, 0x01);
    folders.insert(folders.end(), {0x00, 0x00, 0x00});
    // A million empty files with names of no characters.
    Bytes files{0x01, 0x05};
    putSevenZipNumber(files, count);
    files.push_back(0x0E);
    putSevenZipNumber(files, count / 8);
    files.resize(files.size() + count / 8, 0xFF);
    files.push_back(0x11);
    putSevenZipNumber(files, 2 * count + 1);
    files.resize(files.size() + 2 * count + 1, 0x00);
    files.insert(files.end(), {0x00, 0x00});

    for (const Bytes* header : {&folders, &files}) {
        const Bytes archive = lzmaPacked(*header);
        SCOPED_TRACE(archive.size());
        ASSERT_LT(archive.size(), header->size() / 100);
        io::SevenZipDatabase db;
        testio::resetLargestAllocation();
        EXPECT_NE(readDatabase(archive, db), 0);
        EXPECT_TRUE(db.files.empty());
        // The unpacked database itself, and nothing of the size of what it claims.
        EXPECT_LE(testio::largestAllocation(), header->size() + 4096);
    }

    // An archive of 20,000 empty files of one time stamp, whose database packs about
    // 350 to 1, still opens.
    testsupport::TempDir dir;
    ASSERT_EQ(testsupport::runCommand("cd " + dir.path() + " && mkdir -p src && cd src && for d in $(seq 1 40); do "
                                      "mkdir d$d; for i in $(seq 1 500); do : > d$d/level_$i.lua; done; done && "
                                      "find . -exec touch -d '2020-01-01 00:00:00' {} + && 7z a -bd ../e.7z . >/dev/null"),
              0);
    const Bytes empty = testsupport::readBytes(dir.file("e.7z"));
    io::SevenZipDatabase db;
    ASSERT_EQ(readDatabase(empty, db), 0);
    EXPECT_EQ(db.files.size(), 20040u);
}
