#pragma once

#include "math/float3.h"

namespace math {

class float3x3;

// 2D affine transform [a b tx; c d ty], stored row by row; acts as if the last row were (0, 0, 1).
class float2x3
{
public:
    // Leaves the elements unset.
    float2x3() = default;
    // s times the identity, no translation.
    explicit float2x3(float s) : m_e{s, 0.f, 0.f, 0.f, s, 0.f} {}
    float2x3(float a, float b, float tx, float c, float d, float ty) : m_e{a, b, tx, c, d, ty} {}
    float2x3(float angle, const float2& t);
    // Rotation times diag(scale): column 0 scaled by scale.x, column 1 by scale.y.
    float2x3(float angle, const float2& t, const float2& scale);
    // rot = (cos, sin), taken as it is (not normalised).
    float2x3(const float2& rot, const float2& t);
    float2x3(const float2& rot, const float2& t, const float2& scale);
    // Upper-left 2x2 of m; translation from the first two elements of m's third row.
    explicit float2x3(const float3x3& m);

    float get(int row, int col) const { return m_e[row * 3 + col]; }
    void set(int row, int col, float v) { m_e[row * 3 + col] = v; }
    void set(int index, float v) { m_e[index] = v; }
    float& operator()(int row, int col) { return m_e[row * 3 + col]; }
    float operator()(int row, int col) const { return m_e[row * 3 + col]; }

    float3 getRow(int row) const { return float3(m_e[row * 3], m_e[row * 3 + 1], m_e[row * 3 + 2]); }
    void setRow(int row, const float3& v)
    {
        m_e[row * 3] = v.x;
        m_e[row * 3 + 1] = v.y;
        m_e[row * 3 + 2] = v.z;
    }
    float2 getColumn(int col) const { return float2(m_e[col], m_e[3 + col]); }
    void setColumn(int col, const float2& v)
    {
        m_e[col] = v.x;
        m_e[3 + col] = v.y;
    }

    float2x3 operator*(float s) const;
    float2x3 operator+(const float2x3& o) const;
    float2x3 operator-(const float2x3& o) const;
    bool operator==(const float2x3& o) const;
    bool finite() const;

    // Replace the 2x2 part with a pure rotation; the translation stays.
    float2x3& setRotation(float angle);
    float2x3& setRotation(const float2& rot);
    float2x3& setTranslation(const float2& t)
    {
        m_e[2] = t.x;
        m_e[5] = t.y;
        return *this;
    }
    float2 getTranslation() const { return float2(m_e[2], m_e[5]); }
    float2 translation() const { return float2(m_e[2], m_e[5]); }
    // Column 0 normalised: (cos, sin) of the rotation.
    float2 getRotationFloat2() const { return normalize0(getColumn(0)); }
    float getRotationRadians() const;
    // Lengths of the two columns.
    float2 scale() const { return float2(getColumn(0).length(), getColumn(1).length()); }

    // Composition: o is applied first.
    float2x3 operator*(const float2x3& o) const
    {
        const float* a = m_e;
        const float* b = o.m_e;
        return float2x3(a[0] * b[0] + a[1] * b[3], a[0] * b[1] + a[1] * b[4], a[0] * b[2] + a[1] * b[5] + a[2],
                        a[3] * b[0] + a[4] * b[3], a[3] * b[1] + a[4] * b[4], a[3] * b[2] + a[4] * b[5] + a[5]);
    }

    float2 transform(const float2& p) const
    {
        return float2(m_e[0] * p.x + m_e[1] * p.y + m_e[2], m_e[3] * p.x + m_e[4] * p.y + m_e[5]);
    }
    void transform(const float2& p, float2& out) const { out = transform(p); }
    // z is copied.
    float3 transform(const float3& p) const { return float3(transform(p.xy()), p.z); }
    void transform(const float3& p, float3& out) const { out = transform(p); }
    float3 operator*(const float3& p) const { return transform(p); }

    // The 2x2 part only.
    float2 rotate(const float2& v) const { return float2(m_e[0] * v.x + m_e[1] * v.y, m_e[3] * v.x + m_e[4] * v.y); }
    void rotate(const float2& v, float2& out) const { out = rotate(v); }

    float determinant2() const { return m_e[0] * m_e[4] - m_e[1] * m_e[3]; }
    // No check for a singular 2x2 part.
    float2x3 inverse() const;

    // 2x2 part [cos -sin; sin cos] of rot = (cos, sin), translation -R t: the inverse of the
    // transform whose rotation is (cos, -sin) and whose translation is t.
    float2x3& setInverseOrthonormalTransform(const float2& rot, const float2& t);
    // Reflection across the line n . p + d = 0, line = (n.x, n.y, d) with unit n.
    float2x3& setReflection(const float3& line);

private:
    float m_e[6];
};

} // namespace math
