#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace lang {

// Single-precision constants and scalar functions; integer helpers work on unsigned 32-bit values.
class Math
{
public:
    static constexpr float PI = 3.14159265358979323846f;
    static constexpr float E = 2.71828182845904523536f;

    // Truncated toward zero, saturating at Int's range; NaN gives 0.
    template <class Int>
    static Int truncateSaturated(double x)
    {
        // -min is a power of two, exact in a double.
        constexpr double limit = -static_cast<double>(std::numeric_limits<Int>::min());
        if (std::isnan(x))
            return 0;
        if (x >= limit)
            return std::numeric_limits<Int>::max();
        if (x <= -limit)
            return std::numeric_limits<Int>::min();
        return static_cast<Int>(x);
    }

    // a + b, saturating at Int's range instead of wrapping.
    template <class Int>
    static Int addSaturated(Int a, Int b)
    {
        Int sum;
        if (!__builtin_add_overflow(a, b, &sum))
            return sum;
        return b > 0 ? std::numeric_limits<Int>::max() : std::numeric_limits<Int>::min();
    }

    // floor(x + 0.5) through a 32-bit integer: out-of-range values saturate, NaN gives 0.
    static float round(float x);
    // floor(x + 0.5).
    static float rint(float x);

    static float floor(float x);
    static float ceil(float x);
    static float sqrt(float x);
    static float exp(float x);
    static float log(float x);
    static float pow(float x, float y);
    static float fmod(float x, float y);
    static float sin(float x);
    static float cos(float x);
    static float tan(float x);
    static float asin(float x);
    static float acos(float x);
    static float atan(float x);
    static float atan2(float y, float x);

    static float log2(float x);
    // floor(log2 n); 0 for 0 and 1.
    static uint32_t log2i(uint32_t n);
    // Smallest power of two not below n; 0 for 0 and for n above 2^31.
    static uint32_t ceilPow2(uint32_t n);
    static bool isPow2(uint32_t n);
    static bool isSquare(uint32_t n);
    static bool isNaN(float x);

    static float toDegrees(float x);
    static float toRadians(float x);
};

} // namespace lang
