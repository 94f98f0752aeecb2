/*
 * Tests Transform, which holds a 3x4 matrix together with a mode saying whether it acts as a 2D or
 * a 3D map. The constructors choose the mode, points and vectors are mapped according to it, and
 * composition and inversion decide the mode of their result. Random transforms are compared with
 * the underlying matrix operations or with applying the maps one after the other. The 2D part is
 * read through the 2x3 matrix even when the mode is 3D, which is what the mixed-mode tests rely
 * on.
 */
#include "MathTestUtil.h"

#include "lang/Math.h"
#include "math/Transform.h"

using namespace math;
using mathtest::near;
using mathtest::nearMatrix;
using mathtest::Rng;

namespace {

const float PI = lang::Math::PI;

// Scales between .5 and 2 keep the matrix well away from singular, which the inverse tests need.
Transform random2D(Rng& rng)
{
    return Transform(rng.vec2(-5.f, 5.f), rng.uniform(-PI, PI), rng.vec2(.5f, 2.f));
}

Transform random3D(Rng& rng)
{
    // Built from a random axis, which is not normalised here, and an angle.
    float3x3 r(rng.vec3(-1.f, 1.f), rng.uniform(-PI, PI));
    return Transform(float3x4(r, rng.vec3(-5.f, 5.f), rng.vec3(.5f, 2.f)));
}

// The 2D placement of t, as a 3D map that keeps z.
float3 apply2D(const Transform& t, const float3& p)
{
    return float3(t.toFloat2x3().transform(p.xy()), p.z);
}

TEST(Transform, Constructors)
{
    struct Case
    {
        Transform t;
        Transform::Mode mode;
        float3 translation;
    };
    const Case cases[] = {
        {Transform(), Transform::MODE_2D, {0.f, 0.f, 0.f}},
        {Transform(float2(1.f, 2.f)), Transform::MODE_2D, {1.f, 2.f, 0.f}},
        {Transform(3.f, 4.f), Transform::MODE_2D, {3.f, 4.f, 0.f}},
        {Transform(1.f, 2.f, 3.f, Transform::MODE_3D), Transform::MODE_3D, {1.f, 2.f, 3.f}},
        {Transform(1.f, 2.f, 3.f, Transform::MODE_2D), Transform::MODE_2D, {1.f, 2.f, 3.f}},
        {Transform(float3(5.f, 6.f, 7.f)), Transform::MODE_3D, {5.f, 6.f, 7.f}},
        {Transform(float3(5.f, 6.f, 7.f), float3x3(2.f)), Transform::MODE_3D, {5.f, 6.f, 7.f}},
        {Transform(float2x3(1.f, 2.f, 3.f, 4.f, 5.f, 6.f)), Transform::MODE_2D, {3.f, 6.f, 0.f}},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.t.getMode(), c.mode);
        // Choosing 2D mode does not drop z: the three-number constructor still stores (1, 2, 3).
        // The 2x3 matrix gives (3, 6, 0), because its third column is the translation.
        EXPECT_EQ(c.t.getTranslation3D(), c.translation);
        // Every 2D-made transform has the identity outside its 2D entries.
        if (c.mode == Transform::MODE_2D)
        {
            EXPECT_EQ(c.t.toFloat3x4().getRow(2), float4(0.f, 0.f, 1.f, c.translation.z));
            EXPECT_EQ(c.t.toFloat3x4().get(0, 2), 0.f);
        }
    }
    Transform m(float2x3(1.f, 2.f, 3.f, 4.f, 5.f, 6.f));
    EXPECT_EQ(m.toFloat2x3(), float2x3(1.f, 2.f, 3.f, 4.f, 5.f, 6.f));
    // The scale of 2 comes back as well: this getter returns the whole 3x3 part, not a pure
    // rotation.
    EXPECT_TRUE(nearMatrix(Transform(float3(0.f, 0.f, 0.f), float3x3(2.f)).getRotation3D(), float3x3(2.f), 3, 3));
}

TEST(Transform, RotationExampleAndInverse)
{
    Transform t(float2(1.f, 2.f), PI / 2);
    // A quarter turn takes (1, 0) to (0, 1), and the translation (1, 2) then gives (1, 3). The
    // rotate call further down leaves the translation out.
    float2 p = t * float2(1.f, 0.f);
    EXPECT_TRUE(near(p, float2(1.f, 3.f)));
    EXPECT_TRUE(near(t.inverse() * p, float2(1.f, 0.f)));
    EXPECT_NEAR(t.getRotation2D(), PI / 2, 1e-6f);
    EXPECT_TRUE(near(t.rotate(float2(1.f, 0.f)), float2(0.f, 1.f)));
}

TEST(Transform, ScaleAndRotation2D)
{
    // The angles lie between -PI and PI and cover different quadrants, so the angle read back can
    // be compared directly.
    for (float a : {0.f, .7f, 2.5f, -1.2f})
    {
        Transform t(float2(1.f, 1.f), a, float2(2.f, 3.f));
        EXPECT_TRUE(near(t.getScale2D(), float2(2.f, 3.f)));
        EXPECT_NEAR(t.getRotation2D(), a, 1e-5f);
        // Column 0 carries scale.x.
        EXPECT_TRUE(near(t.rotate(float2(1.f, 0.f)), float2(2.f * std::cos(a), 2.f * std::sin(a))));

        // Replaces the old scale instead of multiplying it, so (2, 3) becomes (4, .5) while the
        // angle is kept.
        t.setScale(float2(4.f, .5f));
        EXPECT_TRUE(near(t.getScale2D(), float2(4.f, .5f)));
        EXPECT_NEAR(t.getRotation2D(), a, 1e-5f);

        // Setting the angle rewrites the 2D rotation part as a pure rotation. The scale falls back
        // to (1, 1), so a caller that wants to keep it must set it again afterwards.
        t.setRotation(a + 1.f);
        EXPECT_TRUE(near(t.getScale2D(), float2(1.f, 1.f)));
        EXPECT_EQ(t.getTranslation2D(), float2(1.f, 1.f));
    }

    Transform s(float3(1.f, 2.f, 3.f), float3x3(float3(1.f, 1.f, 0.f), .4f));
    s.setScale(float3(2.f, 3.f, 4.f));
    EXPECT_TRUE(near(s.getScale3D(), float3(2.f, 3.f, 4.f)));

    // A zero column stays zero instead of turning into NaN.
    Transform z(float2x3(0.f, 0.f, 1.f, 0.f, 2.f, 1.f));
    z.setScale(float2(3.f, 3.f));
    EXPECT_TRUE(z.toFloat3x4().finite());
    // Column 0 is (0, 0) and has no direction to stretch, so its scale remains 0. Column 1 is (0,
    // 2) and gets the requested length of 3.
    EXPECT_TRUE(near(z.getScale2D(), float2(0.f, 3.f)));
}

TEST(Transform, PointsAndVectorsByMode)
{
    Rng rng(41);
    Transform t3 = random3D(rng);
    const float3x4& m = t3.toFloat3x4();
    float3 p(1.f, -2.f, 4.f);
    EXPECT_TRUE(near(t3 * p, m.transform(p)));
    EXPECT_TRUE(near(t3.rotate(p), m.rotate(p)));
    // float2 arguments use the 2D part whatever the mode.
    EXPECT_TRUE(near(t3 * p.xy(), apply2D(t3, p).xy()));

    Transform t2 = t3;
    // Changes only how the same matrix is read. The third row and column keep their 3D values, but
    // 2D mode ignores them and passes z through.
    t2.setMode(Transform::MODE_2D);
    EXPECT_TRUE(near(t2 * p, apply2D(t3, p)));
    EXPECT_EQ(t2.rotate(p).z, p.z);
    EXPECT_TRUE(near(t2.rotate(p).xy(), t3.toFloat2x3().rotate(p.xy())));
}

TEST(Transform, CompositionAcrossModes)
{
    Rng rng(43);
    for (int k = 0; k < 30; ++k)
    {
        float3 p = rng.vec3(-3.f, 3.f);
        Transform a2 = random2D(rng), b2 = random2D(rng);
        Transform a3 = random3D(rng), b3 = random3D(rng);

        Transform r = a2 * b2;
        EXPECT_EQ(r.getMode(), Transform::MODE_2D);
        // The right operand acts first. The tolerance is wider than the default use of near
        // because rounding adds up over two maps.
        EXPECT_TRUE(near(r * p, a2 * (b2 * p), 1e-4f));

        r = a3 * b3;
        EXPECT_EQ(r.getMode(), Transform::MODE_3D);
        EXPECT_TRUE(near(r * p, a3 * (b3 * p), 1e-4f));

        // 2D after 3D: the 2D map acts on x and y of the 3D result.
        r = a2 * b3;
        EXPECT_EQ(r.getMode(), Transform::MODE_3D);
        EXPECT_TRUE(near(r * p, apply2D(a2, b3 * p), 1e-4f));

        // 3D after 2D: a 2D result from the 2D parts of both.
        r = a3.transform(b2);
        EXPECT_EQ(r.getMode(), Transform::MODE_2D);
        EXPECT_TRUE(near(r * p, apply2D(a3, apply2D(b2, p)), 1e-4f));
        // The third row and column of a3 must not leak into the 2D result, or a later switch of
        // its mode would bring them back.
        EXPECT_EQ(r.toFloat3x4().getRow(2), float4(0.f, 0.f, 1.f, 0.f));
        EXPECT_EQ(r.toFloat3x4().getColumn(2), float3(0.f, 0.f, 1.f));
    }
}

TEST(Transform, InverseByMode)
{
    Rng rng(47);
    for (int k = 0; k < 100; ++k)
    {
        float3 p = rng.vec3(-3.f, 3.f);
        Transform t2 = random2D(rng);
        Transform i2 = t2.inverse();
        EXPECT_EQ(i2.getMode(), Transform::MODE_2D);
        // Both orders are checked, since the inverse has to undo the map from either side.
        EXPECT_TRUE(near(i2 * (t2 * p), p, 1e-4f));
        EXPECT_TRUE(near(t2 * (i2 * p), p, 1e-4f));

        Transform t3 = random3D(rng);
        Transform i3 = t3.inverse();
        EXPECT_EQ(i3.getMode(), Transform::MODE_3D);
        EXPECT_TRUE(near(i3 * (t3 * p), p, 1e-4f));
        EXPECT_TRUE(near(t3 * (i3 * p), p, 1e-4f));
    }

    // In 2D only the 2D entries are inverted; the rest is copied.
    Transform t = random3D(rng);
    // The matrix came from a 3D rotation, so its third row and column are not those of the
    // identity, and copying them can be told apart from resetting them.
    t.setMode(Transform::MODE_2D);
    Transform inv = t.inverse();
    const float3x4& m = t.toFloat3x4();
    const float3x4& mi = inv.toFloat3x4();
    EXPECT_EQ(mi.get(0, 2), m.get(0, 2));
    EXPECT_EQ(mi.get(1, 2), m.get(1, 2));
    EXPECT_EQ(mi.getRow(2), m.getRow(2));
    EXPECT_TRUE(nearMatrix(inv.toFloat2x3(), t.toFloat2x3().inverse(), 2, 3, 1e-5f));

    // A mode outside the two reads as 3D, as rotate and transform read it.
    Transform odd = random3D(rng);
    odd.setMode(static_cast<Transform::Mode>(7));
    const Transform oddInverse = odd.inverse();
    // The result gets the regular 3D mode and does not carry the value 7 on.
    EXPECT_EQ(oddInverse.getMode(), Transform::MODE_3D);
    EXPECT_EQ(oddInverse.toFloat3x4(), odd.toFloat3x4().inverse());
}

TEST(Transform, Setters)
{
    Transform t(float2(1.f, 2.f), .3f);
    t.setTranslation(float2(5.f, 6.f));
    EXPECT_EQ(t.getTranslation2D(), float2(5.f, 6.f));
    t.setTranslation(float3(7.f, 8.f, 9.f));
    EXPECT_EQ(t.getTranslation3D(), float3(7.f, 8.f, 9.f));
    // Neither translation setter touches the rotation entries.
    EXPECT_NEAR(t.getRotation2D(), .3f, 1e-6f);
    float3x3 r(float3(0.f, 1.f, 0.f), 1.f);
    t.setRotation(r);
    EXPECT_TRUE(nearMatrix(t.getRotation3D(), r, 3, 3));
    // Setting a 3D translation and a 3D rotation leaves the mode alone, unlike construction from a
    // float3, which selects 3D. A caller that wants these entries to act in 3D has to call
    // setMode.
    EXPECT_EQ(t.getMode(), Transform::MODE_2D);
}

} // namespace
