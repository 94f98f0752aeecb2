/*
 * Pins down lang::Math at its edge cases: ties in rounding, conversions beyond the integer range,
 * NaN, zero, and 32-bit values next to powers of two and squares. Several tests walk a table of
 * inputs with expected results and print the input of a failing case. Integer and saturating
 * results are compared exactly, and functions such as log2 and pow within a tolerance.
 */
#include "lang/Math.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

using lang::Math;

namespace {

TEST(Math, ConstantsAreTheNearestFloats)
{
    // The bit pattern admits a single float; a neighbour one step away, such as 0x40490FDA, fails.
    EXPECT_EQ(std::bit_cast<uint32_t>(Math::PI), 0x40490FDBu);
    EXPECT_EQ(std::bit_cast<uint32_t>(Math::E), 0x402DF854u);
}

TEST(Math, Rounding)
{
    struct Case
    {
        float x, round, rint;
    };
    // Ties go up, toward positive infinity: 2.5 gives 3 and -2.5 gives -2. Rounding to even would
    // give 2 for the first, rounding away from zero -3 for the second.
    const Case cases[] = {
        {2.5f, 3.f, 3.f},
        {-2.5f, -2.f, -2.f},
        {-0.6f, -1.f, -1.f},
        {-0.4f, 0.f, 0.f},
        {7.49f, 7.f, 7.f},
        {1e9f, 1e9f, 1e9f},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(Math::round(c.x), c.round) << c.x;
        EXPECT_EQ(Math::rint(c.x), c.rint) << c.x;
    }
    // Out of the integer range the conversion saturates; NaN becomes 0.
    EXPECT_EQ(Math::round(1e10f), 2147483648.f);
    // The lowest int is exact in float. The highest, 2147483647, is not and becomes 2147483648,
    // which is why the check above expects that value.
    EXPECT_EQ(Math::round(-1e10f), -2147483648.f);
    EXPECT_EQ(Math::round(std::numeric_limits<float>::quiet_NaN()), 0.f);
    // rint does not saturate, unlike round, and hands back a value beyond the int range unchanged.
    EXPECT_EQ(Math::rint(1e10f), 1e10f);
}

// Truncation toward zero that saturates at the target's range; NaN is 0.
TEST(Math, TruncateSaturated)
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    constexpr int imax = std::numeric_limits<int>::max(), imin = std::numeric_limits<int>::min();
    const struct
    {
        double x;
        int i;
    } ints[] = {{2.9, 2},       {-2.9, -2},          {2147483646.5, 2147483646}, {2147483647.0, imax},
                {4e9, imax},    {-2147483648.0, imin}, {-2147483648.5, imin},      {-4e9, imin},
                {inf, imax},    {-inf, imin},        {std::nan(""), 0}};
    for (const auto& c : ints)
        EXPECT_EQ(c.i, lang::Math::truncateSaturated<int>(c.x)) << c.x;
    constexpr int64_t lmax = std::numeric_limits<int64_t>::max(), lmin = std::numeric_limits<int64_t>::min();
    // 9223372036854775807.0 has no exact double and rounds up to 2^63, one past the highest
    // int64_t, so this case already needs the clamp. 6311347200.7 would fail if the conversion
    // went through 32 bits.
    const struct
    {
        double x;
        int64_t i;
    } longs[] = {{6311347200.7, 6311347200}, {9223372036854775807.0, lmax}, {-9223372036854775808.0, lmin},
                 {1e300, lmax},              {-1e300, lmin},                {std::nan(""), 0}};
    for (const auto& c : longs)
        EXPECT_EQ(c.i, lang::Math::truncateSaturated<int64_t>(c.x)) << c.x;
}

// log2i rounds down and gives 0 for 0. ceilPow2 gives 0 above 0x80000000 because 2^32 does not
// fit, and 0 is not a power of two.
TEST(Math, IntegerFunctions)
{
    struct Case
    {
        uint32_t n, log2i, ceilPow2;
        bool pow2;
    };
    const Case cases[] = {
        {0, 0, 0, false},
        {1, 0, 1, true},
        {2, 1, 2, true},
        {3, 1, 4, false},
        {5, 2, 8, false},
        {8, 3, 8, true},
        {1023, 9, 1024, false},
        {1024, 10, 1024, true},
        {0x80000000u, 31, 0x80000000u, true},
        {0x80000001u, 31, 0, false},
        {0xFFFFFFFFu, 31, 0, false},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(Math::log2i(c.n), c.log2i) << c.n;
        EXPECT_EQ(Math::ceilPow2(c.n), c.ceilPow2) << c.n;
        EXPECT_EQ(Math::isPow2(c.n), c.pow2) << c.n;
    }
}

TEST(Math, IsSquareIsExactOverTheWholeRange)
{
    EXPECT_TRUE(Math::isSquare(49));
    EXPECT_FALSE(Math::isSquare(50));
    EXPECT_TRUE(Math::isSquare(0));
    EXPECT_FALSE(Math::isSquare(0xFFFFFFFFu));
    // Starts at 2 because 1 - 1 = 0 is itself a square; from 4 on, neither neighbour of a square
    // is one. The last square, 65535 * 65535 = 4294836225, still fits in 32 bits.
    for (uint32_t k = 2; k <= 65535; ++k)
    {
        uint32_t n = k * k;
        ASSERT_TRUE(Math::isSquare(n)) << k;
        ASSERT_FALSE(Math::isSquare(n - 1)) << k;
        ASSERT_FALSE(Math::isSquare(n + 1)) << k;
    }
}

TEST(Math, FloatFunctions)
{
    EXPECT_TRUE(Math::isNaN(std::numeric_limits<float>::quiet_NaN()));
    EXPECT_FALSE(Math::isNaN(std::numeric_limits<float>::infinity()));
    EXPECT_NEAR(Math::log2(8.f), 3.f, 1e-6f);
    // Floats near 180 are about 1.5e-5 apart, so the tolerance is wider than for the results near
    // 1.
    EXPECT_NEAR(Math::toDegrees(Math::PI), 180.f, 1e-4f);
    EXPECT_NEAR(Math::toRadians(90.f), Math::PI / 2, 1e-6f);
    // y comes first.
    EXPECT_NEAR(Math::atan2(1.f, 0.f), Math::PI / 2, 1e-6f);
    EXPECT_NEAR(Math::fmod(7.f, 3.f), 1.f, 1e-6f);
    EXPECT_NEAR(Math::pow(2.f, 10.f), 1024.f, 1e-3f);
    // Negative input tells floor from truncation, which would give -1 for both calls.
    EXPECT_EQ(Math::floor(-1.5f), -2.f);
    EXPECT_EQ(Math::ceil(-1.5f), -1.f);
}

} // namespace
