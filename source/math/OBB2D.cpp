/*
 * Keeps an oriented box as a centre, two unit axes and half extents, and answers nearest-point and
 * overlap queries by projecting offsets from the centre on the axes. The constructor and transform
 * both go through set, which moves the axis lengths into the extents. The queries count on that
 * split: a dot product with a unit axis is a distance that compares directly with an extent.
 */
#include "math/OBB2D.h"

namespace math {

OBB2D::OBB2D() : m_transform(1.f), m_extents(0.f, 0.f) {}

OBB2D::OBB2D(const float2x3& transform, const float2& halfExtents)
{
    set(transform, halfExtents);
}

void OBB2D::set(const float2x3& transform, const float2& halfExtents)
{
    m_transform = transform;
    float2 c0 = transform.getColumn(0);
    float2 c1 = transform.getColumn(1);
    float l0 = c0.length();
    float l1 = c1.length();
    // A zero-length axis has no direction: it takes the one perpendicular to the other
    // axis (or the unit axis), and the box has no extent along it.
    float2 a0 = l0 > 0.f ? float2(c0.x / l0, c0.y / l0) : float2(1.f, 0.f);
    float2 a1 = l1 > 0.f ? float2(c1.x / l1, c1.y / l1) : float2(-a0.y, a0.x);
    // Only column 1 has a direction here, so axis 0 is that one turned back a quarter: (0, 1)
    // gives (1, 0).
    if (!(l0 > 0.f) && l1 > 0.f)
        a0 = float2(a1.y, -a1.x);
    m_transform.setColumn(0, a0);
    m_transform.setColumn(1, a1);
    // Column (0, 2) with half extent 3 becomes axis (0, 1) with extent 6. transform passes
    // m_extents itself as halfExtents, so both components are read before the member is assigned.
    m_extents = float2(l0 > 0.f ? halfExtents.x * l0 : 0.f, l1 > 0.f ? halfExtents.y * l1 : 0.f);
}

void OBB2D::transform(const float2x3& m)
{
    set(m_transform * m, m_extents);
}

float2 OBB2D::closestPoint(const float2& p) const
{
    float2 centre = m_transform.getTranslation();
    float2 a0 = m_transform.getColumn(0);
    float2 a1 = m_transform.getColumn(1);
    float2 d = p - centre;
    // Clamping each coordinate on its own gives the nearest point because the axes are
    // perpendicular.
    float s0 = detail::clampComponent(dot(a0, d), -m_extents.x, m_extents.x);
    float s1 = detail::clampComponent(dot(a1, d), -m_extents.y, m_extents.y);
    return centre + a0 * s0 + a1 * s1;
}

bool OBB2D::overlaps(const float2& p) const
{
    float2 d = p - m_transform.getTranslation();
    float s0 = dot(m_transform.getColumn(0), d);
    if (s0 > m_extents.x || s0 < -m_extents.x)
        return false;
    float s1 = dot(m_transform.getColumn(1), d);
    if (s1 > m_extents.y || s1 < -m_extents.y)
        return false;
    return true;
}

bool OBB2D::overlaps(const OBB2D& other) const
{
    const float2 a0 = m_transform.getColumn(0), a1 = m_transform.getColumn(1);
    const float2 b0 = other.m_transform.getColumn(0), b1 = other.m_transform.getColumn(1);
    const float e0 = m_extents.x, e1 = m_extents.y;
    const float f0 = other.m_extents.x, f1 = other.m_extents.y;
    const float2 d = other.m_transform.getTranslation() - m_transform.getTranslation();

    const float a0d = dot(a0, d), a1d = dot(a1, d);
    const float b0a0 = dot(b0, a0), b1a0 = dot(b1, a0);
    const float b0a1 = dot(b0, a1), b1a1 = dot(b1, a1);

    // An axis separates the boxes when the centre distance along it exceeds the sum of their
    // half-widths. With e0 = 1 and an other box of extents 1 and 1 turned by 45 degrees, that sum
    // is 1 + 1.414.
    if (std::fabs(a0d) > e0 + f0 * std::fabs(b0a0) + f1 * std::fabs(b1a0))
        return false;
    if (std::fabs(a1d) > e1 + f0 * std::fabs(b0a1) + f1 * std::fabs(b1a1))
        return false;
    // D projected on b0 and b1 through this box's (orthonormal) axes.
    float p = b0a0 * a0d + b0a1 * a1d;
    if (std::fabs(p) > e0 * std::fabs(b0a0) + e1 * std::fabs(b0a1) + f0)
        return false;
    p = b1a0 * a0d + b1a1 * a1d;
    if (std::fabs(p) > e0 * std::fabs(b1a0) + e1 * std::fabs(b1a1) + f1)
        return false;
    return true;
}

} // namespace math
