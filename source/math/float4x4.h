#pragma once

#include "math/float3x3.h"
#include "math/float3x4.h"
#include "math/float4.h"

namespace math {

// 4x4 matrix stored row by row; transforms column vectors as M v.
class float4x4
{
public:
    // Leaves the elements unset.
    float4x4() = default;
    // s times the identity, the last diagonal element included.
    explicit float4x4(float s)
        : m_e{s, 0.f, 0.f, 0.f, 0.f, s, 0.f, 0.f, 0.f, 0.f, s, 0.f, 0.f, 0.f, 0.f, s}
    {
    }
    // m with the last row (0, 0, 0, 1).
    explicit float4x4(const float3x4& m);
    // [r t; 0 0 0 1].
    float4x4(const float3x3& r, const float3& t);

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
    float4 getColumn(int col) const { return float4(m_e[col], m_e[4 + col], m_e[8 + col], m_e[12 + col]); }
    void setColumn(int col, const float4& v)
    {
        m_e[col] = v.x;
        m_e[4 + col] = v.y;
        m_e[8 + col] = v.z;
        m_e[12 + col] = v.w;
    }

    float4x4 operator*(float s) const;
    float4x4 operator+(const float4x4& o) const;
    float4x4 operator-(const float4x4& o) const;
    bool operator==(const float4x4& o) const;
    bool finite() const;

    float4x4 operator*(const float4x4& o) const;
    // o extended by the row (0, 0, 0, 1).
    float4x4 operator*(const float3x4& o) const;

    float4 transform(const float4& v) const
    {
        const float* m = m_e;
        return float4(m[0] * v.x + m[1] * v.y + m[2] * v.z + m[3] * v.w,
                      m[4] * v.x + m[5] * v.y + m[6] * v.z + m[7] * v.w,
                      m[8] * v.x + m[9] * v.y + m[10] * v.z + m[11] * v.w,
                      m[12] * v.x + m[13] * v.y + m[14] * v.z + m[15] * v.w);
    }
    float4 operator*(const float4& v) const { return transform(v); }
    // The first three rows times (p, 1); no division by w.
    float3 transform(const float3& p) const
    {
        const float* m = m_e;
        return float3(m[0] * p.x + m[1] * p.y + m[2] * p.z + m[3], m[4] * p.x + m[5] * p.y + m[6] * p.z + m[7],
                      m[8] * p.x + m[9] * p.y + m[10] * p.z + m[11]);
    }
    // Upper-left 3x3 times v.
    float3 rotate(const float3& v) const
    {
        const float* m = m_e;
        return float3(m[0] * v.x + m[1] * v.y + m[2] * v.z, m[4] * v.x + m[5] * v.y + m[6] * v.z,
                      m[8] * v.x + m[9] * v.y + m[10] * v.z);
    }

    float4x4 transpose() const;
    float determinant() const;
    // Adjugate over determinant; no check for a singular matrix.
    float4x4 inverse() const;

    float4x4& setTranslation(const float3& t)
    {
        m_e[3] = t.x;
        m_e[7] = t.y;
        m_e[11] = t.z;
        return *this;
    }
    float3 translation() const { return float3(m_e[3], m_e[7], m_e[11]); }
    // Replace the upper-left 3x3; the other elements stay.
    float4x4& setRotation(const float3x3& r);
    float4x4& setRotation(const float3& axis, float angle);
    float3x3 rotation() const;

    // [R^T, -R^T t; 0 0 0 1]: the inverse of [R t] for orthonormal R.
    float4x4& setInverseOrthonormalTransform(const float3x3& r, const float3& t);

    // fov is horizontal, in radians; view-space z = zNear maps to depth 0, z = zFar to 1, w = z.
    float4x4& setPerspectiveProjection(float fov, float zNear, float zFar, float aspect);
    // Viewport mapping: scale s a, s b, offset (x, y), depth range z0..z1.
    float4x4& setScreenTransform(float s, float a, float b, float z0, float z1, float x, float y);
    // Projection from light onto the plane through planePoint with that normal (planar shadow).
    float4x4& setPointPlaneProjection(const float3& light, const float3& normal, const float3& planePoint);
    // Parallel projection along direction onto the plane through planePoint with that normal.
    float4x4& setDirectPlaneProjection(const float3& direction, const float3& normal, const float3& planePoint);
    // Replaces row 2 so that the near clipping plane becomes plane = (a, b, c, d).
    float4x4& setObliqueClippingPlanes(const float4& plane);

private:
    float m_e[16];
};

} // namespace math
