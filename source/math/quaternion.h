#pragma once

namespace math {

// Rotation quaternion; w is the scalar part.
class quaternion
{
public:
    float x, y, z, w;

    // Leaves the components unset.
    quaternion() = default;
    quaternion(float x0, float y0, float z0, float w0) : x(x0), y(y0), z(z0), w(w0) {}
};

} // namespace math
