#pragma once

#include <cstdint>

namespace img {

// IEEE 754 half precision. Widening is exact, subnormals, infinities and NaN included.
float halfToFloat(uint16_t h);

// Narrowing rounds the dropped mantissa bits half away from zero; overflow gives
// infinity, NaN stays NaN, magnitudes below 2^-25 give a signed zero.
uint16_t floatToHalf(float f);

} // namespace img
