/*
 * Builds 3x3 rotations and does the arithmetic, inversion and basis construction for them. Both
 * rotation constructors expand quaternion products into the nine elements. Arithmetic, transpose
 * and inverse return new matrices, while orthonormalize and the basis generators rewrite this one
 * column by column.
 */
#include "math/float3x3.h"

namespace math {

float3x3::float3x3(const float3& axis, float angle)
{
    // A zero axis makes every element NaN.
    float3 n = axis * (1.f / axis.length());
    // The half angle gives the unit quaternion (x, y, z, w) that is expanded below. For axis (0,
    // 0, 1) and a quarter turn, z and w are both about 0.707, so column 0 becomes (0, 1, 0).
    float s = std::sin(angle * .5f);
    float w = std::cos(angle * .5f);
    float x = n.x * s, y = n.y * s, z = n.z * s;
    *this = float3x3(1.f - 2.f * (y * y + z * z), 2.f * (x * y - z * w), 2.f * (x * z + y * w),
                     2.f * (x * y + z * w), 1.f - 2.f * (x * x + z * z), 2.f * (y * z - x * w),
                     2.f * (x * z - y * w), 2.f * (y * z + x * w), 1.f - 2.f * (x * x + y * y));
}

float3x3::float3x3(const quaternion& q)
{
    float x = q.x, y = q.y, z = q.z, w = q.w;
    float k = 2.f / std::sqrt(x * x + y * y + z * z + w * w);
    *this = float3x3(1.f - k * (y * y + z * z), k * (x * y - w * z), k * (x * z + y * w),
                     k * (x * y + w * z), 1.f - k * (x * x + z * z), k * (y * z - w * x),
                     k * (x * z - y * w), k * (y * z + w * x), 1.f - k * (x * x + y * y));
}

float3x3 float3x3::operator*(float s) const
{
    float3x3 r;
    for (int i = 0; i < 9; ++i)
        r.m_e[i] = m_e[i] * s;
    return r;
}

float3x3 float3x3::operator+(const float3x3& o) const
{
    float3x3 r;
    for (int i = 0; i < 9; ++i)
        r.m_e[i] = m_e[i] + o.m_e[i];
    return r;
}

float3x3 float3x3::operator-(const float3x3& o) const
{
    float3x3 r;
    for (int i = 0; i < 9; ++i)
        r.m_e[i] = m_e[i] - o.m_e[i];
    return r;
}

bool float3x3::operator==(const float3x3& o) const
{
    for (int i = 0; i < 9; ++i)
        if (!(m_e[i] == o.m_e[i]))
            return false;
    return true;
}

bool float3x3::finite() const
{
    for (float v : m_e)
        if (!detail::finiteComponent(v))
            return false;
    return true;
}

float3x3 float3x3::operator*(const float3x3& o) const
{
    float3x3 r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r.m_e[i * 3 + j] = m_e[i * 3] * o.m_e[j] + m_e[i * 3 + 1] * o.m_e[3 + j] + m_e[i * 3 + 2] * o.m_e[6 + j];
    return r;
}

float float3x3::determinant() const
{
    const float* m = m_e;
    return m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) +
           m[2] * (m[3] * m[7] - m[4] * m[6]);
}

float3x3 float3x3::transpose() const
{
    const float* m = m_e;
    return float3x3(m[0], m[3], m[6], m[1], m[4], m[7], m[2], m[5], m[8]);
}

float3x3 float3x3::inverse() const
{
    const float* m = m_e;
    // Cofactors of row 0, used twice: they expand the determinant and, times k, form column 0 of
    // the result. A determinant of zero makes k infinite, so elements come out infinite or NaN.
    float c00 = m[4] * m[8] - m[5] * m[7];
    float c01 = m[5] * m[6] - m[3] * m[8];
    float c02 = m[3] * m[7] - m[4] * m[6];
    float k = 1.f / (m[0] * c00 + m[1] * c01 + m[2] * c02);
    // Adjugate = transposed cofactors.
    return float3x3(c00 * k, (m[2] * m[7] - m[1] * m[8]) * k, (m[1] * m[5] - m[2] * m[4]) * k,
                    c01 * k, (m[0] * m[8] - m[2] * m[6]) * k, (m[2] * m[3] - m[0] * m[5]) * k,
                    c02 * k, (m[1] * m[6] - m[0] * m[7]) * k, (m[0] * m[4] - m[1] * m[3]) * k);
}

float3x3& float3x3::orthonormalize()
{
    float3 c0 = getColumn(0), c1 = getColumn(1), c2 = getColumn(2);
    float3 e0 = c0 * (1.f / c0.length());
    // Removes the part of c1 along e0, so column 0 keeps its direction and later columns give way.
    // With c0 = (2, 0, 0) and c1 = (1, 3, 0), u1 is (0, 3, 0). Linearly dependent columns leave a
    // zero remainder here or in u2, and dividing by its length gives NaN.
    float3 u1 = c1 - e0 * dot(c1, e0);
    float3 e1 = u1 * (1.f / u1.length());
    float3 u2 = c2 - e0 * dot(c2, e0) - e1 * dot(c2, e1);
    float3 e2 = u2 * (1.f / u2.length());
    setColumn(0, e0);
    setColumn(1, e1);
    setColumn(2, e2);
    return *this;
}

int float3x3::generateOrthonormalBasisFromZ(const float3& z)
{
    return generateOrthonormalBasisFromZ(z, float3(0.f, 1.f, 0.f));
}

int float3x3::generateOrthonormalBasisFromZ(const float3& z, const float3& hint)
{
    const float3 candidates[4] = {hint, float3(1.f, 0.f, 0.f), float3(0.f, 0.f, 1.f), float3(0.f, 1.f, 0.f)};
    setColumn(2, z);
    for (int k = 0; k < 4; ++k)
    {
        float3 x = cross(candidates[k], z);
        // For unit vectors this rejects candidates within about 1e-5 radians of z. A zero hint
        // fails too and falls through to the fixed axes. A unit z cannot be parallel to both (1,
        // 0, 0) and (0, 0, 1), so it succeeds by the third candidate.
        if (x.lengthSquared() >= 1e-10f)
        {
            float3 c0 = normalize(x);
            setColumn(0, c0);
            // This order makes the basis right-handed. The product is not normalised, so column 1
            // has the length of z.
            setColumn(1, cross(z, c0));
            return k + 1;
        }
    }
    // z is (nearly) zero: keep a usable plane instead of NaN.
    setColumn(0, float3(1.f, 0.f, 0.f));
    // Column 2 still holds the short z, so the basis is not orthonormal.
    setColumn(1, float3(0.f, 1.f, 0.f));
    return 4;
}

} // namespace math
