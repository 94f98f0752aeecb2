/*
 * Builds small PVR textures, by the fixture script or byte by byte, and compares what
 * img::ImageReader reports and delivers with known answers. The fixture makes a file, opens it,
 * then reads its surfaces one after another into guarded buffers. Payload bytes follow a formula
 * that depends on their level in the file, so a comparison shows both that the data is intact and
 * which stored level it came from. Broken headers and short files are checked by their exact error
 * text.
 */
#include "ImageFixtures.h"

#include "img/ETCDecompress.h"
#include "img/ImageReader.h"
#include "io/FileInputStream.h"
#include "io/IOException.h"
#include "support/Files.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <string>

using namespace imagefixtures;
using img::SurfaceFormat;

namespace {

// Byte k of the n-th level in the file, as the fixture script writes it.
Bytes levelBytes(int n, size_t size)
{
    Bytes b(size);
    // Level 0 starts at 0 and level 2 at 74; values wrap after 255. Neighbouring levels start 37
    // apart, so data taken from the wrong level or a shifted offset does not match.
    for (size_t k = 0; k < size; ++k)
        b[k] = uint8_t((size_t(n) * 37 + k) & 255);
    return b;
}

class PVRReader : public ::testing::Test
{
protected:
    // GoogleTest builds a new fixture object for each test, so tests do not share this directory.
    testsupport::TempDir dir;

    // Runs the fixture script with these arguments after the output file.
    std::string make(const std::string& kind, const std::string& args)
    {
        // The name is the same on each call, so a second make in one test replaces the first file.
        // Finish with a reader before making the next file. A failed script is only recorded here;
        // the path is still returned.
        const std::string path = dir.file("t.pvr");
        EXPECT_TRUE(run(dir.path(), python() + " " + script() + " " + kind + " t.pvr " + args));
        return path;
    }

    lang::Ptr<img::ImageReader> open(const std::string& path)
    {
        return new img::ImageReader(new io::FileInputStream(path), io::FILEFORMAT_PVR);
    }

    // Reads every surface in the stored format; each with its size.
    struct Read
    {
        int width, height;
        Bytes data;
    };
    // readSurface moves the reader on to the next surface, so the size and format must be asked
    // for before each read.
    std::vector<Read> readAll(img::ImageReader& r)
    {
        std::vector<Read> out;
        const int count = r.surfaces();
        for (int i = 0; i < count; ++i) {
            const int w = r.surfaceWidth(), h = r.surfaceHeight();
            const size_t size = size_t(r.format().getMemoryUsage(w, h));
            // The 16 extra bytes of 0xEE are a guard: a write past the computed surface size
            // changes them.
            Bytes data(size + 16, 0xEE);
            // The row size is a whole-number division. At 4 bits a pixel a surface 1 wide gives 0,
            // yet the ETC1 tests still expect its full 8-byte block.
            r.readSurface(data.data(), w * r.format().bitsPerPixel() / 8, w, h, r.format(), nullptr,
                          SurfaceFormat::UNKNOWN, 0);
            // Nothing past the surface is written.
            EXPECT_EQ(Bytes(data.begin() + ptrdiff_t(size), data.end()), Bytes(16, 0xEE)) << "surface " << i;
            // Cuts the guard off again, because callers take data.size() as the size of the
            // surface.
            data.resize(size);
            out.push_back({w, h, data});
        }
        return out;
    }
};

} // namespace

TEST_F(PVRReader, Version3MipmapChain)
{
    // The last four arguments are width, height, mip count and face count.
    lang::Ptr<img::ImageReader> r = open(make("pvr3", "32 0x08080808 0x61626772 64 32 7 1"));
    EXPECT_EQ(r->format(), SurfaceFormat(SurfaceFormat::A8B8G8R8));
    EXPECT_EQ(r->mipLevels(), 7);
    EXPECT_EQ(r->surfaces(), 7);
    EXPECT_FALSE(r->cubeMap());
    const std::vector<Read> levels = readAll(*r);
    // Each side halves down to 1 and then stays there: the height reaches 1 at level 5, while the
    // width needs level 6.
    const int sizes[7][2] = {{64, 32}, {32, 16}, {16, 8}, {8, 4}, {4, 2}, {2, 1}, {1, 1}};
    for (int m = 0; m < 7; ++m) {
        SCOPED_TRACE(m);
        EXPECT_EQ(levels[size_t(m)].width, sizes[m][0]);
        EXPECT_EQ(levels[size_t(m)].height, sizes[m][1]);
        EXPECT_EQ(levels[size_t(m)].data, levelBytes(m, size_t(sizes[m][0] * sizes[m][1] * 4)));
    }
}

// Version 3 stores all faces of a level before the next level, the legacy layout all
// levels of a face first; both deliver face 0's levels first.
TEST_F(PVRReader, FacesAndLevelsInDeliveryOrder)
{
    struct Case
    {
        const char* kind;
        const char* args;
        int fileLevel[6]; // the n-th level of the file for each delivered surface
        bool cube;
    };
    // In the first case 3 levels of 2 faces lie in the file as level 0 of both faces, then level
    // 1, then level 2. Face 0 therefore owns pieces 0, 2 and 4, and face 1 owns 1, 3 and 5. The
    // legacy file with 2 faces needs no reordering. Two faces are not a cube map; six are.
    const Case cases[] = {
        {"pvr3", "16 0x00050605 0x00626772 4 4 3 2", {0, 2, 4, 1, 3, 5}, false},
        {"pvr3", "DXT1 0 7 4 4 1 6", {0, 1, 2, 3, 4, 5}, true},
        {"pvrlegacy", "16 52 0x13 4 4 2 2", {0, 1, 2, 3, 4, 5}, false},
        {"pvrlegacy", "DXT1 52 0x1020 4 4 0 6", {0, 1, 2, 3, 4, 5}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " " + c.args);
        lang::Ptr<img::ImageReader> r = open(make(c.kind, c.args));
        EXPECT_EQ(r->cubeMap(), c.cube);
        // Must stop the test on a mismatch, since the loop below indexes six surfaces.
        ASSERT_EQ(r->surfaces(), 6);
        const std::vector<Read> got = readAll(*r);
        // The expected length comes from the data read, so this compares content and order, not
        // sizes.
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(got[size_t(i)].data, levelBytes(c.fileLevel[i], got[size_t(i)].data.size())) << "surface " << i;
    }
}

TEST_F(PVRReader, FormatsAndLevelSizes)
{
    struct Case
    {
        const char* kind;
        const char* args;
        SurfaceFormat::SurfaceFormatType format;
        int levels;
        size_t bytes;  // of level 0
        int fileLevel; // the level of the file it holds
    };
    // Small block-compressed surfaces still take whole blocks: DXT1 at 2 x 2 is one block of 8
    // bytes. PVRTC needs at least 2 x 2 blocks of 8 bytes, hence 32 bytes even for 4 x 4. In the
    // L8 case 2 array members of 3 slices make pieces 0 to 5, and piece 5 is the one delivered.
    const Case cases[] = {
        {"pvr3", "PVRTC4 0 2 4 4 1 1", SurfaceFormat::RGB_PVRTC_GL_4BPP, 1, 32, 0},
        {"pvr3", "PVRTC2 0 0 4 4 1 1", SurfaceFormat::RGB_PVRTC_GL_2BPP, 1, 32, 0},
        {"pvr3", "DXT1 0 7 2 2 1 1", SurfaceFormat::DXT1, 1, 8, 0},
        {"pvr3", "ETC1 0 6 1 1 1 1", SurfaceFormat::ETC1_RGB_4BPP, 1, 8, 0},
        {"pvr3", "DXT5 0 11 8 8 1 1 20", SurfaceFormat::DXT5, 1, 64, 0},
        {"pvr3", "32 0x08080808 0x61726762 2 2 1 1", SurfaceFormat::A8R8G8B8, 1, 16, 0},
        {"pvr3", "16 0x01050505 0x61626772 2 2 1 1", SurfaceFormat::R5G5B5A1, 1, 8, 0},
        {"pvr3", "16 0x00000808 0x616C 2 2 1 1", SurfaceFormat::A8L8, 1, 8, 0},
        {"pvr3", "8 0x00000008 0x61 2 2 1 1", SurfaceFormat::A8, 1, 4, 0},
        // The last array member and depth slice is kept.
        {"pvr3", "8 0x00000008 0x6C 2 2 1 1 0 2 3", SurfaceFormat::L8, 1, 4, 5},
        {"pvrlegacy", "PVRTC2 52 0x18 16 8 0 1", SurfaceFormat::RGB_PVRTC_GL_2BPP, 1, 32, 0},
        {"pvrlegacy", "PVRTC2 52 0x8018 16 8 0 1", SurfaceFormat::RGBA_PVRTC_GL_2BPP, 1, 32, 0},
        {"pvrlegacy", "PVRTC4 52 0x8019 8 8 1 1", SurfaceFormat::RGBA_PVRTC_GL_4BPP, 2, 32, 0},
        {"pvrlegacy", "ETC1 52 0x36 8 4 0 1", SurfaceFormat::ETC1_RGB_4BPP, 1, 16, 0},
        {"pvrlegacy", "32 44 0x1A 2 2 0 1", SurfaceFormat::A8R8G8B8, 1, 16, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " " + c.args);
        lang::Ptr<img::ImageReader> r = open(make(c.kind, c.args));
        EXPECT_EQ(r->format(), SurfaceFormat(c.format)) << r->format().toString();
        // Version 3 counts the top level, the legacy header does not: a legacy count of 0 gives 1
        // level, and the 8 x 8 PVRTC4 case with a count of 1 gives 2.
        EXPECT_EQ(r->mipLevels(), c.levels);
        const std::vector<Read> got = readAll(*r);
        ASSERT_FALSE(got.empty());
        EXPECT_EQ(got[0].data.size(), c.bytes);
        EXPECT_EQ(got[0].data, levelBytes(c.fileLevel, c.bytes));
    }
}

TEST_F(PVRReader, CompressedLevelsDecodeOnRequest)
{
    // A 6 x 6 ETC1 level is stored in whole 4 x 4 blocks: four of them.
    lang::Ptr<img::ImageReader> r = open(make("pvr3", "ETC1 0 6 6 6 1 1"));
    // Exactly 144 bytes, so the blocks reaching past column and row 6 must be clipped.
    Bytes rgba(6 * 6 * 4, 0);
    r->readSurface(rgba.data(), 6 * 4, 6, 6, SurfaceFormat::A8B8G8R8, nullptr, SurfaceFormat::UNKNOWN, 0);
    Bytes expected(6 * 6 * 4, 0);
    // The reference comes from the decoder itself, fed the same 32 bytes. The test thus checks
    // what the reader passes on and how it lays out rows, not the colours.
    img::decompressETC(levelBytes(0, 32).data(), 6, 6, expected.data(), 0);
    EXPECT_EQ(rgba, expected);
}

// ETC1 levels whose sides are no multiple of 4 take whole blocks, so that every level
// after the first starts where the file has it.
TEST_F(PVRReader, OddSizedETC1LevelsTakeWholeBlocks)
{
    lang::Ptr<img::ImageReader> r = open(make("pvr3", "ETC1 0 6 7 9 4 1"));
    const std::vector<Read> levels = readAll(*r);
    ASSERT_EQ(levels.size(), 4u);
    // 7 x 9 needs 2 x 3 blocks of 8 bytes, so 48. Counting 4 bits a pixel would give 31 and place
    // level 1 too early. Sides halve rounding down: 7, 3, 1, 1 and 9, 4, 2, 1.
    const struct
    {
        int w, h;
        size_t bytes;
    } sizes[] = {{7, 9, 48}, {3, 4, 8}, {1, 2, 8}, {1, 1, 8}};
    for (int m = 0; m < 4; ++m) {
        SCOPED_TRACE(m);
        EXPECT_EQ(levels[size_t(m)].width, sizes[m].w);
        EXPECT_EQ(levels[size_t(m)].height, sizes[m].h);
        EXPECT_EQ(levels[size_t(m)].data, levelBytes(m, sizes[m].bytes));
    }
}

// The stored pixels are all a surface holds: a larger size is refused before anything
// is read, a smaller one of the stored compressed format gets no more than it asked for.
TEST_F(PVRReader, SizesBeyondTheStoredSurfaceAreRefused)
{
    const std::string path = make("pvr3", "32 0x08080808 0x61626772 2 2 1 1");
    // Too large both ways, then by one column only, then by one row only, so each side has to be
    // checked by itself.
    for (auto [w, h] : {std::pair{64, 64}, {3, 2}, {2, 3}}) {
        lang::Ptr<img::ImageReader> r = open(path);
        // Sized for the request, so a wrongly accepted read stays in bounds and shows up as
        // changed bytes.
        Bytes rgba(size_t(w) * size_t(h) * 4, 0xEE);
        try {
            r->readSurface(rgba.data(), w * 4, w, h, SurfaceFormat::A8B8G8R8, nullptr, SurfaceFormat::UNKNOWN, 0);
            ADD_FAILURE() << w << "x" << h << " read";
        } catch (const io::IOException& e) {
            EXPECT_EQ(std::string(e.what()),
                      "Surface of " + std::to_string(w) + "x" + std::to_string(h) + " asked for, 2x2 stored in " + path);
        }
        EXPECT_EQ(rgba, Bytes(rgba.size(), 0xEE));
    }
    lang::Ptr<img::ImageReader> r = open(make("pvr3", "DXT1 0 7 8 8 1 1"));
    Bytes blocks(8 + 16, 0xEE);
    // The stored 8 x 8 surface has four blocks; 4 x 4 asks for one, with 4 pixels of 4 bits making
    // a row size of 2.
    r->readSurface(blocks.data(), 2, 4, 4, SurfaceFormat::DXT1, nullptr, SurfaceFormat::UNKNOWN, 0);
    EXPECT_EQ(Bytes(blocks.begin(), blocks.begin() + 8), levelBytes(0, 8));
    EXPECT_EQ(Bytes(blocks.begin() + 8, blocks.end()), Bytes(16, 0xEE));
}

TEST_F(PVRReader, BadHeadersFail)
{
    struct Case
    {
        const char* kind;
        const char* args;
        const char* message; // {0} is the path
    };
    // Format numbers print in decimal, 0x14 as 20, but the pair of format words prints in hex
    // without leading zeros. A legacy mip count of 32 means 33 levels, so it fails like 33 in
    // version 3, though the message shows the stored number.
    const Case cases[] = {
        {"pvr3", "DXT1 0 8 4 4 1 1", "Unsupported surface format 8 while reading PVR texture: {0}"},
        {"pvr3", "DXT1 0 12 4 4 1 1", "Unsupported surface format 12 while reading PVR texture: {0}"},
        {"pvr3", "32 0x08080808 0x00626772 4 4 1 1",
         "Unsupported surface format 8080808 626772 while reading PVR texture: {0}"},
        {"pvrlegacy", "16 52 0x14 4 4 0 1", "Unsupported surface format 20 while reading PVR texture: {0}"},
        {"pvr3", "32 0x08080808 0x61626772 4 4 0 1", "PVR {0} header corrupted, invalid mipmap count (0)"},
        {"pvr3", "32 0x08080808 0x61626772 4 4 33 1", "PVR {0} header corrupted, invalid mipmap count (33)"},
        {"pvr3", "32 0x08080808 0x61626772 4 4 1 0", "PVR {0} header corrupted, invalid number of faces (0)"},
        {"pvr3", "32 0x08080808 0x61626772 4 4 1 1 0 0", "PVR {0} header corrupted, invalid number of surfaces (0)"},
        {"pvr3", "32 0x08080808 0x61626772 4 4 1 1 0 1 0", "PVR {0} header corrupted, invalid depth (0)"},
        {"pvrlegacy", "32 60 0x12 4 4 0 1", "PVR {0} header corrupted, invalid header length (60)"},
        {"pvrlegacy", "32 0 0x12 4 4 0 1", "PVR {0} header corrupted, invalid header length (0)"},
        {"pvrlegacy", "32 52 0x12 4 4 0 0", "PVR {0} header corrupted, invalid number of surfaces (0)"},
        {"pvrlegacy", "32 52 0x12 4 4 32 1", "PVR {0} header corrupted, invalid mipmap count (32)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " " + c.args);
        const std::string path = make(c.kind, c.args);
        std::string expected = c.message;
        // Each message must contain {0}: without it find returns npos and replace throws
        // std::out_of_range.
        expected.replace(expected.find("{0}"), 3, path);
        EXPECT_EQ(readError(path, io::FILEFORMAT_PVR), expected);
    }
}

// Header values that no file could hold fail before anything is allocated for them.
TEST_F(PVRReader, HugeSizesFail)
{
    struct Case
    {
        unsigned height, width, mips, faces;
        const char* message;
    };
    // 0x40000 squared is 2^36, which wraps to 0 in 32 bits, so the size check must not multiply
    // that narrowly. 8192 x 8192 x 4 is 268435456 bytes and is refused by the header check; 8000 x
    // 8000 x 4 is 256000000, passes it and fails only when the pixels are read.
    const Case cases[] = {
        {0x40000, 0x40000, 1, 1, "PVR {0} header corrupted, invalid size (262144)"},
        {0xFFFFFFFF, 1, 1, 1, "PVR {0} header corrupted, invalid size (4.29497e+09)"},
        {8192, 8192, 1, 1, "PVR {0} header corrupted, invalid size (8192)"},
        {8000, 8000, 1, 1, "Failed to read 2.56e+08 bytes from {0}"}, // numbers print as %g
        {1, 1, 1, 0xFFFFFFFF, "PVR {0} header corrupted, invalid number of surfaces (4.29497e+09)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        Bytes file;
        // Thirteen words, 52 bytes, stored low byte first. The file has height before width and
        // faces before mips, whereas the struct lists mips before faces.
        for (unsigned w : {0x03525650u, 0u, 0x61626772u, 0x08080808u, 0u, 0u, c.height, c.width, 1u, 1u, c.faces,
                           c.mips, 0u})
            for (int i = 0; i < 4; ++i)
                file.push_back(uint8_t(w >> (8 * i)));
        // Leaves 64 bytes after the header, so the header itself reads completely and the failure
        // comes from its values or from the missing pixels.
        file.resize(file.size() + 64, 0);
        const std::string path = dir.file("huge.pvr");
        testsupport::writeBytes(path, file);
        std::string expected = c.message;
        expected.replace(expected.find("{0}"), 3, path);
        EXPECT_EQ(readError(path, io::FILEFORMAT_PVR), expected);
    }
}

TEST_F(PVRReader, ShortFileFails)
{
    const std::string path = make("pvr3", "32 0x08080808 0x61626772 8 8 2 1");
    Bytes file = testsupport::readBytes(path);
    // Level 0 takes 256 bytes and level 1 takes 64. Losing one byte leaves level 0 whole, so the
    // error names the 64 bytes of level 1.
    file.resize(file.size() - 1);
    testsupport::writeBytes(path, file);
    EXPECT_EQ(readError(path, io::FILEFORMAT_PVR), "Failed to read 64 bytes from " + path);
}
