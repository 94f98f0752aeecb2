/*
 * Converts between 16-bit and 32-bit floats on their bit patterns. The exponent bias differs by
 * 127 - 15 = 112 and the mantissa length by 23 - 10 = 13 bits, which explains these two numbers in
 * both directions.
 */
#include "img/HalfFloat.h"

#include <cstring>

namespace img {

float halfToFloat(uint16_t h)
{
    uint32_t s = (h >> 15) & 1;
    int32_t e = (h >> 10) & 31;
    uint32_t m = h & 0x3FF;
    uint32_t bits;
    if (e == 0) {
        if (m == 0) {
            bits = s << 31;
        } else {
            // Shifts a subnormal until its leading one reaches the implicit bit: h = 1 takes ten
            // shifts, ends with a float exponent field of 103 and yields 2^-24.
            while (!(m & 0x400)) {
                m <<= 1;
                e -= 1;
            }
            e += 1;
            m &= ~0x400u;
            bits = (s << 31) | (uint32_t(e + 112) << 23) | (m << 13);
        }
    } else if (e == 31) {
        bits = (s << 31) | 0x7F800000u | (m << 13);
    } else {
        bits = (s << 31) | (uint32_t(e + 112) << 23) | (m << 13);
    }
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

uint16_t floatToHalf(float f)
{
    uint32_t i;
    std::memcpy(&i, &f, 4);
    uint32_t s = (i >> 16) & 0x8000;
    int32_t e = int32_t((i >> 23) & 0xFF) - 112;
    uint32_t m = i & 0x7FFFFF;

    if (e <= 0) {
        if (e < -10)
            return uint16_t(s);
        m |= 0x800000;
        m >>= (1 - e);
        // A carry out of the mantissa lands in the exponent field and correctly gives the smallest
        // normal half.
        if (m & 0x1000)
            m += 0x2000;
        return uint16_t(s | (m >> 13));
    }
    if (e == 143) {
        if (m == 0)
            return uint16_t(s | 0x7C00);
        m >>= 13;
        // Sets the lowest bit if the shift dropped the whole payload, as a zero mantissa would
        // mean infinity.
        return uint16_t(s | 0x7C00 | m | (m == 0));
    }
    if (m & 0x1000) {
        m += 0x2000;
        if (m & 0x800000) {
            m = 0;
            e += 1;
        }
    }
    if (e > 30)
        return uint16_t(s | 0x7C00);
    return uint16_t(s | (uint32_t(e) << 10) | (m >> 13));
}

} // namespace img
