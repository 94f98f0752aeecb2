#pragma once

#include "math/float4.h"
#include "math/float4x4.h"

#include <vector>

namespace gr::gles2 {

// What the context keeps for sorting a primitive's triangles, written by the shaders'
// standard-parameter setters while their sort mode is on.
struct GL_SortInputs
{
    std::vector<math::float4x4> boneMatrices;
    math::float4x4 worldTransform{1.f};
    math::float4 cameraPosition{0.f, 0.f, 0.f, 1.f};
};

} // namespace gr::gles2
