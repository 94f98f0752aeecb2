/*
 * Assembles, inverts and edits 3D affine transforms, with R in columns 0 to 2 and the translation
 * in column 3. Quaternion and axis-angle input is first converted to a float3x3, so it shares the
 * matrix path. The setters change this object and return it; arithmetic and inversion return new
 * ones.
 */
#include "math/float3x4.h"

#include "math/float4x4.h"

namespace math {

float3x4::float3x4(const float3x3& r, const float3& t)
{
    // Writes columns 0 to 2 only; column 3 stays unset until the next line.
    setRotation(r);
    setColumn(3, t);
}

float3x4::float3x4(const float3x3& r, const float3& t, const float3& scale)
{
    // Scaling the columns means that a point is scaled along its own axes first and rotated
    // afterwards.
    setColumn(0, r.getColumn(0) * scale.x);
    setColumn(1, r.getColumn(1) * scale.y);
    setColumn(2, r.getColumn(2) * scale.z);
    setColumn(3, t);
}

float3x4::float3x4(const quaternion& q, const float3& t) : float3x4(float3x3(q), t) {}

float3x4::float3x4(const quaternion& q, const float3& t, const float3& scale) : float3x4(float3x3(q), t, scale) {}

float3x4::float3x4(const float4x4& m)
{
    // Index 7, for example, is row 1, column 3. The fourth row of m is dropped.
    for (int i = 0; i < 12; ++i)
        m_e[i] = m.get(i / 4, i % 4);
}

float3x4 float3x4::operator*(float s) const
{
    float3x4 r;
    for (int i = 0; i < 12; ++i)
        r.m_e[i] = m_e[i] * s;
    return r;
}

float3x4 float3x4::operator+(const float3x4& o) const
{
    float3x4 r;
    for (int i = 0; i < 12; ++i)
        r.m_e[i] = m_e[i] + o.m_e[i];
    return r;
}

float3x4 float3x4::operator-(const float3x4& o) const
{
    float3x4 r;
    for (int i = 0; i < 12; ++i)
        r.m_e[i] = m_e[i] - o.m_e[i];
    return r;
}

bool float3x4::operator==(const float3x4& o) const
{
    for (int i = 0; i < 12; ++i)
        if (!(m_e[i] == o.m_e[i]))
            return false;
    return true;
}

bool float3x4::finite() const
{
    for (float v : m_e)
        if (!detail::finiteComponent(v))
            return false;
    return true;
}

float3x4& float3x4::setRotation(const float3x3& r)
{
    for (int i = 0; i < 3; ++i)
        setRow3(i, r.getRow(i));
    return *this;
}

float3x4& float3x4::setRotation(const quaternion& q)
{
    return setRotation(float3x3(q));
}

float3x4& float3x4::setRotation(const float3& axis, float angle)
{
    return setRotation(float3x3(axis, angle));
}

void float3x4::getRotation(float3x3& out) const
{
    out = rotation();
}

float3x3 float3x4::rotation() const
{
    const float* m = m_e;
    return float3x3(m[0], m[1], m[2], m[4], m[5], m[6], m[8], m[9], m[10]);
}

float3x4 float3x4::inverse() const
{
    float3x3 ri = rotation().inverse();
    return float3x4(ri, ri.rotate(translation()) * -1.f);
}

float3x4& float3x4::setInverseOrthonormalTransform(const float3x3& r, const float3& t)
{
    float3x3 rt = r.transpose();
    setRotation(rt);
    setColumn(3, rt.rotate(t) * -1.f);
    return *this;
}

float3x4& float3x4::setReflection(const float4& plane)
{
    float3 n = plane.xyz();
    float d = plane.w;
    const float nv[3] = {n.x, n.y, n.z};
    for (int i = 0; i < 3; ++i)
    {
        // Elements of I - 2 n n^T, which flips the component along n and so reverses handedness.
        for (int j = 0; j < 3; ++j)
            m_e[i * 4 + j] = (i == j ? 1.f : 0.f) - 2.f * nv[i] * nv[j];
        m_e[i * 4 + 3] = -2.f * d * nv[i];
    }
    return *this;
}

} // namespace math
