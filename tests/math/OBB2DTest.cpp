/*
 * Checks the oriented 2D box: how a scaled transform is split into unit axes and extents, which
 * points and boxes it overlaps, its closest point, and transforming it in its own frame. Most
 * cases are small tables with hand-computed borders, and touching counts as overlap throughout.
 * The random overlap test does not trust the box's own arithmetic: it describes each box a second
 * time as a plain Rect, decides the answer by sampling grid points, and compares. Overlap between
 * two boxes is asked in both directions where the tables and random cases run, since the answer
 * must not depend on the order.
 */
#include "MathTestUtil.h"

#include "lang/Math.h"
#include "math/OBB2D.h"

#include <vector>

using namespace math;
using mathtest::near;
using mathtest::Rng;

namespace {

const float PI = lang::Math::PI;

TEST(OBB2D, ScaleMovesIntoExtents)
{
    // The columns are (2, 0) and (0, 3) and the translation is (10, 10). Their lengths multiply
    // the extents (1, 1) to (2, 3) and the axes become unit vectors, so the box covers x from 8 to
    // 12 and y from 7 to 13.
    OBB2D box(float2x3(2.f, 0.f, 10.f, 0.f, 3.f, 10.f), float2(1.f, 1.f));
    EXPECT_EQ(box.getExtents(), float2(2.f, 3.f));
    EXPECT_EQ(box.getTransform(), float2x3(1.f, 0.f, 10.f, 0.f, 1.f, 10.f));

    struct Case
    {
        float2 p;
        bool inside;
    };
    const Case cases[] = {
        {{12.f, 13.f}, true}, // the corner
        {{12.01f, 10.f}, false},
        {{8.f, 7.f}, true},
        {{10.f, 6.99f}, false},
        {{11.f, 12.f}, true},
        {{7.99f, 13.f}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(box.overlaps(c.p), c.inside) << c.p.x << ", " << c.p.y;

    // A default box is a single point at the origin, and because borders are inclusive it still
    // contains that point.
    OBB2D empty;
    EXPECT_EQ(empty.getExtents(), float2(0.f, 0.f));
    EXPECT_EQ(empty.getTransform(), float2x3(1.f));
    EXPECT_TRUE(empty.overlaps(float2(0.f, 0.f)));
}

// An entity scaled to zero along an axis: its box is a segment, or only its centre.
TEST(OBB2D, ZeroLengthAxesLeaveASegmentOrAPoint)
{
    struct Case
    {
        const char* what;
        OBB2D box;
        std::vector<float2> inside, outside;
    };
    const float a = PI / 6;
    // u and v are the rotated box's unit axes. With half length 2 along u and 0 along v, c + u *
    // 2.1 lies just past the end of the segment and c + v * .5 lies beside it.
    const float2 c(4.f, -1.f), u(std::cos(a), std::sin(a)), v(-std::sin(a), std::cos(a));
    OBB2D squashed(float2x3(1.f, 0.f, 10.f, 0.f, 1.f, 10.f), float2(2.f, 2.f));
    // Column 1 of this matrix is zero, so the extents go from (2, 2) to (2, 0) while the centre
    // stays at (10, 10). This reaches the degenerate state through transform rather than the
    // constructor.
    squashed.transform(float2x3(1.f, 0.f, 0.f, 0.f, 0.f, 0.f));
    const Case cases[] = {
        {"axis 1 at zero", OBB2D(float2x3(2.f, 0.f, 10.f, 0.f, 0.f, 10.f), float2(1.f, 1.f)),
         {{10.f, 10.f}, {12.f, 10.f}, {8.5f, 10.f}},
         {{11.f, 10.001f}, {12.01f, 10.f}, {11.f, 50.f}, {0.f, 0.f}, {-1e30f, 1e30f}}},
        {"axis 0 at zero", OBB2D(float2x3(0.f, 0.f, 10.f, 0.f, 3.f, 10.f), float2(1.f, 1.f)),
         {{10.f, 13.f}, {10.f, 7.f}},
         {{10.001f, 11.f}, {10.f, 13.01f}, {50.f, 10.f}}},
        {"both at zero", OBB2D(float2x3(0.f, 0.f, 10.f, 0.f, 0.f, 10.f), float2(5.f, 5.f)),
         {{10.f, 10.f}},
         {{10.001f, 10.f}, {10.f, 9.999f}, {0.f, 0.f}}},
        {"rotated, axis 1 at zero", OBB2D(float2x3(a, c, float2(2.f, 0.f)), float2(1.f, 1.f)),
         {c},
         {c + v * .5f, c - v * .01f, c + u * 2.1f, {100.f, 100.f}}},
        {"transformed to zero", squashed, {{10.f, 10.f}, {11.5f, 10.f}}, {{10.f, 10.5f}, {12.5f, 10.f}}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const float2x3& t = k.box.getTransform();
        // A zero column has no direction of its own, yet the stored axes must still be unit length
        // and perpendicular. With a zero axis the projection of any point on it would be 0, and
        // far points such as (11, 50) would pass as inside.
        EXPECT_TRUE(near(float2(t.getColumn(0).length(), t.getColumn(1).length()), float2(1.f, 1.f)));
        EXPECT_NEAR(dot(t.getColumn(0), t.getColumn(1)), 0.f, 1e-6f);
        for (const float2& p : k.inside)
            EXPECT_TRUE(k.box.overlaps(p)) << p.x << ", " << p.y;
        for (const float2& p : k.outside)
            EXPECT_FALSE(k.box.overlaps(p)) << p.x << ", " << p.y;
        // Projecting an already projected point must leave it in place, also when the box has no
        // area.
        EXPECT_TRUE(near(k.box.closestPoint(k.outside[0]), k.box.closestPoint(k.box.closestPoint(k.outside[0]))));
        EXPECT_TRUE(k.box.overlaps(k.box.closestPoint(k.inside[0])));
    }

    // Against boxes: only what reaches the segment or the point overlaps it.
    const OBB2D point(float2x3(0.f, 0.f, 10.f, 0.f, 0.f, 10.f), float2(1.f, 1.f));
    // This box spans x from 9.5 to 11.5 and y from 9 to 11, so it covers the point (10, 10). The
    // next one starts at 19 on both axes and does not.
    EXPECT_TRUE(point.overlaps(OBB2D(float2x3(1.f, 0.f, 10.5f, 0.f, 1.f, 10.f), float2(1.f, 1.f))));
    EXPECT_FALSE(point.overlaps(OBB2D(float2x3(1.f, 0.f, 20.f, 0.f, 1.f, 20.f), float2(1.f, 1.f))));
    EXPECT_FALSE(OBB2D(float2x3(1.f, 0.f, 20.f, 0.f, 1.f, 20.f), float2(1.f, 1.f)).overlaps(point));
}

TEST(OBB2D, TouchingBoxesOverlap)
{
    struct Case
    {
        float2 centre;
        float angle;
        bool overlap;
    };
    const Case cases[] = {
        {{2.f, 0.f}, 0.f, true},
        {{2.001f, 0.f}, 0.f, false},
        {{0.f, -2.f}, 0.f, true},
        {{2.f, 2.f}, 0.f, true},   // corners meet
        {{2.01f, 2.f}, 0.f, false},
        // Rotated by 45 degrees, the other box reaches sqrt(2) towards this one.
        {{2.4f, 0.f}, PI / 4, true},
        {{2.43f, 0.f}, PI / 4, false},
        {{0.f, 0.f}, 1.f, true},
    };
    // The fixed box reaches 1 from the origin. Unrotated neighbours therefore touch at a centre
    // distance of 2, and one turned by 45 degrees at 1 + 1.414 = 2.414, which the cases 2.4 and
    // 2.43 bracket.
    OBB2D a(float2x3(1.f), float2(1.f, 1.f));
    for (const Case& c : cases)
    {
        OBB2D b(float2x3(c.angle, c.centre), float2(1.f, 1.f));
        EXPECT_EQ(a.overlaps(b), c.overlap) << c.centre.x << ", " << c.centre.y << " angle " << c.angle;
        EXPECT_EQ(b.overlaps(a), c.overlap) << c.centre.x << ", " << c.centre.y << " angle " << c.angle;
    }
}

// A box described independently of OBB2D.
struct Rect
{
    float2 centre;
    float angle;
    float2 extents;

    float2 axis0() const { return float2(std::cos(angle), std::sin(angle)); }
    float2 axis1() const { return float2(-std::sin(angle), std::cos(angle)); }
    // Measures the offset from the centre along each axis and compares it with that axis's half
    // length, borders included.
    bool contains(const float2& p) const
    {
        float2 d = p - centre;
        return std::fabs(dot(d, axis0())) <= extents.x && std::fabs(dot(d, axis1())) <= extents.y;
    }
    // A negative amount shrinks the box. It must stay smaller than both extents: the random boxes
    // below start at .1 and lose .05, so their grids keep at least one interval.
    Rect grown(float by) const { return Rect{centre, angle, float2(extents.x + by, extents.y + by)}; }
};

// Some grid point of one box, spaced at most step apart, lies in the other.
bool sampledOverlap(const Rect& a, const Rect& b, float step)
{
    // Both boxes take a turn as the source of grid points, because a thin box can slip between the
    // points of a larger one while its own points still hit.
    for (const Rect* r : {&a, &b})
    {
        const Rect& other = r == &a ? b : a;
        // Rounding up keeps the spacing at or below step. Both counts must be at least 1, as the
        // loop divides by them.
        int nx = static_cast<int>(std::ceil(2.f * r->extents.x / step));
        int ny = static_cast<int>(std::ceil(2.f * r->extents.y / step));
        for (int i = 0; i <= nx; ++i)
            for (int j = 0; j <= ny; ++j)
            {
                // Index 0 maps to the negative extent and the last index to the positive one, so
                // edges and corners are sampled too.
                float2 p = r->centre + r->axis0() * (-r->extents.x + 2.f * r->extents.x * i / nx) +
                           r->axis1() * (-r->extents.y + 2.f * r->extents.y * j / ny);
                if (other.contains(p))
                    return true;
            }
    }
    return false;
}

TEST(OBB2D, OverlapAgreesWithPointSampling)
{
    Rng rng(31);
    // The margin must exceed half the diagonal of a grid cell, here .06 * 1.414 / 2 = .042. Then
    // if the original boxes share a point, the grown boxes share a disk around it that is sure to
    // hold a grid point, so a miss proves them apart.
    const float margin = .05f, step = .06f;
    int decided = 0, overlapping = 0;
    for (int k = 0; k < 300; ++k)
    {
        Rect a{rng.vec2(-1.f, 1.f), rng.uniform(-PI, PI), rng.vec2(.1f, 2.f)};
        Rect b{rng.vec2(-3.f, 3.f), rng.uniform(-PI, PI), rng.vec2(.1f, 2.f)};
        // Boxes that overlap by a disk of radius margin, or stay apart by margin, are
        // told apart reliably by the grid; skip the rest.
        bool truth;
        if (sampledOverlap(a.grown(-margin), b.grown(-margin), step))
            truth = true;
        else if (!sampledOverlap(a.grown(margin), b.grown(margin), step))
            truth = false;
        else
            continue;
        ++decided;
        overlapping += truth;

        // Built from scaled transforms so that the normalisation takes part.
        float2 sa = rng.vec2(.5f, 3.f), sb = rng.vec2(.5f, 3.f);
        // The extents are divided by the scale that the constructor multiplies back in, so the box
        // equals its Rect: an extent of 1.2 with scale 2 is passed as .6.
        OBB2D boxA(float2x3(a.angle, a.centre, sa), float2(a.extents.x / sa.x, a.extents.y / sa.y));
        OBB2D boxB(float2x3(b.angle, b.centre, sb), float2(b.extents.x / sb.x, b.extents.y / sb.y));
        EXPECT_EQ(boxA.overlaps(boxB), truth) << "case " << k;
        EXPECT_EQ(boxB.overlaps(boxA), truth) << "case " << k;
    }
    // Guards against a test that passes by skipping: more than 250 of the 300 pairs need a
    // verdict, with more than 50 on each side.
    EXPECT_GT(decided, 250);
    EXPECT_GT(overlapping, 50);
    EXPECT_LT(overlapping, decided - 50);
}

TEST(OBB2D, ClosestPoint)
{
    OBB2D box(float2x3(PI / 6, float2(1.f, 2.f)), float2(2.f, 1.f));
    float2 a0(std::cos(PI / 6), std::sin(PI / 6)), a1(-std::sin(PI / 6), std::cos(PI / 6));
    float2 centre(1.f, 2.f);

    // The offsets 1.5 and -.5 are within the extents 2 and 1, so the point comes back unchanged.
    // Below, 10 is clamped to 2 while .3 is kept, and then both offsets are clamped, which gives a
    // corner.
    float2 inside = centre + a0 * 1.5f - a1 * .5f;
    EXPECT_TRUE(near(box.closestPoint(inside), inside));
    EXPECT_TRUE(near(box.closestPoint(centre + a0 * 10.f + a1 * .3f), centre + a0 * 2.f + a1 * .3f));
    EXPECT_TRUE(near(box.closestPoint(centre - a0 * 10.f + a1 * 5.f), centre - a0 * 2.f + a1 * 1.f));

    Rng rng(37);
    for (int k = 0; k < 100; ++k)
    {
        float2 p = rng.vec2(-6.f, 6.f);
        float2 q = box.closestPoint(p);
        // An answer on the border can round to just outside, so it is moved a tiny fraction
        // towards the centre before the exact overlap check.
        EXPECT_TRUE(box.overlaps(q + (centre - q) * 1e-5f));
        if (box.overlaps(p))
        {
            EXPECT_TRUE(near(q, p));
        }
        // No corner is nearer than the answer.
        for (float s0 : {-2.f, 2.f})
            for (float s1 : {-1.f, 1.f})
                EXPECT_LE((q - p).length(), (centre + a0 * s0 + a1 * s1 - p).length() + 1e-5f);
    }
}

TEST(OBB2D, TransformAppliesInBoxFrame)
{
    const float a = PI / 6;
    OBB2D box(float2x3(a, float2(1.f, 1.f), float2(2.f, 3.f)), float2(1.f, 1.f));
    // Scale (2, 0.5) and a shift of 5 along the box's own unit axis 0.
    box.transform(float2x3(2.f, 0.f, 5.f, 0.f, .5f, 0.f));
    // The starting extents are (2, 3), taken from the scale, so scaling by (2, .5) gives (4, 1.5).
    EXPECT_TRUE(near(box.getExtents(), float2(4.f, 1.5f)));
    const float2x3& t = box.getTransform();
    EXPECT_TRUE(near(t.getColumn(0), float2(std::cos(a), std::sin(a))));
    EXPECT_TRUE(near(t.getColumn(1), float2(-std::sin(a), std::cos(a))));
    // The shift is 5 along the unit axis, not 10, because the original scale of 2 has already
    // moved into the extents.
    EXPECT_TRUE(near(t.getTranslation(), float2(1.f + 5.f * std::cos(a), 1.f + 5.f * std::sin(a))));
}

} // namespace
