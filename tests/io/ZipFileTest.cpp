/*
 * Checks that io::ZipFileInputStream lists and extracts the entries of 7z and zip archives held in
 * memory, and refuses broken ones. Archives come from the command-line tools, which must be
 * installed, or from writeSevenZip where a tool would not produce the wanted content. Their bytes
 * are read back, sometimes altered, and opened through a stream; names and data are then compared
 * with the tool's own listing and the source files. Streams that fail or count their reads show
 * how the reader uses its source. Opening and extracting are checked apart, because damage to the
 * data shows up at getEntryStream, not in the constructor.
 */
#include "io/ByteArrayInputStream.h"
#include "io/IOException.h"
#include "io/InputStream.h"
#include "io/ZipFileInputStream.h"
#include "lang/Exception.h"
#include "util/AES.h"

#include "support/Files.h"
#include "support/SevenZipWriter.h"
#include "support/TempDir.h"

#include "LargestAllocation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using io::ZipFileInputStream;
using Bytes = std::vector<uint8_t>;

namespace {

const std::string kUnicodeName = "\xC3\xBCn\xC3\xAF \xE2\x82\xAC.txt"; // "ünï €.txt"
// Split between a directory and a file because common file systems allow at most 255 bytes in one
// name.
const std::string kLongDir(150, 'd');
const std::string kLongName = kLongDir + "/" + std::string(149, 'n'); // 300 characters

// The same length and seed give the same bytes, so a failure can be repeated, and different seeds
// keep files apart.
Bytes pseudoRandom(size_t n, uint32_t seed)
{
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) {
        // Wraps modulo 2^32 by the rules for unsigned arithmetic. The bytes are taken from the top
        // bits, since the low bits of such a generator repeat after short periods. seed >> 28 is 0
        // to 15, which gives the letters a to p.
        seed = seed * 1103515245u + 12345u;
        // Half the bytes from a small alphabet, so the data still compresses.
        b[i] = (i & 1) ? static_cast<uint8_t>(seed >> 24) : static_cast<uint8_t>('a' + (seed >> 28));
    }
    return b;
}

// Quotes for the shell; s must not contain a single quote itself.
std::string quote(const std::string& s)
{
    return "'" + s + "'";
}

// A failed ASSERT here returns from run, not from the test that called it, so that test goes on
// and may report follow-up failures.
void run(const std::string& cmd)
{
    ASSERT_EQ(testsupport::runCommand(cmd + " >/dev/null 2>&1"), 0) << cmd;
}

// The files every archive holds, a directory "adir" first.
struct Tree
{
    // Maps the name in the archive to the content. The map is sorted by name, which need not be
    // the order in the archive, so look files up by name and not by position.
    std::map<std::string, Bytes> files;

    explicit Tree(const testsupport::TempDir& dir)
    {
        // The contents all differ, so handing out the wrong entry shows. There is an empty file,
        // and big.bin is far larger than the buffer in readAll.
        files["adir/x.txt"] = {'h', 'e', 'l', 'l', 'o', '\n'};
        files["empty"] = {};
        files[kUnicodeName] = {0xC3, 0xA9, '!'};
        files[kLongName] = pseudoRandom(5000, 3);
        files["big.bin"] = pseudoRandom(300000, 1);
        files["small.txt"] = pseudoRandom(1000, 2);
        // Both directories must exist before the files in them are written.
        run("mkdir -p " + dir.file("src/adir") + " " + dir.file("src/" + kLongDir));
        for (const auto& [name, bytes] : files)
            testsupport::writeBytes(dir.file("src/" + name), bytes);
    }

    // Arguments for the archiver, directory first so that a directory entry precedes the files.
    // adir/x.txt and the long name are left out because they come in with their directories.
    std::string names() const
    {
        std::string list = "adir";
        for (const auto& [name, bytes] : files)
            if (name.rfind("adir/", 0) != 0 && name != kLongName)
                list += " " + quote(name);
        return list + " " + kLongDir;
    }
};

// File names in archive order and the archive's first entry, as 7z lists them.
std::vector<std::string> sevenZipFiles(const std::string& archive, bool* directoryFirst)
{
    std::string out;
    EXPECT_EQ(testsupport::runCommand("LC_ALL=C.UTF-8 7z l -slt " + archive, &out), 0);
    std::vector<std::string> names;
    std::string path;
    bool first = true;
    // Everything before this line describes the archive itself, including a Path line of its own
    // that must not be taken for an entry. If the line is missing, the loop does not run and the
    // list stays empty.
    size_t at = out.find("----------");
    for (size_t end; at != std::string::npos && (end = out.find('\n', at)) != std::string::npos; at = end + 1) {
        const std::string line = out.substr(at, end - at);
        if (line.rfind("Path = ", 0) == 0)
            path = line.substr(7);
        // An entry's Path line comes before its Attributes line, so path already holds the right
        // name here.
        if (line.rfind("Attributes = ", 0) == 0) {
            const bool dir = line.find('D') != std::string::npos;
            // Written for the first entry alone; an archive without entries leaves the caller's
            // value as it was.
            if (first)
                *directoryFirst = dir;
            first = false;
            if (!dir)
                names.push_back(path);
        }
    }
    return names;
}

// Does the same as sevenZipFiles for zip archives. unzip prints one name per line, and a directory
// is known by its final slash.
std::vector<std::string> zipFiles(const std::string& archive, bool* directoryFirst)
{
    std::string out;
    EXPECT_EQ(testsupport::runCommand("unzip -Z1 " + archive, &out), 0);
    std::vector<std::string> names;
    bool first = true;
    for (size_t at = 0, end; (end = out.find('\n', at)) != std::string::npos; at = end + 1) {
        const std::string name = out.substr(at, end - at);
        const bool dir = !name.empty() && name.back() == '/';
        if (first)
            *directoryFirst = dir;
        first = false;
        if (!dir)
            names.push_back(name);
    }
    return names;
}

// Reads in pieces of 4096 bytes until read returns zero or less, so larger entries take several
// calls.
Bytes readAll(io::InputStream& in)
{
    Bytes out;
    uint8_t buf[4096];
    for (int n; (n = in.read(buf, sizeof buf)) > 0;)
        out.insert(out.end(), buf, buf + n);
    return out;
}

// An archive held in memory, as the game holds it.
struct Opened
{
    // Must stay declared before zip: members are built in this order and destroyed in reverse, so
    // the stream exists for as long as the archive that reads from it.
    io::ByteArrayInputStream stream;
    ZipFileInputStream zip;
    Opened(const Bytes& bytes, int format)
        : stream(bytes.data(), static_cast<int>(bytes.size())), zip(stream, format)
    {
    }
};

// Covers opening alone. The fixed text for success can be compared like any message, and the test
// on unsupported methods relies on it.
std::string openError(const Bytes& bytes, int format)
{
    try {
        Opened o(bytes, format);
    } catch (const lang::Exception& e) {
        return e.what();
    }
    return "(no exception)";
}

} // namespace

TEST(ZipFile, ArchivesFromRealToolsListAndExtract)
{
    testsupport::TempDir dir;
    const Tree tree(dir);
    // Each format is tried with and without compression or sharing: -ms=on packs the files into
    // one block, -ms=off gives them blocks of their own, and zip -0 stores where -9 deflates.
    const struct
    {
        int format;
        std::string make;
    } cases[] = {
        {ZipFileInputStream::FILE_FORMAT_7ZIP, "7z a -m0=LZMA -ms=on"},
        {ZipFileInputStream::FILE_FORMAT_7ZIP, "7z a -m0=LZMA -ms=off"},
        {ZipFileInputStream::FILE_FORMAT_7ZIP, "7z a -m0=LZMA2 -ms=on"},
        {ZipFileInputStream::FILE_FORMAT_7ZIP, "7z a -m0=LZMA2 -ms=off"},
        {ZipFileInputStream::FILE_FORMAT_ZIP, "zip -r -0"},
        {ZipFileInputStream::FILE_FORMAT_ZIP, "zip -r -9"},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.make);
        const bool isZip = c.format != ZipFileInputStream::FILE_FORMAT_7ZIP;
        const std::string archive = dir.file("a" + std::to_string(i) + (isZip ? ".zip" : ".7z"));
        // Run inside src so that the stored names are relative to it. The UTF-8 locale is for the
        // name with characters outside ASCII.
        run("cd " + dir.file("src") + " && LC_ALL=C.UTF-8 " + c.make + " " + archive + " " + tree.names());
        const auto& files = tree.files;

        bool directoryFirst = false;
        // The order of entries is up to the tool, so the expected names are taken from its
        // listing.
        const std::vector<std::string> expected =
            isZip ? zipFiles(archive, &directoryFirst) : sevenZipFiles(archive, &directoryFirst);
        // Entry indexes count files and skip directories. With a directory in front, an index that
        // counted it would be off by one from the start, which the comparisons below would show.
        ASSERT_TRUE(directoryFirst) << "fixture must begin with a directory";
        // Also guards the parsing of the listing: a missed or extra line would change the count.
        ASSERT_EQ(expected.size(), files.size());

        Opened o(testsupport::readBytes(archive), c.format);
        ASSERT_EQ(o.zip.getEntryCount(), static_cast<int>(expected.size()));
        for (int k = 0; k < o.zip.getEntryCount(); ++k) {
            SCOPED_TRACE(expected[static_cast<size_t>(k)]);
            EXPECT_EQ(o.zip.getEntryName(k), expected[static_cast<size_t>(k)]);
            auto entry = o.zip.getEntryStream(k);
            EXPECT_EQ(entry->toString(), expected[static_cast<size_t>(k)]);
            EXPECT_EQ(entry->getFilename(), expected[static_cast<size_t>(k)]);
            const Bytes& want = files.at(expected[static_cast<size_t>(k)]);
            // Nothing has been read yet, so this is the full size of the entry.
            EXPECT_EQ(entry->available(), static_cast<int>(want.size()));
            EXPECT_EQ(readAll(*entry), want);
        }
        // Entries are extracted again and again from one archive object, by name too.
        EXPECT_EQ(readAll(*o.zip.getEntryStream("big.bin")), files.at("big.bin"));
        // The first file after later ones, so the reader has to go back in the archive.
        EXPECT_EQ(readAll(*o.zip.getEntryStream(0)), files.at(expected[0]));
    }
}

TEST(ZipFile, LookupIsExactAndBounded)
{
    testsupport::TempDir dir;
    const Tree tree(dir);
    run("cd " + dir.file("src") + " && 7z a " + dir.file("a.7z") + " " + tree.names());
    Opened o(testsupport::readBytes(dir.file("a.7z")), ZipFileInputStream::FILE_FORMAT_7ZIP);
    const int count = o.zip.getEntryCount();
    // The six files of Tree; its two directories are not counted. The messages below contain this
    // number.
    ASSERT_EQ(count, 6);

    EXPECT_GE(o.zip.getEntryIndex("adir/x.txt"), 0);
    EXPECT_GE(o.zip.getEntryIndex(kUnicodeName), 0);
    // Another case, a leading slash, a directory with or without its slash and a bare file name
    // must all miss.
    for (const char* name : {"ADIR/x.txt", "/adir/x.txt", "adir", "adir/", "x.txt", ""})
        EXPECT_EQ(o.zip.getEntryIndex(name), -1) << name;

    // Returns the text of the exception the call throws, or a fixed text if it throws none.
    const auto message = [&](const std::function<void()>& f) {
        try {
            f();
        } catch (const lang::Exception& e) {
            return std::string(e.what());
        }
        return std::string("(no exception)");
    };
    EXPECT_EQ(message([&] { o.zip.getEntryStream("/adir/x.txt"); }), "Entry \"/adir/x.txt\" not found!");
    EXPECT_EQ(message([&] { o.zip.getEntryStream(-1); }), "Entry index out of bounds! (index: -1, size: 6)");
    // count is the first index past the end: valid ones run from 0 to 5.
    EXPECT_EQ(message([&] { o.zip.getEntryStream(count); }), "Entry index out of bounds! (index: 6, size: 6)");
    EXPECT_EQ(message([&] { o.zip.getEntryName(count); }), "Entry index out of bounds! (index: 6, size: 6)");
}

TEST(ZipFile, BrokenArchivesAreRefused)
{
    testsupport::TempDir dir;
    const Bytes data = pseudoRandom(200000, 5);
    testsupport::writeBytes(dir.file("data.bin"), data);
    run("cd " + dir.path() + " && 7z a -m0=LZMA2 a.7z data.bin && zip -0 stored.zip data.bin && zip -9 deflated.zip data.bin");
    const Bytes sevenZip = testsupport::readBytes(dir.file("a.7z"));
    const Bytes stored = testsupport::readBytes(dir.file("stored.zip"));
    const Bytes deflated = testsupport::readBytes(dir.file("deflated.zip"));
    const Bytes text(100, 't');
    // Takes its argument by value, so the archive it is given stays whole for the other rows.
    const auto half = [](Bytes b) {
        b.resize(b.size() / 2);
        return b;
    };
    // The end record (the last 22 bytes, no comment) points the central
    // directory at itself: its header reads run past the end.
    const auto pastEnd = [](Bytes b) {
        const uint32_t at = static_cast<uint32_t>(b.size() - 22);
        for (int i = 0; i < 4; ++i) {
            // Bytes 12 to 15 of the record hold the directory's size and 16 to 19 its offset,
            // lowest byte first: an offset of 0x12345 is written as 45 23 01 00. The entry count
            // is left alone, so the reader still expects a header there.
            b[at + 12 + i] = 0;
            b[at + 16 + i] = static_cast<uint8_t>(at >> (8 * i));
        }
        return b;
    };

    const int z7 = ZipFileInputStream::FILE_FORMAT_7ZIP, zip = ZipFileInputStream::FILE_FORMAT_ZIP;
    // The whole message is compared, so a change of wording or number breaks these rows. Both
    // formats share the same text, which is why zip failures also speak of a 7zip file.
    const struct
    {
        const char* what;
        Bytes bytes;
        int format;
        const char* message;
    } refused[] = {
        {"text as 7z", text, z7, "Error opening 7zip file. Error 17"},
        {"zip as 7z", stored, z7, "Error opening 7zip file. Error 17"},
        {"empty as 7z", {}, z7, "Error opening 7zip file. Error 17"},
        {"text as zip", text, zip, "Error opening 7zip file. Error 1"},
        // Shorter than the end record: its fields come up short.
        {"short text as zip", Bytes(10, 'x'), zip, "Error"},
        {"7z as zip", sevenZip, zip, "Error opening 7zip file. Error 1"},
        {"cut 7z", half(sevenZip), z7, "Error opening 7zip file. Error 6"},
        {"cut zip", half(deflated), zip, "Error opening 7zip file. Error 1"},
        {"zip headers past the end", pastEnd(deflated), zip, "Error"},
    };
    for (const auto& c : refused)
        EXPECT_EQ(openError(c.bytes, c.format), c.message) << c.what;

    // A flipped byte in the packed data: the archive opens, the entry does not extract.
    const struct
    {
        const char* what;
        Bytes bytes;
        int format;
    } damaged[] = {{"7z", sevenZip, z7}, {"stored zip", stored, zip}, {"deflated zip", deflated, zip}};
    for (const auto& c : damaged) {
        SCOPED_TRACE(c.what);
        Bytes bytes = c.bytes;
        // The middle lies in the packed data, as the headers are small beside 200000 bytes of
        // content. XOR with a value other than zero is sure to change the byte.
        bytes[bytes.size() / 2] ^= 0x55;
        Opened o(bytes, c.format);
        // The headers are intact, so the archive still lists its entry.
        ASSERT_EQ(o.zip.getEntryCount(), 1);
        try {
            // The damage must be reported here, before the caller has a stream to read from.
            o.zip.getEntryStream(0);
            ADD_FAILURE() << "damaged entry extracted";
        } catch (const io::IOException& e) {
            // The message has to name the entry, so that a broken file can be found.
            EXPECT_NE(std::string(e.what()).find("\"data.bin\""), std::string::npos) << e.what();
        }
    }
}

TEST(ZipFile, ClaimedSizesAreNotAllocatedUpFront)
{
    // Found by fuzzing: an entry whose headers claim a gigabyte made extraction
    // allocate (and zero) the whole gigabyte before any data came.
    testsupport::TempDir dir;
    testsupport::writeText(dir.file("a.txt"), "hello");
    run("cd " + dir.path() + " && zip -0 a.zip a.txt");
    Bytes bytes = testsupport::readBytes(dir.file("a.zip"));
    // 2^30 bytes, against the five in the file.
    const uint32_t claim = 0x40000000;
    // Uncompressed size: at 22 in the local header, at 24 in the central directory's.
    const auto patch = [&](const uint8_t (&signature)[4], size_t offset) {
        // The bound keeps the four bytes to be overwritten inside the archive.
        for (size_t at = 0; at + offset + 4 <= bytes.size(); ++at)
            if (std::equal(signature, signature + 4, bytes.begin() + static_cast<std::ptrdiff_t>(at))) {
                for (int i = 0; i < 4; ++i)
                    bytes[at + offset + i] = static_cast<uint8_t>(claim >> (8 * i));
                return true;
            }
        return false;
    };
    // Both headers get the same claim, so it does not matter which one the reader goes by. The
    // packed size is left alone, and the data therefore ends after five bytes.
    ASSERT_TRUE(patch({'P', 'K', 3, 4}, 22));
    ASSERT_TRUE(patch({'P', 'K', 1, 2}, 24));

    Opened o(bytes, ZipFileInputStream::FILE_FORMAT_ZIP);
    ASSERT_EQ(o.zip.getEntryCount(), 1);
    // Reset after opening, so that the largest allocation measured is one made during extraction.
    testio::resetLargestAllocation();
    EXPECT_THROW(o.zip.getEntryStream(0), io::IOException);
    // 2 MiB leaves room for working buffers, yet is 512 times smaller than the claimed size.
    EXPECT_LT(testio::largestAllocation(), size_t(2) << 20);
}

namespace {

// Throws from read once armed, as a failing platform stream does.
class FailingStream : public io::ByteArrayInputStream
{
public:
    using ByteArrayInputStream::ByteArrayInputStream;
    // Starts off, so a test can open an archive normally and have the reads fail afterwards.
    bool armed = false;
    int read(void* buffer, int size) override
    {
        if (armed)
            throw io::IOException(lang::Format("Read failed: {0}", "disk"));
        return ByteArrayInputStream::read(buffer, size);
    }
};

} // namespace

// Stream failures come out of the library calls as they were thrown.
TEST(ZipFile, StreamFailuresPassThroughTheLibraries)
{
    testsupport::TempDir dir;
    testsupport::writeBytes(dir.file("data.bin"), pseudoRandom(100000, 6));
    run("cd " + dir.path() + " && 7z a a.7z data.bin && zip -9 a.zip data.bin");
    // The bare 0 and 1 are passed as formats and have to match FILE_FORMAT_7ZIP and
    // FILE_FORMAT_ZIP.
    for (auto [file, format] : {std::pair{"a.7z", 0}, std::pair{"a.zip", 1}}) {
        SCOPED_TRACE(file);
        const Bytes bytes = testsupport::readBytes(dir.file(file));
        // Armed before the constructor runs, so the failure comes while the headers are read.
        FailingStream atOpen(bytes.data(), static_cast<int>(bytes.size()));
        atOpen.armed = true;
        EXPECT_THROW(ZipFileInputStream(atOpen, format), io::IOException);

        // A second stream, armed once the archive is open, so that the failure comes during
        // extraction.
        FailingStream later(bytes.data(), static_cast<int>(bytes.size()));
        ZipFileInputStream zip(later, format);
        ASSERT_EQ(zip.getEntryCount(), 1);
        later.armed = true;
        try {
            zip.getEntryStream(0);
            ADD_FAILURE() << "no exception";
        } catch (const io::IOException& e) {
            // The exact text shows that the exception was not replaced by one with an error number
            // or an entry name, as happens for damaged data.
            EXPECT_STREQ(e.what(), "Read failed: disk");
        }
    }
}

// The bundle files: a 7z archive encrypted with AES-256-CBC, zero IV, PKCS#7.
TEST(ZipFile, EncryptedBundleFileOpens)
{
    testsupport::TempDir dir;
    // The accented letter is two bytes in UTF-8, so the comparison at the end covers bytes above
    // 127 as well.
    const std::string script = "return { level = 3, name = \"caf\xC3\xA9\" }\n";
    testsupport::writeText(dir.file("main.lua"), script);
    const std::string key = "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f";
    // openssl pads with PKCS#7 by default, which is what the AES object below is told to remove.
    run("cd " + dir.path() + " && 7z a a.7z main.lua && openssl enc -aes-256-cbc -K " + key +
        " -iv 00000000000000000000000000000000 -in a.7z -out a.bin");

    Bytes keyBytes;
    // Two hex digits make one byte, 1f becoming 31, so the 64 digits give the 32 bytes of a
    // 256-bit key.
    for (size_t i = 0; i < key.size(); i += 2)
        keyBytes.push_back(static_cast<uint8_t>(std::stoi(key.substr(i, 2), nullptr, 16)));
    util::AES aes(keyBytes, util::AES::KEY_LENGTH_BITS_AUTO, util::AES::PAD_MODE_PKCS7);
    Bytes plain;
    ASSERT_TRUE(aes.decrypt(testsupport::readBytes(dir.file("a.bin")), plain));

    // Declared outside the block so that it is still held after the archive and its stream are
    // destroyed at the closing brace.
    lang::Ptr<io::ZipEntryInputStream> entry;
    {
        io::ByteArrayInputStream stream(plain.data(), static_cast<int>(plain.size()));
        ZipFileInputStream zip(stream, ZipFileInputStream::FILE_FORMAT_7ZIP);
        entry = zip.getEntryStream(0);
    }
    // The entry outlives its archive.
    EXPECT_EQ(entry->toString(), "main.lua");
    const Bytes got = readAll(*entry);
    EXPECT_EQ(std::string(got.begin(), got.end()), script);
}

namespace {

using testsupport::SevenZipEntry;

Bytes bytesOf(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

// Whether 7z itself accepts the archive.
bool sevenZipTests(const testsupport::TempDir& dir, const Bytes& archive)
{
    // Overwrites the same file on each call. 7z t unpacks and checks the archive without writing
    // the entries out.
    testsupport::writeBytes(dir.file("t.7z"), archive);
    return testsupport::runCommand("7z t " + dir.file("t.7z") + " >/dev/null 2>&1") == 0;
}

} // namespace

// Names are converted from the UTF-16 units the archive stores, skipping only what
// cannot be decoded, so names that are not well formed keep their other characters.
TEST(ZipFile, SevenZipNamesComeFromTheirStoredUnits)
{
    // A high surrogate with nothing after it is dropped. A low one standing alone is kept as the
    // three bytes ED B0 80. The pair D83D DE00 joins into U+1F600, which takes four bytes. The
    // literal before "b" is split because b is a hex digit and would otherwise be read as part of
    // the escape.
    const struct
    {
        std::u16string units;
        std::string name;
    } cases[] = {
        {{u'a', u'b', 0xD800}, "ab"},
        {{u'x', 0xD800}, "x"},
        {{u'y', 0xD800}, "y"},
        {{u'a', 0xDC00, u'b'}, "a\xED\xB0\x80" "b"},
        {{0xD83D, 0xDE00, u'.', u't'}, "\xF0\x9F\x98\x80.t"},
        {u"dir/n.txt", "dir/n.txt"},
        {u"", ""},
    };
    // The directory in front takes no index, so entry i of the archive is still cases[i].
    std::vector<SevenZipEntry> entries{{u"adir", {}, true, {}, true, {}}};
    std::vector<std::string> expected;
    for (size_t i = 0; i < std::size(cases); ++i) {
        // The number in the content shows which entry was extracted, whatever became of its name.
        entries.push_back({cases[i].units, bytesOf("data " + std::to_string(i)), false, {}, true, {}});
        expected.push_back(cases[i].name);
    }
    const Bytes archive = testsupport::writeSevenZip(entries);
    testsupport::TempDir dir;
    // Makes sure the archive is well formed by 7z's own judgement, so that a failure below is
    // about the names.
    ASSERT_TRUE(sevenZipTests(dir, archive));

    Opened o(archive, ZipFileInputStream::FILE_FORMAT_7ZIP);
    ASSERT_EQ(o.zip.getEntryCount(), static_cast<int>(expected.size()));
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(o.zip.getEntryName(static_cast<int>(i)), expected[i]);
        const Bytes data = readAll(*o.zip.getEntryStream(static_cast<int>(i)));
        EXPECT_EQ(std::string(data.begin(), data.end()), "data " + std::to_string(i));
    }
}

// An entry whose database claims other than what the archive holds is refused, after
// its data was read to the end and held against the claimed size and checksum.
TEST(ZipFile, SevenZipEntriesThatClaimWhatTheyDoNotHoldAreRefused)
{
    const Bytes data = bytesOf("hello, world");
    const uint32_t crc = testsupport::crc32Of(data);
    // Builds an entry that always holds the same 12 bytes. An empty size or checksum leaves the
    // true one in place, and withCrc says whether the archive records a checksum.
    const auto entry = [&](std::optional<uint64_t> size, bool withCrc, std::optional<uint32_t> declaredCrc) {
        return SevenZipEntry{u"main.lua", data, false, size, withCrc, declaredCrc};
    };
    // Sizes of 5 and 20 lie on either side of the true 12, and 2^31 is one more than an int can
    // hold. The row without a checksum can be caught by its size alone, and crc ^ 1 differs from
    // the true checksum in a single bit.
    const struct
    {
        const char* name;
        SevenZipEntry entry;
    } lies[] = {
        {"2^62 bytes", entry(uint64_t(1) << 62, true, {})},
        {"2^61 bytes", entry(uint64_t(1) << 61, true, {})},
        {"2^62 bytes, no checksum", entry(uint64_t(1) << 62, false, {})},
        {"2^31 bytes", entry(uint64_t(1) << 31, true, {})},
        {"no bytes", entry(0, true, {})},
        {"fewer bytes than it holds", entry(5, true, {})},
        {"more bytes than it holds", entry(20, true, {})},
        {"another checksum", entry({}, true, crc ^ 1)},
    };
    testsupport::TempDir dir;
    for (const auto& lie : lies) {
        SCOPED_TRACE(lie.name);
        const Bytes archive = testsupport::writeSevenZip({lie.entry});
        // 7z refuses these archives too, so the expectation is not peculiar to this reader.
        EXPECT_FALSE(sevenZipTests(dir, archive));
        Opened o(archive, ZipFileInputStream::FILE_FORMAT_7ZIP);
        // The claim does not stop the archive from opening; it is at extraction that the entry is
        // refused.
        ASSERT_EQ(o.zip.getEntryCount(), 1);
        EXPECT_THROW(o.zip.getEntryStream(0), io::IOException);
    }
    // The counterpart to the table: with the true size, with or without a checksum, the same entry
    // is accepted. The refusals above are thus due to the false claims and not to how the archive
    // is written.
    for (bool withCrc : {true, false}) {
        const Bytes archive = testsupport::writeSevenZip({entry({}, withCrc, {})});
        EXPECT_TRUE(sevenZipTests(dir, archive));
        Opened o(archive, ZipFileInputStream::FILE_FORMAT_7ZIP);
        EXPECT_EQ(readAll(*o.zip.getEntryStream(0)), data);
    }
}

namespace {

// Counts the bytes read from it.
class CountingStream : public io::ByteArrayInputStream
{
public:
    using ByteArrayInputStream::ByteArrayInputStream;
    // Public so that a test can set it back to zero between opening and extracting.
    size_t bytesRead = 0;
    int read(void* buffer, int size) override
    {
        const int n = ByteArrayInputStream::read(buffer, size);
        // Results of zero or less are not counted; a negative one cast to size_t would turn into a
        // huge number.
        bytesRead += n > 0 ? static_cast<size_t>(n) : 0;
        return n;
    }
};

} // namespace

// Extracting every entry of a bundle once, in archive order, reads the bundle about
// once, whether its entries share one block or stand in blocks of their own.
TEST(ZipFile, SevenZipEntriesExtractedInOrderReadTheBundleOnce)
{
    testsupport::TempDir dir;
    run("mkdir -p " + dir.file("src"));
    std::vector<Bytes> data;
    for (int i = 0; i < 300; ++i) {
        data.push_back(pseudoRandom(600, static_cast<uint32_t>(i + 10)));
        // Starting at 1000 gives all names the same width, so sorting by name is sorting by
        // number; with plain numbers f10 would come before f2.
        testsupport::writeBytes(dir.file("src/f" + std::to_string(1000 + i)), data.back());
    }
    // The archives are written outside src, otherwise the second command would pack the first
    // archive as well.
    run("cd " + dir.file("src") + " && 7z a -ms=on ../solid.7z . && 7z a -ms=off ../blocks.7z .");
    for (const char* name : {"solid.7z", "blocks.7z"}) {
        SCOPED_TRACE(name);
        const Bytes bytes = testsupport::readBytes(dir.file(name));
        CountingStream stream(bytes.data(), static_cast<int>(bytes.size()));
        ZipFileInputStream zip(stream, ZipFileInputStream::FILE_FORMAT_7ZIP);
        ASSERT_EQ(zip.getEntryCount(), 300);
        // Leaves out what was read to open the archive.
        stream.bytesRead = 0;
        for (int i = 0; i < 300; ++i) {
            // Entry i must be file i here, since the content below is compared by the same index.
            ASSERT_EQ(zip.getEntryName(i), "f" + std::to_string(1000 + i));
            ASSERT_EQ(readAll(*zip.getEntryStream(i)), data[static_cast<size_t>(i)]) << i;
        }
        // Unpacking the shared block from its start for every entry would read about half of it
        // 300 times, some 150 times the bundle. A factor of three allows for buffering but not for
        // that.
        EXPECT_LE(stream.bytesRead, 3 * bytes.size());
        // Going back opens the bundle again.
        EXPECT_EQ(readAll(*zip.getEntryStream(7)), data[7]);
        // Jumps forward again, past nearly all the entries in between.
        EXPECT_EQ(readAll(*zip.getEntryStream(299)), data[299]);
    }
}

// Methods that the 7z library of the platform lacks are unsupported (4), not damage.
TEST(ZipFile, SevenZipMethodsWithoutADecoderAreUnsupported)
{
    testsupport::TempDir dir;
    testsupport::writeBytes(dir.file("data.bin"), pseudoRandom(20000, 8));
    // One archive is packed with Deflate64, the other passes the data through the ARM64 filter
    // before LZMA.
    run("cd " + dir.path() + " && 7z a -m0=Deflate64 deflate64.7z data.bin && 7z a -m0=ARM64 -m1=LZMA arm64.7z data.bin");
    for (const char* name : {"deflate64.7z", "arm64.7z"}) {
        SCOPED_TRACE(name);
        const Bytes bytes = testsupport::readBytes(dir.file(name));
        std::string message = openError(bytes, ZipFileInputStream::FILE_FORMAT_7ZIP);
        // The missing decoder may be noticed on opening or not until extraction, and either will
        // do. If neither throws, the message stays "(no exception)" and the check below fails.
        if (message == "(no exception)") {
            Opened o(bytes, ZipFileInputStream::FILE_FORMAT_7ZIP);
            try {
                o.zip.getEntryStream(0);
            } catch (const lang::Exception& e) {
                message = e.what();
            }
        }
        EXPECT_NE(message.find("Error 4"), std::string::npos) << message;
    }
}
