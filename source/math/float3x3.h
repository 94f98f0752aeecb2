#pragma once

#include "math/float3.h"
#include "math/quaternion.h"

namespace math {

// 3x3 matrix stored row by row; transforms column vectors as M v.
class float3x3
{
public:
    // Leaves the elements unset.
    float3x3() = default;
    // s times the identity.
    explicit float3x3(float s) : m_e{s, 0.f, 0.f, 0.f, s, 0.f, 0.f, 0.f, s} {}
    float3x3(float m00, float m01, float m02, float m10, float m11, float m12, float m20, float m21, float m22)
        : m_e{m00, m01, m02, m10, m11, m12, m20, m21, m22}
    {
    }
    // Counter-clockwise rotation about axis (normalised here) by angle.
    float3x3(const float3& axis, float angle);
    // Rotation matrix of q, scaled by 2 / |q| rather than 2 / |q|^2 (same for unit q).
    explicit float3x3(const quaternion& q);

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
    float3 getColumn(int col) const { return float3(m_e[col], m_e[3 + col], m_e[6 + col]); }
    void setColumn(int col, const float3& v)
    {
        m_e[col] = v.x;
        m_e[3 + col] = v.y;
        m_e[6 + col] = v.z;
    }

    float3x3 operator*(float s) const;
    float3x3 operator+(const float3x3& o) const;
    float3x3 operator-(const float3x3& o) const;
    bool operator==(const float3x3& o) const;
    bool finite() const;

    float3x3 operator*(const float3x3& o) const;
    float3 operator*(const float3& v) const { return rotate(v); }
    float3 rotate(const float3& v) const
    {
        return float3(m_e[0] * v.x + m_e[1] * v.y + m_e[2] * v.z, m_e[3] * v.x + m_e[4] * v.y + m_e[5] * v.z,
                      m_e[6] * v.x + m_e[7] * v.y + m_e[8] * v.z);
    }
    void rotate(const float3& v, float3& out) const { out = rotate(v); }

    float determinant() const;
    float3x3 transpose() const;
    // Adjugate over determinant; no check for a singular matrix.
    float3x3 inverse() const;

    // Gram-Schmidt on the columns, in order 0, 1, 2; no guard against zero lengths.
    float3x3& orthonormalize();

    // Basis whose column 2 is z (taken as given; callers pass a unit vector), column 0 is
    // normalise(k x z) for the first candidate k of hint, (1,0,0), (0,0,1), (0,1,0) that is not
    // parallel to z, and column 1 is z x column 0. Returns the number of candidates tried.
    // When z is too short for any candidate, columns 0 and 1 become (1,0,0) and (0,1,0).
    int generateOrthonormalBasisFromZ(const float3& z);
    int generateOrthonormalBasisFromZ(const float3& z, const float3& hint);

private:
    float m_e[9];
};

} // namespace math
