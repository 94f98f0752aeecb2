/*
 * Converts colours between four floats and one packed integer: unpacking divides each byte by 255,
 * and packing sends each float through channel.
 */
#include "gr/Color.h"

namespace gr {

namespace {

unsigned int channel(float c)
{
    // NaN gives 0, as everywhere a float becomes an integer.
    if (!(c >= 0.f))
        return 0;
    if (c > 1.f)
        return 255;
    // The cast truncates, so 0.5 becomes 127.5 and then 127.
    return unsigned(c * 255.f);
}

} // namespace

Color& Color::setColor(float red, float green, float blue, float alpha)
{
    m_r = red;
    m_g = green;
    m_b = blue;
    m_a = alpha;
    return *this;
}

Color& Color::setColor(const math::float4& v) { return setColor(v.x, v.y, v.z, v.w); }

Color& Color::setColor(unsigned int v)
{
    // 0x80FF0000 gives red 1, green and blue 0, alpha 128/255.
    return setColor(float((v >> 16) & 255) / 255.f, float((v >> 8) & 255) / 255.f, float(v & 255) / 255.f,
                    float(v >> 24) / 255.f);
}

unsigned int Color::getColorAsInt() const
{
    return (channel(m_a) << 24) | (channel(m_r) << 16) | (channel(m_g) << 8) | channel(m_b);
}

} // namespace gr
