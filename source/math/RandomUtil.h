#pragma once

#include "math/float2.h"
#include "math/float3.h"

#include <cstdint>

namespace math {

// Process-wide CMWC4096 generator seeded through xorshift128, with point samplers. Unlocked:
// for the main thread only. Each sampler draws its numbers in a fixed order, so a seed
// replays the same points.
class RandomUtil
{
public:
    static void setSeed(uint32_t seed);
    // Seeds with 123456789, the seed used when nothing was seeded.
    static void setSeed();
    // Seeds with the current time in whole seconds since the epoch.
    static void setSeedFromTime();

    // Next number in [0, 1), a multiple of 2^-32.
    static double random();
    // In [min, max).
    static double getRandom(double min, double max);

    static float2 getPointOnLine(const float2& a, const float2& b);
    static float3 getPointOnLine(const float3& a, const float3& b);
    // Axis-aligned box with opposite corners a and b.
    static float2 getPointInBox(const float2& a, const float2& b);
    static float3 getPointInBox(const float3& a, const float3& b);
    // Parallelogram spanned by edge1 and edge2 at corner.
    static float2 getPointOnRectangle(const float2& corner, const float2& edge1, const float2& edge2);
    static float3 getPointOnRectangle(const float3& corner, const float3& edge1, const float3& edge2);
    // Triangle corner, corner + edge1, corner + edge2.
    static float2 getPointOnTriangle(const float2& corner, const float2& edge1, const float2& edge2);
    static float3 getPointOnTriangle(const float3& corner, const float3& edge1, const float3& edge2);

    // Planar point at a distance between radius2 (u = 0) and radius1 (u = 1) from the origin.
    static void getPointOnDisk(float radius1, float radius2, float& x, float& y);
    // The planar point with z = 0.
    static float3 getPointOnDisk(float radius1, float radius2);
    static float2 getPointOnDisk(const float2& centre, float radius1, float radius2);
    // Disk around centre in the plane with that normal; a zero normal gives the xy plane.
    static float3 getPointOnDisk(const float3& centre, const float3& normal, float radius1, float radius2);
    // Shell around the origin.
    static float3 getPointInSphere(float radius1, float radius2);
    // Cylinder along z from 0 to height.
    static float3 getPointInCylinder(float height, float radius1, float radius2);
    // Cylinder whose axis runs from a to b; a == b gives a disk in the xy plane around a.
    static float3 getPointInCylinder(const float3& a, const float3& b, float radius1, float radius2);
};

} // namespace math
