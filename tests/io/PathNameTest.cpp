/*
 * Checks how paths are normalized, split, joined, copied and bounded, and how a file format is
 * guessed from a name. Most tests walk a table of inputs and expected results, so a new rule
 * usually means a new row. Cases are built afresh from their row and share no state, and the
 * failure output names the row by its input or its length.
 */
#include "io/FileFormat.h"
#include "io/IOException.h"
#include "io/PathName.h"

#include <gtest/gtest.h>

#include <string>

using io::PathName;

// The rows fix these rules: backslashes become slashes, a join yields exactly one slash, an empty
// base adds none, and a drive letter is raised to upper case and kept out of the directory. The
// extension starts at the last dot after the last slash, so "x.tar.gz" splits into "x.tar" and
// ".gz" while "a.b/c" has no extension.
TEST(PathName, Parts)
{
    struct Case
    {
        const char* base;
        const char* relative;  // null: one-part constructor
        const char* full;
        const char* drive;
        const char* directory;
        const char* basename;
        const char* extension;
    } cases[] = {
        {"data", "/levels/a.lua", "data/levels/a.lua", "", "data/levels/", "a", ".lua"},
        {"data/", "a.lua", "data/a.lua", "", "data/", "a", ".lua"},
        {"data\\", "\\x\\a.lua", "data/x/a.lua", "", "data/x/", "a", ".lua"},
        {"", "/abs/b", "/abs/b", "", "/abs/", "b", ""},
        {"a\\b\\c.png", nullptr, "a/b/c.png", "", "a/b/", "c", ".png"},
        {"c:/x/y.txt", nullptr, "C:/x/y.txt", "C:", "/x/", "y", ".txt"},
        {"D:z", nullptr, "D:z", "D:", "", "z", ""},
        {"dir/.hidden", nullptr, "dir/.hidden", "", "dir/", "", ".hidden"},
        {"README", nullptr, "README", "", "", "README", ""},
        {"a.b/c", nullptr, "a.b/c", "", "a.b/", "c", ""},
        {"x.tar.gz", nullptr, "x.tar.gz", "", "", "x.tar", ".gz"},
        {"dir/", nullptr, "dir/", "", "dir/", "", ""},
        {"", nullptr, "", "", "", "", ""},
    };
    for (const Case& c : cases) {
        PathName p = c.relative ? PathName(c.base, c.relative) : PathName(c.base);
        SCOPED_TRACE(std::string(c.base) + " + " + (c.relative ? c.relative : "(none)"));
        EXPECT_STREQ(p.toString(), c.full);
        EXPECT_STREQ(p.drive(), c.drive);
        EXPECT_STREQ(p.directory(), c.directory);
        EXPECT_STREQ(p.basename(), c.basename);
        EXPECT_STREQ(p.extension(), c.extension);
        // The std::string on the right makes this compare characters, not pointers.
        EXPECT_EQ(p.filename(), std::string(c.basename) + c.extension);
    }
}

// Removal repeats until nothing more cancels: "a/b/c/../../d" loses "c/../", then "b/../", and
// leaves "a/d".
TEST(PathName, DotSegments)
{
    struct Case
    {
        const char* in;
        const char* out;
    } cases[] = {
        {"a/./b", "a/b"},
        {"./a", "a"},
        {"a/b/../c", "a/c"},
        {"a/b/c/../../d", "a/d"},
        {"../a/./b", "../a/./b"},  // a leading ".." stops the removal
        {"a/b/..", "a/b/.."},      // a final ".." stays
        {"a/../b", "b"},
        {"ab./c", "c"},            // characters, not segments
        {"x/ab../c", "c"},
        {"a/../../etc/x", "../etc/x"},  // climbs out: for callers to reject
        {"/../x", "x"},
        {"a/.", "a/."},
        {"./", ""},
        {".", "."},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(PathName(c.in).toString(), c.out) << c.in;
    // Dot segments are resolved after joining, so the relative part can climb out of the base's
    // last directory: "levels/w1/../w2/./a.lua" becomes "levels/w2/a.lua".
    EXPECT_STREQ(PathName("levels/w1", "../w2/./a.lua").toString(), "levels/w2/a.lua");
}

// A trailing slash counts as part of the last directory, so the parent of "a/b/" is "a", while
// that of "a/b/c.png" is "a/b". With nothing above, as for "file.txt" or "/x", the parent is
// empty.
TEST(PathName, Parent)
{
    struct Case
    {
        const char* in;
        const char* parent;
    } cases[] = {
        {"a/b/c.png", "a/b"}, {"a/b/", "a"}, {"file.txt", ""}, {"/x", ""}, {"/x/y", "/x"}, {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(PathName(c.in).parent().toString(), c.parent) << c.in;
    EXPECT_STREQ(PathName("c:/x/y.txt").parent().drive(), "C:");
}

// A copy has to keep its parts after its source is overwritten and destroyed.
TEST(PathName, CopyPointsIntoOwnBuffer)
{
    PathName copy;
    {
        PathName original("data/levels/a.lua");
        copy = original;
        PathName constructed(original);
        // The new text is longer and shares no part with the old, so a pointer left aimed at the
        // source's buffer would show up as a wrong directory below.
        original = PathName("zzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzz/q.x");
        EXPECT_STREQ(constructed.directory(), "data/levels/");
    }
    EXPECT_STREQ(copy.toString(), "data/levels/a.lua");
    EXPECT_STREQ(copy.basename(), "a");
    EXPECT_STREQ(copy.extension(), ".lua");
    EXPECT_STREQ(PathName(PathName("root"), PathName("x/y")).toString(), "root/x/y");
}

TEST(PathName, Overflow)
{
    struct Case
    {
        std::string base;
        std::string relative;
        bool fits;
        // Bytes needed: 1, plus the full path's length and 2, plus the base name's length and 1.
        // For 600 characters without a slash that is 1 + 602 + 601 = 1204, over the 1024
        // available. When the full path alone is too long, the count stops there: 1 + 1102 = 1103.
        int count;
        std::string initial;
    } cases[] = {
        // The full path itself does not fit: the message shows the base.
        {std::string(1100, 'a'), "", false, 1103, std::string(1100, 'a')},
        // The full path fits, the base name does not.
        {std::string(600, 'a'), "", false, 1204, std::string(600, 'a')},
        {"base", std::string(1200, 'r'), false, 1 + 4 + 1200 + 2, "base"},
        {std::string(500, 'a'), "", true, 0, ""},
        // 1 + 512 + 511: exactly the whole buffer.
        {std::string(510, 'a'), "", true, 0, ""},
        {std::string(511, 'a'), "", false, 1026, std::string(511, 'a')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.base.size());
        try {
            PathName p = c.relative.empty() ? PathName(c.base) : PathName(c.base, c.relative);
            // Reached only if the constructor did not throw, so a row that should overflow fails
            // here.
            EXPECT_TRUE(c.fits);
            EXPECT_EQ(p.toString(), c.base);
        } catch (const io::IOException& e) {
            EXPECT_FALSE(c.fits);
            EXPECT_EQ(std::string(e.what()), "Path name buffer overflow, " + std::to_string(c.count) +
                                                 " bytes. Initial path name was \"" + c.initial + "\".");
        }
    }
}

// Both separators count, and so does any "..", even inside a name as in "a..b/c" or where the path
// would stay inside as in "a/..". The empty name passes.
TEST(PathName, IsContained)
{
    struct Case
    {
        const char* name;
        bool contained;
    } cases[] = {
        {"saves/s1.dat", true}, {"a.b/c", true},   {"", true},        {"/etc/passwd", false},
        {"\\x", false},         {"c:/x", false},   {"../x", false},   {"a/../../x", false},
        {"a/..", false},        {"a..b/c", false}, {"a\\..\\x", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PathName::isContained(c.name), c.contained) << c.name;
}

// Only the last extension counts, in any letter case: "a.png.bak" is unknown although it contains
// ".png", and the dot in "data.old/file" belongs to a directory.
TEST(FileFormat, Guess)
{
    struct Case
    {
        const char* name;
        io::FileFormat format;
    } cases[] = {
        {"photo.jpeg", io::FILEFORMAT_JPG}, {"x.JPG", io::FILEFORMAT_JPG},    {"scan.tiff", io::FILEFORMAT_TIF},
        {"a.webp", io::FILEFORMAT_WEBP},    {"s.Mp3", io::FILEFORMAT_MP3},    {"README", io::FILEFORMAT_UNKNOWN},
        {"data.old/file", io::FILEFORMAT_UNKNOWN}, {"a.png.bak", io::FILEFORMAT_UNKNOWN},
        {"x.", io::FILEFORMAT_UNKNOWN},     {"a/b.bmp", io::FILEFORMAT_BMP},  {"t.raw", io::FILEFORMAT_RAW},
    };
    for (const Case& c : cases)
        EXPECT_EQ(io::guessFileFormat(c.name), c.format) << c.name;

    // Indexed by the enum's value, so the order here must match the enum's.
    const char* names[] = {"UNKNOWN", "BMP", "TGA", "JPG", "DDS", "PSD", "PNG", "PCX", "PNM",
                           "GIF",     "TIF", "PVR", "WAV", "MP3", "HGR", "RAW", "WEBP"};
    for (int i = 0; i <= io::FILEFORMAT_WEBP; ++i) {
        EXPECT_STREQ(io::toString(static_cast<io::FileFormat>(i)), names[i]);
        // Each name also works as an extension that leads back to its own value; "f.UNKNOWN"
        // matches no format and gives 0.
        EXPECT_EQ(io::guessFileFormat(std::string("f.") + names[i]), i);
    }
}
