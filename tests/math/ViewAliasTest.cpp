// Built with optimisation (see CMakeLists.txt): type-based alias analysis only bites there.

#include "math/float4.h"

#include <gtest/gtest.h>

using namespace math;

namespace {

// Kept out of line so that the compiler can't see at the call that both references name the same
// storage. If it took them for unrelated, it could return the 2 stored first instead of reading
// v.x again.
__attribute__((noinline)) float writeThroughView(float4& v, float2& view)
{
    v.x = 2.f;
    view = float2(7.f, 8.f);
    return v.x;
}

__attribute__((noinline)) float writeThroughView3(float4& v, float3& view)
{
    v.z = 2.f;
    view.z = 9.f;
    return v.z;
}

__attribute__((noinline)) float writeThroughView2(float3& v, float2& view)
{
    v.y = 2.f;
    view.y = 6.f;
    return v.y;
}

TEST(Vector, OwnerSeesWritesThroughViewsWhenOptimised)
{
    float4 v(0.f, 0.f, 0.f, 0.f);
    EXPECT_EQ(writeThroughView(v, v.xy()), 7.f);
    EXPECT_EQ(writeThroughView3(v, v.xyz()), 9.f);
    float3 w(0.f, 0.f, 0.f);
    EXPECT_EQ(writeThroughView2(w, w.xy()), 6.f);
}

} // namespace
