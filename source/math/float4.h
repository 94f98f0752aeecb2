#pragma once

#include "math/float3.h"

namespace math {

// 4D vector of single-precision floats; also a plane (n.x, n.y, n.z, d) with n . p + d = 0.
class float4
{
public:
    float x, y, z, w;

    // Leaves the components unset.
    float4() = default;
    float4(float x0, float y0, float z0, float w0) : x(x0), y(y0), z(z0), w(w0) {}
    float4(const float3& v, float w0) : x(v.x), y(v.y), z(v.z), w(w0) {}
    float4(const float2& v, float z0, float w0) : x(v.x), y(v.y), z(z0), w(w0) {}

    float* begin() { return &x; }
    float* end() { return &x + 4; }
    const float* begin() const { return &x; }
    const float* end() const { return &x + 4; }

    // Leading components in place: writes go to this vector.
    float2& xy() { return *reinterpret_cast<float2*>(&x); }
    const float2& xy() const { return *reinterpret_cast<const float2*>(&x); }
    float3& xyz() { return *reinterpret_cast<float3*>(&x); }
    const float3& xyz() const { return *reinterpret_cast<const float3*>(&x); }

    float lengthSquared() const { return x * x + y * y + z * z + w * w; }
    float length() const { return std::sqrt(lengthSquared()); }

    float4 operator+(const float4& o) const { return float4(x + o.x, y + o.y, z + o.z, w + o.w); }
    float4 operator-(const float4& o) const { return float4(x - o.x, y - o.y, z - o.z, w - o.w); }
    float4 operator*(const float4& o) const { return float4(x * o.x, y * o.y, z * o.z, w * o.w); }
    float4 operator*(float s) const { return float4(x * s, y * s, z * s, w * s); }
    bool operator==(const float4& o) const { return x == o.x && y == o.y && z == o.z && w == o.w; }

    bool finite() const
    {
        return detail::finiteComponent(x) && detail::finiteComponent(y) && detail::finiteComponent(z) &&
               detail::finiteComponent(w);
    }

    // The plane through point with the given normal.
    float4& setPlane(const float3& normal, const float3& point)
    {
        x = normal.x;
        y = normal.y;
        z = normal.z;
        w = -dot(normal, point);
        return *this;
    }
};

static_assert(sizeof(float4) == 4 * sizeof(float));

inline float4 operator*(float s, const float4& v) { return v * s; }

inline float dot(const float4& a, const float4& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }

inline float4 abs(const float4& v) { return float4(std::fabs(v.x), std::fabs(v.y), std::fabs(v.z), std::fabs(v.w)); }

inline float4 clamp(const float4& v, const float4& low, const float4& high)
{
    return float4(detail::clampComponent(v.x, low.x, high.x), detail::clampComponent(v.y, low.y, high.y),
                  detail::clampComponent(v.z, low.z, high.z), detail::clampComponent(v.w, low.w, high.w));
}

inline float4 saturate(const float4& v)
{
    return clamp(v, float4(0.f, 0.f, 0.f, 0.f), float4(1.f, 1.f, 1.f, 1.f));
}

// No guard: a zero vector gives NaN.
inline float4 normalize(const float4& v) { return v * (1.f / v.length()); }

// The zero vector for anything shorter than the smallest normal float.
inline float4 normalize0(const float4& v)
{
    float len = v.length();
    if (len >= FLT_MIN)
        return v * (1.f / len);
    return float4(0.f, 0.f, 0.f, 0.f);
}

} // namespace math
