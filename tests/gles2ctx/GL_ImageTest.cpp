/*
 * Draws images through the context and reads pixels back, or looks into the batcher before
 * anything is drawn. An image's draw() only adds a quad to the context's batcher, taking position,
 * scale, rotation and alpha from the 2D render state. Pixel tests therefore clear, draw, flush and
 * only then read. Tests that look at the batch skip the flush and reset the batcher, which
 * discards the quads undrawn.
 */
#include "GlContextTest.h"

#include "gr/RenderBatcher.h"
#include "gr/gles2/GL_Image.h"
#include "support/gl/GlCalls.h"

#include <cmath>
#include <cstdlib>

using testgl::Rgba;

namespace glctxtest {
namespace {

using GL_ImageTest = GlContextTest;
using SF = img::SurfaceFormat;

// What a clear to 0xff000000 leaves behind, so a probe that equals it was not drawn over.
const Rgba kBlack{0, 0, 0, 255};

TEST_F(GL_ImageTest, SpritesLandWhereTheyWereDrawn)
{
    context->clear(0xff000000, true, false, false);
    lang::Ptr<gr::Image> red = image(1, 1, SF::B8G8R8, {255, 0, 0});
    lang::Ptr<gr::Image> green = image(1, 1, SF::B8G8R8, {0, 255, 0});
    red->draw(context.ptr(), 8.f, 4.f, 0, 0, 1, 1, 16.f, 8.f);
    green->draw(context.ptr(), 40.f, 40.f, 0, 0, 1, 1, 8.f, 8.f);
    // The 2D state moves and scales what follows.
    context->getRenderState2D().translation = {16.f, 0.f};
    // Translation is added before scaling: x is (80 + 16) * 0.5 = 48 and y is 100 * 0.5 = 50,
    // while the size 8 shrinks to 4. Scaling first would put x at 56.
    context->getRenderState2D().scale = {0.5f, 0.5f};
    red->draw(context.ptr(), 80.f, 100.f, 0, 0, 1, 1, 8.f, 8.f); // pixels 48..52, 50..54
    context->flush();
    // Red, green and red again: the image changes with each draw, so the three quads are not
    // merged.
    EXPECT_EQ(context->statistics.drawCalls, 3);

    // Probes sit on both sides of the edges. The first quad covers x 8..23 and y 4..11, so (23,
    // 11) is its last pixel and (24, 4) and (8, 12) are just outside. (48, 48) is past the green
    // quad and above the third one, which starts at row 50.
    const struct
    {
        int x, y;
        Rgba color;
    } probes[] = {
        {8, 4, {255, 0, 0, 255}},   {23, 11, {255, 0, 0, 255}}, {24, 4, kBlack},   {8, 12, kBlack},
        {7, 4, kBlack},             {40, 40, {0, 255, 0, 255}}, {47, 47, {0, 255, 0, 255}},
        {48, 48, kBlack},           {49, 51, {255, 0, 0, 255}}, {53, 51, kBlack},
    };
    for (const auto& p : probes)
        EXPECT_EQ(pixel(p.x, p.y), p.color) << p.x << "," << p.y;
}

TEST_F(GL_ImageTest, SourceRectanglePicksTexels)
{
    context->clear(0xff000000, true, false, false);
    // Red, red, blue, blue; the right half drawn, probed away from its filtered edges.
    lang::Ptr<gr::Image> strip = image(4, 1, SF::B8G8R8, {255, 0, 0, 255, 0, 0, 0, 0, 255, 0, 0, 255});
    // Texels 2 and 3 are stretched over 16 pixels. Pixel 4 samples at 2 + 4.5 / 8 = 2.56 and pixel
    // 8 at 3.06, both between the centres of the blue texels at 2.5 and 3.5. Pixel 0 would sample
    // at 2.06 and mix in red.
    strip->draw(context.ptr(), 0.f, 0.f, 2, 0, 2, 1, 16.f, 16.f);
    context->flush();
    EXPECT_EQ(pixel(4, 8), (Rgba{0, 0, 255, 255}));
    EXPECT_EQ(pixel(8, 8), (Rgba{0, 0, 255, 255}));
}

TEST_F(GL_ImageTest, RotationTurnsAboutThePivot)
{
    context->clear(0xff000000, true, false, false);
    lang::Ptr<gr::Image> white = image(1, 1, SF::B8G8R8, {255, 255, 255});
    gr::RenderState2D& s = context->getRenderState2D();
    // A 32 x 8 bar at (32, 8) turned a quarter about its pivot (16, 4) covers x 44..52, y -4..28.
    const float a = float(M_PI / 2);
    // Angle and matrix are separate fields of the state, and setting one here does not fill in the
    // other, so both are given for the same quarter turn.
    s.rotationAngle = a;
    s.rotationMatrix = {std::cos(a), std::sin(a), -std::sin(a), std::cos(a)};
    s.pivot = {16.f, 4.f};
    white->draw(context.ptr(), 32.f, 8.f, 0, 0, 1, 1, 32.f, 8.f);
    context->flush();
    // Rows 2 and 26 lie outside the unturned bar, which covers y 8..16, so they are white only if
    // it turned. (36, 10) lies inside the unturned bar and must stay black.
    EXPECT_EQ(pixel(48, 2), (Rgba{255, 255, 255, 255}));
    EXPECT_EQ(pixel(48, 26), (Rgba{255, 255, 255, 255}));
    EXPECT_EQ(pixel(48, 30), kBlack);
    EXPECT_EQ(pixel(42, 20), kBlack);
    EXPECT_EQ(pixel(36, 10), kBlack);
}

TEST_F(GL_ImageTest, OffScreenQuadsAreCulled)
{
    lang::Ptr<gr::Context> wide = gr::gles2::GL_createContext(480, 320, gr::Context::ORIENTATION_0);
    wide->setShaderPath("shaders/gles2");
    lang::Ptr<gr::Image> img = wide->createImage(4, 4, 0, SF::B8G8R8, gr::Context::USAGE_STATIC);
    const math::float2 uv[4] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    struct Case
    {
        float x, y, angle;
        bool drawn;
    };
    // The quads are 100 x 100 on a 480 x 320 screen. At x = -300 the right edge is -200, out of
    // sight; at x = 479 one column still shows. At y = -101 the bottom edge is -1 and the quad is
    // dropped, but at y = -100 it just touches row 0 and is kept. The rotated cases stay clear of
    // such borderline positions.
    const Case cases[] = {
        {-300, 0, 0, false}, {-50, 0, 0, true},  {480, 0, 0, false},   {479, 0, 0, true},
        {0, 320, 0, false},  {0, -101, 0, false}, {0, -100, 0, true},    {-300, 0, 0.5f, false},
        {-50, 0, 0.5f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " angle " << c.angle);
        wide->getRenderState2D().rotationAngle = c.angle;
        img->draw(wide.ptr(), c.x, c.y, 100.f, 100.f, uv);
        EXPECT_EQ(wide->getBatcher()->size() > 0, c.drawn);
        // Discards the quad undrawn, so that the next case starts from an empty batch.
        wide->getBatcher()->reset();
    }
    // Raw corners pass unmapped and unculled.
    wide->getRenderState2D().rotationAngle = 0;
    // The same position was culled in the first case; with this flag the quad goes in, as 6
    // corners for its two triangles.
    wide->getRenderState2D().untransformed = true;
    img->draw(wide.ptr(), -300.f, 0.f, 100.f, 100.f, uv);
    EXPECT_EQ(wide->getBatcher()->size(), 6);
    wide->getBatcher()->reset();
}

TEST_F(GL_ImageTest, ChoosesTheAlphaSpriteForAlphaTexturesAndFactors)
{
    lang::Ptr<gr::Image> opaque = image(1, 1, SF::B8G8R8, {1, 2, 3});
    lang::Ptr<gr::Image> alpha = image(1, 1, SF::A8B8G8R8, {1, 2, 3, 4});
    gr::RenderBatcher* b = context->getBatcher();
    gr::Shader* sprite = gl().getSpriteShader();
    gr::Shader* spriteAlpha = gl().getSpriteAlphaShader();
    // If the two were one shader, the checks below could not tell which was chosen.
    ASSERT_NE(sprite, spriteAlpha);

    opaque->draw(context.ptr(), 0.f, 0.f, 0, 0, 1, 1, 4.f, 4.f);
    EXPECT_EQ(b->getShader(), sprite);
    alpha->draw(context.ptr(), 0.f, 0.f, 0, 0, 1, 1, 4.f, 4.f);
    EXPECT_EQ(b->getShader(), spriteAlpha);
    // The alpha factor alone is enough: the same opaque image that took the plain sprite shader
    // now takes the alpha one.
    context->getRenderState2D().alphaFactor = 0.5f;
    opaque->draw(context.ptr(), 0.f, 0.f, 0, 0, 1, 1, 4.f, 4.f);
    EXPECT_EQ(b->getShader(), spriteAlpha);
    EXPECT_EQ(b->getImage(), opaque.ptr());
    b->reset();
}

TEST_F(GL_ImageTest, ColouredCornersReachThePixels)
{
    context->clear(0xff000000, true, false, false);
    lang::Ptr<gr::Image> white = image(1, 1, SF::B8G8R8, {255, 255, 255});
    lang::Ptr<gr::Shader> modulate = context->createShader("shaders/gles2/2d-sprite-modulate", 0);
    // Corners run top left, top right, bottom left, bottom right, and the texture coordinates and
    // colours follow the same order.
    const math::float3 corners[4] = {{0, 0, 0}, {32, 0, 0}, {0, 32, 0}, {32, 32, 0}};
    const math::float2 uv[4] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    // Corner colours run from 0 to 255, not 0 to 1. White times yellow gives yellow, so blue must
    // drop to 0.
    const math::float4 yellow[4] = {{255, 255, 0, 255}, {255, 255, 0, 255}, {255, 255, 0, 255}, {255, 255, 0, 255}};
    white->draw(context.ptr(), corners, uv, yellow, modulate.ptr());
    context->flush();
    const Rgba p = pixel(16, 16);
    EXPECT_EQ(p.r, 255);
    EXPECT_EQ(p.g, 255);
    EXPECT_EQ(p.b, 0);
    EXPECT_EQ(pixel(40, 16), kBlack);
}

// Each format GL takes, uploaded as its bytes and drawn without blending.
TEST_F(GL_ImageTest, EveryUploadFormatReadsBack)
{
    struct Case
    {
        SF::SurfaceFormatType format;
        int size;
        std::vector<uint8_t> pixel;
        Rgba expected;
        int tolerance;
    };
    const std::vector<uint8_t> etc1Grey = {0x80, 0x80, 0x80, 0x02, 0, 0, 0, 0}; // base 132, modifier +2
    // The bytes come back in the order they went in, so R8G8B8 and B8G8R8 expect the same colour.
    // 16-bit pixels are stored low byte first: 0xF800 is {0x00, 0xF8}. Formats without alpha read
    // back as 255, and A8 has black for its colour. The compressed grey is 132 + 2 = 134, give or
    // take one.
    const Case cases[] = {
        {SF::R8G8B8, 1, {10, 20, 30}, {10, 20, 30, 255}, 0},
        {SF::B8G8R8, 1, {10, 20, 30}, {10, 20, 30, 255}, 0},
        {SF::A8R8G8B8, 1, {10, 20, 30, 40}, {10, 20, 30, 40}, 0},
        {SF::A8B8G8R8, 1, {10, 20, 30, 40}, {10, 20, 30, 40}, 0},
        // 0xF800: full red in the top five bits.
        {SF::R5G6B5, 1, {0x00, 0xF8}, {255, 0, 0, 255}, 0},
        // 0x0F0F: no red, green 15, no blue, alpha 15.
        {SF::R4G4B4A4, 1, {0x0F, 0x0F}, {0, 255, 0, 255}, 0},
        // 0x07C1: green 31, alpha 1.
        {SF::R5G5B5A1, 1, {0xC1, 0x07}, {0, 255, 0, 255}, 0},
        {SF::L8, 1, {77}, {77, 77, 77, 255}, 0},
        {SF::A8L8, 1, {77, 99}, {77, 77, 77, 99}, 0},
        {SF::A8, 1, {99}, {0, 0, 0, 99}, 0},
        {SF::ETC1_RGB_4BPP, 4, etc1Grey, {134, 134, 134, 255}, 1},
    };
    // The shader is named explicitly because an image with alpha would otherwise pick the alpha
    // sprite, and its pixels would not read back as uploaded.
    lang::Ptr<gr::Shader> sprite = context->createShader("shaders/gles2/2d-sprite", 0);
    const math::float3 corners[4] = {{0, 0, 0}, {64, 0, 0}, {0, 64, 0}, {64, 64, 0}};
    const math::float2 uv[4] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(SF(c.format).toString());
        context->clear(0xff000000, true, false, false);
        // One pixel, or one compressed block covering the 4 x 4 image.
        const std::vector<uint8_t>& data = c.pixel;
        lang::Ptr<gr::Image> img = context->createImage(c.size, c.size, 0, c.format, gr::Context::USAGE_STATIC);
        // The source is described in the image's own format, and its pitch is the size of one row
        // in that format.
        img->blt(0, 0, data.data(), img->format().getMemoryUsage(c.size, 1), 0, c.size, c.size, img->format());
        img->draw(context.ptr(), corners, uv, sprite.ptr());
        // The quad must be drawn before the pixel is read and before img goes out of scope at the
        // end of this round.
        context->flush();
        const Rgba p = pixel(32, 32);
        const Rgba e = c.expected;
        EXPECT_LE(std::abs(p.r - e.r), c.tolerance) << p;
        EXPECT_LE(std::abs(p.g - e.g), c.tolerance) << p;
        EXPECT_LE(std::abs(p.b - e.b), c.tolerance) << p;
        EXPECT_LE(std::abs(p.a - e.a), c.tolerance) << p;
    }
}

} // namespace
} // namespace glctxtest
