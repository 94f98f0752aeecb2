/*
 * Checks colour packing and arithmetic, then the set operations and overlap test of rectangles.
 * Colours go from floats to a packed integer and back, with alpha in the top byte followed by red,
 * green and blue. Rectangles are given as left, top, right, bottom, and the tables spell out what
 * happens when they are disjoint, nested or just touching. The tests share no state, and neither
 * do their cases.
 */
#include "gr/Color.h"
#include "gr/Rect.h"

#include <gtest/gtest.h>

#include <cmath>

using gr::Color;
using gr::Rect;

namespace {

TEST(Color, PackingClampsAndTruncates)
{
    struct Case
    {
        float r, g, b, a;
        unsigned packed;
    };
    // Values are clamped to 0..1, multiplied by 255 and cut, not rounded: 0.999 gives 254.7 and so
    // 0xFE, 0.5 gives 127.5 and so 0x7F.
    const Case cases[] = {
        {1.2f, 0.5f, -1.0f, 1.0f, 0xFFFF7F00},
        {0.999f, 0.0f, 1.0f, 0.0f, 0x00FE00FF},
        {0.0f, 1.0f / 255.0f, 0.0f, 0.5f, 0x7F000100},
        {2.0f, 2.0f, 2.0f, -3.0f, 0x00FFFFFF},
        // NaN is 0.
        {NAN, 1.0f, NAN, NAN, 0x0000FF00},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Color(c.r, c.g, c.b, c.a).getColorAsInt(), c.packed) << std::hex << c.packed;
}

TEST(Color, UnpackingAndArithmetic)
{
    const Color c(0x80FF4000u);
    EXPECT_EQ(c.red(), 1.0f);
    EXPECT_EQ(c.green(), 64.0f / 255.0f);
    EXPECT_EQ(c.blue(), 0.0f);
    EXPECT_EQ(c.alpha(), 128.0f / 255.0f);
    // Every byte survives the round trip.
    for (unsigned v : {0x00000000u, 0xFFFFFFFFu, 0x12345678u, 0x80FF4000u, 0x01FE7F80u})
        EXPECT_EQ(Color(v).getColorAsInt(), v) << std::hex << v;

    Color sum = Color(0.25f, 0.5f, 0.0f, 1.0f) + Color(0.25f, 0.25f, 1.0f, 0.0f);
    EXPECT_EQ(sum.getColorAsFloat4(), math::float4(0.5f, 0.75f, 1.0f, 1.0f));
    // Components above 1 are kept until packing: blue is 2 * 0.25 = 0.5, which an early clamp
    // would turn into 0.25.
    Color prod(0.5f, 0.5f, 2.0f, 1.0f);
    prod *= Color(0.5f, 0.0f, 0.25f, 0.5f);
    EXPECT_EQ(prod.getColorAsFloat4(), math::float4(0.25f, 0.0f, 0.5f, 0.5f));
    EXPECT_EQ(Color(math::float4(0.1f, 0.2f, 0.3f, 0.4f)).blue(), 0.3f);
}

TEST(Rect, IntersectionUnionDifference)
{
    struct Case
    {
        Rect a, b, meet, join, diff;
    };
    // In diff, each edge of b strictly inside a moves the opposite edge of a. In the first row b's
    // left edge at 50 becomes a's right edge, and its other edges lie outside. With b fully
    // inside, the result is inverted.
    const Case cases[] = {
        {{0, 0, 100, 100}, {50, -10, 200, 200}, {50, 0, 100, 100}, {0, -10, 200, 200}, {0, 0, 50, 100}},
        // b inside a cuts all four edges
        {{0, 0, 100, 100}, {10, 20, 30, 40}, {10, 20, 30, 40}, {0, 0, 100, 100}, {30, 40, 10, 20}},
        // disjoint: inverted intersection, nothing cut
        {{0, 0, 10, 10}, {20, 20, 30, 30}, {20, 20, 10, 10}, {0, 0, 30, 30}, {0, 0, 10, 10}},
        // b covers a's left part and top: only a's left and top move
        {{0, 0, 100, 100}, {-5, -5, 40, 60}, {0, 0, 40, 60}, {-5, -5, 100, 100}, {40, 60, 100, 100}},
        // touching edges are not strictly inside
        {{0, 0, 10, 10}, {10, 0, 20, 10}, {10, 0, 10, 10}, {0, 0, 20, 10}, {0, 0, 10, 10}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.a & c.b, c.meet);
        EXPECT_EQ(c.a | c.b, c.join);
        EXPECT_EQ(c.a.difference(c.b), c.diff);
        // The compound operators work on copies, so c.a stays as the other checks need it, and
        // must agree with the binary ones.
        Rect m = c.a;
        m &= c.b;
        Rect j = c.a;
        j |= c.b;
        EXPECT_EQ(m, c.meet);
        EXPECT_EQ(j, c.join);
    }
}

TEST(Rect, OverlapExcludesRightAndBottomEdges)
{
    struct Case
    {
        Rect a, b;
        bool overlap;
    };
    const Case cases[] = {
        {{0, 0, 10, 10}, {10, 0, 20, 10}, false},
        {{0, 0, 10, 10}, {9, 0, 20, 10}, true},
        {{0, 0, 10, 10}, {0, 10, 10, 20}, false},
        {{0, 0, 10, 10}, {0, 9, 10, 20}, true},
        {{0, 0, 10, 10}, {-10, -10, 0, 0}, false},
        {{0, 0, 10, 10}, {2, 2, 3, 3}, true},
    };
    // Asked both ways round, because the answer must not depend on which rectangle is the
    // receiver.
    for (const Case& c : cases) {
        EXPECT_EQ(c.a.isOverlapping(c.b), c.overlap);
        EXPECT_EQ(c.b.isOverlapping(c.a), c.overlap);
    }
    EXPECT_EQ(Rect(640, 480), Rect(0, 0, 640, 480));
    // The setters hand back the rectangle, so calls can be chained, even on a temporary.
    EXPECT_NE(Rect().setRight(5), Rect());
    EXPECT_EQ(Rect().setLeft(1).setTop(2).setRight(3).setBottom(4), Rect(1, 2, 3, 4));
}

} // namespace
