/*
 * Checks shaders and textures that the context loads by name. For shaders, the cache keeps the
 * compiled programs while each caller gets a clone with its own parameters, so tests compare
 * program pointers for sharing and parameter values for independence. For textures, a Python
 * script writes image files and the raw bytes expected of each level, the context loads the images
 * with shadowing on, and the shadow copies are compared with those bytes. The bundle folder
 * decides where names are looked up, so switching it is part of the set-up.
 */
#include "GlesResTest.h"

#include "gr/Image.h"
#include "gr/Shader.h"
#include "gr/Texture.h"
#include "gr/gles2/GL_Shader.h"
#include "gr/gles2/GL_Technique.h"
#include "gr/gles2/GL_Texture.h"
#include "io/FileInputStream.h"
#include "io/IOException.h"
#include "support/Files.h"
#include "support/gl/GlCalls.h"
#include "support/jvm/Jvm.h"

#include <cstdlib>
#include <memory>

namespace glrestest {
namespace {

using ResourcesTest = GlesResTest;
using gr::gles2::GL_Shader;
using gr::gles2::GL_Texture;
using SF = img::SurfaceFormat;

// Stands for the whole shader by the program of its first technique's first pass, which is enough
// to tell shared programs from separate ones. It returns null for other shader classes, and at()
// throws if a list is empty.
const gr::gles2::GL_Shader_Platform* program(gr::Shader* s)
{
    const auto* shader = dynamic_cast<GL_Shader*>(s);
    return shader ? shader->techniques().at(0)->passes().at(0)->program() : nullptr;
}

TEST_F(ResourcesTest, TheCacheKeepsOneShaderPerBaseNameAndHandsOutClones)
{
    // Every request, the first too, whatever its folder and extension, gets a clone
    // nobody holds yet.
    gr::Shader* first = context->createShader("shaders/gles2/2d-sprite", 0);
    // The raw pointer comes back without an owner, and the Ptr below takes the first reference. A
    // count of 1 here would mean the cache had handed out its own copy.
    EXPECT_EQ(first->references(), 0);
    lang::Ptr<gr::Shader> firstHeld = first;
    // The folder does not exist and the extension differs, yet the request succeeds, since the
    // lookup goes by the base name alone.
    gr::Shader* second = context->createShader("elsewhere/2d-sprite.fx", 0);
    EXPECT_EQ(second->references(), 0);
    lang::Ptr<gr::Shader> secondHeld = second;
    lang::Ptr<gr::Shader> builtin = gl().getSpriteShader();
    for (gr::Shader* s : {second, builtin.ptr()}) {
        EXPECT_NE(s, first);
        EXPECT_EQ(s->name(), "2d-sprite");
        EXPECT_EQ(program(s), program(first)) << "clones share the programs";
    }
    EXPECT_NE(second, builtin.ptr());
    EXPECT_EQ(gl().getSpriteShader(), builtin.ptr()) << "the built-in is kept";

    // Clones share programs but not values: a write to one must not appear in the other two.
    second->setFloat("ALPHA_FACTOR", 0.25f);
    EXPECT_EQ(first->getFloat("ALPHA_FACTOR"), 0.f);
    EXPECT_EQ(builtin->getFloat("ALPHA_FACTOR"), 0.f);
}

// What a caller does to its shader reaches no other caller, the built-in shaders included.
TEST_F(ResourcesTest, AShaderHandedOutIsItsCallersOwn)
{
    lang::Ptr<gr::Shader> mine = context->createShader("shaders/gles2/2d-sprite", 0);
    // Selecting an unknown technique disables the shader, which makes any leak into another clone
    // easy to see.
    mine->setTechnique("NoSuchTechnique");
    mine->setFloat("ALPHA_FACTOR", 0.5f);
    EXPECT_FALSE(mine->enabled());
    // The list mixes the kept built-in shader with a new clone. Holding each in a Ptr frees the
    // clone at the end of its turn, while the built-in survives through the context's own
    // reference.
    for (gr::Shader* s : {gl().getSpriteShader(), context->createShader("shaders/gles2/2d-sprite", 0)}) {
        lang::Ptr<gr::Shader> held = s;
        EXPECT_TRUE(s->enabled());
        EXPECT_EQ(s->getFloat("ALPHA_FACTOR"), 0.f);
    }
    // Sprites draw with the built-in shader.
    clearBlack();
    lang::Ptr<gr::Image> red = context->createImage(1, 1, 0, SF::B8G8R8, gr::Context::USAGE_DEFAULT);
    // The bytes are red, green, blue in memory, although the format is called B8G8R8.
    const uint8_t rgb[3] = {255, 0, 0};
    red->blt(0, 0, rgb, 3, 0, 1, 1, red->format());
    // Stretches the single pixel over x 8 to 15 and y 4 to 11, so the pixel read at 10, 6 lies
    // well inside.
    red->draw(context.ptr(), 8.f, 4.f, 0, 0, 1, 1, 8.f, 8.f);
    context->flush();
    EXPECT_EQ(pixel(10, 6), (testgl::Rgba{255, 0, 0, 255}));
}

TEST_F(ResourcesTest, AFailedShaderLeavesItsNameFreeForTheNextRequest)
{
    // The failed request uses the same base name as the next one. An entry left in the cache would
    // make that request fail or return a broken shader.
    EXPECT_THROW(lang::Ptr<gr::Shader>(context->createShader("nowhere/2d-vertexcolor", 0)), io::IOException);
    lang::Ptr<gr::Shader> found = context->createShader("shaders/gles2/2d-vertexcolor", 0);
    EXPECT_EQ(found->name(), "2d-vertexcolor") << "read this time";
    EXPECT_EQ(gl().getPlainShader(), gl().getPlainShader());
    // The built-in plain shader is served from the same cache entry as the one just loaded, so the
    // programs are identical.
    EXPECT_EQ(program(gl().getPlainShader()), program(found.ptr()));
}

// The levels a loaded texture was given, as its shadow copies hold them.
struct Level
{
    int mipLevel, width, height;
    Bytes data;
};

// Copies the bytes, so the result stays valid after the texture is gone. A texture of another
// class throws std::bad_cast instead of giving an empty list.
std::vector<Level> levels(gr::Texture* t)
{
    std::vector<Level> out;
    for (const auto& s : dynamic_cast<GL_Texture&>(*t).shadows())
        out.push_back({s->mipLevel, s->width, s->height,
                       Bytes(s->data.get(), s->data.get() + s->format.getMemoryUsage(s->width, s->height))});
    return out;
}

// Largest difference between R5G6B5 pixels and R, G, B bytes, in steps of the 5- and 6-bit channels.
int maxDifference565(const Bytes& rgb565, const Bytes& rgb)
{
    // Two bytes a pixel on one side and three on the other: 256 pixels give 512 * 3 = 768 * 2. The
    // result 1000 is above every tolerance, so a size mismatch always fails.
    if (rgb565.size() * 3 != rgb.size() * 2)
        return 1000;
    int worst = 0;
    for (size_t i = 0; i < rgb565.size() / 2; ++i) {
        // The low byte comes first, with red in the top 5 bits, green in the middle 6 and blue in
        // the lowest 5.
        const int v = rgb565[2 * i] | rgb565[2 * i + 1] << 8;
        const int channels[3][2] = {{v >> 11, 31}, {(v >> 5) & 63, 63}, {v & 31, 31}};
        for (int c = 0; c < 3; ++c) {
            // Scales 0 to 255 down to the channel's range with rounding. For 5 bits, 128 gives
            // (128 * 31 + 127) / 255 = 16, and 255 gives 31.
            const int expected = (rgb[3 * i + size_t(c)] * channels[c][1] + 127) / 255;
            worst = std::max(worst, std::abs(channels[c][0] - expected));
        }
    }
    return worst;
}

// Compares byte by byte, with the same 1000 for lists of different length. A tolerance of 0
// therefore demands equal contents.
int maxDifference(const Bytes& a, const Bytes& b)
{
    if (a.size() != b.size())
        return 1000;
    int worst = 0;
    for (size_t i = 0; i < a.size(); ++i)
        worst = std::max(worst, std::abs(a[i] - b[i]));
    return worst;
}

// Adds generated texture files to the base fixture. They live in the test's own temporary folder
// and are made again for each test.
class TextureFilesTest : public ResourcesTest
{
protected:
    void SetUp() override
    {
        ResourcesTest::SetUp();
        // Without the files no test can run, and a fatal failure in SetUp keeps the test body from
        // starting.
        ASSERT_TRUE(run(dir.path(), python() + " '" + testsupport::sourceDir() + "/tests/gles2res/make_textures.py'"));
        // Has to come after the base SetUp, which points the bundle at the assets. From here on,
        // plain names such as t.png are found in the temporary folder, and the engine's shaders
        // are not.
        testjvm::setBundleFolder(dir.path());
        // Needed before any load, because the expected bytes are compared with the shadow copies.
        context->enableTextureShadowing(true);
    }
};

TEST_F(TextureFilesTest, TexturesLoadEveryLevelInTheirUploadFormat)
{
    const char* kEtc1 = "GL_OES_compressed_ETC1_RGB8_texture";
    const char* kEtc1Npot = "GL_OES_compressed_ETC1_RGB8_texture GL_OES_texture_npot";
    struct Case
    {
        const char* name;
        const char* extensions; // null: the driver's
        SF::SurfaceFormatType format;
        std::vector<std::pair<int, int>> sizes;
        const char* expected; // suffix of the files with each level's bytes
        int tolerance;
    };
    // The same ETC1 file is loaded with and without the extension: it is passed on unchanged in
    // the first case and decoded to R5G6B5 in the second, where a channel may be off by one step.
    // The 7x9 file halves with rounding down, to 3x4, 1x2 and 1x1. JPEG is lossy, hence its
    // tolerance of 2.
    const Case cases[] = {
        {"t.png", nullptr, SF::A8B8G8R8, {{8, 4}}, "rgba", 0},
        {"p.png", nullptr, SF::A8B8G8R8, {{4, 2}}, "rgba", 0},
        {"t.jpg", nullptr, SF::B8G8R8, {{16, 8}}, "rgb", 2},
        {"m.pvr", nullptr, SF::A8B8G8R8, {{64, 64}, {32, 32}, {16, 16}}, "rgba", 0},
        {"e.pvr", kEtc1, SF::ETC1_RGB_4BPP, {{16, 16}, {8, 8}, {4, 4}}, "etc1", 0},
        {"e.pvr", "GL_OES_texture_npot", SF::R5G6B5, {{16, 16}, {8, 8}, {4, 4}}, "rgb", 1},
        {"o.pvr", kEtc1Npot, SF::ETC1_RGB_4BPP, {{7, 9}, {3, 4}, {1, 2}, {1, 1}}, "etc1", 0},
        {"o.pvr", "GL_OES_texture_npot", SF::R5G6B5, {{7, 9}, {3, 4}, {1, 2}, {1, 1}}, "rgb", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + (c.extensions ? c.extensions : ""));
        std::unique_ptr<testgl::ExtensionOverride> extensions;
        if (c.extensions)
            extensions = std::make_unique<testgl::ExtensionOverride>(c.extensions);
        // A copy, so the growth caused by this one load can be measured although the context is
        // shared by all cases.
        const gr::Context::Statistics before = context->statistics;
        lang::Ptr<gr::Texture> t = context->createTexture(c.name);
        EXPECT_EQ(t->getName(), c.name);
        ASSERT_EQ(t->format().type(), c.format);
        EXPECT_EQ(t->width(), c.sizes[0].first);
        EXPECT_EQ(t->height(), c.sizes[0].second);
        EXPECT_EQ(context->statistics.texturesCreated, before.texturesCreated + 1);

        const auto got = levels(t.ptr());
        // Stops the test on a wrong count, since both lists are indexed together below.
        ASSERT_EQ(got.size(), c.sizes.size());
        int memory = 0;
        for (size_t i = 0; i < got.size(); ++i) {
            SCOPED_TRACE("level " + std::to_string(i));
            EXPECT_EQ(got[i].mipLevel, int(i));
            EXPECT_EQ(got[i].width, c.sizes[i].first);
            EXPECT_EQ(got[i].height, c.sizes[i].second);
            // Names are built from file, level and suffix, for example m.pvr.1.rgba for the 32x32
            // level.
            const Bytes expected =
                testsupport::readBytes(dir.file(std::string(c.name) + "." + std::to_string(i) + "." + c.expected));
            if (c.format == SF::R5G6B5)
                EXPECT_LE(maxDifference565(got[i].data, expected), c.tolerance);
            else
                EXPECT_LE(maxDifference(got[i].data, expected), c.tolerance);
            // Every level counts towards the texture memory. For m.pvr that is 16384 + 4096 + 1024
            // = 21504 bytes.
            memory += t->format().getMemoryUsage(c.sizes[i].first, c.sizes[i].second);
        }
        EXPECT_EQ(context->statistics.textureMemory, before.textureMemory + memory);
    }
}

// GL receives whole ETC1 blocks at every size: what it draws is what etc1tool decodes.
TEST_F(TextureFilesTest, OddSizedETC1TexturesDrawTheirPixels)
{
    testgl::ExtensionOverride extensions("GL_OES_compressed_ETC1_RGB8_texture GL_OES_texture_npot");
    io::FileInputStream in(dir.file("o.pvr"));
    // The stream lives on the stack. This reference keeps the count above zero when the loader
    // lets go, so nothing tries to delete it.
    in.addReference();
    lang::Ptr<gr::Image> image = context->createImage(in, "o.pvr");
    ASSERT_EQ(image->format().type(), SF::ETC1_RGB_4BPP);
    testjvm::setBundleFolder(testsupport::sourceDir() + "/assets"); // for the sprite shader
    clearBlack();
    // Drawn at its own size from the corner, so each texel falls on one surface pixel and no
    // filtering blurs the comparison.
    image->draw(context.ptr(), 0.f, 0.f, 0, 0, 7, 9, 7.f, 9.f);
    context->flush();
    const Bytes expected = testsupport::readBytes(dir.file("o.pvr.0.rgb"));
    // 189 bytes, three for each pixel. The loop below indexes without further checks, so a shorter
    // file has to stop the test here.
    ASSERT_EQ(expected.size(), size_t(7 * 9 * 3));
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 7; ++x) {
            // Rows are 7 pixels long without padding, so the pixel at 2, 1 starts at byte (7 + 2)
            // * 3 = 27.
            const uint8_t* e = &expected[size_t(y * 7 + x) * 3];
            EXPECT_EQ(pixel(x, y), (testgl::Rgba{e[0], e[1], e[2], 255})) << x << "," << y;
        }
}

TEST_F(TextureFilesTest, ImagesFromStreamsCountTheirExtraLevelsAsImageMemory)
{
    io::FileInputStream in(dir.file("m.pvr"));
    in.addReference(); // the caller's stream, which the load must not free
    const gr::Context::Statistics before = context->statistics;
    lang::Ptr<gr::Image> image = context->createImage(in, "m.pvr");
    EXPECT_EQ(image->getTexture()->getName(), "m.pvr");
    EXPECT_EQ(context->statistics.imagesCreated, before.imagesCreated + 1);
    // The three levels of 64, 32 and 16 pixels a side, at four bytes a pixel.
    EXPECT_EQ(context->statistics.imageMemory, before.imageMemory + 16384 + 4096 + 1024);
    // Only the base level is added to the texture memory here, unlike a load through
    // createTexture, which adds all levels.
    EXPECT_EQ(context->statistics.textureMemory, before.textureMemory + 16384);
    const auto got = levels(image->getTexture());
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[2].data, testsupport::readBytes(dir.file("m.pvr.2.rgba")));
    // Only the test's own reference is left, so the load has returned each one it took.
    EXPECT_EQ(in.references(), 1);
    EXPECT_EQ(in.available(), 0);
}

TEST_F(TextureFilesTest, LoadFailuresComeFromTheStreamAndTheReader)
{
    // The contents are a valid PNG, so the refusal shows that the format is chosen by the name's
    // extension and not by the data.
    testsupport::writeBytes(dir.file("t.gif"), testsupport::readBytes(dir.file("t.png")));
    struct Case
    {
        const char* name;
        const char* message;
    };
    const Case cases[] = {
        {"missing.png", "Failed to open missing.png"},
        {"t.gif", "Unsupported image file format while reading t.gif"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int created = context->statistics.texturesCreated;
        try {
            lang::Ptr<gr::Texture> t = context->createTexture(c.name);
            ADD_FAILURE() << "loaded";
        } catch (const io::IOException& e) {
            EXPECT_EQ(e.what(), std::string(c.message));
        }
        // A failed load must neither be counted nor leave a half-made texture in the registry,
        // where a later resume would try to rebuild it.
        EXPECT_EQ(context->statistics.texturesCreated, created);
        EXPECT_TRUE(gl().registeredTextures().empty());
    }
}

} // namespace
} // namespace glrestest
