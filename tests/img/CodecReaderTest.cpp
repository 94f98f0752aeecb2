// PNG, JPEG and WebP through their libraries, against the tools' own decoders.
#include "ImageFixtures.h"

#include "img/ImageReader.h"
#include "io/ByteArrayInputStream.h"
#include "io/FileInputStream.h"
#include "io/IOException.h"
#include "support/Files.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cstring>
#include <sstream>
#include <string>

using namespace imagefixtures;
using img::SurfaceFormat;

namespace {

// The double quote opened after -c is still open at the end: each command adds its own Python
// statements and closes it with \". The seed is fixed, so each run gets the same 13 x 7 RGBA
// image, and 364 is 13 * 7 * 4 bytes.
constexpr const char* PIL_RANDOM = "{py} -c \"import random; from PIL import Image; r = random.Random(5); "
                                   "im = Image.frombytes('RGBA', (13, 7), bytes(r.randrange(256) for _ in range(364))); ";

// Fills in {py} and {pil} wherever they occur; other placeholders such as {noise} stay for the
// caller. Each search restarts at the front of the string, so a value that held its own key would
// loop forever.
std::string expand(std::string c)
{
    for (auto [key, value] : {std::pair<std::string, std::string>{"{py}", python()}, {"{pil}", PIL_RANDOM}}) {
        for (size_t at; (at = c.find(key)) != std::string::npos;)
            c.replace(at, key.size(), value);
    }
    // The text put in for {pil} starts with {py}, and the loop above handles {py} before {pil}, so
    // a command with {pil} still holds {py} here.
    for (size_t at; (at = c.find("{py}")) != std::string::npos;)
        c.replace(at, 4, python());
    return c;
}

// Pixels of a binary PPM (P6) or PAM (P7) as bytes R, G, B, A.
Bytes netpbmRGBA(const Bytes& file, int& width, int& height)
{
    std::string text(file.begin(), file.end());
    std::istringstream in(text);
    std::string magic;
    in >> magic;
    int depth = 3, maxval = 0;
    if (magic == "P6") {
        in >> width >> height >> maxval;
    } else {
        // A PAM header is a list of key and value words up to ENDHDR. The TUPLTYPE value is read
        // into key itself just to step over it; otherwise it would be taken for the next key.
        for (std::string key; in >> key && key != "ENDHDR";) {
            if (key == "WIDTH") in >> width;
            else if (key == "HEIGHT") in >> height;
            else if (key == "DEPTH") in >> depth;
            else if (key == "MAXVAL") in >> maxval;
            else if (key == "TUPLTYPE") in >> key;
        }
    }
    // One whitespace byte separates the header from the pixels. Skipping more would swallow pixel
    // bytes that happen to equal a space or newline, and shift the samples after them.
    in.get();
    const size_t start = size_t(in.tellg());
    Bytes rgba;
    for (size_t i = 0; i < size_t(width) * size_t(height); ++i) {
        // Samples are taken as one byte each, with at least three per pixel. In a 13-wide PAM of
        // depth 4, pixel (2, 1) is i = 15 and lies 60 bytes after start.
        const uint8_t* p = file.data() + start + i * size_t(depth);
        rgba.insert(rgba.end(), {p[0], p[1], p[2], depth == 4 ? p[3] : uint8_t(255)});
    }
    return rgba;
}

// A stream over bytes that throws instead of delivering bytes past limit.
class BreakingStream : public io::InputStream
{
public:
    BreakingStream(Bytes data, size_t limit)
        : io::InputStream(lang::Ptr<io::InputStream>()), m_data(std::move(data)), m_limit(limit), m_pos(0)
    {
    }
    // Clips the request to the bytes left, so the end of the data gives 0. A request that would
    // cross the limit throws before a byte is copied and leaves m_pos alone: with enough data,
    // limit 60 and m_pos 50, asking for 10 works and asking for 11 throws.
    int read(void* buffer, int size) override
    {
        const size_t n = std::min(size_t(size), m_data.size() - m_pos);
        if (m_pos + n > m_limit)
            throw io::IOException(lang::Format("stream broke"));
        std::memcpy(buffer, m_data.data() + m_pos, n);
        m_pos += n;
        return int(n);
    }
    int skip(int count) override { return count; }
    bool seek(int, SeekMode) override { return false; }
    int available() const override { return -1; }
    std::string toString() const override { return "breaking"; }

private:
    Bytes m_data;
    size_t m_limit;
    size_t m_pos;
};

} // namespace

TEST(ImageReaderPNG, EveryColourTypeMatchesImageMagick)
{
    struct Case
    {
        const char* command; // makes f.png
        int colorType, depth, interlace;
        SurfaceFormat::SurfaceFormatType stored;
        // When false, alpha is left out of the comparison and has to be 255 throughout. The rows
        // with a single transparent colour rely on this: ImageMagick makes those pixels
        // transparent, while the reader keeps them opaque.
        bool alphaFromTool;
        // Largest difference accepted. Only the 16-bit rows allow 1, for the step down to 8 bits;
        // the others must match exactly.
        int tolerance;
    };
    const char* noise = "convert -size 13x7 xc: +noise Random ";
    // The stored format depends on more than the colour type. A palette image stays P8 at 8 bits,
    // but below that it is expanded to B8G8R8, or to A8B8G8R8 when its entries carry alpha. Greys
    // without an alpha channel end up as L8 at each depth.
    const Case cases[] = {
        {"{pil}im.convert('1').save('f.png')\"", 0, 1, 0, SurfaceFormat::L8, false, 0},
        {"{noise}-colorspace Gray -define png:bit-depth=2 -define png:color-type=0 f.png", 0, 2, 0, SurfaceFormat::L8,
         false, 0},
        {"{noise}-colorspace Gray -define png:bit-depth=4 -define png:color-type=0 f.png", 0, 4, 0, SurfaceFormat::L8,
         false, 0},
        {"{pil}im.convert('L').save('f.png')\"", 0, 8, 0, SurfaceFormat::L8, false, 0},
        {"{noise}-colorspace Gray -depth 16 -define png:color-type=0 f.png", 0, 16, 0, SurfaceFormat::L8, false, 1},
        {"{pil}im.convert('RGB').save('f.png')\"", 2, 8, 0, SurfaceFormat::B8G8R8, false, 0},
        {"{noise}-depth 16 PNG48:f.png", 2, 16, 0, SurfaceFormat::B8G8R8, false, 1},
        {"{pil}im.convert('RGB').quantize(2).save('f.png', bits=1)\"", 3, 1, 0, SurfaceFormat::B8G8R8, false, 0},
        {"{pil}im.convert('RGB').quantize(4).save('f.png', bits=2)\"", 3, 2, 0, SurfaceFormat::B8G8R8, false, 0},
        {"{pil}im.convert('RGB').quantize(16).save('f.png', bits=4)\"", 3, 4, 0, SurfaceFormat::B8G8R8, false, 0},
        {"{pil}im.convert('RGB').quantize(200).save('f.png')\"", 3, 8, 0, SurfaceFormat::P8, true, 0},
        {"{pil}im.convert('LA').save('f.png')\"", 4, 8, 0, SurfaceFormat::A8L8, true, 0},
        {"{noise}-colorspace Gray -alpha on -channel A -fx 'i/13' +channel -depth 16 -define png:color-type=4 f.png",
         4, 16, 0, SurfaceFormat::A8L8, true, 1},
        {"{pil}im.save('f.png')\"", 6, 8, 0, SurfaceFormat::A8B8G8R8, true, 0},
        {"{noise}-alpha on -channel A -fx 'i/13' +channel -depth 16 PNG64:f.png", 6, 16, 0, SurfaceFormat::A8B8G8R8,
         true, 1},
        // Transparency: per palette entry, expanded to alpha below 8 bits, a colour that keeps no alpha otherwise.
        {"{pil}im.convert('RGB').quantize(4).save('f.png', bits=2, transparency=1)\"", 3, 2, 0,
         SurfaceFormat::A8B8G8R8, true, 0},
        {"{pil}im.convert('RGB').quantize(200).save('f.png', transparency=bytes(range(0, 200, 2)))\"", 3, 8, 0,
         SurfaceFormat::P8, true, 0},
        {"{pil}c = im.convert('RGB'); c.save('f.png', transparency=c.getpixel((0, 0)))\"", 2, 8, 0,
         SurfaceFormat::B8G8R8, false, 0},
        {"{pil}c = im.convert('L'); c.save('f.png', transparency=c.getpixel((0, 0)))\"", 0, 8, 0, SurfaceFormat::L8,
         false, 0},
        // Interlaced.
        {"{noise}-interlace PNG PNG24:f.png", 2, 8, 1, SurfaceFormat::B8G8R8, false, 0},
        {"{noise}-colors 10 -interlace PNG PNG8:f.png", 3, 8, 1, SurfaceFormat::P8, true, 0},
        {"{noise}-colorspace Gray -define png:bit-depth=1 -define png:color-type=0 -interlace PNG f.png", 0, 1, 1,
         SurfaceFormat::L8, false, 0},
    };
    for (const Case& c : cases) {
        std::string command = c.command;
        for (size_t at; (at = command.find("{noise}")) != std::string::npos;)
            command.replace(at, 7, noise);
        SCOPED_TRACE(command);
        testsupport::TempDir dir;
        ASSERT_TRUE(run(dir.path(), expand(command)));
        const Bytes file = testsupport::readBytes(dir.file("f.png"));
        ASSERT_GT(file.size(), 29u);
        // After the 8-byte signature, 8 bytes of chunk length and type, and 4 bytes each for width
        // and height, the IHDR chunk has the bit depth at 24, the colour type at 25 and the
        // interlace method at 28. Without this check, a tool that picks another encoding would
        // leave the row's case untested.
        ASSERT_EQ((std::vector<int>{file[25], file[24], file[28]}), (std::vector<int>{c.colorType, c.depth, c.interlace}))
            << "the tool made another kind of PNG";
        const Image image = readRGBA(dir.file("f.png"), io::FILEFORMAT_PNG);
        EXPECT_EQ(image.format, SurfaceFormat(c.stored)) << image.format.toString();
        EXPECT_EQ(image.width, 13);
        EXPECT_EQ(image.height, 7);
        EXPECT_LE(maxDifference(image.rgba, magickRGBA(dir.file("f.png")), c.alphaFromTool), c.tolerance);
        if (!c.alphaFromTool) {
            for (size_t i = 3; i < image.rgba.size(); i += 4) {
                ASSERT_EQ(image.rgba[i], 255);
            }
        }
    }
}

// Reads the palette and the indices separately instead of as converted colours. Pillow writes the
// same two things as raw files from the image object it saved, so the PNG decode is checked
// against data that did not pass through PNG.
TEST(ImageReaderPNG, PaletteKeepsIndicesAndAlpha)
{
    testsupport::TempDir dir;
    ASSERT_TRUE(run(dir.path(), expand("{pil}p = im.convert('RGB').quantize(200); "
                                       "p.save('f.png', transparency=bytes(range(0, 200, 2))); "
                                       "open('i.raw', 'wb').write(p.tobytes()); "
                                       "open('p.raw', 'wb').write(bytes(p.getpalette()[:600]))\"")));
    lang::Ptr<img::ImageReader> r =
        new img::ImageReader(new io::FileInputStream(dir.file("f.png")), io::FILEFORMAT_PNG);
    ASSERT_EQ(r->format(), SurfaceFormat(SurfaceFormat::P8));
    ASSERT_EQ(r->paletteFormat(), SurfaceFormat(SurfaceFormat::A8R8G8B8));
    const Bytes rgb = testsupport::readBytes(dir.file("p.raw"));
    const uint8_t* palette = static_cast<const uint8_t*>(r->paletteData());
    for (int i = 0; i < 256; ++i) {
        SCOPED_TRACE(i);
        // Entries come back as B, G, R, A while p.raw holds R, G, B. The transparency list has 100
        // values, 0, 2 and so on up to 198, so entry 50 has alpha 100 and entry 150 has 255.
        // Entries from 200 on, past the requested colours, must be opaque white.
        const Bytes expected = i < 200 ? Bytes{rgb[size_t(i) * 3 + 2], rgb[size_t(i) * 3 + 1], rgb[size_t(i) * 3],
                                               uint8_t(i < 100 ? 2 * i : 255)}
                                       : Bytes{255, 255, 255, 255};
        ASSERT_EQ(Bytes(palette + i * 4, palette + i * 4 + 4), expected);
    }
    Bytes indices(13 * 7, 0);
    // A P8 target with no palette asks for the indices as stored. The pitch is 13, one byte per
    // pixel with no padding, so the result can be compared with i.raw whole.
    r->readSurface(indices.data(), 13, 13, 7, SurfaceFormat::P8, nullptr, SurfaceFormat::UNKNOWN, 0);
    EXPECT_EQ(indices, testsupport::readBytes(dir.file("i.raw")));
}

TEST(ImageReaderJPEG, PixelsMatchDjpeg)
{
    struct Case
    {
        const char* options;
    };
    const Case cases[] = {{"-quality 90"}, {"-progressive"}, {"-sample 1x1 -restart 1"}, {"-optimize -quality 40"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        testsupport::TempDir dir;
        // The reference is djpeg's output for the same f.jpg, not f.ppm, so the loss from JPEG
        // compression does not count as a difference.
        ASSERT_TRUE(run(dir.path(), "convert -size 37x19 gradient:red-blue -swirl 90 f.ppm && cjpeg " +
                                        std::string(c.options) + " f.ppm > f.jpg && djpeg -pnm f.jpg > d.ppm"));
        const Image image = readRGBA(dir.file("f.jpg"), io::FILEFORMAT_JPG);
        EXPECT_EQ(image.format, SurfaceFormat(SurfaceFormat::B8G8R8));
        int w = 0, h = 0;
        const Bytes expected = netpbmRGBA(testsupport::readBytes(dir.file("d.ppm")), w, h);
        EXPECT_EQ(image.width, w);
        EXPECT_EQ(image.height, h);
        EXPECT_LE(maxDifference(image.rgba, expected), 2);
    }
}

TEST(ImageReaderJPEG, BadFilesFailNamingTheStream)
{
    testsupport::TempDir dir;
    ASSERT_TRUE(run(dir.path(), "convert -size 64x64 xc: +noise Random f.ppm && cjpeg f.ppm > f.jpg && "
                                "cjpeg -grayscale f.ppm > grey.jpg && : > empty.jpg"));
    const Bytes good = testsupport::readBytes(dir.file("f.jpg"));
    testsupport::writeBytes(dir.file("header.jpg"), Bytes(good.begin(), good.begin() + 100));
    Bytes garbage = good;
    // Bytes 0 and 1, the start-of-image marker, stay intact. The file still begins like a JPEG and
    // goes wrong at the next marker.
    for (size_t i = 2; i < 40; ++i)
        garbage[i] = 0x5A;
    testsupport::writeBytes(dir.file("garbage.jpg"), garbage);
    // grey.jpg is a valid file, but a greyscale one, which the reader is expected to refuse with
    // the same message as the broken ones.
    for (const char* name : {"grey.jpg", "empty.jpg", "header.jpg", "garbage.jpg"}) {
        SCOPED_TRACE(name);
        const std::string path = dir.file(name);
        EXPECT_EQ(readError(path, io::FILEFORMAT_JPG), "JPEG " + path + " reading failed");
    }
    // Cut after the header: the source ends the data with an end-of-image marker.
    testsupport::writeBytes(dir.file("cut.jpg"), Bytes(good.begin(), good.end() - 400));
    EXPECT_EQ(readError(dir.file("cut.jpg"), io::FILEFORMAT_JPG), "");
}

TEST(ImageReaderWebP, PixelsMatchDwebp)
{
    struct Case
    {
        const char* command; // makes f.webp and d.pam
        SurfaceFormat::SurfaceFormatType stored;
    };
    const Case cases[] = {
        {"{pil}im.save('s.png')\" && cwebp -quiet -lossless s.png -o f.webp", SurfaceFormat::A8B8G8R8},
        {"{pil}im.save('s.png')\" && cwebp -quiet -q 70 -alpha_q 50 s.png -o f.webp", SurfaceFormat::A8B8G8R8},
        {"{pil}im.convert('RGB').save('s.png')\" && cwebp -quiet -q 70 s.png -o f.webp", SurfaceFormat::B8G8R8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        testsupport::TempDir dir;
        // The \" in each command ends the Python string, so cwebp and dwebp run as further shell
        // steps. PAM output keeps the alpha channel, which a PPM would drop.
        ASSERT_TRUE(run(dir.path(), expand(std::string(c.command) + " && dwebp -quiet f.webp -pam -o d.pam")));
        const Image image = readRGBA(dir.file("f.webp"), io::FILEFORMAT_WEBP);
        EXPECT_EQ(image.format, SurfaceFormat(c.stored));
        int w = 0, h = 0;
        const Bytes expected = netpbmRGBA(testsupport::readBytes(dir.file("d.pam")), w, h);
        EXPECT_EQ(image.width, w);
        EXPECT_EQ(image.height, h);
        EXPECT_EQ(maxDifference(image.rgba, expected), 0);
    }
}

TEST(ImageReaderWebP, BadFilesFail)
{
    testsupport::TempDir dir;
    ASSERT_TRUE(run(dir.path(), expand("{pil}im.save('s.png')\" && cwebp -quiet -lossless s.png -o f.webp")));
    const Bytes good = testsupport::readBytes(dir.file("f.webp"));
    testsupport::writeBytes(dir.file("cut.webp"), Bytes(good.begin(), good.begin() + good.size() / 2));
    testsupport::writeBytes(dir.file("png.webp"), testsupport::readBytes(dir.file("s.png")));
    testsupport::writeBytes(dir.file("empty.webp"), {});
    for (const char* name : {"cut.webp", "png.webp", "empty.webp"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(readError(dir.file(name), io::FILEFORMAT_WEBP), "Loading WebP image failed");
    }
}

// Cut and damaged files of every format fail with the reader's error, never a crash.
TEST(ImageReader, TruncatedAndCorruptFilesFail)
{
    testsupport::TempDir dir;
    ASSERT_TRUE(run(dir.path(), expand("{pil}im.save('f.png'); im.convert('RGB').save('f.bmp')\" && "
                                       "cwebp -quiet -lossless f.png -o f.webp && "
                                       "convert -size 24x16 gradient:red-blue f.ppm && cjpeg f.ppm > f.jpg && "
                                       "{py} " + script() + " tga f.tga 24 1 0 13 7 1 && " +
                                       python() + " " + script() + " pvr3 f.pvr 32 0x08080808 0x61626772 8 4 3 1")));
    struct Case
    {
        const char* file;
        io::FileFormat format;
        size_t tail; // bytes at the end the reader never needs
    };
    // The last 12 bytes of a PNG are its empty IEND chunk: 4 of length, 4 of type and 4 of
    // checksum. A cut inside them still leaves the whole image, so those cuts are not tried.
    const Case cases[] = {
        {"f.bmp", io::FILEFORMAT_BMP, 0}, {"f.tga", io::FILEFORMAT_TGA, 0},   {"f.png", io::FILEFORMAT_PNG, 12},
        {"f.jpg", io::FILEFORMAT_JPG, 0}, {"f.webp", io::FILEFORMAT_WEBP, 0}, {"f.pvr", io::FILEFORMAT_PVR, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const Bytes good = testsupport::readBytes(dir.file(c.file));
        ASSERT_EQ(readError(dir.file(c.file), c.format), "");
        const std::string path = dir.file(std::string("bad-") + c.file);
        const bool named = c.format != io::FILEFORMAT_WEBP;
        // The step is more than a 29th of the size, so there are at most 29 cuts, and the + 1
        // keeps it above zero for tiny files. A 290-byte file is cut at 0, 11, 22 and so on; the
        // cut at 0 tests an empty file.
        for (size_t cut = 0; cut + c.tail < good.size(); cut += good.size() / 29 + 1) {
            testsupport::writeBytes(path, Bytes(good.begin(), good.begin() + ptrdiff_t(cut)));
            const std::string error = readError(path, c.format);
            // A JPEG cut after its header decodes what it has.
            if (c.format == io::FILEFORMAT_JPG && error.empty())
                continue;
            EXPECT_NE(error, "") << "cut at " << cut;
            if (named) {
                EXPECT_NE(error.find(path), std::string::npos) << error;
            }
        }
        for (size_t at = 0; at < good.size(); at += good.size() / 31 + 1) {
            Bytes bad = good;
            bad[at] ^= 0xA5;
            testsupport::writeBytes(path, bad);
            const std::string error = readError(path, c.format);
            // A changed byte can still leave a readable file, for example when it is just a pixel
            // value, so success is accepted too. What is checked is that an error, if there is
            // one, names the file.
            if (named && !error.empty()) {
                EXPECT_NE(error.find(path), std::string::npos) << error;
            }
        }
    }
    // A damaged PNG data byte fails the checksum.
    Bytes png = testsupport::readBytes(dir.file("f.png"));
    // Counting from the end, 12 bytes are IEND and 4 more the checksum of the chunk before it, so
    // byte 20 from the end lies in that chunk's data while its stored checksum stays as it was.
    png[png.size() - 20] ^= 1;
    testsupport::writeBytes(dir.file("crc.png"), png);
    // rfind with position 0 can match only at the start, so this tests for a prefix and leaves the
    // wording of libpng's own message open.
    EXPECT_EQ(readError(dir.file("crc.png"), io::FILEFORMAT_PNG).rfind("png_read failed while loading \"" +
                                                                           dir.file("crc.png") + "\": ",
                                                                       0),
              0u);
}

// Stream failures never unwind through libpng or libjpeg.
TEST(ImageReader, StreamExceptionsLeaveTheLibrariesCleanly)
{
    testsupport::TempDir dir;
    ASSERT_TRUE(run(dir.path(), expand("{pil}im.save('f.png')\" && convert -size 128x128 xc: +noise Random f.ppm && "
                                       "cjpeg f.ppm > f.jpg")));
    struct Case
    {
        const char* file;
        io::FileFormat format;
        size_t limit;
        const char* message;
    };
    // Limit 8 lets the PNG signature through and nothing more; 60 goes past the 33 bytes of
    // signature and IHDR. The PNG rows expect the stream's own message back, the JPEG rows the
    // reader's message with the stream's name in it.
    const Case cases[] = {
        {"f.png", io::FILEFORMAT_PNG, 8, "stream broke"},
        {"f.png", io::FILEFORMAT_PNG, 60, "stream broke"},
        {"f.jpg", io::FILEFORMAT_JPG, 0, "JPEG breaking reading failed"},
        {"f.jpg", io::FILEFORMAT_JPG, 4096, "JPEG breaking reading failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + std::to_string(c.limit));
        lang::Ptr<io::InputStream> in = new BreakingStream(testsupport::readBytes(dir.file(c.file)), c.limit);
        try {
            lang::Ptr<img::ImageReader> r = new img::ImageReader(in, c.format);
            Bytes out(size_t(r->surfaceWidth()) * size_t(r->surfaceHeight()) * 4);
            r->readSurface(out.data(), r->surfaceWidth() * 4, r->surfaceWidth(), r->surfaceHeight(),
                           SurfaceFormat::A8B8G8R8, nullptr, SurfaceFormat::UNKNOWN, 0);
            ADD_FAILURE() << "no exception";
        } catch (const io::IOException& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

// Every file type has one surface here; asking for a second one fails cleanly.
TEST(ImageReader, SecondSurfaceFails)
{
    testsupport::TempDir dir;
    ASSERT_TRUE(run(dir.path(), expand("{pil}im.save('f.png'); im.convert('RGB').save('f.bmp')\" && "
                                       "cwebp -quiet f.png -o f.webp && convert -size 8x8 xc: +noise Random f.ppm && "
                                       "cjpeg f.ppm > f.jpg")));
    struct Case
    {
        const char* file;
        io::FileFormat format;
        const char* message; // {0} is the path
    };
    // The second call ends differently by format: PNG and WebP report that nothing is left, JPEG
    // gives its general error, and BMP goes on to ask for 40 more bytes, the size of a bitmap info
    // header.
    const Case cases[] = {
        {"f.png", io::FILEFORMAT_PNG, "No surface left to read in {0}"},
        {"f.webp", io::FILEFORMAT_WEBP, "No surface left to read in {0}"},
        {"f.jpg", io::FILEFORMAT_JPG, "JPEG {0} reading failed"},
        {"f.bmp", io::FILEFORMAT_BMP, "Failed to read 40 bytes from {0}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = dir.file(c.file);
        lang::Ptr<img::ImageReader> r = new img::ImageReader(new io::FileInputStream(path), c.format);
        const int w = r->surfaceWidth(), h = r->surfaceHeight();
        Bytes out(size_t(w) * size_t(h) * 4);
        // Stays outside the try: an exception from this first read fails the test instead of being
        // compared with the message meant for the second.
        r->readSurface(out.data(), w * 4, w, h, SurfaceFormat::A8B8G8R8, nullptr, SurfaceFormat::UNKNOWN, 0);
        std::string expected = c.message;
        expected.replace(expected.find("{0}"), 3, path);
        try {
            r->readSurface(out.data(), w * 4, w, h, SurfaceFormat::A8B8G8R8, nullptr, SurfaceFormat::UNKNOWN, 0);
            ADD_FAILURE() << "no exception";
        } catch (const io::IOException& e) {
            EXPECT_EQ(e.what(), expected);
        }
    }
}
