/*
 * Checks the conversion between 32-bit floats and 16-bit half floats in both directions. Narrowing
 * is compared against a table of rounding, overflow and subnormal edges, while NaNs get a test of
 * their own because they compare unequal even to themselves. Widening is compared as raw bits, and
 * a final loop sends the finite halves through both functions.
 */
#include "img/HalfFloat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

uint32_t bitsOf(float f)
{
    // Comparing bit patterns tells -0.0f from 0.0f, which == treats as equal; memcpy reads them
    // without breaking the aliasing rules.
    uint32_t b;
    std::memcpy(&b, &f, 4);
    return b;
}

TEST(HalfFloat, Narrowing)
{
    struct Case
    {
        float value;
        uint16_t half;
    };
    const Case cases[] = {
        {1.0f, 0x3C00},
        {-2.0f, 0xC000},
        {0.0f, 0x0000},
        {-0.0f, 0x8000},
        {65504.0f, 0x7BFF},
        {65519.0f, 0x7BFF},                  // below the rounding point
        {65520.0f, 0x7C00},                  // rounds up into infinity
        {std::ldexp(1.0f, -14), 0x0400},     // smallest normal
        {std::ldexp(1.0f, -24), 0x0001},     // smallest subnormal
        {std::ldexp(1.0f, -25), 0x0001},     // halfway, away from zero
        {-std::ldexp(1.0f, -25), 0x8001},
        {std::ldexp(1.0f, -26), 0x0000},
        {std::ldexp(1.5f, -24), 0x0002},     // subnormal halfway rounds up
        {1.0f + std::ldexp(1.0f, -11), 0x3C01}, // mantissa halfway rounds up
        {1.0f + std::ldexp(1.0f, -12), 0x3C00},
        {std::numeric_limits<float>::infinity(), 0x7C00},
        {-std::numeric_limits<float>::infinity(), 0xFC00},
        {1e10f, 0x7C00},
    };
    for (const Case& c : cases)
        EXPECT_EQ(img::floatToHalf(c.value), c.half) << c.value;
}

TEST(HalfFloat, NaNStaysNaN)
{
    // Payload only in bits the narrowing drops: the lowest bit is forced on.
    uint32_t lowPayload = 0x7F800001;
    float f;
    std::memcpy(&f, &lowPayload, 4);
    // The 23-bit mantissa loses its low 13 bits, so a payload of 1 would become 0 and turn the NaN
    // into infinity, 0x7C00.
    EXPECT_EQ(img::floatToHalf(f), 0x7C01);
    EXPECT_EQ(img::floatToHalf(std::numeric_limits<float>::quiet_NaN()), 0x7E00);
    EXPECT_TRUE(std::isnan(img::halfToFloat(0x7E00)));
    EXPECT_TRUE(std::isnan(img::halfToFloat(0x7C01)));
}

TEST(HalfFloat, WideningIsExact)
{
    struct Case
    {
        uint16_t half;
        float value;
    };
    const Case cases[] = {
        {0x3C00, 1.0f},
        {0xC000, -2.0f},
        {0x7BFF, 65504.0f},
        {0x0400, std::ldexp(1.0f, -14)},
        {0x0001, std::ldexp(1.0f, -24)},
        {0x03FF, std::ldexp(1023.0f, -24)},
        {0x8200, -std::ldexp(1.0f, -15)},
        {0x7C00, std::numeric_limits<float>::infinity()},
        {0xFC00, -std::numeric_limits<float>::infinity()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(bitsOf(img::halfToFloat(c.half)), bitsOf(c.value)) << std::hex << c.half;
    EXPECT_EQ(bitsOf(img::halfToFloat(0x8000)), 0x80000000u);
}

TEST(HalfFloat, EveryFiniteHalfSurvivesARoundTrip)
{
    for (uint32_t h = 0; h < 0x10000; ++h) {
        // An exponent of all ones means infinity or NaN, which the tables above cover. The counter
        // is 32 bits wide because a uint16_t would wrap before reaching 0x10000.
        if ((h & 0x7C00) == 0x7C00)
            continue;
        ASSERT_EQ(img::floatToHalf(img::halfToFloat(uint16_t(h))), h);
    }
}

} // namespace
