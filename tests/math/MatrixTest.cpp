/*
 * Tests the matrix types float2x3, float3x3, float3x4 and float4x4 through worked examples and
 * through identities on random matrices. The examples fix conventions that an identity cannot
 * show, such as element order, the sign of rotations and the depth range. The random tests draw
 * from Rng with a fixed seed, so a failure repeats. Points are column vectors: a product applies
 * its right operand first, and an affine matrix keeps its translation in the last column.
 */
#include "MathTestUtil.h"

#include "lang/Math.h"
#include "math/float2x3.h"
#include "math/float3x3.h"
#include "math/float3x4.h"
#include "math/float4x4.h"

using namespace math;
using mathtest::near;
using mathtest::nearMatrix;
using mathtest::Rng;

namespace {

const float PI = lang::Math::PI;

// Written out here, independent of the library's own.
float3 referenceCross(const float3& a, const float3& b)
{
    return float3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

// Well-conditioned random matrices: a dominant diagonal of either sign.
template <class M>
M randomMatrix(Rng& rng, int rows, int cols)
{
    // Diagonal elements end up between 2 and 4 in magnitude and the others at most 1. In a 2x3 or
    // 3x4 matrix the last column has no diagonal element, so the translation stays small.
    M m;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            m.set(r, c, rng.uniform(-1.f, 1.f) + (r == c ? (rng.uniform(0.f, 1.f) < .5f ? -3.f : 3.f) : 0.f));
    return m;
}

TEST(Matrix2x3, RotationExampleAndInverse)
{
    // A quarter turn takes (1, 0) to (0, 1), and adding the translation (1, 2) gives (1, 3).
    float2x3 m(PI / 2, float2(1.f, 2.f));
    float2 p = m.transform(float2(1.f, 0.f));
    EXPECT_TRUE(near(p, float2(1.f, 3.f)));
    EXPECT_TRUE(near(m.inverse().transform(p), float2(1.f, 0.f)));
    // The out-parameter and float3 forms agree; z is copied.
    float2 out;
    m.transform(float2(1.f, 0.f), out);
    EXPECT_EQ(out, p);
    // The translation is added in full whatever z is; with z = 7 as a weight the result would be
    // (7, 15).
    EXPECT_TRUE(near(m * float3(1.f, 0.f, 7.f), float3(1.f, 3.f, 7.f)));
    EXPECT_TRUE(near(m.rotate(float2(1.f, 0.f)), float2(0.f, 1.f)));
}

TEST(Matrix2x3, RotationScaleRoundTrip)
{
    // The angles lie between -PI and PI, since a matrix cannot tell an angle from the same angle
    // plus a full turn.
    const float angles[] = {0.f, .5f, 2.f, -1.f, 3.f};
    for (float a : angles)
    {
        float2x3 m(a, float2(-3.f, 4.f), float2(2.f, .5f));
        EXPECT_TRUE(near(m.scale(), float2(2.f, .5f)));
        EXPECT_NEAR(m.getRotationRadians(), a, 1e-5f);
        EXPECT_TRUE(near(m.getRotationFloat2(), float2(std::cos(a), std::sin(a))));
        EXPECT_EQ(m.translation(), float2(-3.f, 4.f));
        // Column 0 carries scale.x, column 1 scale.y.
        EXPECT_TRUE(near(m.rotate(float2(1.f, 0.f)), float2(2.f * std::cos(a), 2.f * std::sin(a))));
        // The (cos, sin) form is the same matrix.
        float2x3 v(float2(std::cos(a), std::sin(a)), float2(-3.f, 4.f), float2(2.f, .5f));
        EXPECT_TRUE(nearMatrix(m, v, 2, 3));
        // Replaces the whole 2x2 part, so the scale (2, .5) is lost and becomes 1, while the
        // translation stays.
        m.setRotation(a);
        EXPECT_TRUE(near(m.scale(), float2(1.f, 1.f)));
        EXPECT_EQ(m.getTranslation(), float2(-3.f, 4.f));
    }
}

TEST(Matrix2x3, InverseOrthonormalTransformUsesRotationAsGiven)
{
    float2x3 inv;
    // The (cos, sin) pair is the rotation of the result itself, not of the transform being
    // inverted. With (0, 1) the rows start 0, -1 and 1, 0; turning (1, 2) gives (-2, 1), and its
    // negative (2, -1) is the translation.
    inv.setInverseOrthonormalTransform(float2(0.f, 1.f), float2(1.f, 2.f));
    EXPECT_TRUE(nearMatrix(inv, float2x3(0.f, -1.f, 2.f, 1.f, 0.f, -1.f), 2, 3));

    Rng rng(7);
    for (int k = 0; k < 20; ++k)
    {
        float a = rng.uniform(-PI, PI);
        float2 rot(std::cos(a), std::sin(a));
        float2 t = rng.vec2(-10.f, 10.f);
        inv.setInverseOrthonormalTransform(rot, t);
        // The forward transform therefore has the opposite angle, hence the negated sine.
        EXPECT_TRUE(nearMatrix(inv * float2x3(float2(rot.x, -rot.y), t), float2x3(1.f), 2, 3, 1e-5f));
    }
}

TEST(Matrix2x3, FromFloat3x3TakesTranslationFromThirdRow)
{
    // The third row's 7 and 8 become the translation column. The upper left 2x2 part keeps its
    // layout, and the third column's 5 and 6 are dropped.
    float3x3 m(1.f, 2.f, 5.f, 3.f, 4.f, 6.f, 7.f, 8.f, 1.f);
    float2x3 a(m);
    EXPECT_EQ(a, float2x3(1.f, 2.f, 7.f, 3.f, 4.f, 8.f));
}

TEST(Matrix2x3, ReflectionAcrossLine)
{
    // The line x + y = 2.
    float s = std::sqrt(.5f);
    float2x3 r;
    // The normal (s, s) has length 1. The origin lies at -2s from the line, so it moves by 4s
    // along the normal, 4 * s * s = 2 in each coordinate. The point (3, -1) is on the line and
    // stays.
    r.setReflection(float3(s, s, -2.f * s));
    EXPECT_TRUE(near(r.transform(float2(0.f, 0.f)), float2(2.f, 2.f)));
    EXPECT_TRUE(near(r.transform(float2(3.f, -1.f)), float2(3.f, -1.f)));
    EXPECT_TRUE(near(r.transform(float2(1.f, 0.f)), float2(2.f, 1.f)));
    // A reflection reverses orientation but keeps areas, hence -1.
    EXPECT_NEAR(r.determinant2(), -1.f, 1e-6f);
}

// Runs the same rule through the four matrix types: transforming by a product must equal
// transforming by the right operand and then by the left one.
TEST(Matrix, CompositionAppliesRightOperandFirst)
{
    Rng rng(11);
    for (int k = 0; k < 50; ++k)
    {
        float2x3 a = randomMatrix<float2x3>(rng, 2, 3), b = randomMatrix<float2x3>(rng, 2, 3);
        float2 p = rng.vec2(-5.f, 5.f);
        EXPECT_TRUE(near((a * b).transform(p), a.transform(b.transform(p)), 1e-3f));

        float3x4 c = randomMatrix<float3x4>(rng, 3, 4), d = randomMatrix<float3x4>(rng, 3, 4);
        float3 q = rng.vec3(-5.f, 5.f);
        EXPECT_TRUE(near((c * d).transform(q), c.transform(d.transform(q)), 1e-3f));

        float3x3 e = randomMatrix<float3x3>(rng, 3, 3), f = randomMatrix<float3x3>(rng, 3, 3);
        EXPECT_TRUE(near((e * f) * q, e * (f * q), 1e-3f));

        float4x4 g = randomMatrix<float4x4>(rng, 4, 4), h = randomMatrix<float4x4>(rng, 4, 4);
        // A random w instead of 1 gives the fourth column a weight of its own.
        float4 v(q, rng.uniform(-2.f, 2.f));
        EXPECT_TRUE(near((g * h) * v, g * (h * v), 1e-2f));
        // A float3x4 operand acts as its 4x4 extension.
        EXPECT_TRUE(nearMatrix(g * c, g * float4x4(c), 4, 4, 1e-4f));
    }
}

// Both orders are tried because their rounding errors differ. The tight tolerance relies on
// randomMatrix staying away from singular matrices, and for the affine types the identity also
// demands a zero translation.
TEST(Matrix, TimesInverseIsIdentity)
{
    Rng rng(3);
    for (int k = 0; k < 200; ++k)
    {
        float2x3 a = randomMatrix<float2x3>(rng, 2, 3);
        EXPECT_TRUE(nearMatrix(a * a.inverse(), float2x3(1.f), 2, 3, 1e-5f));
        EXPECT_TRUE(nearMatrix(a.inverse() * a, float2x3(1.f), 2, 3, 1e-5f));

        float3x3 b = randomMatrix<float3x3>(rng, 3, 3);
        EXPECT_TRUE(nearMatrix(b * b.inverse(), float3x3(1.f), 3, 3, 1e-5f));
        EXPECT_TRUE(nearMatrix(b.inverse() * b, float3x3(1.f), 3, 3, 1e-5f));

        float3x4 c = randomMatrix<float3x4>(rng, 3, 4);
        EXPECT_TRUE(nearMatrix(c * c.inverse(), float3x4(1.f), 3, 4, 1e-5f));
        EXPECT_TRUE(nearMatrix(c.inverse() * c, float3x4(1.f), 3, 4, 1e-5f));

        float4x4 d = randomMatrix<float4x4>(rng, 4, 4);
        EXPECT_TRUE(nearMatrix(d * d.inverse(), float4x4(1.f), 4, 4, 1e-5f));
        EXPECT_TRUE(nearMatrix(d.inverse() * d, float4x4(1.f), 4, 4, 1e-5f));
    }
}

TEST(Matrix, DeterminantsAndTranspose)
{
    // Along the first row: 2 * (3 * 4 - 2 * 1) + 1 * (1 * 4 - 2 * 0) = 20 + 4 = 24.
    EXPECT_FLOAT_EQ(float3x3(2.f, -1.f, 0.f, 1.f, 3.f, 2.f, 0.f, 1.f, 4.f).determinant(), 24.f);
    float4x4 m(1.f);
    const float rows[4][4] = {{1, 2, 3, 4}, {5, 6, 7, 8}, {2, 6, 4, 8}, {3, 1, 1, 2}};
    for (int r = 0; r < 4; ++r)
        m.setRow(r, float4(rows[r][0], rows[r][1], rows[r][2], rows[r][3]));
    // Subtracting multiples of the first row from the others leaves a 3x3 determinant of -80 - 160
    // + 312 = 72.
    EXPECT_FLOAT_EQ(m.determinant(), 72.f);
    EXPECT_FLOAT_EQ(m.transpose().determinant(), 72.f);
    EXPECT_EQ(m.transpose().getRow(1), m.getColumn(1));

    Rng rng(5);
    for (int k = 0; k < 20; ++k)
    {
        float4x4 a = randomMatrix<float4x4>(rng, 4, 4), b = randomMatrix<float4x4>(rng, 4, 4);
        float expected = a.determinant() * b.determinant();
        // Diagonals of up to 4 make these determinants large, so the tolerance is relative to the
        // expected value.
        EXPECT_NEAR((a * b).determinant(), expected, std::fabs(expected) * 1e-4f);
        EXPECT_TRUE(nearMatrix((a * b).transpose(), b.transpose() * a.transpose(), 4, 4, 1e-4f));
        float3x4 c = randomMatrix<float3x4>(rng, 3, 4);
        // The extension adds the row 0, 0, 0, 1, so its determinant is that of the 3x3 part.
        EXPECT_NEAR(c.determinant3(), float4x4(c).determinant(), std::fabs(c.determinant3()) * 1e-5f);
    }
}

TEST(Matrix3x3, AxisAngleAndQuaternionRotations)
{
    // The axis need not have length 1: (0, 0, 2) gives the same quarter turn as (0, 0, 1).
    EXPECT_TRUE(near(float3x3(float3(0.f, 0.f, 2.f), PI / 2) * float3(1.f, 0.f, 0.f), float3(0.f, 1.f, 0.f)));

    // The diagonal is enough to show the scaling. For q = (0, 0, 2, 0) the factor is 2 / 2 = 1, so
    // the first element is 1 - 1 * 2 * 2 = -3; a division by the squared length would give -1.
    struct Case
    {
        quaternion q;
        float3 diagonal;
    };
    // Scaled by 2 / |q|, not 2 / |q|^2: a non-unit q is no rotation.
    const Case cases[] = {
        {{0.f, 0.f, 1.f, 0.f}, {-1.f, -1.f, 1.f}},
        {{0.f, 0.f, 2.f, 0.f}, {-3.f, -3.f, 1.f}},
        {{0.f, 0.f, 0.f, 1.f}, {1.f, 1.f, 1.f}},
        {{0.f, 0.f, 0.f, 2.f}, {1.f, 1.f, 1.f}},
        {{2.f, 0.f, 0.f, 0.f}, {1.f, -3.f, -3.f}},
    };
    for (const Case& c : cases)
    {
        float3x3 m(c.q);
        EXPECT_TRUE(near(float3(m(0, 0), m(1, 1), m(2, 2)), c.diagonal)) << c.q.x << c.q.y << c.q.z << c.q.w;
    }

    Rng rng(13);
    for (int k = 0; k < 20; ++k)
    {
        float3 axis = rng.vec3(-1.f, 1.f);
        float angle = rng.uniform(-PI, PI);
        // A unit quaternion holds the axis times the sine of half the angle, with the cosine in w;
        // for it both constructors must agree.
        float3 n = normalize(axis) * std::sin(angle / 2);
        float3x3 fromAxis(axis, angle);
        EXPECT_TRUE(nearMatrix(float3x3(quaternion(n.x, n.y, n.z, std::cos(angle / 2))), fromAxis, 3, 3));
        // Determinant 1 together with orthonormal columns means a proper rotation, without
        // mirroring.
        EXPECT_NEAR(fromAxis.determinant(), 1.f, 1e-5f);
        EXPECT_TRUE(nearMatrix(fromAxis * fromAxis.transpose(), float3x3(1.f), 3, 3));
        // The axis stays put.
        EXPECT_TRUE(near(fromAxis * axis, axis));

        float3x4 viaSet(1.f);
        viaSet.setTranslation(float3(1.f, 2.f, 3.f));
        viaSet.setRotation(axis, angle);
        EXPECT_TRUE(nearMatrix(viaSet.rotation(), fromAxis, 3, 3));
        EXPECT_EQ(viaSet.translation(), float3(1.f, 2.f, 3.f));
        // Starts with 2 on the whole diagonal, so the 2 found at (3, 3) afterwards shows that
        // setRotation touches just the 3x3 part.
        float4x4 viaSet4(2.f);
        viaSet4.setRotation(axis, angle);
        EXPECT_TRUE(nearMatrix(viaSet4.rotation(), fromAxis, 3, 3));
        EXPECT_EQ(viaSet4.get(3, 3), 2.f);
    }
}

TEST(Matrix3x3, OrthonormalizeIsGramSchmidtOnColumns)
{
    Rng rng(17);
    for (int k = 0; k < 50; ++k)
    {
        float3x3 m = randomMatrix<float3x3>(rng, 3, 3);
        float3x3 q = m;
        // The call works in place and returns the matrix itself, which allows chaining.
        EXPECT_EQ(&q.orthonormalize(), &q);
        EXPECT_TRUE(nearMatrix(q.transpose() * q, float3x3(1.f), 3, 3));
        // m = q r with r upper triangular and a positive diagonal.
        float3x3 r = q.transpose() * m;
        // Zeros below the diagonal mean that each column of q is built from the same column of m
        // and those before it. Positive diagonal elements mean that no column was flipped.
        EXPECT_NEAR(r(1, 0), 0.f, 1e-5f);
        EXPECT_NEAR(r(2, 0), 0.f, 1e-5f);
        EXPECT_NEAR(r(2, 1), 0.f, 1e-5f);
        EXPECT_GT(r(0, 0), 0.f);
        EXPECT_GT(r(1, 1), 0.f);
        EXPECT_GT(r(2, 2), 0.f);
    }
}

// The returned count tells which candidate served as the helper direction. One parallel to z
// yields no cross product to build on and is passed over: for z = (1, 0, 0) the hint (-2, 0, 0)
// and one more fail, so the count is 3.
TEST(Matrix3x3, BasisFromZ)
{
    struct Case
    {
        float3 z;
        bool useHint;
        float3 hint;
        int tried;
    };
    const Case cases[] = {
        {{0.f, 1.f, 0.f}, false, {}, 2},
        {{0.f, 0.f, 1.f}, false, {}, 1},
        {{1.f, 0.f, 0.f}, true, {-2.f, 0.f, 0.f}, 3},
        {{0.f, 0.f, -1.f}, true, {0.f, 0.f, 1.f}, 2},
        {{0.f, 1.f, 0.f}, true, {1.f, 0.f, 0.f}, 1},
        // A hint almost along z serves while |hint x z|^2 is at least 1e-10.
        {{0.f, 1.f, 0.f}, true, {1e-4f, 1.f, 0.f}, 1},
        {{0.f, 1.f, 0.f}, true, {1e-6f, 1.f, 0.f}, 2},
    };
    // For the hint (1e-4, 1, 0) the squared cross product with z is 1e-8 and passes the limit; for
    // (1e-6, 1, 0) it is 1e-12 and the next candidate is taken.
    for (const Case& c : cases)
    {
        float3x3 b;
        int tried = c.useHint ? b.generateOrthonormalBasisFromZ(c.z, c.hint) : b.generateOrthonormalBasisFromZ(c.z);
        EXPECT_EQ(tried, c.tried) << c.z.x << c.z.y << c.z.z;
        // The third column must equal z exactly, not within a tolerance.
        EXPECT_EQ(b.getColumn(2), c.z);
        EXPECT_TRUE(nearMatrix(b.transpose() * b, float3x3(1.f), 3, 3));
        EXPECT_NEAR(b.determinant(), 1.f, 1e-6f);
    }

    float3x3 b;
    b.generateOrthonormalBasisFromZ(float3(0.f, 1.f, 0.f));
    // Fixes the handedness: (0, 0, 1) x (1, 0, 0) = (0, 1, 0), so column 0 crossed with column 1
    // gives z.
    EXPECT_TRUE(near(b.getColumn(0), float3(0.f, 0.f, 1.f)));
    EXPECT_TRUE(near(b.getColumn(1), float3(1.f, 0.f, 0.f)));

    Rng rng(19);
    for (int k = 0; k < 50; ++k)
    {
        float3 z = normalize(rng.vec3(-1.f, 1.f));
        b.generateOrthonormalBasisFromZ(z, rng.vec3(-1.f, 1.f));
        EXPECT_TRUE(nearMatrix(b.transpose() * b, float3x3(1.f), 3, 3));
        EXPECT_TRUE(near(referenceCross(b.getColumn(0), b.getColumn(1)), z));
    }

    // A vanishing z stops after the four candidates with a finite basis.
    const float3 tiny[] = {{0.f, 0.f, 0.f}, {1e-6f, 0.f, 0.f}};
    for (const float3& z : tiny)
    {
        // For z = (1e-6, 0, 0) the squared cross product with a unit vector is at most 1e-12,
        // below the limit of 1e-10. Column 2 is left unchecked, as such a z gives no usable
        // direction.
        EXPECT_EQ(b.generateOrthonormalBasisFromZ(z), 4);
        EXPECT_TRUE(b.finite());
        EXPECT_NEAR(b.getColumn(0).length(), 1.f, 1e-6f);
        EXPECT_NEAR(b.getColumn(1).length(), 1.f, 1e-6f);
        EXPECT_NEAR(dot(b.getColumn(0), b.getColumn(1)), 0.f, 1e-6f);
    }
}

TEST(Matrix3x4, ScaleTranslationAndInverseOrthonormal)
{
    float3x3 r(float3(1.f, 2.f, 3.f), .7f);
    float3x4 m(r, float3(4.f, 5.f, 6.f), float3(2.f, 3.f, 4.f));
    EXPECT_TRUE(near(m.scale(), float3(2.f, 3.f, 4.f)));
    // Scale multiplies columns, so a point is scaled along its own axes first and rotated
    // afterwards.
    EXPECT_TRUE(near(m.getColumn(1), r.getColumn(1) * 3.f));
    EXPECT_EQ(m.getTranslation(), float3(4.f, 5.f, 6.f));
    float3x3 out;
    m.getRotation(out);
    EXPECT_TRUE(nearMatrix(out, m.rotation(), 3, 3));
    // w scales the translation and is copied.
    float4 v = m * float4(1.f, -1.f, 2.f, 0.f);
    EXPECT_TRUE(near(v.xyz(), m.rotate(float3(1.f, -1.f, 2.f))));
    EXPECT_EQ(v.w, 0.f);
    EXPECT_TRUE(near((m * float4(1.f, -1.f, 2.f, 1.f)).xyz(), m.transform(float3(1.f, -1.f, 2.f))));

    float3x4 inv;
    // Here r is the rotation of the forward transform, unlike in the float2x3 method of the same
    // name, so the product with the matrix built from the same arguments is the identity.
    inv.setInverseOrthonormalTransform(r, float3(4.f, 5.f, 6.f));
    EXPECT_TRUE(nearMatrix(inv * float3x4(r, float3(4.f, 5.f, 6.f)), float3x4(1.f), 3, 4));
    float4x4 inv4;
    inv4.setInverseOrthonormalTransform(r, float3(4.f, 5.f, 6.f));
    EXPECT_TRUE(nearMatrix(inv4, float4x4(inv), 4, 4));

    // The quaternion takes half the angle, .35, to match a rotation by .7 about z.
    float3x4 q(quaternion(0.f, 0.f, std::sin(.35f), std::cos(.35f)), float3(0.f, 0.f, 0.f));
    EXPECT_TRUE(nearMatrix(q.rotation(), float3x3(float3(0.f, 0.f, 1.f), .7f), 3, 3));
    EXPECT_TRUE(near(float3x4(float4x4(m)).transform(float3(1.f, 2.f, 3.f)), m.transform(float3(1.f, 2.f, 3.f))));
}

TEST(Matrix3x4, ReflectionAcrossPlane)
{
    float3x4 r;
    r.setReflection(float4(0.f, 0.f, 1.f, -2.f)); // z = 2
    // The point lies 3 above the plane z = 2 and lands 3 below it, at -1; reflecting twice must
    // lead back.
    EXPECT_TRUE(near(r.transform(float3(1.f, 2.f, 5.f)), float3(1.f, 2.f, -1.f)));
    EXPECT_TRUE(nearMatrix(r * r, float3x4(1.f), 3, 4));
}

TEST(Matrix4x4, ExtendsAffineMatrices)
{
    Rng rng(23);
    float3x4 m = randomMatrix<float3x4>(rng, 3, 4);
    float4x4 e(m);
    EXPECT_EQ(e.getRow(3), float4(0.f, 0.f, 0.f, 1.f));
    float3 p(1.f, -2.f, .5f);
    EXPECT_TRUE(near(e.transform(p), m.transform(p)));
    EXPECT_TRUE(near(e.rotate(p), m.rotate(p)));
    float4x4 rt(m.rotation(), m.translation());
    EXPECT_EQ(rt, e);
    EXPECT_EQ(e.translation(), m.translation());
    // Writes three elements of the last column; the 1 in the bottom row has to survive.
    e.setTranslation(float3(9.f, 8.f, 7.f));
    EXPECT_EQ(e.getColumn(3), float4(9.f, 8.f, 7.f, 1.f));
}

TEST(Matrix4x4, PerspectiveProjection)
{
    float4x4 p;
    // With near 1 and far 101, element (2, 2) is 101 / 100 = 1.01 and (2, 3) is -1 * 101 / 100.
    // Half the angle is PI / 4 with tangent 1, so (0, 0) is 1, and the last argument doubles it
    // for (1, 1).
    EXPECT_EQ(&p.setPerspectiveProjection(PI / 2, 1.f, 101.f, 2.f), &p);
    EXPECT_NEAR(p(0, 0), 1.f, 1e-6f);
    EXPECT_NEAR(p(1, 1), 2.f, 1e-6f);
    EXPECT_NEAR(p(2, 2), 1.01f, 1e-6f);
    EXPECT_NEAR(p(2, 3), -1.01f, 1e-6f);
    // This row copies view z into w, so the later division by w is the perspective one.
    EXPECT_EQ(p(3, 2), 1.f);
    EXPECT_EQ(p(3, 3), 0.f);
    EXPECT_EQ(p(0, 1), 0.f);
    EXPECT_EQ(p(3, 0), 0.f);

    // Near maps to depth 0, far to 1; the edge of the horizontal view to x = 1.
    float4x4 q;
    q.setPerspectiveProjection(1.2f, .5f, 40.f, 1.5f);
    float4 n = q * float4(0.f, 0.f, .5f, 1.f), f = q * float4(0.f, 0.f, 40.f, 1.f);
    EXPECT_NEAR(n.z / n.w, 0.f, 1e-6f);
    EXPECT_NEAR(f.z / f.w, 1.f, 1e-6f);
    // At depth 10 the horizontal view reaches tan(1.2 / 2) * 10 to the side.
    float4 edge = q * float4(std::tan(.6f) * 10.f, 0.f, 10.f, 1.f);
    EXPECT_NEAR(edge.x / edge.w, 1.f, 1e-5f);
    EXPECT_NEAR(q(1, 1), q(0, 0) * 1.5f, 1e-5f);

    float4x4 bad;
    // With the near distance at 0 the call still returns, and the failure shows in the matrix
    // through finite().
    EXPECT_FALSE(bad.setPerspectiveProjection(1.f, 0.f, 10.f, 1.f).finite());
}

TEST(Matrix4x4, ScreenTransform)
{
    float4x4 s;
    // The first argument multiplies both extents: (1, 1, 1) lands at x = 160 + 2 * 100 = 360 and y
    // = 120 - 2 * 50 = 20, while depth runs from .25 to .75.
    s.setScreenTransform(2.f, 100.f, -50.f, .25f, .75f, 160.f, 120.f);
    EXPECT_TRUE(near(s * float4(0.f, 0.f, 0.f, 1.f), float4(160.f, 120.f, .25f, 1.f)));
    EXPECT_TRUE(near(s * float4(1.f, 1.f, 1.f, 1.f), float4(360.f, 20.f, .75f, 1.f)));
}

TEST(Matrix4x4, PlaneProjections)
{
    Rng rng(29);
    for (int k = 0; k < 30; ++k)
    {
        float3 n = normalize(rng.vec3(-1.f, 1.f));
        float3 c = rng.vec3(-3.f, 3.f);
        // Light and points on the positive side of the plane, light farther out.
        float3 p = c + n * rng.uniform(.5f, 2.f) + rng.vec3(-1.f, 1.f);
        // The random offset is at most sqrt(3) long, so the light stays more than 4.2 above the
        // plane and p less than 3.8.
        float3 light = c + n * 6.f + rng.vec3(-1.f, 1.f);
        // The offset can push p close to the plane or behind it; such draws are skipped.
        if (dot(p - c, n) <= .2f)
            continue;

        float4x4 shadow;
        shadow.setPointPlaneProjection(light, n, c);
        float4 h = shadow * float4(p, 1.f);
        float3 s = h.xyz() * (1.f / h.w);
        EXPECT_NEAR(dot(s - c, n), 0.f, 1e-3f);
        // A zero cross product means that the shadow lies on the line from the light through p.
        EXPECT_TRUE(near(referenceCross(s - light, p - light), float3(0.f, 0.f, 0.f), 1e-3f));

        // The offset is shorter than .87, so the direction keeps a component toward the plane and
        // cannot run parallel to it.
        float3 dir = n * -1.f + rng.vec3(-.5f, .5f);
        float4x4 parallel;
        parallel.setDirectPlaneProjection(dir, n, c);
        h = parallel * float4(p, 1.f);
        s = h.xyz() * (1.f / h.w);
        EXPECT_NEAR(dot(s - c, n), 0.f, 1e-3f);
        EXPECT_TRUE(near(referenceCross(s - p, dir), float3(0.f, 0.f, 0.f), 1e-3f));
    }
}

TEST(Matrix4x4, ObliqueClippingPlaneBecomesNearPlane)
{
    float4x4 p;
    p.setPerspectiveProjection(PI / 2, 1.f, 101.f, 2.f);
    float4x4 o = p;
    EXPECT_EQ(&o.setObliqueClippingPlanes(float4(0.f, 0.f, 1.f, -2.f)), &o);
    // Row 2 becomes the scaled plane minus row 3, which is (0, 0, 1, 0). The divisor follows from
    // the elements 1.01 and -1.01 of p: 2 * (1 + 1.01) / 1.01 - 1 = 2.980198.
    EXPECT_TRUE(near(o.getRow(2), float4(0.f, 0.f, 2.f / 2.980198f - 1.f, -4.f / 2.980198f)));

    const float4 planes[] = {{0.f, 0.f, 1.f, -2.f}, {.3f, -.2f, .9f, -3.f}, {-.5f, .4f, .7f, -1.5f}};
    for (const float4& plane : planes)
    {
        o = p;
        o.setObliqueClippingPlanes(plane);
        // Only depth may change; x, y and w of a projected point stay exactly as they were.
        for (int r : {0, 1, 3})
            EXPECT_EQ(o.getRow(r), p.getRow(r));
        // Points of the plane land on clip z = -w.
        float3 n = plane.xyz();
        // The first term is the plane's point nearest the origin; dividing by the squared length
        // is needed as these normals are not all of unit length. The second term is perpendicular
        // to n, so the sum stays on the plane.
        float3 onPlane = n * (-plane.w / n.lengthSquared()) + float3(n.z, 0.f, -n.x) * .5f;
        float4 h = o * float4(onPlane, 1.f);
        EXPECT_NEAR(h.z + h.w, 0.f, 1e-4f);
    }
}

TEST(Matrix, ElementAccessIsRowMajor)
{
    float3x4 m(0.f);
    m.set(1, 3, 5.f);
    // A single index counts along rows of four, so 6 is row 1, column 2.
    m.set(6, 7.f);
    m(2, 0) = 9.f;
    EXPECT_EQ(m.getColumn(3), float3(0.f, 5.f, 0.f));
    EXPECT_EQ(m.get(1, 2), 7.f);
    EXPECT_EQ(m.getRow(2), float4(9.f, 0.f, 0.f, 0.f));
    // Writes the first three elements of a row and leaves the fourth alone; getRow3 likewise
    // leaves out the 5 stored at (1, 3).
    m.setRow3(0, float3(1.f, 2.f, 3.f));
    EXPECT_EQ(m.getRow(0), float4(1.f, 2.f, 3.f, 0.f));
    EXPECT_EQ(m.getRow3(1), float3(0.f, 0.f, 7.f));

    float2x3 a(1.f, 2.f, 3.f, 4.f, 5.f, 6.f);
    EXPECT_EQ(a.getRow(1), float3(4.f, 5.f, 6.f));
    EXPECT_EQ(a.getColumn(2), float2(3.f, 6.f));
    // Small whole numbers are exact in float, so the arithmetic can be compared without a
    // tolerance.
    EXPECT_EQ(a * 2.f - a, a);
    EXPECT_EQ((a + a).get(1, 1), 10.f);
}

} // namespace
