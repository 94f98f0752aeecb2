/*
 * Holds 2D and 3D placements in one 3x4 matrix, with a mode that tells transform and inverse which
 * part counts. The 2D operations work on the upper-left 2x2 block and the x and y of column 3.
 * Constructors choose the mode, the setters edit the matrix in place without changing it, and
 * transform and inverse return new objects.
 */
#include "math/Transform.h"

#include <cmath>

namespace math {

namespace {

float3x4 make2D(float m00, float m01, float tx, float m10, float m11, float ty)
{
    float3x4 m(1.f);
    m(0, 0) = m00;
    m(0, 1) = m01;
    m(0, 3) = tx;
    m(1, 0) = m10;
    m(1, 1) = m11;
    m(1, 3) = ty;
    return m;
}

} // namespace

Transform::Transform() : m_m(1.f), m_mode(MODE_2D) {}

Transform::Transform(const float2& t) : Transform(t.x, t.y) {}

Transform::Transform(float x, float y) : m_m(make2D(1.f, 0.f, x, 0.f, 1.f, y)), m_mode(MODE_2D) {}

Transform::Transform(float x, float y, float z, Mode mode) : m_m(1.f), m_mode(mode)
{
    // z is stored even when mode is MODE_2D, though the 2D paths do not read it.
    m_m.setTranslation(float3(x, y, z));
}

Transform::Transform(const float2& t, float angle) : m_mode(MODE_2D)
{
    float c = std::cos(angle), s = std::sin(angle);
    m_m = make2D(c, -s, t.x, s, c, t.y);
}

Transform::Transform(const float2& t, float angle, const float2& scale) : m_mode(MODE_2D)
{
    float c = std::cos(angle), s = std::sin(angle);
    // Scale multiplies the columns, so it acts before the rotation: a quarter turn with scale (2,
    // 3) gives columns of about (0, 2) and (-3, 0).
    m_m = make2D(scale.x * c, -scale.y * s, t.x, scale.x * s, scale.y * c, t.y);
}

Transform::Transform(const float2x3& m)
    : m_m(make2D(m(0, 0), m(0, 1), m(0, 2), m(1, 0), m(1, 1), m(1, 2))), m_mode(MODE_2D)
{
}

Transform::Transform(const float3& t) : m_m(1.f), m_mode(MODE_3D)
{
    m_m.setTranslation(t);
}

Transform::Transform(const float3& t, const float3x3& r) : m_m(r, t), m_mode(MODE_3D) {}

Transform::Transform(const float3x4& m) : m_m(m), m_mode(MODE_3D) {}

float2x3 Transform::toFloat2x3() const
{
    return float2x3(m_m(0, 0), m_m(0, 1), m_m(0, 3), m_m(1, 0), m_m(1, 1), m_m(1, 3));
}

float Transform::getRotation2D() const
{
    return std::atan2(m_m(1, 0), m_m(0, 0));
}

float2 Transform::getScale2D() const
{
    // Lengths carry no sign, so a mirrored axis reads as a positive scale.
    return float2(float2(m_m(0, 0), m_m(1, 0)).length(), float2(m_m(0, 1), m_m(1, 1)).length());
}

void Transform::setTranslation(const float2& t)
{
    m_m(0, 3) = t.x;
    m_m(1, 3) = t.y;
}

void Transform::setRotation(float angle)
{
    // The whole 2x2 block is overwritten, which resets the 2D scale to 1; call setScale afterwards
    // to have both.
    float c = std::cos(angle), s = std::sin(angle);
    m_m(0, 0) = c;
    m_m(0, 1) = -s;
    m_m(1, 0) = s;
    m_m(1, 1) = c;
}

void Transform::setScale(const float2& s)
{
    // Normalising first makes s replace the old scale instead of multiplying it: column (0, 2)
    // with s.x = 5 becomes (0, 5).
    float2 c0 = normalize0(float2(m_m(0, 0), m_m(1, 0))) * s.x;
    float2 c1 = normalize0(float2(m_m(0, 1), m_m(1, 1))) * s.y;
    m_m(0, 0) = c0.x;
    m_m(1, 0) = c0.y;
    m_m(0, 1) = c1.x;
    m_m(1, 1) = c1.y;
}

void Transform::setScale(const float3& s)
{
    m_m.setColumn(0, normalize0(m_m.getColumn(0)) * s.x);
    m_m.setColumn(1, normalize0(m_m.getColumn(1)) * s.y);
    m_m.setColumn(2, normalize0(m_m.getColumn(2)) * s.z);
}

Transform Transform::transform(const Transform& b) const
{
    const float3x4& a = m_m;
    const float3x4& bm = b.m_m;
    if (b.m_mode == MODE_2D)
    {
        // The product applies b first, then this. A 2D b makes the result 2D even when this is 3D,
        // and make2D leaves the z row and column as identity.
        return Transform(make2D(a(0, 0) * bm(0, 0) + a(0, 1) * bm(1, 0), a(0, 0) * bm(0, 1) + a(0, 1) * bm(1, 1),
                                a(0, 0) * bm(0, 3) + a(0, 1) * bm(1, 3) + a(0, 3),
                                a(1, 0) * bm(0, 0) + a(1, 1) * bm(1, 0), a(1, 0) * bm(0, 1) + a(1, 1) * bm(1, 1),
                                a(1, 0) * bm(0, 3) + a(1, 1) * bm(1, 3) + a(1, 3)),
                         MODE_2D);
    }
    if (m_mode == MODE_2D)
    {
        // Starting from bm keeps its z row, since a 2D transform leaves z alone. The translation
        // of a is added to column 3 only, as the unwritten last row of bm is 0, 0, 0, 1.
        float3x4 r = bm;
        for (int i = 0; i < 2; ++i)
            for (int j = 0; j < 4; ++j)
                r(i, j) = a(i, 0) * bm(0, j) + a(i, 1) * bm(1, j);
        r(0, 3) += a(0, 3);
        r(1, 3) += a(1, 3);
        return Transform(r, MODE_3D);
    }
    return Transform(a * bm, MODE_3D);
}

Transform Transform::inverse() const
{
    // Any mode but 2D reads as 3D, as rotate and transform read it.
    if (m_mode != MODE_2D)
        return Transform(m_m.inverse(), MODE_3D);
    const float3x4& m = m_m;
    // The determinant must not be zero, as every term of the inverted block is divided by it.
    float d = m(0, 0) * m(1, 1) - m(0, 1) * m(1, 0);
    float i00 = m(1, 1) / d, i01 = -m(0, 1) / d;
    float i10 = -m(1, 0) / d, i11 = m(0, 0) / d;
    float3x4 r = m;
    r(0, 0) = i00;
    r(0, 1) = i01;
    r(1, 0) = i10;
    r(1, 1) = i11;
    // The inverse translation is the old one taken through the inverted block and negated: scale 2
    // with translation (4, 6) gives scale 0.5 and (-2, -3).
    r(0, 3) = -(i00 * m(0, 3) + i01 * m(1, 3));
    r(1, 3) = -(i10 * m(0, 3) + i11 * m(1, 3));
    return Transform(r, MODE_2D);
}

} // namespace math
