#pragma once

#include "gr/Rect.h"
#include "math/float2.h"
#include "math/float4x4.h"

#include <cstdint>

namespace gr {

// The 2D drawing state; copied whole, so every field exists with its default.
struct RenderState2D
{
    struct Rotation
    {
        float m00, m01, m10, m11;
    };

    Rect clipRect{-32000, -32000, 32000, 32000};
    // cos a, sin a, -sin a, cos a for angle 0.
    Rotation rotationMatrix{1.f, 0.f, -0.f, 1.f};
    math::float2 translation{0.f, 0.f};
    math::float2 scale{1.f, 1.f};
    // About which an image rotates, relative to its top-left corner.
    math::float2 pivot{0.f, 0.f};
    math::float2 reserved{0.f, 0.f};
    float alphaFactor = 1.f;
    float colorSaturation = 1.f;
    // Pivot and rotation apply only when this is not 0.
    float rotationAngle = 0.f;
    // Corner coordinates pass unmapped and unculled.
    bool untransformed = false;
    math::float4x4 modelTransform{1.f};
    bool reservedFlag = true;
    int32_t reservedInts[2] = {1, 5};
};

} // namespace gr
