/*
 * Checks the arithmetic and storage rules of the float vector and matrix types against values
 * worked out by hand. Results that come out exact in float are compared with EXPECT_EQ, while
 * rounded ones go through near, EXPECT_FLOAT_EQ or EXPECT_NEAR. The tests share nothing but the
 * NaN and INF constants, so they can run in any order.
 */
#include "MathTestUtil.h"

#include "lang/Math.h"
#include "math/float2x3.h"
#include "math/float4.h"
#include "math/float4x4.h"

#include <cfloat>
#include <limits>

using namespace math;
using mathtest::near;

namespace {

const float NaN = std::numeric_limits<float>::quiet_NaN();
const float INF = std::numeric_limits<float>::infinity();

TEST(Vector, Normalize0GuardsOnlyBelowSmallestNormalLength)
{
    struct Case
    {
        float2 in, out;
    };
    // FLT_MIN is about 1.18e-38, so a vector of length 1e-39 counts as having no length and gives
    // zero. (3, 4) has length 5 and gives (.6, .8).
    const Case cases2[] = {
        {{0.f, 0.f}, {0.f, 0.f}},
        {{1e-39f, 0.f}, {0.f, 0.f}},
        {{3.f, 4.f}, {.6f, .8f}},
        {{0.f, -5.f}, {0.f, -1.f}},
    };
    for (const Case& c : cases2)
        EXPECT_TRUE(near(normalize0(c.in), c.out)) << c.in.x << ", " << c.in.y;

    // Its squared length is below FLT_MIN but its length is not: still normalised.
    EXPECT_TRUE(near(normalize0(float3(1e-20f, 0.f, 0.f)), float3(1.f, 0.f, 0.f), 1e-3f));
    EXPECT_TRUE(near(normalize0(float3(0.f, 0.f, 0.f)), float3(0.f, 0.f, 0.f)));
    EXPECT_TRUE(near(normalize0(float4(0.f, 3.f, 0.f, 4.f)), float4(0.f, .6f, 0.f, .8f)));
    EXPECT_TRUE(near(normalize0(float4(0.f, 0.f, 1e-39f, 0.f)), float4(0.f, 0.f, 0.f, 0.f)));
    // The unguarded form makes NaN out of zero.
    EXPECT_FALSE(normalize(float2(0.f, 0.f)).finite());
}

TEST(Vector, FiniteRejectsNaNAndInfinityInAnyComponent)
{
    EXPECT_TRUE(float2(FLT_MAX, -FLT_MAX).finite());
    EXPECT_FALSE(float2(NaN, 0.f).finite());
    EXPECT_FALSE(float2(0.f, -INF).finite());
    EXPECT_FALSE(float3(0.f, 0.f, INF).finite());
    EXPECT_FALSE(float4(0.f, 0.f, 0.f, NaN).finite());
    EXPECT_TRUE(float4(-FLT_MAX, 0.f, 1.f, FLT_MAX).finite());

    // Starts from finite matrices and spoils one element, the last in each case, so a check that
    // stopped early would miss it.
    float2x3 m(1.f);
    EXPECT_TRUE(m.finite());
    m.set(5, NaN);
    EXPECT_FALSE(m.finite());
    float4x4 p(1.f);
    p.set(3, 3, INF);
    EXPECT_FALSE(p.finite());
    // A singular inverse is how NaN and infinities usually arrive.
    EXPECT_FALSE(float3x3(0.f).inverse().finite());
}

TEST(Vector, LeadingComponentViewsShareStorage)
{
    float3 v(1.f, 2.f, 3.f);
    // xy() gives a reference into v, so the assignment changes x and y in place and leaves z at 3.
    v.xy() = float2(7.f, 8.f);
    EXPECT_EQ(v, float3(7.f, 8.f, 3.f));

    float4 w(1.f, 2.f, 3.f, 4.f);
    w.xyz().z = 9.f;
    w.xy().x = 5.f;
    EXPECT_EQ(w, float4(5.f, 2.f, 9.f, 4.f));

    float sum = 0.f;
    for (float c : w)
        sum += c;
    // 5 + 2 + 9 + 4: the iteration visits all four components, including those written through the
    // views.
    EXPECT_EQ(sum, 20.f);
}

TEST(Vector, ComponentWiseHelpers)
{
    EXPECT_EQ(clamp(float3(-1.f, .5f, 7.f), float3(0.f, 0.f, 0.f), float3(1.f, 1.f, 2.f)), float3(0.f, .5f, 2.f));
    EXPECT_EQ(saturate(float2(-.5f, 2.f)), float2(0.f, 1.f));
    EXPECT_EQ(saturate(float4(.25f, 1.f, 0.f, 3.f)), float4(.25f, 1.f, 0.f, 1.f));
    EXPECT_EQ(abs(float4(-1.f, 2.f, -3.f, 0.f)), float4(1.f, 2.f, 3.f, 0.f));
    EXPECT_EQ(2.f * float3(1.f, 2.f, 3.f) - float3(1.f, 1.f, 1.f) * float3(1.f, 2.f, 3.f), float3(1.f, 2.f, 3.f));
    // 1*4 - 2*5 + 3*6 = 12.
    EXPECT_EQ(dot(float3(1.f, 2.f, 3.f), float3(4.f, -5.f, 6.f)), 12.f);
    // The squares add up to 1 + 4 + 4 + 16 = 25, whose root is exact.
    EXPECT_EQ(float4(1.f, 2.f, 2.f, 4.f).length(), 5.f);
}

TEST(Vector, CrossAndSignedAngle)
{
    const float PI = lang::Math::PI;
    EXPECT_EQ(cross(float3(1.f, 0.f, 0.f), float3(0.f, 1.f, 0.f)), float3(0.f, 0.f, 1.f));
    // By components: 3*7 - 4*6 = -3, 4*5 - 2*7 = 6 and 2*6 - 3*5 = -3.
    EXPECT_EQ(cross(float3(2.f, 3.f, 4.f), float3(5.f, 6.f, 7.f)), float3(-3.f, 6.f, -3.f));
    const float3 x(1.f, 0.f, 0.f), y(0.f, 1.f, 0.f);
    EXPECT_FLOAT_EQ(signedAngle(x, y, float3(0.f, 0.f, 1.f)), PI / 2);
    // The same two vectors seen from the other side: the third argument alone decides the sign.
    EXPECT_FLOAT_EQ(signedAngle(x, y, float3(0.f, 0.f, -1.f)), -PI / 2);
    EXPECT_FLOAT_EQ(signedAngle(x, float3(-1.f, 0.f, 0.f), float3(0.f, 0.f, 1.f)), PI);
}

TEST(Vector, RotateAboutUnnormalisedAxis)
{
    const float PI = lang::Math::PI;
    struct Case
    {
        float3 v, axis;
        float angle;
        float3 expected;
    };
    // The axes have lengths such as 2, 3 and 5, so a rotation that used them unscaled would miss
    // the expected vectors. Angles are right-handed, and negating the axis reverses the turn.
    const Case cases[] = {
        {{1.f, 0.f, 0.f}, {0.f, 0.f, 2.f}, PI / 2, {0.f, 1.f, 0.f}},
        {{1.f, 0.f, 0.f}, {0.f, 0.f, -1.f}, PI / 2, {0.f, -1.f, 0.f}},
        {{0.f, 1.f, 0.f}, {3.f, 0.f, 0.f}, PI / 2, {0.f, 0.f, 1.f}},
        // A third of a turn about the diagonal permutes the axes.
        {{1.f, 0.f, 0.f}, {1.f, 1.f, 1.f}, 2 * PI / 3, {0.f, 1.f, 0.f}},
        {{2.f, 3.f, 4.f}, {0.f, 5.f, 0.f}, PI, {-2.f, 3.f, -4.f}},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(near(c.v.rotate(c.axis, c.angle), c.expected)) << c.axis.x << ", " << c.axis.y << ", " << c.axis.z;
}

TEST(Vector, SetPlaneThroughPoint)
{
    float4 plane;
    EXPECT_EQ(&plane.setPlane(float3(0.f, 0.f, 1.f), float3(1.f, 2.f, 3.f)), &plane);
    // The fourth component is minus the dot product of normal and point: -(0*1 + 0*2 + 1*3) = -3.
    EXPECT_EQ(plane, float4(0.f, 0.f, 1.f, -3.f));

    float3 n = normalize(float3(1.f, -2.f, 2.f));
    float3 p(4.f, 5.f, -6.f);
    plane.setPlane(n, p);
    EXPECT_NEAR(dot(plane, float4(p, 1.f)), 0.f, 1e-5f);
    // With a unit normal, the dot product is the signed distance, so a point two normals off the
    // plane gives 2.
    EXPECT_NEAR(dot(plane, float4(p + n * 2.f, 1.f)), 2.f, 1e-5f);
}

} // namespace
