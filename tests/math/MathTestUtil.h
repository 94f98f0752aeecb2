/*
 * Tolerance checks and a repeatable random source for math tests. The checks return a gtest
 * AssertionResult, so EXPECT_TRUE around them reports the values that differ. The tolerance is
 * absolute and applies to each component, so callers widen it where values grow large.
 */
#pragma once

#include "math/float2.h"
#include "math/float3.h"
#include "math/float4.h"

#include <gtest/gtest.h>

#include <random>

namespace mathtest {

// The test is written with <= so that a NaN component, for which the comparison is false, counts
// as a difference.
inline testing::AssertionResult near(const math::float2& a, const math::float2& b, float tol = 1e-5f)
{
    if (std::fabs(a.x - b.x) <= tol && std::fabs(a.y - b.y) <= tol)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "(" << a.x << ", " << a.y << ") != (" << b.x << ", " << b.y << ")";
}

inline testing::AssertionResult near(const math::float3& a, const math::float3& b, float tol = 1e-5f)
{
    if (std::fabs(a.x - b.x) <= tol && std::fabs(a.y - b.y) <= tol && std::fabs(a.z - b.z) <= tol)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") != (" << b.x << ", " << b.y
                                       << ", " << b.z << ")";
}

inline testing::AssertionResult near(const math::float4& a, const math::float4& b, float tol = 1e-5f)
{
    // Passes xyz to the float3 overload but builds its own message, so that w is printed too.
    if (near(a.xyz(), b.xyz(), tol) && std::fabs(a.w - b.w) <= tol)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ", " << a.w << ") != (" << b.x
                                       << ", " << b.y << ", " << b.z << ", " << b.w << ")";
}

// Every element of a and b (anything with get(row, col)) within tol.
template <class M>
testing::AssertionResult nearMatrix(const M& a, const M& b, int rows, int cols, float tol = 1e-5f)
{
    // Stops at the first element that differs. The negated <= also catches NaN, which a plain >
    // would let through.
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            if (!(std::fabs(a.get(r, c) - b.get(r, c)) <= tol))
                return testing::AssertionFailure()
                       << "element (" << r << ", " << c << "): " << a.get(r, c) << " != " << b.get(r, c);
    return testing::AssertionSuccess();
}

// Deterministic source of test values.
class Rng
{
public:
    explicit Rng(unsigned seed) : m_gen(seed) {}
    // A new distribution per call leaves m_gen as the only state, so results depend on the seed
    // and the order of draws.
    float uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(m_gen); }
    math::float2 vec2(float lo, float hi) { return math::float2(uniform(lo, hi), uniform(lo, hi)); }
    math::float3 vec3(float lo, float hi) { return math::float3(uniform(lo, hi), uniform(lo, hi), uniform(lo, hi)); }

private:
    // Advances with every draw: adding one to a test changes the values that follow it.
    std::mt19937 m_gen;
};

} // namespace mathtest
