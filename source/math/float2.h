#pragma once

#include <cfloat>
#include <cmath>

namespace math {

namespace detail {
inline float clampComponent(float v, float low, float high) { return v < low ? low : (high < v ? high : v); }
// NaN fails both comparisons.
inline bool finiteComponent(float v) { return v >= -FLT_MAX && v <= FLT_MAX; }
} // namespace detail

// 2D vector of single-precision floats. may_alias: float3 and float4 hand out their leading
// components as a float2 view, and without it the optimiser assumes that writes through the
// view leave the owner unchanged.
class __attribute__((may_alias)) float2
{
public:
    float x, y;

    // Leaves the components unset.
    float2() = default;
    float2(float x0, float y0) : x(x0), y(y0) {}

    float* begin() { return &x; }
    float* end() { return &x + 2; }
    const float* begin() const { return &x; }
    const float* end() const { return &x + 2; }

    float lengthSquared() const { return x * x + y * y; }
    float length() const { return std::sqrt(lengthSquared()); }

    float2 operator+(const float2& o) const { return float2(x + o.x, y + o.y); }
    float2 operator-(const float2& o) const { return float2(x - o.x, y - o.y); }
    float2 operator*(const float2& o) const { return float2(x * o.x, y * o.y); }
    float2 operator*(float s) const { return float2(x * s, y * s); }
    bool operator==(const float2& o) const { return x == o.x && y == o.y; }

    // False when a component is infinite or NaN.
    bool finite() const { return detail::finiteComponent(x) && detail::finiteComponent(y); }
};

inline float2 operator*(float s, const float2& v) { return v * s; }

inline float dot(const float2& a, const float2& b) { return a.x * b.x + a.y * b.y; }

inline float2 abs(const float2& v) { return float2(std::fabs(v.x), std::fabs(v.y)); }

inline float2 clamp(const float2& v, const float2& low, const float2& high)
{
    return float2(detail::clampComponent(v.x, low.x, high.x), detail::clampComponent(v.y, low.y, high.y));
}

inline float2 saturate(const float2& v) { return clamp(v, float2(0.f, 0.f), float2(1.f, 1.f)); }

// No guard: a zero vector gives NaN.
inline float2 normalize(const float2& v) { return v * (1.f / v.length()); }

// The zero vector for anything shorter than the smallest normal float.
inline float2 normalize0(const float2& v)
{
    float len = v.length();
    if (len >= FLT_MIN)
        return v * (1.f / len);
    return float2(0.f, 0.f);
}

} // namespace math
