/*
 * Tests the reading of BMP and TGA files in depth, plus rules that hold across formats. Valid
 * pictures are made by external tools, read through ImageReader and compared with ImageMagick's
 * decode. Broken or unusual files are built byte by byte with the helpers below, so that one
 * header field at a time can be wrong, and their exact error messages are checked. The last tests
 * cover refused formats, unconverted row copies and the search in a destination palette.
 */
#include "ImageFixtures.h"

#include "img/ImageReader.h"
#include "io/FileInputStream.h"
#include "io/IOException.h"
#include "support/Files.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace imagefixtures;
using img::SurfaceFormat;

namespace {

// Writes little-endian in place, low byte first: 0x0102 becomes 02 01. The buffer must already
// reach past at + 1, since nothing grows it.
void put16(Bytes& b, size_t at, unsigned v)
{
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}

void put32(Bytes& b, size_t at, unsigned v)
{
    for (int i = 0; i < 4; ++i)
        b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

// A 2 x 2 BMP with the given header fields; offsetShift moves the stated pixel offset.
Bytes bmp(unsigned infoSize, unsigned bits, unsigned planes = 1, unsigned compression = 0, unsigned colors = 0,
          int offsetShift = 0)
{
    // The 12-byte header has no field for the number of colours, so its 8-bit table is always 256
    // entries of 3 bytes. Larger headers use 4-byte entries, and 0 colours stands for the full 1
    // << bits.
    const unsigned entries = infoSize == 12 ? (bits == 8 ? 256 : 0) : (bits <= 8 ? (colors ? colors : 1u << bits) : 0);
    const unsigned entrySize = infoSize == 12 ? 3 : 4;
    const unsigned offset = 14 + infoSize + entries * entrySize;
    Bytes b(offset, 0);
    b[0] = 'B';
    b[1] = 'M';
    // Only the stated offset moves; the pixels stay where they are. An 8-bit file with a 40-byte
    // header has its pixels at 14 + 40 + 1024 = 1078, so a shift of -4 states 1074, inside the
    // table.
    put32(b, 10, unsigned(int(offset) + offsetShift));
    put32(b, 14, infoSize);
    // The short header stores width and height as 16-bit fields, the longer ones as 32-bit fields.
    // A size such as 8 gets neither set, because the buffer then ends before those fields.
    if (infoSize == 12) {
        put16(b, 18, 2);
        put16(b, 20, 2);
        put16(b, 22, planes);
        put16(b, 24, bits);
    } else if (infoSize >= 40) {
        put32(b, 18, 2);
        put32(b, 22, 2);
        put16(b, 26, planes);
        put16(b, 28, bits);
        put32(b, 30, compression);
        put32(b, 46, colors);
    }
    // BMP rows are padded to a multiple of 4 bytes. Two 24-bit pixels take 48 bits, and (48 + 31)
    // / 32 * 4 gives 8 bytes per row, 16 for both.
    b.resize(b.size() + 2 * size_t((2 * bits + 31) / 32 * 4), 0x11);
    return b;
}

// An 18-byte TGA header and data bytes.
Bytes tga(int colorMapType, int imageType, int mapFirst, int mapLength, int mapBits, int depth, int descriptor,
          const Bytes& data, int width = 2, int height = 1)
{
    // Fields not set below stay 0, among them the length of the ID text, so the data begins
    // directly after the header.
    Bytes b(18, 0);
    b[1] = uint8_t(colorMapType);
    b[2] = uint8_t(imageType);
    put16(b, 3, unsigned(mapFirst));
    put16(b, 5, unsigned(mapLength));
    b[7] = uint8_t(mapBits);
    put16(b, 12, unsigned(width));
    put16(b, 14, unsigned(height));
    b[16] = uint8_t(depth);
    b[17] = uint8_t(descriptor);
    // Nothing is added or checked here: a test that needs a colour map or run-length packets has
    // to put their bytes into data itself, the map first.
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

struct ToolCase
{
    std::string name;
    std::string command; // makes f.<ext> in the test folder; {py} is the PIL Python, {script} the fixture script
    SurfaceFormat::SurfaceFormatType stored;
    bool alphaFromTool; // the stored format keeps alpha
    // Largest channel difference accepted. Five-bit channels need 1, because usual ways of
    // widening them disagree: 3 becomes 24 by repeating bits, but 3 * 255 / 31 rounds to 25.
    int tolerance;
};

std::string expand(std::string c)
{
    for (auto [key, value] : {std::pair<std::string, std::string>{"{py}", python()}, {"{script}", script()}}) {
        // The search restarts at the beginning after each replacement, so a value must not contain
        // its own key or the loop would not end.
        for (size_t at; (at = c.find(key)) != std::string::npos;)
            c.replace(at, key.size(), value);
    }
    return c;
}

// Makes the picture with the case's command, reads it with ImageReader, then checks the stored
// format and the pixels. A failed ASSERT returns from this helper alone, so the caller's loop goes
// on to the next case.
void checkAgainstMagick(const ToolCase& c, const std::string& ext, io::FileFormat ff)
{
    SCOPED_TRACE(c.name);
    testsupport::TempDir dir;
    const std::string file = dir.file("f." + ext);
    ASSERT_TRUE(run(dir.path(), expand(c.command)));
    const Image image = readRGBA(file, ff);
    EXPECT_EQ(image.format, SurfaceFormat(c.stored)) << image.format.toString();
    const Bytes expected = magickRGBA(file);
    EXPECT_LE(maxDifference(image.rgba, expected, c.alphaFromTool), c.tolerance);
    // Without stored alpha the comparison above skips that channel, so it is checked here on its
    // own: the reader has to fill in 255, opaque.
    if (!c.alphaFromTool) {
        for (size_t i = 3; i < image.rgba.size(); i += 4) {
            ASSERT_EQ(image.rgba[i], 255) << "pixel " << i / 4;
        }
    }
}

// The fixed seed gives the same 13 x 7 picture on every run, from 13 * 7 * 4 = 364 bytes. The
// double quote opened here is left open, so whatever is appended must close it.
constexpr const char* PIL_RANDOM = "{py} -c \"import random; from PIL import Image; r = random.Random(5); "
                                   "im = Image.frombytes('RGBA', (13, 7), bytes(r.randrange(256) for _ in range(364))); ";

} // namespace

TEST(ImageReaderBMP, PixelsMatchImageMagick)
{
    const std::string pil = PIL_RANDOM;
    // The odd widths matter because they leave padding at the end of rows: 13 pixels of 24 bits
    // are 39 bytes, stored as 40, and a reader that ignored this would shear the picture.
    const ToolCase cases[] = {
        {"4 bits, 9 wide", "convert -size 9x5 xc: +noise Random -colors 16 BMP3:f.bmp", SurfaceFormat::P4, false, 0},
        {"8 bits palette", pil + "im.convert('RGB').convert('P').save('f.bmp')\"", SurfaceFormat::P8, false, 0},
        {"8 bits grey", pil + "im.convert('L').save('f.bmp')\"", SurfaceFormat::P8, false, 0},
        {"8 bits short header", "convert -size 11x3 xc: +noise Random -colors 64 BMP2:f.bmp", SurfaceFormat::P8,
         false, 0},
        {"16 bits", "{py} {script} bmp16 f.bmp 7 5 3", SurfaceFormat::R5G5B5, false, 1},
        {"24 bits", pil + "im.convert('RGB').save('f.bmp')\"", SurfaceFormat::R8G8B8, false, 0},
        {"24 bits short header", "convert -size 5x3 xc: +noise Random BMP2:f.bmp", SurfaceFormat::R8G8B8, false, 0},
        {"32 bits", pil + "im.save('f.bmp')\"", SurfaceFormat::X8R8G8B8, false, 0},
    };
    for (const ToolCase& c : cases)
        checkAgainstMagick(c, "bmp", io::FILEFORMAT_BMP);
}

TEST(ImageReaderBMP, BadHeadersFail)
{
    struct Case
    {
        const char* what;
        Bytes file;
        std::string message; // after "BMP <path> header corrupted, " unless it starts with "Failed"
    };
    Bytes wrongId = bmp(40, 24);
    wrongId[1] = 'A';
    Bytes shortData = bmp(40, 32);
    // Two 32-bit pixels make a row of 8 bytes. With 3 bytes gone the second row has just 5 left,
    // and the message names the full 8 that were asked for.
    shortData.resize(shortData.size() - 3);
    const Case cases[] = {
        {"id", wrongId, "id invalid"},
        {"version 4 header", bmp(108, 24), "header wrong size"},
        {"header below 12", bmp(8, 24), "header wrong size"},
        {"52-byte header", bmp(52, 24), "invalid compression (0)"},
        {"1 bit", bmp(40, 1), "invalid bits per pixel (1)"},
        {"short header 16 bits", bmp(12, 16), "invalid bits per pixel (16)"},
        {"planes", bmp(40, 24, 2), "invalid planes (2)"},
        {"run-length", bmp(40, 8, 1, 1), "invalid compression (1)"},
        {"colours", bmp(40, 8, 1, 0, 300), "invalid no of used colors (300)"},
        {"pixels inside the headers", bmp(40, 24, 1, 0, 0, -20), "invalid offset to pixel data (34)"},
        {"pixels inside the colour table", bmp(40, 8, 1, 0, 0, -4), "invalid offset to pixel data (1074)"},
        {"short pixel data", shortData, "Failed to read 8 bytes from "},
    };
    testsupport::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir.file("bad.bmp");
        testsupport::writeBytes(path, c.file);
        // rfind with position 0 tests for a prefix. Messages that start with "Failed" end in the
        // path, while the others follow the common header text.
        const std::string expected = c.message.rfind("Failed", 0) == 0
                                         ? c.message + path
                                         : "BMP " + path + " header corrupted, " + c.message;
        EXPECT_EQ(readError(path, io::FILEFORMAT_BMP), expected);
    }
}

TEST(ImageReaderBMP, ZeroColoursUsedReadsTheWholeTable)
{
    Bytes file = bmp(40, 8); // colours used 0: 256 entries
    const size_t table = 14 + 40;
    // Entry 255 starts at 54 + 255 * 4 = 1074 and is the last in the table. A reader that took the
    // 0 literally, or stopped early, would not produce its colour.
    file[table + 255 * 4 + 0] = 30; // B, G, R of entry 255
    file[table + 255 * 4 + 1] = 20;
    file[table + 255 * 4 + 2] = 10;
    // The last 8 bytes are the two rows of 2 pixels, each padded to 4 bytes; all of them now point
    // at entry 255.
    std::fill(file.end() - 8, file.end(), 255);
    testsupport::TempDir dir;
    testsupport::writeBytes(dir.file("p.bmp"), file);
    const Image image = readRGBA(dir.file("p.bmp"), io::FILEFORMAT_BMP);
    EXPECT_EQ(image.rgba, (Bytes{10, 20, 30, 255, 10, 20, 30, 255, 10, 20, 30, 255, 10, 20, 30, 255}));
}

TEST(ImageReaderTGA, PixelsMatchImageMagick)
{
    std::vector<ToolCase> cases;
    // Crosses each depth with plain and run-length data and with both settings of the script's top
    // argument, 16 files in all. The command doubles as the case name, so a failure shows how to
    // make its file again.
    for (int depth : {8, 16, 24, 32})
        for (int rle : {0, 1})
            for (int top : {0, 1}) {
                const std::string command = "{py} {script} tga f.tga " + std::to_string(depth) + " " +
                                            std::to_string(rle) + " " + std::to_string(top) + " 13 7 " +
                                            std::to_string(depth + rle);
                const auto stored = depth == 8    ? SurfaceFormat::P8
                                    : depth == 16 ? SurfaceFormat::R5G5B5
                                    : depth == 24 ? SurfaceFormat::R8G8B8
                                                  : SurfaceFormat::A8R8G8B8;
                cases.push_back({command, command, stored, depth == 32, depth == 16 ? 1 : 0});
            }
    const std::string pil = PIL_RANDOM;
    for (auto [mode, stored] : {std::pair{"P", SurfaceFormat::P8}, {"L", SurfaceFormat::L8},
                                {"RGB", SurfaceFormat::R8G8B8}, {"RGBA", SurfaceFormat::A8R8G8B8}}) {
        for (const char* rle : {"False", "True"}) {
            // Just the palette mode goes through RGB first; the other modes convert straight from
            // the RGBA picture.
            const std::string from = std::string(mode) == "P" ? "im.convert('RGB')" : "im";
            const std::string command = pil + from + ".convert('" + mode + "').save('f.tga', rle=" + rle + ")\"";
            cases.push_back({command, command, stored, std::string(mode) == "RGBA", 0});
        }
    }
    for (const ToolCase& c : cases)
        checkAgainstMagick(c, "tga", io::FILEFORMAT_TGA);
}

TEST(ImageReaderTGA, RunsAndOrigin)
{
    struct Case
    {
        const char* what;
        Bytes file;
        Bytes rgba; // the pixels top row first
    };
    // 24-bit pixels B, G, R.
    const Bytes red = {0, 0, 255}, blue = {255, 0, 0};
    auto cat = [](std::initializer_list<Bytes> parts) {
        Bytes b;
        for (const Bytes& p : parts)
            b.insert(b.end(), p.begin(), p.end());
        return b;
    };
    const Bytes R = {255, 0, 0, 255}, B = {0, 0, 255, 255};
    auto repeat = [](const Bytes& pixel, int n) {
        Bytes b;
        for (int i = 0; i < n; ++i)
            b.insert(b.end(), pixel.begin(), pixel.end());
        return b;
    };
    // The top bit of a packet byte marks a run, and the low seven bits hold the count less one:
    // 0x82 is a run of 3, 0x01 a raw packet of 2, 0xFF a run of 128. Descriptor 0x20 puts the
    // first stored row at the top, 0 at the bottom.
    const Case cases[] = {
        {"top-left origin, no flip", tga(0, 2, 0, 0, 0, 24, 0x20, cat({red, blue}), 1, 2), cat({R, B})},
        {"bottom-left origin: last stored row on top", tga(0, 2, 0, 0, 0, 24, 0, cat({red, blue}), 1, 2),
         cat({B, R})},
        // Packets stop at the row's end: the rest of a run is dropped, the rest of a raw
        // packet read and dropped, and the next row begins with a packet of its own.
        {"run of 3 on rows of 2", tga(0, 10, 0, 0, 0, 24, 0x20, cat({{0x82}, red, {0x01}, blue, red}), 2, 2),
         cat({R, R, B, R})},
        {"raw packet of 3 on rows of 2",
         tga(0, 10, 0, 0, 0, 24, 0x20, cat({{0x02}, red, blue, red, {0x80}, blue, {0x80}, red}), 2, 2),
         cat({R, B, B, R})},
        // 128 pixels for a row of 100.
        {"run longer than the picture", tga(0, 10, 0, 0, 0, 24, 0x20, cat({{0xFF}, red}), 100, 1), repeat(R, 100)},
        {"run of 128 on each row of 100", tga(0, 10, 0, 0, 0, 24, 0x20, cat({{0xFF}, red, {0xFF}, blue}), 100, 2),
         cat({repeat(R, 100), repeat(B, 100)})},
    };
    testsupport::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::writeBytes(dir.file("t.tga"), c.file);
        EXPECT_EQ(readRGBA(dir.file("t.tga"), io::FILEFORMAT_TGA).rgba, c.rgba);
    }
}

// Depths without a pixel format are read (as UNKNOWN) without touching memory outside the row.
TEST(ImageReaderTGA, DepthWithoutFormat)
{
    testsupport::TempDir dir;
    for (int depth : {0, 40}) {
        SCOPED_TRACE(depth);
        // The data is sized for 3 x 2 pixels of whole bytes: none at depth 0, and 5 * 6 = 30 bytes
        // at depth 40.
        testsupport::writeBytes(dir.file("d.tga"), tga(0, 2, 0, 0, 0, depth, 0, Bytes(size_t(depth / 8) * 6, 7), 3, 2));
        lang::Ptr<img::ImageReader> r =
            new img::ImageReader(new io::FileInputStream(dir.file("d.tga")), io::FILEFORMAT_TGA);
        EXPECT_EQ(r->format(), SurfaceFormat(SurfaceFormat::UNKNOWN));
        // Exactly 24 bytes, two rows of 12, so that a memory checker can notice a write past the
        // picture.
        Bytes out(3 * 2 * 4, 0);
        EXPECT_NO_THROW(
            r->readSurface(out.data(), 12, 3, 2, SurfaceFormat::A8B8G8R8, nullptr, SurfaceFormat::UNKNOWN, 0));
    }
}

TEST(ImageReaderTGA, BadHeadersFail)
{
    struct Case
    {
        const char* what;
        Bytes file;
        const char* message; // {0} is the path
    };
    const Bytes map3(3 * 4, 7);
    // The last three cases run out of data at different points. A plain row needs 2 * 3 = 6 bytes
    // and finds 5; the run 0x81 needs a 3-byte pixel and finds 1; the run 0x80 fills one pixel of
    // two, and the next packet byte is missing.
    const Case cases[] = {
        {"colour-map type 2", tga(2, 1, 0, 4, 24, 8, 0, map3), "Invalid bits per pixel in {0}"},
        {"interleaved rows", tga(0, 2, 0, 0, 0, 24, 0x40, {}), "Invalid bits per pixel in {0}"},
        {"4 bits", tga(0, 3, 0, 0, 0, 4, 0, {}), "Invalid bits per pixel in {0}"},
        {"run-length without depth", tga(0, 10, 0, 0, 0, 0, 0, {}), "RLE Targa ({0}) not supported with 4-bit images"},
        {"map of 300", tga(1, 1, 0, 300, 24, 8, 0, {}), "Invalid color map length in {0}"},
        {"map from entry 1", tga(1, 1, 1, 4, 24, 8, 0, map3), "Invalid color map length in {0}"},
        {"48-bit map entries", tga(1, 1, 0, 2, 48, 8, 0, Bytes(12, 1)), "Invalid color map entry size in {0}"},
        {"map type without map", tga(1, 1, 0, 0, 24, 8, 0, {}), "Invalid color map type in {0}"},
        {"short pixel data", tga(0, 2, 0, 0, 0, 24, 0, Bytes(5, 0)), "Failed to read 6 bytes from {0}"},
        {"short run", tga(0, 10, 0, 0, 0, 24, 0, {0x81, 1}), "Failed to read 3 bytes from {0}"},
        {"missing packet", tga(0, 10, 0, 0, 0, 24, 0, {0x80, 1, 2, 3}), "Failed to read 1 bytes from {0}"},
    };
    testsupport::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir.file("bad.tga");
        testsupport::writeBytes(path, c.file);
        std::string expected = c.message;
        // Every message in the table must contain {0}, since replace throws when find returns
        // npos.
        expected.replace(expected.find("{0}"), 3, path);
        EXPECT_EQ(readError(path, io::FILEFORMAT_TGA), expected);
    }
}

TEST(ImageReader, RefusesOtherFileFormats)
{
    testsupport::TempDir dir;
    const std::string path = dir.file("x.gif");
    // The file exists and can be opened, so the error has to come from the format argument, not
    // from a missing file.
    testsupport::writeBytes(path, Bytes(64, 0));
    for (io::FileFormat ff : {io::FILEFORMAT_UNKNOWN, io::FILEFORMAT_DDS, io::FILEFORMAT_GIF, io::FILEFORMAT_RAW,
                              io::FileFormat(17)})
        EXPECT_EQ(readError(path, ff), "Unsupported image file format while reading " + path) << int(ff);
}

TEST(ImageReader, StoredFormatCopiesRowsUnchanged)
{
    // 4-bit BMP, 3 pixels wide: rows are copied as bytes, bottom row first in the file.
    Bytes file = bmp(40, 4);
    // Removes the two 4-byte rows that bmp() made. Three 4-bit pixels take 12 bits, which also pad
    // to 4 bytes, so the new rows fit the same layout and only the width field needs changing.
    file.resize(file.size() - 8);
    file.insert(file.end(), {0x12, 0x30, 0, 0, 0x45, 0x60, 0, 0});
    put32(file, 18, 3);
    testsupport::TempDir dir;
    testsupport::writeBytes(dir.file("p4.bmp"), file);
    lang::Ptr<img::ImageReader> r =
        new img::ImageReader(new io::FileInputStream(dir.file("p4.bmp")), io::FILEFORMAT_BMP);
    ASSERT_EQ(r->format(), SurfaceFormat(SurfaceFormat::P4));
    // The 0xEE fill shows which bytes the copy leaves alone: a row has a pitch of 4 but holds 2
    // bytes of pixels.
    Bytes out(8, 0xEE);
    r->readSurface(out.data(), 4, 3, 2, SurfaceFormat::P4, nullptr, SurfaceFormat::UNKNOWN, 0);
    // 3 pixels at 4 bits: two bytes per row, the rest of the pitch untouched.
    EXPECT_EQ(out, (Bytes{0x45, 0x60, 0xEE, 0xEE, 0x12, 0x30, 0xEE, 0xEE}));
}

// A destination palette of few entries is searched as far as its count, whichever way
// the file's pixels come: scanlines (BMP, TGA, JPEG) or a stored surface (PNG).
TEST(ImageReader, ADestinationPaletteOfFewEntriesIsSearchedNoFurther)
{
    testsupport::TempDir dir;
    ASSERT_TRUE(run(dir.path(), python() + " -c \"from PIL import Image\n"
                                           "i = Image.new('RGB', (4, 1))\n"
                                           "i.putdata([(250, 5, 5), (5, 250, 5), (5, 5, 250), (5, 5, 5)])\n"
                                           "for f in ('png', 'bmp', 'tga'): i.save('f.' + f)\n"
                                           "Image.new('RGB', (8, 8), (250, 0, 0)).save('f.jpg', quality=100)\""));
    // R8G8B8 entries, bytes B, G, R: black, red, green, blue; exactly four of them. No
    // pixel matches one exactly, so that every search runs to the count.
    const Bytes palette = {0, 0, 0, 0, 0, 255, 0, 255, 0, 255, 0, 0};
    struct Case
    {
        const char* file;
        io::FileFormat format;
        Bytes indices;
    };
    // Each index is the nearest palette entry: (250, 5, 5) is closest to red, entry 1, and (5, 5,
    // 5) to black, entry 0. The JPEG is 8 x 8 in plain red, hence 64 times 1.
    const Case cases[] = {
        {"f.png", io::FILEFORMAT_PNG, {1, 2, 3, 0}},
        {"f.bmp", io::FILEFORMAT_BMP, {1, 2, 3, 0}},
        {"f.tga", io::FILEFORMAT_TGA, {1, 2, 3, 0}},
        {"f.jpg", io::FILEFORMAT_JPG, Bytes(64, 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        lang::Ptr<img::ImageReader> r = new img::ImageReader(new io::FileInputStream(dir.file(c.file)), c.format);
        const int w = r->surfaceWidth(), h = r->surfaceHeight();
        Bytes out(size_t(w) * size_t(h), 0xEE);
        // P8 output takes one byte per pixel, so the pitch equals the width. The final 4 is the
        // number of entries, the one thing that tells the search where the 12-byte palette ends.
        r->readSurface(out.data(), w, w, h, SurfaceFormat::P8, palette.data(), SurfaceFormat::R8G8B8, 4);
        EXPECT_EQ(out, c.indices);
    }
}
