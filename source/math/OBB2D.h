#pragma once

#include "math/float2x3.h"

namespace math {

// Oriented 2D box: the transform's columns 0 and 1 are unit axes, its translation is the
// centre; scale lives in the half extents.
class OBB2D
{
public:
    // Identity transform, zero extents.
    OBB2D();
    // The axes of transform are normalised and their lengths scale halfExtents. A
    // zero-length axis leaves no extent along it: the box is a segment or a point.
    OBB2D(const float2x3& transform, const float2& halfExtents);

    // The box's transform becomes getTransform() * m (m applied first, in the box's frame).
    void transform(const float2x3& m);

    // The point of the box (inside or on the boundary) nearest to p.
    float2 closestPoint(const float2& p) const;
    // True for points inside or on the boundary.
    bool overlaps(const float2& p) const;
    // Separating-axis test; boxes that only touch overlap.
    bool overlaps(const OBB2D& other) const;

    const float2& getExtents() const { return m_extents; }
    const float2x3& getTransform() const { return m_transform; }

private:
    void set(const float2x3& transform, const float2& halfExtents);

    float2x3 m_transform;
    float2 m_extents;
};

} // namespace math
