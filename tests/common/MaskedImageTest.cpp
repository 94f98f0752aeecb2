// The masked image: clip-space quads against a recording context, and the image
// seen through a mask on Mesa.

#include "drawing/MaskedImage.h"

#include "game/SpriteSheet.h"
#include "gr/gles2/GL_Context.h"
#include "gr/gles2/GL_Shader_Platform.h"
#include "gr/gles2/GL_State.h"
#include "img/SurfaceFormat.h"
#include "support/LogCapture.h"
#include "support/gl/GlContext.h"
#include "support/gr/RecordingContext.h"
#include "support/jvm/Jvm.h"

#include <gtest/gtest.h>

#include <GLES2/gl2.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Records the mask texture and the begin/end pairs beside what RecordingShader keeps.
class MaskShader : public testgr::RecordingShader
{
public:
    gr::BaseTexture* mask = nullptr;
    // The name "BASEMAP1" is caught here and not passed on, so the mask lands in its own field.
    // Other names go to the base recorder, which keeps them for the draw records.
    void setTexture(const char* name, gr::BaseTexture* t) override
    {
        if (std::string(name) == "BASEMAP1")
            mask = t;
        else
            RecordingShader::setTexture(name, t);
    }
    // The override above hides both base overloads in this class by C++ name lookup, so this one
    // is declared again. It forwards its arguments unchanged.
    void setTexture(ParamType type, gr::BaseTexture* t) override { RecordingShader::setTexture(type, t); }
};

class MaskContext : public testgr::RecordingContext
{
public:
    MaskContext(int w, int h) : RecordingContext(w, h) {}
    std::vector<std::string> shaderNames;
    // Each call appends the requested path, so a test sees both which shader was asked for and how
    // often. Returning a MaskShader is what makes the cast in MaskedImageRecording::shader()
    // valid.
    gr::Shader* createShader(const std::string& name, int) override
    {
        shaderNames.push_back(name);
        return new MaskShader;
    }
    // Hands out a reference, so the string has to be a member that lives as long as the context.
    const std::string& shaderPath() const override { return folder; }
    std::string folder = "data/shaders/gles2";
};

class MaskedImageRecording : public ::testing::Test
{
protected:
    MaskedImageRecording()
    {
        // A 10 x 10 mask at (2, 4) of its 16 x 16 sheet, pivot (0, 0).
        sheet = new game::SpriteSheet(new testgr::RecordingImage);
        mask = sheet->createSprite("mask", 2, 4, 10, 10, 0, 0);
    }

    // The static_cast holds because MaskContext::createShader makes nothing but MaskShader
    // objects. On a platform without a shader the result is null and must not be dereferenced.
    MaskShader* shader(MaskedImage& m) { return static_cast<MaskShader*>(m.getShader()); }

    // The size fixes the numbers expected below: one pixel is 2 / 800 of clip space across and 2 /
    // 480 down. Being declared first, the context is destroyed after the image and the sheet.
    MaskContext context{800, 480};
    lang::Ptr<testgr::RecordingImage> colours = new testgr::RecordingImage;
    lang::Ptr<game::SpriteSheet> sheet;
    // Comes from the sheet and is not deleted here; the sheet's Ptr keeps its owner in place for
    // the whole test.
    game::Sprite* mask;
};

// Compares x and y alone, with an absolute tolerance of 1e-6; a test that cares about z checks it
// itself.
void expectNear(const math::float4& got, float x, float y)
{
    EXPECT_NEAR(got.x, x, 1e-6f);
    EXPECT_NEAR(got.y, y, 1e-6f);
}

TEST_F(MaskedImageRecording, ShaderFollowsThePlatform)
{
    struct Row
    {
        gr::Context::PlatformType platform;
        const char* shader;
    };
    const Row rows[] = {
        {gr::Context::PLATFORM_GLES1, "data/shaders/gles2/sprite-straightalpha"},
        {gr::Context::PLATFORM_GL1, "data/shaders/gles2/sprite-straightalpha"},
        {gr::Context::PLATFORM_GLES2, "data/shaders/gles2/2d-sprite-alpha-masked"},
        {gr::Context::PLATFORM_GL2, "data/shaders/gles2/2d-sprite-alpha-masked"},
        {gr::Context::PLATFORM_DX11, "data/shaders/gles2/2d-sprite-alpha-masked"},
        {gr::Context::PLATFORM_XNA, nullptr},
    };
    for (const Row& row : rows) {
        // Has to be set before the MaskedImage is built: the names are checked right after
        // construction, without a quad added.
        context.platformType = row.platform;
        // The context is shared by the rows and its list grows with each shader, so it is emptied
        // for the next row.
        context.shaderNames.clear();
        MaskedImage m(&context);
        if (row.shader) {
            // Comparing the whole vector also pins the number of shaders created to one.
            EXPECT_EQ(context.shaderNames, std::vector<std::string>{row.shader}) << row.platform;
            EXPECT_NE(m.getShader(), nullptr);
        } else {
            EXPECT_TRUE(context.shaderNames.empty());
            EXPECT_EQ(m.getShader(), nullptr);
        }
    }
}

TEST_F(MaskedImageRecording, CornerQuadLandsInClipSpace)
{
    MaskedImage m(&context);
    m.add(0.f, 0.f, colours.ptr(), mask);
    // One quad is two triangles without shared vertices, hence 6. Nothing is drawn until render()
    // is called.
    ASSERT_EQ(m.pendingVertices(), 6);
    m.render();
    ASSERT_EQ(context.draws.size(), 1u);
    const testgr::Draw& d = context.draws[0];
    EXPECT_EQ(d.type, gr::Primitive::PRIM_TRI);
    ASSERT_EQ(d.vertices, 6);
    // Top-left, top-right, bottom-left, bottom-left, top-right, bottom-right.
    const float r = -1.f + 20.f / 800.f, b = 1.f - 20.f / 480.f;
    // Ten pixels are 20 / 800 = 0.025 across and 20 / 480 = 0.0417 down, so r is -0.975 and b
    // about 0.9583. The y axis is flipped: pixel row 0 is at clip y = 1.
    const float want[6][2] = {{-1, 1}, {r, 1}, {-1, b}, {-1, b}, {r, 1}, {r, b}};
    for (int i = 0; i < 6; ++i) {
        expectNear(d.positions[size_t(i)], want[i][0], want[i][1]);
        EXPECT_FLOAT_EQ(d.positions[size_t(i)].z, 0.001f);
    }
    // Image coordinates over the 16 x 16 texture; mask coordinates the sprite's rectangle.
    const float imageUV[6][2] = {{0, 0}, {10.f / 16, 0}, {0, 10.f / 16}, {0, 10.f / 16}, {10.f / 16, 0},
                                 {10.f / 16, 10.f / 16}};
    // The mask spans its place in the sheet, 2 / 16 = 0.125 to 12 / 16 = 0.75 across and 0.25 to
    // 0.875 down, while the image is read from (0, 0) at the quad's screen position.
    const float maskUV[6][2] = {{2.f / 16, 4.f / 16},  {12.f / 16, 4.f / 16}, {2.f / 16, 14.f / 16},
                                {2.f / 16, 14.f / 16}, {12.f / 16, 4.f / 16}, {12.f / 16, 14.f / 16}};
    std::vector<math::float4> set1(6);
    // The draw record is used for the first coordinate set, so the second one, which carries the
    // mask, is read back from the vertex buffer in the context's pool.
    context.pool.back()->getVertexTextureCoordinates(0, 1, set1.data(), 6);
    for (int i = 0; i < 6; ++i) {
        expectNear(d.textureCoordinates[size_t(i)], imageUV[i][0], imageUV[i][1]);
        expectNear(set1[size_t(i)], maskUV[i][0], maskUV[i][1]);
    }
    MaskShader* s = shader(m);
    EXPECT_EQ(d.basemap, colours->getTexture());
    EXPECT_EQ(s->mask, sheet->getImage()->getTexture());
    // One begin and one end for the draw: the pair must stay balanced.
    EXPECT_EQ(s->begun, 1);
    EXPECT_EQ(s->ended, 1);
    EXPECT_EQ(m.pendingVertices(), 0);
}

TEST_F(MaskedImageRecording, RotationScalePivotAndTranslationPlaceTheCorners)
{
    gr::RenderState2D& rs = context.getRenderState2D();
    // A quarter turn: first column (0, 1), second (-1, 0).
    rs.rotationMatrix = {0.f, 1.f, -1.f, 0.f};
    rs.pivot = {5.f, 5.f};
    rs.translation = {100.f, 40.f};
    rs.scale = {2.f, 1.f};
    rs.alphaFactor = 0.25f;
    MaskedImage m(&context);
    m.add(20.f, 30.f, colours.ptr(), mask);
    m.render();
    ASSERT_EQ(context.draws.size(), 1u);
    const testgr::Draw& d = context.draws[0];
    // o = (20 + 5 + 100, 30 + 5 + 40); corner (10, 0) is (5, -5) from the pivot and turns to (5, 5).
    const float ox = 125.f, oy = 75.f;
    // The turn maps (x, y) to (-y, x). The unturned top-left corner, (-5, -5) from the pivot,
    // becomes (5, -5); the list goes on with top-right, bottom-left and bottom-right.
    const float corners[4][2] = {{5, -5}, {5, 5}, {-5, -5}, {-5, 5}};
    // Spreads the four corners over the six vertices; corners 1 and 2 lie on the shared diagonal
    // and occur twice.
    const int order[6] = {0, 1, 2, 2, 1, 3};
    for (int i = 0; i < 6; ++i) {
        const float rx = corners[order[i]][0], ry = corners[order[i]][1];
        // The scale multiplies the translation too, so x uses 2 * 2 / 800. The first vertex gives
        // (5 + 125) * 4 / 800 - 1 = -0.35 and (-5 + 75) * -2 / 480 + 1 = 0.7083.
        expectNear(d.positions[size_t(i)], (rx + ox) * 4.f / 800.f - 1.f, (ry + oy) * -2.f / 480.f + 1.f);
        // The image coordinates follow the turned corner plus the position given to add(), without
        // pivot, translation or scale. The first vertex gives 25 / 16 for both, which is past the
        // texture's edge at 1.
        expectNear(d.textureCoordinates[size_t(i)], (rx + 20.f) / 16.f, (ry + 30.f) / 16.f);
    }
    EXPECT_FLOAT_EQ(d.alphaFactor, 0.25f);
}

TEST_F(MaskedImageRecording, QuadsWhollyOffScreenAreDropped)
{
    struct Row
    {
        float x, y;
        bool kept;
    };
    // The 10 x 10 quad spans x / 400 - 1 .. (x + 10) / 400 - 1 and 1 - (y + 10) / 240 .. 1 - y / 240;
    // it goes when its largest x or y is below -1 or its smallest at 1 or more.
    const Row rows[] = {
        {800.f, 0.f, false}, {799.f, 0.f, true},   {-10.f, 0.f, true},    {-10.5f, 0.f, false},
        {0.f, 480.f, true},  {0.f, 480.5f, false}, {0.f, -10.f, false},   {0.f, -9.5f, true},
        {760.f, 100.f, true}, {-50.f, -50.f, false},
    };
    for (const Row& row : rows) {
        // A new object for each row, so the vertex count starts at 0.
        MaskedImage m(&context);
        // The limits differ by side. At x = 800 the left edge is exactly 1 and the quad goes,
        // while at x = -10 the right edge is exactly -1 and it stays. For y, 480 puts the top edge
        // at -1 and is kept, and -10 puts the bottom edge at 1 and is dropped.
        m.add(row.x, row.y, colours.ptr(), mask);
        EXPECT_EQ(m.pendingVertices(), row.kept ? 6 : 0) << row.x << ", " << row.y;
    }
}

TEST_F(MaskedImageRecording, EmptyBatchesDrawNothing)
{
    MaskedImage m(&context);
    m.render();
    // An empty batch must not even begin the shader, as it would change state for nothing.
    EXPECT_EQ(shader(m)->begun, 0);
    m.add(0.f, 0.f, colours.ptr(), mask);
    m.render();
    // The first render() emptied the batch, so this one has to behave like the call on a new
    // object.
    m.render();
    EXPECT_EQ(context.draws.size(), 1u);
    EXPECT_EQ(shader(m)->begun, 1);
}

TEST_F(MaskedImageRecording, AnotherImageOrMaskSheetDrawsThePendingBatch)
{
    lang::Ptr<testgr::RecordingImage> other = new testgr::RecordingImage;
    lang::Ptr<game::SpriteSheet> otherSheet = new game::SpriteSheet(new testgr::RecordingImage);
    game::Sprite* otherMask = otherSheet->createSprite("m", 0, 0, 4, 4, 0, 0);
    // Another sprite on the same sheet shares its texture, so it can join the batch that uses
    // mask.
    game::Sprite* sameSheet = sheet->createSprite("n", 0, 0, 4, 4, 0, 0);

    MaskedImage m(&context);
    m.add(0.f, 0.f, colours.ptr(), mask);
    m.add(10.f, 0.f, colours.ptr(), sameSheet);
    EXPECT_TRUE(context.draws.empty());
    // The change of image draws the two quads already pending, 2 * 6 = 12 vertices, with the old
    // image; this quad then opens the next batch.
    m.add(20.f, 0.f, other.ptr(), sameSheet);
    ASSERT_EQ(context.draws.size(), 1u);
    EXPECT_EQ(context.draws[0].vertices, 12);
    EXPECT_EQ(context.draws[0].basemap, colours->getTexture());
    m.add(30.f, 0.f, other.ptr(), otherMask);
    ASSERT_EQ(context.draws.size(), 2u);
    EXPECT_EQ(context.draws[1].basemap, other->getTexture());
    // The second draw still used the first sheet, although it was set off by adding a sprite of
    // the other one. A batch has to be drawn before the new textures are taken over.
    EXPECT_EQ(shader(m)->mask, sheet->getImage()->getTexture());
    // No later add() will push out the last quad, so it needs this explicit call.
    m.render();
    ASSERT_EQ(context.draws.size(), 3u);
    EXPECT_EQ(context.draws[2].vertices, 6);
    EXPECT_EQ(shader(m)->mask, otherSheet->getImage()->getTexture());
}

TEST_F(MaskedImageRecording, WithoutAShaderBatchesAreDroppedWithOneWarning)
{
    context.platformType = gr::Context::PLATFORM_XNA;
    // Made before the MaskedImage, so a warning is caught whether construction or drawing gives
    // it.
    testsupport::LogCapture log;
    MaskedImage m(&context);
    // Several frames are needed to show that the warning is not repeated and that pending vertices
    // do not pile up without a shader.
    for (int frame = 0; frame < 3; ++frame) {
        m.add(0.f, 0.f, colours.ptr(), mask);
        m.render();
        EXPECT_EQ(m.pendingVertices(), 0);
    }
    EXPECT_TRUE(context.draws.empty());
    EXPECT_EQ(log.count(2, "no masking shader"), 1u) << log.dump();
}

// --- Mesa ----------------------------------------------------------------------

constexpr int kSize = 64;

// The rows are packed without padding, 4 bytes a pixel, so rgba must hold w * h values.
void fill(gr::Image* image, int w, int h, const std::vector<uint32_t>& rgba)
{
    image->blt(0, 0, rgba.data(), w * 4, 0, w, h, img::SurfaceFormat(img::SurfaceFormat::A8B8G8R8));
    (void)h;
}

TEST(MaskedImageMesa, ImageShowsOnlyThroughOpaqueMaskPixels)
{
    // GL state, its cached copy and the current shader pointer outlive a single context, so they
    // are reset before this one is created.
    testgl::restoreDefaults();
    gr::gles2::GL_State::reset();
    gr::gles2::GL_Shader_Platform::sm_currentPlatformShader = nullptr;
    lang::Ptr<gr::Context> context = gr::gles2::GL_createContext(kSize, kSize, gr::Context::ORIENTATION_0);
    // Shader files come through the bundle: the engine's assets folder stands for it.
    testjvm::setBundleFolder(std::string(std::getenv("CATAPAX_SOURCE_DIR")) + "/assets");
    // The path is relative to the bundle folder set above, and both must be in place before the
    // MaskedImage asks for its shader.
    context->setShaderPath("shaders/gles2");
    context->clear(0xff000000u, true, false, false);

    const img::SurfaceFormat format(img::SurfaceFormat::A8B8G8R8);
    // Colours: red on the left half, green on the right (bytes R, G, B, A).
    lang::Ptr<gr::Image> colours = context->createImage(kSize, kSize, 1, format, gr::Context::USAGE_DEFAULT);
    std::vector<uint32_t> px(size_t(kSize * kSize));
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
            px[size_t(y * kSize + x)] = x < kSize / 2 ? 0xff0000ffu : 0xff00ff00u;
    fill(colours.ptr(), kSize, kSize, px);
    // Mask sheet 16 x 16: the sprite at (4, 4), 8 x 8, opaque only in its top-left 4 x 4.
    lang::Ptr<gr::Image> maskImage = context->createImage(16, 16, 1, format, gr::Context::USAGE_DEFAULT);
    // Transparent pixels are white as well, so a shader that masked by colour instead of alpha
    // would show the whole quad and fail.
    std::vector<uint32_t> mp(16 * 16, 0x00ffffffu);
    for (int y = 4; y < 8; ++y)
        for (int x = 4; x < 8; ++x)
            mp[size_t(y * 16 + x)] = 0xffffffffu;
    fill(maskImage.ptr(), 16, 16, mp);
    lang::Ptr<game::SpriteSheet> sheet = new game::SpriteSheet(maskImage.ptr());
    game::Sprite* mask = sheet->createSprite("mask", 4, 4, 8, 8, 0, 0);

    // Eight quads of the mask along a row, each showing the colour under it.
    MaskedImage m(context.ptr());
    ASSERT_NE(m.getShader(), nullptr);
    // Eight quads of 8 pixels fill the 64 pixel row. They share image and sheet and so stay in one
    // batch.
    for (int i = 0; i < 8; ++i)
        m.add(float(i * 8), 16.f, colours.ptr(), mask);
    m.render();
    context->flush();

    const std::vector<uint8_t> read = testgl::readPixels(0, 0, kSize, kSize);
    int bad = 0;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            testgl::Rgba want{0, 0, 0, 255};
            // Just the first 4 pixels of each 8, in rows 16 to 19, lie under the opaque corner of
            // the mask. At x = 33, 33 % 8 is 1, so the pixel shows, and it is green.
            if (y >= 16 && y < 20 && x % 8 < 4)
                want = x < kSize / 2 ? testgl::Rgba{255, 0, 0, 255} : testgl::Rgba{0, 255, 0, 255};
            // GL returns the bottom row first: y = 16 is read from row 64 - 1 - 16 = 47.
            const uint8_t* p = &read[size_t(((kSize - 1 - y) * kSize + x) * 4)];
            const testgl::Rgba got{p[0], p[1], p[2], p[3]};
            // The counter moves on each mismatch, but the first five alone are reported, which
            // keeps a total failure readable.
            if (!(got == want) && bad++ < 5)
                ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << got << ", not " << want;
        }
    EXPECT_EQ(bad, 0);
    // The pointer is static, so it is cleared again to keep this test's shader from reaching the
    // next one.
    gr::gles2::GL_Shader_Platform::sm_currentPlatformShader = nullptr;
}

} // namespace
