/*
 * Checks how textures reach GL: which requests are refused, what storage, filters and wrap modes a
 * new texture gets, and how uploads are passed on. The tests create textures through the fixture's
 * context, then compare the GL calls seen by a CallRecorder, or the values the texture and the
 * context's statistics report, with expected ones. A recorder sees only calls made after its
 * construction, so its place in a test decides what is counted. Shadow copies and the registry
 * depend on whether shadowing was on when the texture was created.
 */
#include "GlContextTest.h"

#include "gr/GraphicsException.h"
#include "gr/gles2/GL_Texture.h"
#include "lang/Exception.h"
#include "support/gl/GlCalls.h"

#include <GLES2/gl2ext.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>

using gr::gles2::GL_Texture;
using testgl::Call;
using testgl::CallRecorder;
using SF = img::SurfaceFormat;

namespace glctxtest {
namespace {

using GL_TextureTest = GlContextTest;

// Yields null for a texture of another class, so it is meant for textures that the GL context
// created.
GL_Texture* glTexture(gr::Texture* t)
{
    return dynamic_cast<GL_Texture*>(t);
}

// The number of glBindTexture calls shows how far creation got. A size beyond the limit fails
// before GL is touched, while a bad format or mip request fails with the new texture already
// bound, and the old binding has to come back.
TEST_F(GL_TextureTest, RefusesWhatGLCannotHold)
{
    GLint max = 0;
    // The limit is asked from the driver, so the first two cases lie exactly one pixel beyond it
    // on every machine.
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max);
    const std::string m = std::to_string(max);
    struct Case
    {
        const char* extensions;
        int w, h, mips;
        SF::SurfaceFormatType format;
        std::string message;
        size_t textures; // glBindTexture calls made before the failure
    };
    // In the last case the extension string lacks GL_OES_texture_npot. As 100 lies between the
    // powers 64 and 128, the one extra mip level must be refused.
    const Case cases[] = {
        {nullptr, max + 1, 4, 0, SF::A8B8G8R8,
         "Texture is too large: " + std::to_string(max + 1) + "x4, maximum supported size: " + m + "x" + m, 0},
        {nullptr, 4, max + 1, 0, SF::A8B8G8R8,
         "Texture is too large: 4x" + std::to_string(max + 1) + ", maximum supported size: " + m + "x" + m, 0},
        {nullptr, 4, 4, 0, SF::DXT1, "Unsupported texture format: DXT1", 1},
        {nullptr, 4, 4, 0, SF::A4R4G4B4, "Unsupported texture format: A4R4G4B4", 1},
        {"GL_OES_vertex_buffer_object", 100, 100, 1, SF::A8B8G8R8,
         "Mipmapping is not supported with non power-of-two textures", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // Held outside the if so that the override lasts for the whole iteration. Cases with a
        // null string create no override.
        std::unique_ptr<testgl::ExtensionOverride> extensions;
        if (c.extensions)
            extensions = std::make_unique<testgl::ExtensionOverride>(c.extensions);
        CallRecorder calls;
        try {
            lang::Ptr<gr::Texture> t = context->createTexture(c.w, c.h, c.mips, c.format, 0);
            ADD_FAILURE() << "created";
        } catch (const gr::GraphicsException& e) {
            EXPECT_EQ(e.what(), c.message);
        }
        // A failure after binding costs two calls, one to bind and one to restore: DXT1 gives 1 *
        // 2 = 2, an oversized texture 0 * 2 = 0.
        EXPECT_EQ(calls.count("glBindTexture"), c.textures * 2) << "bound and put back";
        // The shadow has to follow the restored binding as well. A stale name here could make a
        // later bind look redundant.
        EXPECT_EQ(gr::gles2::GL_State::sm_current.boundTextures[0], 0u);
    }
}

// The mips argument counts the levels below the base, so 8 asks for nine images in all. A
// mipmapping filter is expected only when the chain reaches 1x1, because GL ES treats a texture
// with a shorter chain as incomplete under such a filter.
TEST_F(GL_TextureTest, AllocatesTheRequestedMipChain)
{
    struct Case
    {
        int w, h, mips;
        GLenum minFilter;
        std::vector<std::pair<int, int>> levels;
    };
    // 256 is 2 to the 8th, so 8 extra levels complete the chain, and the shorter side stays at 1
    // once it gets there. With 3 the chain ends at 32x8 and the filter falls back to GL_LINEAR. A
    // 1x1 base is a full chain by itself, hence the mipmapping filter with 0 mips.
    const Case cases[] = {
        {256, 64, 8, GL_LINEAR_MIPMAP_NEAREST,
         {{256, 64}, {128, 32}, {64, 16}, {32, 8}, {16, 4}, {8, 2}, {4, 1}, {2, 1}, {1, 1}}},
        {256, 64, 3, GL_LINEAR, {{256, 64}, {128, 32}, {64, 16}, {32, 8}}},
        {1, 1, 0, GL_LINEAR_MIPMAP_NEAREST, {{1, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " mips " << c.mips);
        CallRecorder calls;
        lang::Ptr<gr::Texture> t = context->createTexture(c.w, c.h, c.mips, SF::A8B8G8R8, 0);
        std::vector<std::pair<int, int>> levels;
        // Arguments 3 and 4 of glTexImage2D are the width and height of the level. The recorded
        // order is compared too, so levels must be allocated from largest to smallest.
        for (const Call& call : calls.calls("glTexImage2D"))
            levels.emplace_back(int(call.args[3]), int(call.args[4]));
        EXPECT_EQ(levels, c.levels);
        // Index 0 makes the order part of the check: the minifying filter has to be the first
        // parameter set.
        EXPECT_EQ(calls.calls("glTexParameteri")[0], (Call{"glTexParameteri", {GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, double(c.minFilter)}}));
    }
}

// Without the extension, GL ES 2 samples a texture of such a size properly only if it clamps to
// the edge and uses no mipmaps. The engine must therefore set the wrap mode itself.
TEST_F(GL_TextureTest, NonPowerOfTwoClampsWithoutTheExtension)
{
    const Call clampS{"glTexParameteri", {GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE}};
    // The second name merely starts with the real one. A plain substring search would accept it
    // and leave out the clamping.
    for (const char* extensions : {"GL_OES_texture_npot", "GL_OES_texture_npotx"}) {
        SCOPED_TRACE(extensions);
        testgl::ExtensionOverride e(extensions);
        CallRecorder calls;
        lang::Ptr<gr::Texture> t = context->createTexture(100, 100, 0, SF::A8B8G8R8, 0);
        const auto params = calls.calls("glTexParameteri");
        const bool clamped = std::find(params.begin(), params.end(), clampS) != params.end();
        EXPECT_EQ(clamped, std::string(extensions) != "GL_OES_texture_npot");
    }
}

// Plain formats may update a rectangle inside a level, while compressed data replaces the complete
// level. Both textures exist before the recorder starts, so only the two uploads are compared.
TEST_F(GL_TextureTest, UploadsAreRowsOfTheLevelAndCompressedLevelsWhole)
{
    lang::Ptr<gr::Texture> t = context->createTexture(8, 8, 0, SF::A8B8G8R8, 0);
    lang::Ptr<gr::Texture> pvr = context->createTexture(8, 8, 0, SF::RGB_PVRTC_GL_4BPP, 0);
    const std::vector<uint8_t> data(256, 7);
    CallRecorder calls;
    // Four RGBA pixels take 16 bytes, but the source rows lie 40 bytes apart. GL ES 2 has no row
    // length setting to skip the gap, so the single glTexSubImage2D call expected below requires
    // the rows to be packed first.
    t->blt(2, 3, data.data(), 40, 0, 4, 2, t->format());
    // The offset 2, 3 leaves no trace in the expected call, since glCompressedTexImage2D takes no
    // position and always defines the level from its corner.
    pvr->blt(2, 3, data.data(), 4, 0, 8, 8, pvr->format());
    const auto sub = calls.calls("glTexSubImage2D");
    ASSERT_EQ(sub.size(), 1u);
    EXPECT_EQ(std::vector<double>(sub[0].args.begin(), sub[0].args.begin() + 8),
              (std::vector<double>{GL_TEXTURE_2D, 0, 2, 3, 4, 2, GL_RGBA, GL_UNSIGNED_BYTE}));
    // Exactly one alignment call is allowed for the two uploads. An alignment of 1 lets rows of
    // any byte length follow each other without padding.
    EXPECT_EQ(calls.calls("glPixelStorei"), (std::vector<Call>{{"glPixelStorei", {GL_UNPACK_ALIGNMENT, 1}}}));
    const auto compressed = calls.calls("glCompressedTexImage2D");
    ASSERT_EQ(compressed.size(), 1u);
    EXPECT_EQ(std::vector<double>(compressed[0].args.begin(), compressed[0].args.begin() + 7),
              (std::vector<double>{GL_TEXTURE_2D, 0, GL_COMPRESSED_RGB_PVRTC_4BPPV1_IMG, 8, 8, 0,
                                   double(SF(SF::RGB_PVRTC_GL_4BPP).getMemoryUsage(8, 8))}));
    // Each glGetError call returns and clears one flag, so the loop runs until none is left. A
    // driver without PVRTC raises an error for the compressed calls, which would otherwise stay
    // pending for whatever runs next.
    while (glGetError() != GL_NO_ERROR) {
    }
}

TEST_F(GL_TextureTest, LocksOnlyForReadingAndNeverReadsBack)
{
    lang::Ptr<gr::Texture> t = context->createTexture(4, 4, 0, SF::A8B8G8R8, 0);
    t->lock(gr::ContextObject::LOCK_READ);
    EXPECT_TRUE(glTexture(t.ptr())->isLocked());
    t->unlock();
    EXPECT_FALSE(glTexture(t.ptr())->isLocked());
    // Both modes that include writing must throw. A type that gets through is printed by
    // ADD_FAILURE.
    for (auto type : {gr::ContextObject::LOCK_WRITE, gr::ContextObject::LOCK_READWRITE}) {
        try {
            t->lock(type);
            ADD_FAILURE() << type;
        } catch (const lang::Exception& e) {
            EXPECT_STREQ(e.what(), "Only LOCK_READ is supported when locking texture");
        }
    }
    void* data = nullptr;
    int pitch = 0;
    try {
        // Reading back has to throw too, and not return with data still null, which a caller could
        // mistake for success.
        t->getData(&data, &pitch);
        ADD_FAILURE();
    } catch (const lang::Exception& e) {
        EXPECT_STREQ(e.what(), "Texture readback is not supported by OpenGL ES");
    }
}

TEST_F(GL_TextureTest, FactoriesMapFormatsAndCount)
{
    // The requested channel order is replaced by the one uploaded as GL_RGBA, so callers must ask
    // the texture for its format and not rely on the one they passed.
    lang::Ptr<gr::Texture> t = context->createTexture(64, 32, 0, SF::A8R8G8B8, 0);
    EXPECT_EQ(t->format(), SF(SF::A8B8G8R8));
    EXPECT_EQ(context->statistics.texturesCreated, 1);
    // 64 * 32 pixels of 4 bytes make 8192. The exact counts work because SetUp gives each test a
    // new context.
    EXPECT_EQ(context->statistics.textureMemory, 8192);
    lang::Ptr<gr::Image> i = context->createImage(16, 16, 0, SF::R8G8B8, gr::Context::USAGE_STATIC);
    EXPECT_EQ(i->format(), SF(SF::B8G8R8));
    EXPECT_EQ(context->statistics.imagesCreated, 1);
    // 16 * 16 pixels of 3 bytes make 768.
    EXPECT_EQ(context->statistics.imageMemory, 768);
    // The texture inside the image is counted as a texture as well, so the total rises from 1 to
    // 2.
    EXPECT_EQ(context->statistics.texturesCreated, 2);
    EXPECT_EQ(i->getTexture()->width(), 16);
    // With this string ETC1 is not supported, so the request falls back to R5G6B5 and does not
    // fail.
    testgl::ExtensionOverride noEtc("GL_OES_texture_npot");
    lang::Ptr<gr::Texture> etc = context->createTexture(4, 4, 0, SF::ETC1_RGB_4BPP, 0);
    EXPECT_EQ(etc->format(), SF(SF::R5G6B5));
    EXPECT_THROW(context->createCubeTexture("x"), gr::GraphicsException);
}

TEST_F(GL_TextureTest, ShadowingKeepsEachUploadAndTheRegistryForgetsFreedTextures)
{
    // Created while shadowing is off, so it must be absent from the registry later on although it
    // is still alive.
    lang::Ptr<gr::Texture> before = context->createTexture(2, 2, 0, SF::A8B8G8R8, 0);
    context->enableTextureShadowing(true);
    lang::Ptr<gr::Texture> t = context->createTexture(2, 2, 0, SF::A8B8G8R8, 0);
    const uint8_t pixels[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    t->blt(0, 0, pixels, 8, 0, 2, 2, t->format());
    // A second upload to the same level is kept as its own entry and not merged into the first,
    // which lets a replay repeat both in order.
    t->blt(1, 0, pixels, 8, 0, 1, 1, t->format());
    GL_Texture* g = glTexture(t.ptr());
    ASSERT_EQ(g->shadows().size(), 2u);
    EXPECT_EQ(g->shadows()[0]->pitch, 8);
    EXPECT_EQ(std::vector<uint8_t>(g->shadows()[0]->data.get(), g->shadows()[0]->data.get() + 16),
              std::vector<uint8_t>(pixels, pixels + 16));
    EXPECT_EQ(g->shadows()[1]->x, 1);
    // While replaying, uploads still go to GL but are not recorded. Otherwise each restored
    // context would double the list.
    g->setReplaying(true);
    t->blt(0, 0, pixels, 8, 0, 2, 2, t->format());
    g->setReplaying(false);
    EXPECT_EQ(g->shadows().size(), 2u);

    EXPECT_EQ(gl().registeredTextures(), std::vector<GL_Texture*>{g});
    // Shadowing is switched off before the release on purpose: a texture registered earlier must
    // still remove itself when it dies.
    context->enableTextureShadowing(false);
    // Drops the last reference, after which g dangles and must not be used.
    t = nullptr;
    EXPECT_TRUE(gl().registeredTextures().empty());
}

TEST_F(GL_TextureTest, ExtensionsMatchWholeNames)
{
    testgl::ExtensionOverride e("GL_OES_texture_npot GL_EXT_x");
    struct Case
    {
        const char* name;
        bool supported;
    };
    // The refused names cover a prefix, a suffix, two names joined by the blank that separates
    // them in the list, and the empty name. A substring search would find each of them.
    for (const Case& c : {Case{"GL_OES_texture_npot", true}, Case{"GL_EXT_x", true}, Case{"GL_OES_texture", false},
                          Case{"npot", false}, Case{"GL_EXT", false}, Case{"GL_OES_texture_npot GL_EXT_x", false},
                          Case{"", false}})
        EXPECT_EQ(gr::gles2::GL_Context::isExtensionSupported(c.name), c.supported) << c.name;
}

} // namespace
} // namespace glctxtest
