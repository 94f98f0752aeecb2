/*
 * Builds, compares, inverts and edits 2D affine transforms. The angle forms turn the angle into a
 * (cos, sin) pair and pass it to the float2 forms, which place it in the matrix. Arithmetic and
 * inversion return a new matrix, while the setters change this one and return it for chaining.
 */
#include "math/float2x3.h"

#include "math/float3x3.h"

namespace math {

float2x3::float2x3(float angle, const float2& t)
    : float2x3(float2(std::cos(angle), std::sin(angle)), t)
{
}

float2x3::float2x3(float angle, const float2& t, const float2& scale)
    : float2x3(float2(std::cos(angle), std::sin(angle)), t, scale)
{
}

float2x3::float2x3(const float2& rot, const float2& t)
    : m_e{rot.x, -rot.y, t.x, rot.y, rot.x, t.y}
{
}

float2x3::float2x3(const float2& rot, const float2& t, const float2& scale)
    : m_e{rot.x * scale.x, -rot.y * scale.y, t.x, rot.y * scale.x, rot.x * scale.y, t.y}
{
}

float2x3::float2x3(const float3x3& m)
    : m_e{m(0, 0), m(0, 1), m(2, 0), m(1, 0), m(1, 1), m(2, 1)}
{
}

float2x3 float2x3::operator*(float s) const
{
    float2x3 r;
    for (int i = 0; i < 6; ++i)
        r.m_e[i] = m_e[i] * s;
    return r;
}

float2x3 float2x3::operator+(const float2x3& o) const
{
    float2x3 r;
    for (int i = 0; i < 6; ++i)
        r.m_e[i] = m_e[i] + o.m_e[i];
    return r;
}

float2x3 float2x3::operator-(const float2x3& o) const
{
    float2x3 r;
    for (int i = 0; i < 6; ++i)
        r.m_e[i] = m_e[i] - o.m_e[i];
    return r;
}

// Exact comparison: a NaN element makes a matrix unequal even to itself.
bool float2x3::operator==(const float2x3& o) const
{
    for (int i = 0; i < 6; ++i)
        if (!(m_e[i] == o.m_e[i]))
            return false;
    return true;
}

bool float2x3::finite() const
{
    for (float v : m_e)
        if (!detail::finiteComponent(v))
            return false;
    return true;
}

float2x3& float2x3::setRotation(float angle)
{
    return setRotation(float2(std::cos(angle), std::sin(angle)));
}

float2x3& float2x3::setRotation(const float2& rot)
{
    m_e[0] = rot.x;
    m_e[1] = -rot.y;
    m_e[3] = rot.y;
    m_e[4] = rot.x;
    return *this;
}

// Reads column 0 only, so a mirrored column 1 goes unnoticed; a zero column 0 gives angle 0.
float float2x3::getRotationRadians() const
{
    float2 r = getRotationFloat2();
    return std::atan2(r.y, r.x);
}

float2x3 float2x3::inverse() const
{
    float k = 1.f / determinant2();
    float a = m_e[4] * k, b = -m_e[1] * k;
    float c = -m_e[3] * k, d = m_e[0] * k;
    float tx = m_e[2], ty = m_e[5];
    // The new translation is the inverted 2x2 part applied to -t. For twice the identity and t =
    // (4, 6), k is 0.25, a and d are 0.5 and the translation is (-2, -3).
    return float2x3(a, b, -(a * tx + b * ty), c, d, -(c * tx + d * ty));
}

float2x3& float2x3::setInverseOrthonormalTransform(const float2& rot, const float2& t)
{
    setRotation(rot);
    m_e[2] = -(m_e[0] * t.x + m_e[1] * t.y);
    m_e[5] = -(m_e[3] * t.x + m_e[4] * t.y);
    return *this;
}

float2x3& float2x3::setReflection(const float3& line)
{
    // Expands p - 2 (n . p + d) n. The line (1, 0, -3) gives x' = -x + 6, so x = 1 goes to 5.
    float nx = line.x, ny = line.y, d = line.z;
    m_e[0] = 1.f - 2.f * nx * nx;
    m_e[1] = -2.f * nx * ny;
    m_e[2] = -2.f * d * nx;
    m_e[3] = -2.f * ny * nx;
    m_e[4] = 1.f - 2.f * ny * ny;
    m_e[5] = -2.f * d * ny;
    return *this;
}

} // namespace math
