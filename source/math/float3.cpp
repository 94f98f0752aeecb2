/*
 * Rotates a vector through a temporary axis-angle matrix, leaving the original unchanged.
 */
#include "math/float3.h"

#include "math/float3x3.h"

namespace math {

float3 float3::rotate(const float3& axis, float angle) const
{
    return float3x3(axis, angle).rotate(*this);
}

} // namespace math
