#include "ImageFixtures.h"

#include "img/ImageWriter.h"
#include "io/ByteArrayOutputStream.h"
#include "io/FileOutputStream.h"
#include "io/IOException.h"
#include "support/Files.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <tuple>

using namespace imagefixtures;
using img::SurfaceFormat;

namespace {

Bytes randomBytes(size_t n, unsigned seed)
{
    std::mt19937 gen(seed);
    Bytes b(n);
    for (auto& v : b)
        v = uint8_t(gen());
    return b;
}

Bytes writeToBytes(io::FileFormat ff, const Bytes& pixels, int w, int h, SurfaceFormat format)
{
    io::ByteArrayOutputStream out;
    img::ImageWriter::write(out, ff, pixels.data(), w, h, format, format);
    return out.data();
}

// A sink that fails once it has taken limit bytes.
class FailingOutput : public io::OutputStream
{
public:
    explicit FailingOutput(size_t limit) : io::OutputStream(lang::Ptr<io::OutputStream>()), m_limit(limit) {}
    int write(const void*, int size) override
    {
        if (m_taken + size_t(size) > m_limit)
            throw io::IOException(lang::Format("disk full"));
        m_taken += size_t(size);
        return size;
    }
    std::string toString() const override { return "failing"; }

private:
    size_t m_limit;
    size_t m_taken = 0;
};

} // namespace

TEST(ImageWriterPNG, DecodesBackWithImageMagick)
{
    struct Case
    {
        const char* what;
        SurfaceFormat::SurfaceFormatType format;
        Bytes pixels; // 2 x 2
        int colorType;
        Bytes rgba; // as ImageMagick reads the file
    };
    const Case cases[] = {
        {"A8B8G8R8", SurfaceFormat::A8B8G8R8, {1, 2, 3, 4, 250, 251, 252, 253, 0, 128, 255, 0, 9, 8, 7, 255}, 6,
         {1, 2, 3, 4, 250, 251, 252, 253, 0, 128, 255, 0, 9, 8, 7, 255}},
        // Channels widen to 8 bits; the source advances 2 bytes a pixel.
        {"R5G6B5", SurfaceFormat::R5G6B5, {0x00, 0xF8, 0xE0, 0x07, 0x1F, 0x00, 0x10, 0x84}, 2,
         {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 132, 130, 132, 255}},
        // Absent colour channels are written at full value.
        {"A8", SurfaceFormat::A8, {0, 64, 128, 255}, 6,
         {255, 255, 255, 0, 255, 255, 255, 64, 255, 255, 255, 128, 255, 255, 255, 255}},
    };
    testsupport::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes png = writeToBytes(io::FILEFORMAT_PNG, c.pixels, 2, 2, c.format);
        ASSERT_GT(png.size(), 29u);
        EXPECT_EQ(png[24], 8);
        EXPECT_EQ(png[25], c.colorType);
        testsupport::writeBytes(dir.file("w.png"), png);
        EXPECT_EQ(magickRGBA(dir.file("w.png")), c.rgba);
    }
}

TEST(ImageWriterPNG, LargerPictureRoundTrips)
{
    const int w = 37, h = 23;
    const Bytes pixels = randomBytes(size_t(w) * h * 4, 3);
    testsupport::TempDir dir;
    {
        io::FileOutputStream out(dir.file("big.png"));
        img::ImageWriter::write(out, io::FILEFORMAT_PNG, pixels.data(), w, h, SurfaceFormat::A8B8G8R8,
                                SurfaceFormat::A8B8G8R8);
    }
    EXPECT_EQ(magickRGBA(dir.file("big.png")), pixels);
    // Our own reader agrees.
    EXPECT_EQ(readRGBA(dir.file("big.png"), io::FILEFORMAT_PNG).rgba, pixels);
}

TEST(ImageWriterJPEG, BaselineQuality100DecodesWithDjpeg)
{
    const int w = 40, h = 24;
    Bytes pixels;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            pixels.insert(pixels.end(), {uint8_t(x * 6), uint8_t(y * 10), uint8_t(200 - x * 2), 255});
    const Bytes jpg = writeToBytes(io::FILEFORMAT_JPG, pixels, w, h, SurfaceFormat::A8B8G8R8);
    // Markers: SOF0 (baseline) with 8-bit samples, 3 components; every quantiser 1 at quality 100.
    bool sof0 = false;
    int tables = 0;
    for (size_t i = 2; i + 4 < jpg.size() && jpg[i] == 0xFF && jpg[i + 1] != 0xDA;) {
        const uint8_t marker = jpg[i + 1];
        const size_t length = size_t(jpg[i + 2]) << 8 | jpg[i + 3];
        if (marker == 0xC0) {
            sof0 = true;
            EXPECT_EQ(jpg[i + 4], 8);
            EXPECT_EQ((int(jpg[i + 5]) << 8 | jpg[i + 6]), h);
            EXPECT_EQ((int(jpg[i + 7]) << 8 | jpg[i + 8]), w);
            EXPECT_EQ(jpg[i + 9], 3);
        } else if (marker == 0xDB) {
            for (size_t t = i + 4; t < i + 2 + length; t += 65) {
                ++tables;
                EXPECT_EQ(Bytes(jpg.begin() + ptrdiff_t(t) + 1, jpg.begin() + ptrdiff_t(t) + 65), Bytes(64, 1));
            }
        }
        EXPECT_TRUE(marker != 0xC1 && marker != 0xC2) << "not baseline";
        i += 2 + length;
    }
    EXPECT_TRUE(sof0);
    EXPECT_EQ(tables, 2);

    testsupport::TempDir dir;
    testsupport::writeBytes(dir.file("w.jpg"), jpg);
    const Bytes decoded = magickRGBA(dir.file("w.jpg"));
    EXPECT_LE(maxDifference(decoded, pixels), 8);
    ASSERT_EQ(testsupport::runCommand("djpeg -pnm '" + dir.file("w.jpg") + "' > /dev/null"), 0);
}

// Compressed pixels are decoded before they are written: an 8 x 8 DXT1 image of one
// red block and three blue ones reads back as such (JPEG, which blurs the edges between
// colours, gets red blocks only).
TEST(ImageWriter, CompressedPixelsAreDecodedFirst)
{
    const Bytes red = {0x00, 0xF8, 0x00, 0x00, 0, 0, 0, 0};
    const Bytes blue = {0x1F, 0x00, 0x00, 0x00, 0, 0, 0, 0};
    testsupport::TempDir dir;
    for (auto [ff, name, tolerance] : {std::tuple{io::FILEFORMAT_PNG, "w.png", 0}, {io::FILEFORMAT_JPG, "w.jpg", 8}}) {
        SCOPED_TRACE(name);
        const bool png = ff == io::FILEFORMAT_PNG;
        Bytes dxt = red;
        for (int i = 0; i < 3; ++i)
            dxt.insert(dxt.end(), png ? blue.begin() : red.begin(), png ? blue.end() : red.end());
        testsupport::writeBytes(dir.file(name), writeToBytes(ff, dxt, 8, 8, SurfaceFormat::DXT1));
        const Bytes decoded = magickRGBA(dir.file(name));
        ASSERT_EQ(decoded.size(), 8u * 8u * 4u);
        Bytes expected;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) {
                const Bytes pixel = (x < 4 && y < 4) || !png ? Bytes{255, 0, 0, 255} : Bytes{0, 0, 255, 255};
                expected.insert(expected.end(), pixel.begin(), pixel.end());
            }
        EXPECT_LE(maxDifference(decoded, expected), tolerance);
    }
}

TEST(ImageWriter, RawAndUnsupportedFormats)
{
    const Bytes dxt = randomBytes(32, 9);
    EXPECT_EQ(writeToBytes(io::FILEFORMAT_RAW, dxt, 5, 5, SurfaceFormat::DXT1), dxt);
    for (auto [ff, name] : {std::pair{io::FILEFORMAT_BMP, "BMP"}, {io::FILEFORMAT_WEBP, "WEBP"}}) {
        try {
            writeToBytes(ff, dxt, 1, 1, SurfaceFormat::A8B8G8R8);
            ADD_FAILURE() << name;
        } catch (const io::IOException& e) {
            EXPECT_EQ(std::string(e.what()), std::string("Unsupported ImageWriter file format ") + name);
        }
    }
}

// A failing stream's own exception comes out, after the libraries are freed.
TEST(ImageWriter, StreamErrorsPropagateUnchanged)
{
    // Large enough that libjpeg empties its 16 KiB buffer before the end.
    const int w = 128, h = 128;
    const Bytes pixels = randomBytes(size_t(w) * h * 4, 4);
    ASSERT_GT(writeToBytes(io::FILEFORMAT_JPG, pixels, w, h, SurfaceFormat::A8B8G8R8).size(), 20000u);
    for (io::FileFormat ff : {io::FILEFORMAT_PNG, io::FILEFORMAT_JPG, io::FILEFORMAT_RAW}) {
        for (size_t limit : {size_t(0), size_t(100), size_t(20000)}) {
            SCOPED_TRACE(std::to_string(int(ff)) + " " + std::to_string(limit));
            FailingOutput out(limit);
            try {
                img::ImageWriter::write(out, ff, pixels.data(), w, h, SurfaceFormat::A8B8G8R8,
                                        SurfaceFormat::A8B8G8R8);
                ADD_FAILURE() << "no exception";
            } catch (const io::IOException& e) {
                EXPECT_STREQ(e.what(), "disk full");
            }
        }
    }
}

TEST(ImageWriter, LibraryErrorsBecomeExceptions)
{
    const Bytes none(4, 0);
    for (io::FileFormat ff : {io::FILEFORMAT_PNG, io::FILEFORMAT_JPG}) {
        SCOPED_TRACE(int(ff));
        io::ByteArrayOutputStream out;
        // A picture without pixels is refused by the library.
        EXPECT_THROW(img::ImageWriter::write(out, ff, none.data(), 0, 1, SurfaceFormat::A8B8G8R8,
                                             SurfaceFormat::A8B8G8R8),
                     io::IOException);
    }
}

// Rows of pixels smaller than a byte take whole bytes: an odd-width P4 row ends on a
// byte of its own, and the writers read no further than the rows of the picture.
TEST(ImageWriter, SubBytePixelRowsAreWholeBytes)
{
    struct Case
    {
        int w, h;
        size_t rowBytes;
    };
    const Case cases[] = {{3, 1, 2}, {5, 2, 3}, {1, 3, 1}, {4, 2, 2}};
    testsupport::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        const SurfaceFormat p4(SurfaceFormat::P4);
        EXPECT_EQ(size_t(p4.getMemoryUsage(c.w, c.h)), c.rowBytes * size_t(c.h));
        // Exactly the picture's bytes, so that a read past them is seen.
        const Bytes pixels = randomBytes(c.rowBytes * size_t(c.h), 11);
        EXPECT_EQ(writeToBytes(io::FILEFORMAT_RAW, pixels, c.w, c.h, p4), pixels);
        // Without a palette every pixel is all ones: opaque white.
        for (auto [ff, name] : {std::pair{io::FILEFORMAT_PNG, "w.png"}, {io::FILEFORMAT_JPG, "w.jpg"}}) {
            testsupport::writeBytes(dir.file(name), writeToBytes(ff, pixels, c.w, c.h, p4));
            EXPECT_EQ(magickRGBA(dir.file(name)), Bytes(size_t(c.w) * size_t(c.h) * 4, 255)) << name;
        }
    }
}

// A size that no image can have fails as an I/O error before the libraries or any
// buffer are made, and the stream gets nothing.
TEST(ImageWriter, SizesNoImageCanHaveFailBeforeAnythingIsMade)
{
    const Bytes pixels(64, 0);
    const std::pair<int, int> sizes[] = {{-4, 4}, {4, -4}, {-1, -1}, {65536, 65536}, {2147483647, 1}};
    for (io::FileFormat ff : {io::FILEFORMAT_PNG, io::FILEFORMAT_JPG, io::FILEFORMAT_RAW}) {
        for (auto [w, h] : sizes) {
            SCOPED_TRACE(std::to_string(int(ff)) + " " + std::to_string(w) + "x" + std::to_string(h));
            io::ByteArrayOutputStream out;
            try {
                img::ImageWriter::write(out, ff, pixels.data(), w, h, SurfaceFormat::A8B8G8R8,
                                        SurfaceFormat::A8B8G8R8);
                ADD_FAILURE() << "written";
            } catch (const io::IOException& e) {
                EXPECT_EQ(std::string(e.what()), "Image of " + std::to_string(w) + "x" + std::to_string(h) +
                                                     " pixels cannot be saved to \"" + out.toString() + "\"");
            } catch (const std::exception& e) {
                ADD_FAILURE() << e.what();
            }
            EXPECT_TRUE(out.data().empty());
        }
    }
}
