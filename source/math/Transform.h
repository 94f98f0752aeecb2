#pragma once

#include "math/float2x3.h"
#include "math/float3x3.h"
#include "math/float3x4.h"

#include <cstdint>

namespace math {

// Placement of a scene object: a float3x4 used either as a 2D transform (only the 2x2 part
// and the translation (m03, m13) take part) or as a full 3D one.
class Transform
{
public:
    enum Mode : int32_t
    {
        MODE_2D = 0,
        MODE_3D = 1
    };

    // Identity, MODE_2D.
    Transform();
    explicit Transform(const float2& t);
    Transform(float x, float y);
    Transform(float x, float y, float z, Mode mode);
    Transform(const float2& t, float angle);
    // Column 0 of the rotation scaled by scale.x, column 1 by scale.y.
    Transform(const float2& t, float angle, const float2& scale);
    explicit Transform(const float2x3& m);
    // The 3D forms are MODE_3D.
    explicit Transform(const float3& t);
    Transform(const float3& t, const float3x3& r);
    explicit Transform(const float3x4& m);

    Mode getMode() const { return m_mode; }
    void setMode(Mode mode) { m_mode = mode; }

    const float3x4& toFloat3x4() const { return m_m; }
    float2x3 toFloat2x3() const;

    float2 getTranslation2D() const { return float2(m_m(0, 3), m_m(1, 3)); }
    float3 getTranslation3D() const { return m_m.translation(); }
    float getRotation2D() const;
    float3x3 getRotation3D() const { return m_m.rotation(); }
    float2 getScale2D() const;
    float3 getScale3D() const { return m_m.scale(); }

    void setTranslation(const float2& t);
    void setTranslation(const float3& t) { m_m.setTranslation(t); }
    // Replaces the 2x2 part with a pure rotation; its scale is lost.
    void setRotation(float angle);
    void setRotation(const float3x3& r) { m_m.setRotation(r); }
    // Normalises the columns and scales them; a zero column stays zero.
    void setScale(const float2& s);
    void setScale(const float3& s);

    // The 2x2 part, whatever the mode.
    float2 rotate(const float2& v) const
    {
        return float2(m_m(0, 0) * v.x + m_m(0, 1) * v.y, m_m(1, 0) * v.x + m_m(1, 1) * v.y);
    }
    // MODE_2D keeps z.
    float3 rotate(const float3& v) const { return m_mode == MODE_2D ? float3(rotate(v.xy()), v.z) : m_m.rotate(v); }

    // 2x2 part and 2D translation, whatever the mode.
    float2 transform(const float2& p) const
    {
        return float2(m_m(0, 0) * p.x + m_m(0, 1) * p.y + m_m(0, 3), m_m(1, 0) * p.x + m_m(1, 1) * p.y + m_m(1, 3));
    }
    // MODE_2D keeps z.
    float3 transform(const float3& p) const
    {
        return m_mode == MODE_2D ? float3(transform(p.xy()), p.z) : m_m.transform(p);
    }
    // This after b (b applied first); the result is 2D whenever b is.
    Transform transform(const Transform& b) const;

    float2 operator*(const float2& p) const { return transform(p); }
    float3 operator*(const float3& p) const { return transform(p); }
    Transform operator*(const Transform& b) const { return transform(b); }

    // No check for a singular matrix.
    Transform inverse() const;

private:
    Transform(const float3x4& m, Mode mode) : m_m(m), m_mode(mode) {}

    float3x4 m_m;
    Mode m_mode;
};

} // namespace math
