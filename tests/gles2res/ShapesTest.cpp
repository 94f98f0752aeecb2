/*
 * Draws rectangles, lines and circles through the context's 2D calls and checks what the batcher
 * queues and which pixels change. The tests walk tables of cases: a case sets its state, issues
 * one draw call and, where vertex counts or shaders matter, looks at the batcher while the
 * geometry still waits there. The pixel tests must flush before they read the screen back, since a
 * draw call just queues vertices. redPixels reduces such a read-back to a bounding box and a
 * count, which can be compared with values worked out by hand.
 */
#include "GlesResTest.h"

#include "gr/RenderBatcher.h"
#include "gr/Shader.h"

#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>

namespace glrestest {
namespace {

using ShapesTest = GlesResTest;
using testgl::Rgba;

constexpr unsigned kRed = 0xffff0000u;

struct Box
{
    // Starts inverted, so the first red pixel sets all four edges; with no red pixel it stays
    // inverted and count stays 0.
    int minX = kSize, minY = kSize, maxX = -1, maxY = -1, count = 0;
};

// Where the pixels with some red lie, and how many there are.
Box redPixels(const std::vector<uint8_t>& bottomUp)
{
    Box b;
    // y counts from the top but the bytes begin with the bottom row, so row 0 is read from row
    // kSize - 1. A pixel takes 4 bytes, red first.
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
            if (bottomUp[size_t(((kSize - 1 - y) * kSize + x) * 4)] > 0) {
                b.minX = std::min(b.minX, x);
                b.maxX = std::max(b.maxX, x);
                b.minY = std::min(b.minY, y);
                b.maxY = std::max(b.maxY, y);
                ++b.count;
            }
    return b;
}

// Alpha is left out of the comparison, so the alpha in a case's expected colour has no effect on
// the result.
bool near(const Rgba& a, const Rgba& b, int tolerance)
{
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

TEST_F(ShapesTest, RectanglesFillTheirPixelsWithTheShaderOfTheirAlpha)
{
    struct Case
    {
        const char* what;
        unsigned color;
        float alphaFactor;
        math::float2 scale, translation;
        const char* shader;
        Rgba inside;
        // Edges are inclusive. The 8 by 4 rectangle at 10,20 covers columns 10 to 17 and rows 20
        // to 23, 32 pixels. Moved by 1,2 and then doubled, it starts at (10 + 1) * 2 = 22 and (20
        // + 2) * 2 = 44 and covers 16 by 8 = 128.
        Box box;
    };
    const Case cases[] = {
        {"opaque", kRed, 1.f, {1.f, 1.f}, {0.f, 0.f}, "2d-vertexcolor", {255, 0, 0, 255}, {10, 20, 17, 23, 32}},
        {"alpha 128", 0x80ff0000u, 1.f, {1.f, 1.f}, {0.f, 0.f}, "2d-vertexcolor-alpha", {128, 0, 0, 0},
         {10, 20, 17, 23, 32}},
        {"alpha factor", kRed, 0.5f, {1.f, 1.f}, {0.f, 0.f}, "2d-vertexcolor-alpha", {128, 0, 0, 0},
         {10, 20, 17, 23, 32}},
        // The scale zooms the translated position about the top-left corner.
        {"moved and scaled", 0xff00ff00u, 1.f, {2.f, 2.f}, {1.f, 2.f}, "2d-vertexcolor", {0, 255, 0, 255},
         {22, 44, 37, 51, 128}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clearBlack();
        gr::RenderState2D& state = context->getRenderState2D();
        // The reference writes straight into the context's state, so a full reset is needed to
        // keep one case's scale or alpha out of the next.
        state = gr::RenderState2D();
        state.alphaFactor = c.alphaFactor;
        state.scale = c.scale;
        state.translation = c.translation;
        context->fillRect2D(c.color, 10, 20, 8, 4);
        ASSERT_NE(context->getBatcher()->getShader(), nullptr);
        EXPECT_EQ(context->getBatcher()->getShader()->name(), c.shader);
        EXPECT_EQ(context->getBatcher()->size(), 6) << "one quad, two triangles";
        context->flush();

        const auto pixels = testgl::readPixels(0, 0, kSize, kSize);
        // Green output has no red for redPixels to find, so that case probes one pixel beyond each
        // side of the box instead.
        if ((c.color & 0xff0000u) != 0) {
            const Box b = redPixels(pixels);
            EXPECT_EQ(b.minX, c.box.minX);
            EXPECT_EQ(b.minY, c.box.minY);
            EXPECT_EQ(b.maxX, c.box.maxX);
            EXPECT_EQ(b.maxY, c.box.maxY);
            EXPECT_EQ(b.count, c.box.count);
        } else {
            EXPECT_EQ(pixel(c.box.minX - 1, c.box.minY), (Rgba{0, 0, 0, 255}));
            EXPECT_EQ(pixel(c.box.maxX + 1, c.box.maxY), (Rgba{0, 0, 0, 255}));
            EXPECT_EQ(pixel(c.box.minX, c.box.minY - 1), (Rgba{0, 0, 0, 255}));
            EXPECT_EQ(pixel(c.box.maxX, c.box.maxY + 1), (Rgba{0, 0, 0, 255}));
        }
        // Half of 255 is 127.5, which may round either way; the tolerance of 2 absorbs that.
        for (int y = c.box.minY; y <= c.box.maxY; ++y)
            for (int x = c.box.minX; x <= c.box.maxX; ++x)
                ASSERT_TRUE(near(pixel(x, y), c.inside, 2)) << x << "," << y << ": " << pixel(x, y);
    }
}

TEST_F(ShapesTest, OnlyShapesThatTouchTheScreenAreQueued)
{
    struct Case
    {
        const char* what;
        std::function<void(gr::Context&)> draw;
        int vertices; // six a quad
    };
    // Touching the left edge from outside still counts as on screen, while touching the top or
    // right edge does not. The circle at x = -20 with radius 10 ends at -10 and is dropped; at x =
    // -5 it reaches 5 and queues 16 quads of 6 vertices, 96.
    const Case cases[] = {
        {"rectangle starting at the right edge", [](gr::Context& c) { c.fillRect2D(kRed, kSize, 0, 10, 10); }, 0},
        {"rectangle ending at the top edge", [](gr::Context& c) { c.fillRect2D(kRed, 0, -10, 10, 10); }, 0},
        {"rectangle ending at the left edge", [](gr::Context& c) { c.fillRect2D(kRed, -10, 0, 10, 10); }, 6},
        {"line of one point", [](gr::Context& c) { c.drawLine2D(kRed, 10, 10, 10, 10, 5); }, 0},
        {"line below the screen", [](gr::Context& c) { c.drawLine2D(kRed, 0, 80, 60, 80, 5); }, 0},
        {"circle left of the screen", [](gr::Context& c) { c.fillCircle2D(kRed, -20, 32, 10); }, 0},
        {"circle over the left edge", [](gr::Context& c) { c.fillCircle2D(kRed, -5, 32, 10); }, 96},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Nothing is flushed in this test, so without the reset the vertices and shader of the
        // previous case would be counted again.
        context->getBatcher()->reset();
        c.draw(*context);
        EXPECT_EQ(context->getBatcher()->size(), c.vertices);
        EXPECT_EQ(context->getBatcher()->getShader() != nullptr, c.vertices > 0);
    }
    context->getBatcher()->reset();
}

TEST_F(ShapesTest, LinesAreAsThickAsTheirWidthInTheScaleAcrossThem)
{
    struct Case
    {
        const char* what;
        int x0, y0, x1, y1, width;
        math::float2 scale;
        int boxWidth, boxHeight;
        float centreX, centreY;
    };
    // Width grows with the scale across the line: 3 becomes 6 under a doubled y, but stays 3 under
    // a doubled x. In the wide case x runs from 20 to 100 and the right edge cuts it, leaving
    // columns 20 to 63, 44 of them with centre 42.
    const Case cases[] = {
        {"horizontal", 10, 30, 50, 30, 4, {1.f, 1.f}, 40, 4, 30.f, 30.f},
        {"vertical", 30, 10, 30, 50, 4, {1.f, 1.f}, 4, 40, 30.f, 30.f},
        {"width 0", 10, 30, 50, 30, 0, {1.f, 1.f}, 40, 1, 30.f, 30.f},
        {"horizontal, tall scale", 10, 30, 50, 30, 3, {1.f, 2.f}, 40, 6, 30.f, 60.f},
        {"horizontal, wide scale", 10, 30, 50, 30, 3, {2.f, 1.f}, 44, 3, 42.f, 30.f},
        {"vertical, wide scale", 30, 10, 30, 50, 3, {2.f, 1.f}, 6, 40, 60.f, 30.f},
        // Ends that differ by more than an int holds, scaled down to the screen.
        {"int's whole range", -2147483647, 30, 2147483647, 30, 4, {1.f / 33554432.f, 1.f}, kSize, 4,
         kSize / 2.f, 30.f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clearBlack();
        context->getRenderState2D().scale = c.scale;
        context->drawLine2D(kRed, c.x0, c.y0, c.x1, c.y1, c.width);
        context->flush();
        const Box b = redPixels(testgl::readPixels(0, 0, kSize, kSize));
        EXPECT_EQ(b.maxX - b.minX + 1, c.boxWidth);
        EXPECT_EQ(b.maxY - b.minY + 1, c.boxHeight);
        // A count equal to the box's area means that the band has no holes.
        EXPECT_EQ(b.count, c.boxWidth * c.boxHeight) << "a solid band";
        // A band 3 pixels thick around 30 covers either rows 28 to 30 or 29 to 31, so its centre
        // is half a pixel off.
        EXPECT_NEAR((b.minX + b.maxX + 1) / 2.f, c.centreX, 0.5f);
        EXPECT_NEAR((b.minY + b.maxY + 1) / 2.f, c.centreY, 0.5f);
    }
}

TEST_F(ShapesTest, CirclesAreSixteenSidedDiscsAroundTheirMovedCentre)
{
    struct Case
    {
        const char* what;
        gr::RenderState2D state;
        float centreX, centreY;
    };
    gr::RenderState2D moved;
    moved.translation = {-6.f, 4.f};
    // A quarter turn about a pivot 4 pixels right of the centre moves the centre.
    gr::RenderState2D turned;
    // The pivot lies at 36,32, so the centre is 4 to its left; the turn takes that offset to 4
    // above it, giving 36,28.
    turned.rotationMatrix = {0.f, 1.f, -1.f, 0.f};
    turned.pivot = {4.f, 0.f};
    const Case cases[] = {
        {"plain", gr::RenderState2D(), 32.f, 32.f},
        {"translated", moved, 26.f, 36.f},
        {"turned about a pivot", turned, 36.f, 28.f},
    };
    const float radius = 12.f;
    // Distance from the centre to the middle of a side, about 11.77 for radius 12; the corners lie
    // on the full radius.
    const float inner = radius * std::cos(3.14159265f / 16.f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clearBlack();
        context->setRenderState2D(c.state);
        context->fillCircle2D(kRed, 32, 32, int(radius));
        EXPECT_EQ(context->getBatcher()->size(), 16 * 6) << "sixteen quads";
        context->flush();
        const auto pixels = testgl::readPixels(0, 0, kSize, kSize);
        int red = 0;
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x) {
                const float d = std::hypot(x + 0.5f - c.centreX, y + 0.5f - c.centreY);
                const bool isRed = pixels[size_t(((kSize - 1 - y) * kSize + x) * 4)] == 255;
                red += isRed;
                // Pixels between about 11.02 and 12.75 from the centre are not judged one by one,
                // since the polygon's edge runs through that ring.
                if (d < inner - 0.75f) {
                    ASSERT_TRUE(isRed) << x << "," << y;
                } else if (d > radius + 0.75f) {
                    ASSERT_FALSE(isRed) << x << "," << y;
                }
            }
        // The 16-gon's area, within its rim pixels.
        const float area = 8.f * radius * radius * std::sin(3.14159265f / 8.f);
        // Sixteen triangles of half r * r * sin(pi / 8) each make about 441 pixels; the
        // circumference, about 75, is the allowed error.
        EXPECT_NEAR(red, area, 2.f * 3.14159265f * radius);
    }
}

} // namespace
} // namespace glrestest
