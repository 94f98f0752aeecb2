#pragma once

#include "math/float2.h"

namespace math {

// 3D vector of single-precision floats; may_alias for the float4 view, as float2.
class __attribute__((may_alias)) float3
{
public:
    float x, y, z;

    // Leaves the components unset.
    float3() = default;
    float3(float x0, float y0, float z0) : x(x0), y(y0), z(z0) {}
    float3(const float2& v, float z0) : x(v.x), y(v.y), z(z0) {}

    float* begin() { return &x; }
    float* end() { return &x + 3; }
    const float* begin() const { return &x; }
    const float* end() const { return &x + 3; }

    // (x, y) in place: writes go to this vector.
    float2& xy() { return *reinterpret_cast<float2*>(&x); }
    const float2& xy() const { return *reinterpret_cast<const float2*>(&x); }

    float lengthSquared() const { return x * x + y * y + z * z; }
    float length() const { return std::sqrt(lengthSquared()); }

    float3 operator+(const float3& o) const { return float3(x + o.x, y + o.y, z + o.z); }
    float3 operator-(const float3& o) const { return float3(x - o.x, y - o.y, z - o.z); }
    float3 operator*(const float3& o) const { return float3(x * o.x, y * o.y, z * o.z); }
    float3 operator*(float s) const { return float3(x * s, y * s, z * s); }
    bool operator==(const float3& o) const { return x == o.x && y == o.y && z == o.z; }

    bool finite() const
    {
        return detail::finiteComponent(x) && detail::finiteComponent(y) && detail::finiteComponent(z);
    }

    // This vector rotated counter-clockwise by angle about axis (any non-zero length).
    float3 rotate(const float3& axis, float angle) const;
};

static_assert(sizeof(float3) == 3 * sizeof(float));

inline float3 operator*(float s, const float3& v) { return v * s; }

inline float dot(const float3& a, const float3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

inline float3 cross(const float3& a, const float3& b)
{
    return float3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

// The angle from a to b in radians, positive when it turns counter-clockwise seen
// against the normal n.
inline float signedAngle(const float3& a, const float3& b, const float3& n)
{
    return std::atan2(dot(cross(a, b), n), dot(a, b));
}

inline float3 abs(const float3& v) { return float3(std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)); }

inline float3 clamp(const float3& v, const float3& low, const float3& high)
{
    return float3(detail::clampComponent(v.x, low.x, high.x), detail::clampComponent(v.y, low.y, high.y),
                  detail::clampComponent(v.z, low.z, high.z));
}

inline float3 saturate(const float3& v) { return clamp(v, float3(0.f, 0.f, 0.f), float3(1.f, 1.f, 1.f)); }

// No guard: a zero vector gives NaN.
inline float3 normalize(const float3& v) { return v * (1.f / v.length()); }

// The zero vector for anything shorter than the smallest normal float.
inline float3 normalize0(const float3& v)
{
    float len = v.length();
    if (len >= FLT_MIN)
        return v * (1.f / len);
    return float3(0.f, 0.f, 0.f);
}

} // namespace math
