/*
 * Holds a colour as a plain value and does channel-wise arithmetic on it. Setters change the
 * object and return it, so calls can be chained, while the binary operators build a new Color that
 * the compound forms assign back.
 */
#pragma once

#include "math/float4.h"

namespace gr {

// RGBA colour of four floats, nominally 0..1; only packing to an integer clamps.
class Color
{
public:
    Color(float red, float green, float blue, float alpha) : m_r(red), m_g(green), m_b(blue), m_a(alpha) {}
    explicit Color(const math::float4& v) : m_r(v.x), m_g(v.y), m_b(v.z), m_a(v.w) {}
    // A packed 0xAARRGGBB value.
    explicit Color(unsigned int argb) { setColor(argb); }

    float red() const { return m_r; }
    float green() const { return m_g; }
    float blue() const { return m_b; }
    float alpha() const { return m_a; }

    Color& setRed(float v)
    {
        m_r = v;
        return *this;
    }
    Color& setGreen(float v)
    {
        m_g = v;
        return *this;
    }
    Color& setBlue(float v)
    {
        m_b = v;
        return *this;
    }
    Color& setAlpha(float v)
    {
        m_a = v;
        return *this;
    }
    Color& setColor(float red, float green, float blue, float alpha);
    Color& setColor(const math::float4& v);
    Color& setColor(unsigned int argb);

    math::float4 getColorAsFloat4() const { return math::float4(m_r, m_g, m_b, m_a); }
    // 0xAARRGGBB; each channel clamped to 0..1 and scaled by 255, truncated.
    unsigned int getColorAsInt() const;

    // Alpha is summed like the other channels and the result is not limited, so 0.75 + 0.75 stays
    // 1.5.
    Color operator+(const Color& o) const { return Color(m_r + o.m_r, m_g + o.m_g, m_b + o.m_b, m_a + o.m_a); }
    // Alpha is multiplied too; a factor of 1 leaves its channel unchanged.
    Color operator*(const Color& o) const { return Color(m_r * o.m_r, m_g * o.m_g, m_b * o.m_b, m_a * o.m_a); }
    Color& operator+=(const Color& o) { return *this = *this + o; }
    Color& operator*=(const Color& o) { return *this = *this * o; }

private:
    float m_r, m_g, m_b, m_a;
};

} // namespace gr
