#pragma once

#include "math/float3x3.h"
#include "math/float4.h"
#include "math/quaternion.h"

namespace math {

class float4x4;

// 3D affine transform [R t], stored row by row; acts as if the last row were (0, 0, 0, 1).
class float3x4
{
public:
    // Leaves the elements unset.
    float3x4() = default;
    // [s I, 0].
    explicit float3x4(float s) : m_e{s, 0.f, 0.f, 0.f, 0.f, s, 0.f, 0.f, 0.f, 0.f, s, 0.f} {}
    float3x4(const float3x3& r, const float3& t);
    // Column c of r multiplied by scale component c.
    float3x4(const float3x3& r, const float3& t, const float3& scale);
    float3x4(const quaternion& q, const float3& t);
    float3x4(const quaternion& q, const float3& t, const float3& scale);
    // The first three rows of m.
    explicit float3x4(const float4x4& m);

    float get(int row, int col) const { return m_e[row * 4 + col]; }
    void set(int row, int col, float v) { m_e[row * 4 + col] = v; }
    void set(int index, float v) { m_e[index] = v; }
    float& operator()(int row, int col) { return m_e[row * 4 + col]; }
    float operator()(int row, int col) const { return m_e[row * 4 + col]; }

    float4 getRow(int row) const
    {
        const float* r = m_e + row * 4;
        return float4(r[0], r[1], r[2], r[3]);
    }
    void setRow(int row, const float4& v)
    {
        float* r = m_e + row * 4;
        r[0] = v.x;
        r[1] = v.y;
        r[2] = v.z;
        r[3] = v.w;
    }
    float3 getRow3(int row) const
    {
        const float* r = m_e + row * 4;
        return float3(r[0], r[1], r[2]);
    }
    void setRow3(int row, const float3& v)
    {
        float* r = m_e + row * 4;
        r[0] = v.x;
        r[1] = v.y;
        r[2] = v.z;
    }
    float3 getColumn(int col) const { return float3(m_e[col], m_e[4 + col], m_e[8 + col]); }
    void setColumn(int col, const float3& v)
    {
        m_e[col] = v.x;
        m_e[4 + col] = v.y;
        m_e[8 + col] = v.z;
    }

    float3x4 operator*(float s) const;
    float3x4 operator+(const float3x4& o) const;
    float3x4 operator-(const float3x4& o) const;
    bool operator==(const float3x4& o) const;
    bool finite() const;

    // Replace R; the translation stays.
    float3x4& setRotation(const float3x3& r);
    float3x4& setRotation(const quaternion& q);
    float3x4& setRotation(const float3& axis, float angle);
    void getRotation(float3x3& out) const;
    float3x3 rotation() const;

    float3x4& setTranslation(const float3& t)
    {
        setColumn(3, t);
        return *this;
    }
    float3 getTranslation() const { return getColumn(3); }
    float3 translation() const { return getColumn(3); }
    // Lengths of the three columns of R.
    float3 scale() const { return float3(getColumn(0).length(), getColumn(1).length(), getColumn(2).length()); }

    // Composition: o is applied first.
    float3x4 operator*(const float3x4& o) const
    {
        float3x4 r;
        const float* b = o.m_e;
        for (int i = 0; i < 3; ++i)
        {
            const float a0 = m_e[i * 4], a1 = m_e[i * 4 + 1], a2 = m_e[i * 4 + 2], a3 = m_e[i * 4 + 3];
            float* out = r.m_e + i * 4;
            out[0] = a0 * b[0] + a1 * b[4] + a2 * b[8];
            out[1] = a0 * b[1] + a1 * b[5] + a2 * b[9];
            out[2] = a0 * b[2] + a1 * b[6] + a2 * b[10];
            out[3] = a0 * b[3] + a1 * b[7] + a2 * b[11] + a3;
        }
        return r;
    }

    // R p + t.
    float3 transform(const float3& p) const
    {
        const float* m = m_e;
        return float3(m[0] * p.x + m[1] * p.y + m[2] * p.z + m[3], m[4] * p.x + m[5] * p.y + m[6] * p.z + m[7],
                      m[8] * p.x + m[9] * p.y + m[10] * p.z + m[11]);
    }
    // The three rows dotted with v; w is copied.
    float4 transform(const float4& v) const
    {
        const float* m = m_e;
        return float4(m[0] * v.x + m[1] * v.y + m[2] * v.z + m[3] * v.w,
                      m[4] * v.x + m[5] * v.y + m[6] * v.z + m[7] * v.w,
                      m[8] * v.x + m[9] * v.y + m[10] * v.z + m[11] * v.w, v.w);
    }
    float4 operator*(const float4& v) const { return transform(v); }
    // R v.
    float3 rotate(const float3& v) const
    {
        const float* m = m_e;
        return float3(m[0] * v.x + m[1] * v.y + m[2] * v.z, m[4] * v.x + m[5] * v.y + m[6] * v.z,
                      m[8] * v.x + m[9] * v.y + m[10] * v.z);
    }

    float determinant3() const { return rotation().determinant(); }
    // No check for a singular R.
    float3x4 inverse() const;

    // [R^T, -R^T t]: the inverse of [R t] for orthonormal R.
    float3x4& setInverseOrthonormalTransform(const float3x3& r, const float3& t);
    // Reflection across the plane n . p + d = 0, plane = (n, d) with unit n.
    float3x4& setReflection(const float4& plane);

private:
    float m_e[12];
};

} // namespace math
