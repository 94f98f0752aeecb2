/*
 * Checks that a capture returns the current target's pixels, top row first, to a file, a stream or
 * an image, and that requests which cannot succeed leave no trace. Tests draw known colours,
 * capture them and compare bytes; for images the bytes come from the shadow copies, so shadowing
 * must be on before the capture. The failure tests look at the order of work: size and format have
 * to be checked before pixels are read, a file is opened or an image is created.
 */
#include "GlesResTest.h"

#include "gr/Image.h"
#include "gr/Texture.h"
#include "gr/gles2/GL_Texture.h"
#include "io/ByteArrayOutputStream.h"
#include "io/IOException.h"
#include "support/Files.h"
#include "support/gl/GlCalls.h"

#include <sstream>
#include <stdexcept>
#include <string>

namespace glrestest {
namespace {

using CaptureTest = GlesResTest;
using SF = img::SurfaceFormat;

// A 2 x 2 target: green, blue on top; red, white below. As RGBA rows, top row first.
const Bytes kQuad = {0, 255, 0, 255, 0, 0, 255, 255, 255, 0, 0, 255, 255, 255, 255, 255};

// Colours are given as ARGB numbers, so 0xff0000ff is blue and appears as the bytes 0, 0, 255, 255
// in kQuad. The clear to black comes first, so a rectangle that is not drawn shows up as a wrong
// pixel.
void drawQuad(gr::Context& c)
{
    c.clear(0xff000000u, true, false, false);
    c.fillRect2D(0xff00ff00u, 0, 0, 1, 1);
    c.fillRect2D(0xff0000ffu, 1, 0, 1, 1);
    c.fillRect2D(0xffff0000u, 0, 1, 1, 1);
    c.fillRect2D(0xffffffffu, 1, 1, 1, 1);
}

// Returns no bytes when the image has no GL texture or too few shadow copies, so the caller's
// comparison fails instead of reading past the list.
Bytes shadowBytes(gr::Image* image, size_t index = 0)
{
    const auto* t = dynamic_cast<gr::gles2::GL_Texture*>(image->getTexture());
    if (!t || t->shadows().size() <= index)
        return {};
    const auto& s = *t->shadows()[index];
    return Bytes(s.data.get(), s.data.get() + s.format.getMemoryUsage(s.width, s.height));
}

TEST_F(CaptureTest, TwoByTwoCapturesReadBackTopRowFirstInEveryFormat)
{
    makeContext(2, 2);
    drawQuad(*context);
    for (const char* name : {"c.raw", "c.png", "c.jpg"})
        context->capture(dir.file(name));

    // glReadPixels delivers the bottom row first, so equality with kQuad shows that the capture
    // turned the rows over.
    EXPECT_EQ(testsupport::readBytes(dir.file("c.raw")), kQuad);

    // PIL decodes the PNG exactly; of the JPEG, the luma survives a 2 x 2 picture, and
    // quality 100 makes every quantisation step 1.
    std::string out;
    // One script does all the decoding. It writes the PNG pixels to png.rgba and prints two lines,
    // the summary and then the four grey values of the JPEG.
    ASSERT_TRUE(run(dir.path(),
                    python() +
                        " -c 'from PIL import Image\n"
                        "p = Image.open(\"c.png\"); open(\"png.rgba\", \"wb\").write(p.convert(\"RGBA\").tobytes())\n"
                        "j = Image.open(\"c.jpg\"); j.load()\n"
                        "print(p.format, p.size[0], p.size[1], j.format, j.size[0], j.size[1],"
                        " all(v == 1 for t in j.quantization.values() for v in t))\n"
                        "print(*j.convert(\"L\").tobytes())'",
                    &out));
    EXPECT_EQ(testsupport::readBytes(dir.file("png.rgba")), kQuad);
    std::istringstream lines(out);
    std::string summary;
    std::getline(lines, summary);
    EXPECT_EQ(summary, "PNG 2 2 JPEG 2 2 True");
    // Luma is 0.299 R + 0.587 G + 0.114 B: green gives 0.587 * 255, about 150, blue 29, red 76 and
    // white 255.
    const int luma[4] = {150, 29, 76, 255};
    for (int expected : luma) {
        // If a number is missing from the output, value ends up as -1 or 0, and both are outside
        // the tolerance of every expected luma.
        int value = -1;
        lines >> value;
        EXPECT_NEAR(value, expected, 3);
    }
}

TEST_F(CaptureTest, ImagesReceiveTheTargetsPixels)
{
    makeContext(2, 2);
    context->enableTextureShadowing(true);
    drawQuad(*context);

    const int before = context->statistics.imagesCreated;
    // The cast picks the overload for images. Passing null asks the capture to create an image of
    // the target's size, which the counter below confirms.
    lang::Ptr<gr::Image> made = context->capture(static_cast<gr::Image*>(nullptr));
    EXPECT_EQ(context->statistics.imagesCreated, before + 1);
    EXPECT_EQ(made->width(), 2);
    EXPECT_EQ(made->height(), 2);
    EXPECT_EQ(made->format().type(), SF::A8B8G8R8);
    EXPECT_EQ(shadowBytes(made.ptr()), kQuad);

    // The image is larger than the target. Its shadow copy holds just the uploaded 2 x 2 block of
    // 16 bytes, which is why it can be compared with kQuad directly.
    lang::Ptr<gr::Image> given = context->createImage(4, 4, 0, SF::A8B8G8R8, gr::Context::USAGE_STATIC);
    EXPECT_EQ(context->capture(given.ptr()), given.ptr());
    EXPECT_EQ(shadowBytes(given.ptr()), kQuad) << "2 x 2 pixels at the top-left";
}

TEST_F(CaptureTest, RenderTargetsAreCapturedAtTheirSize)
{
    lang::Ptr<gr::Texture> target =
        context->createTexture(8, 4, 0, SF::A8B8G8R8, gr::Context::USAGE_RENDERTARGET);
    // The target is 8 x 4 while the context is 64 x 64, so a capture that used the context's size
    // would return too many bytes.
    context->setRenderTarget(target.ptr());
    context->clear(0xff336699u, true, false, false);
    io::ByteArrayOutputStream out;
    context->capture(out, io::FILEFORMAT_RAW);
    // Done before target goes out of scope, so the context does not go on drawing into a texture
    // the test has given up.
    context->setRenderTarget(nullptr);

    Bytes expected;
    // 0xff336699 is ARGB and the captured bytes are RGBA, so each of the 32 pixels reads 33, 66,
    // 99, ff.
    for (int i = 0; i < 8 * 4; ++i)
        expected.insert(expected.end(), {0x33, 0x66, 0x99, 0xff});
    EXPECT_EQ(out.data(), expected);
}

// Sizes whose pixels do not fit the buffers fail before GL is asked and before the
// writer or the image sees anything.
TEST_F(CaptureTest, TargetSizesThatNoBufferHoldsFailWithTheLengthError)
{
    // Several of these pass a check of the product alone: -2 * -3 is 6, -1 * 0 is 0, and 65536 *
    // 65536 wraps to 0 in 32 bits. The last one has fewer than 2 to the 32nd pixels, but four
    // bytes for each no longer fit in 32 bits.
    const std::pair<int, int> sizes[] = {{-1, -1}, {-2, -3}, {5, -1}, {-1, 0}, {65536, 65536}, {2147483647, 2}};
    for (auto [w, h] : sizes) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        makeContext(w, h);
        const int images = context->statistics.imagesCreated;
        testgl::CallRecorder calls;
        io::ByteArrayOutputStream out;
        EXPECT_THROW(context->capture(out, io::FILEFORMAT_RAW), std::length_error);
        EXPECT_TRUE(out.data().empty());
        // The Ptr takes over an image that is returned by mistake, so a failing test does not leak
        // it.
        EXPECT_THROW(lang::Ptr<gr::Image>(context->capture(static_cast<gr::Image*>(nullptr))), std::length_error);
        EXPECT_EQ(context->statistics.imagesCreated, images);
        // A file of an earlier shot is kept.
        const std::string kept = dir.file("kept.png");
        testsupport::writeText(kept, "an earlier shot");
        EXPECT_THROW(context->capture(kept), std::length_error);
        EXPECT_EQ(testsupport::readText(kept), "an earlier shot");
        EXPECT_EQ(calls.count("glReadPixels"), 0u);
    }
    // An empty target has no pixels, and that fits.
    makeContext(0, 3);
    // A size of zero must succeed, unlike a negative one, and writes no bytes.
    io::ByteArrayOutputStream out;
    context->capture(out, io::FILEFORMAT_RAW);
    EXPECT_TRUE(out.data().empty());
}

TEST_F(CaptureTest, UnsupportedFormatsFailBeforeTheFileIsTouched)
{
    struct Case
    {
        const char* name;
        const char* message;
    };
    // The format follows from the file name's extension. An unknown extension and a missing one
    // give the same message.
    const Case cases[] = {
        {"shot.bmp", "Unsupported ImageWriter file format BMP"},
        {"shot.tga", "Unsupported ImageWriter file format TGA"},
        {"shot.txt", "Unsupported ImageWriter file format UNKNOWN"},
        {"shot", "Unsupported ImageWriter file format UNKNOWN"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string kept = dir.file(c.name);
        const std::string fresh = dir.file(std::string("new-") + c.name);
        testsupport::writeText(kept, "an earlier shot");
        // Both paths are needed: the existing file would reveal a writer that truncates first, the
        // new one a writer that creates the file before it checks the format.
        for (const std::string& path : {kept, fresh}) {
            try {
                context->capture(path);
                ADD_FAILURE() << "captured";
            } catch (const io::IOException& e) {
                EXPECT_EQ(e.what(), std::string(c.message));
            }
        }
        EXPECT_EQ(testsupport::readText(kept), "an earlier shot");
        EXPECT_FALSE(testsupport::fileExists(fresh));
    }
}

} // namespace
} // namespace glrestest
