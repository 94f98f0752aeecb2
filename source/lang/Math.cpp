/*
 * Forwards the float functions to the C++ standard library and adds its own rounding and bit
 * arithmetic on unsigned 32-bit integers. Nothing here keeps state, so calls need no order.
 */
#include "lang/Math.h"

#include <climits>
#include <cmath>

namespace lang {

float Math::round(float x)
{
    // Halves go up: 2.5 gives 3 and -2.5 gives -2.
    float f = std::floor(x + .5f);
    // Converting an out-of-range float to int is undefined; clamp like an ARM conversion.
    int i;
    if (std::isnan(f))
        i = 0;
    else if (f >= 2147483648.f)
        i = INT_MAX;
    else if (f < -2147483648.f)
        i = INT_MIN;
    else
        i = static_cast<int>(f);
    // A float can't hold INT_MAX exactly, so the upper clamp comes back as 2147483648.
    return static_cast<float>(i);
}

// Infinities, NaN and large values pass through, as no integer is involved.
float Math::rint(float x) { return std::floor(x + .5f); }

float Math::floor(float x) { return std::floor(x); }
float Math::ceil(float x) { return std::ceil(x); }
float Math::sqrt(float x) { return std::sqrt(x); }
float Math::exp(float x) { return std::exp(x); }
float Math::log(float x) { return std::log(x); }
float Math::pow(float x, float y) { return std::pow(x, y); }
float Math::fmod(float x, float y) { return std::fmod(x, y); }
float Math::sin(float x) { return std::sin(x); }
float Math::cos(float x) { return std::cos(x); }
float Math::tan(float x) { return std::tan(x); }
float Math::asin(float x) { return std::asin(x); }
float Math::acos(float x) { return std::acos(x); }
float Math::atan(float x) { return std::atan(x); }
float Math::atan2(float y, float x) { return std::atan2(y, x); }

float Math::log2(float x) { return std::log(x) / 0.6931472f; }

uint32_t Math::log2i(uint32_t n)
{
    uint32_t k = 0;
    // Counts the halvings down to 1: 10 goes to 5, 2, 1 and gives 3.
    while (n > 1)
    {
        n >>= 1;
        ++k;
    }
    return k;
}

uint32_t Math::ceilPow2(uint32_t n)
{
    // Stepping down first lets a power of two map to itself: 8 becomes 7, then 8 again. 0 wraps to
    // all ones, and the final + 1 wraps it back to 0.
    --n;
    // The shifts copy the top set bit into every lower one: for 9, binary 1000 becomes 1111, and
    // adding 1 gives 16.
    n |= n >> 1;
    n |= n >> 2;
    n |= n >> 4;
    n |= n >> 8;
    n |= n >> 16;
    return n + 1;
}

bool Math::isPow2(uint32_t n) { return n != 0 && (n & (n - 1)) == 0; }

bool Math::isSquare(uint32_t n)
{
    // Single-precision sqrt truncates to the exact root for every 32-bit square.
    uint64_t s = static_cast<uint64_t>(std::sqrt(static_cast<float>(n)));
    // The product needs 64 bits: for 4294967295 the root rounds to 65536, whose square would wrap
    // to 0 in 32 bits.
    return s * s == n;
}

bool Math::isNaN(float x) { return std::isnan(x); }

float Math::toDegrees(float x) { return x * 57.29578f; }
float Math::toRadians(float x) { return x * 0.017453292f; }

} // namespace lang
