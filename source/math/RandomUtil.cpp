/*
 * Produces a repeatable stream of pseudo-random numbers and turns it into points on lines, boxes,
 * triangles, disks, spheres and cylinders. A seed fills the 4096-word table in s_state; random
 * then steps through the table, replacing one word per call, and the samplers take their numbers
 * from it through draw. As they all share the one state, an added, removed or reordered draw
 * changes every later result for the same seed.
 */
#include "math/RandomUtil.h"

#include "lang/Math.h"
#include "math/float3x3.h"

#include <cmath>
#include <ctime>

namespace math {

namespace {

constexpr uint32_t DEFAULT_SEED = 123456789;

// Main-thread state; zero-initialised before any code runs.
struct State
{
    uint32_t q[4096];
    uint32_t i;
    uint32_t c;
    bool seeded;
    // The xorshift128 words that filled q.
    uint32_t x, y, z, w;
};

State s_state;

float draw()
{
    // Narrowing to float rounds the very highest values up to 1.f, so a sampler can meet both 0
    // and 1.
    return static_cast<float>(RandomUtil::random());
}

float3x3 basisFromZ(const float3& dir)
{
    float3x3 b;
    b.generateOrthonormalBasisFromZ(normalize0(dir));
    return b;
}

} // namespace

void RandomUtil::setSeed(uint32_t seed)
{
    State& st = s_state;
    // The seed replaces only x. The other three words start non-zero, so even seed 0 cannot leave
    // the xorshift stuck on zeros.
    uint32_t x = seed, y = 362436069, z = 521288629, w = 88675123;
    for (uint32_t& q : st.q)
    {
        uint32_t t = x ^ (x << 11);
        x = y;
        y = z;
        z = w;
        w = w ^ (w >> 19) ^ t ^ (t >> 8);
        q = w;
    }
    st.x = x;
    st.y = y;
    st.z = z;
    st.w = w;
    // random advances the index before use, so the first call wraps from 4095 to word 0.
    st.i = 4095;
    st.c = 362436;
    st.seeded = true;
}

void RandomUtil::setSeed()
{
    setSeed(DEFAULT_SEED);
}

void RandomUtil::setSeedFromTime()
{
    // Calls within the same second start the same sequence.
    setSeed(static_cast<uint32_t>(std::time(nullptr)));
}

double RandomUtil::random()
{
    State& st = s_state;
    if (!st.seeded)
        setSeed(DEFAULT_SEED);
    st.i = (st.i + 1) & 4095;
    // The high half of t becomes the next carry and the low half plus that carry the new word. The
    // product needs 64 bits. With q = 1 and c = 362436, t is 381218, the carry becomes 0 and the
    // stored word is 4294967294 - 381218 = 4294586076, which returns about 0.99991.
    uint64_t t = 18782ull * st.q[st.i] + st.c;
    st.c = static_cast<uint32_t>(t >> 32);
    uint32_t x = static_cast<uint32_t>(t) + st.c;
    // A sum below the carry has wrapped past 32 bits, so the lost unit is added to both the word
    // and the carry.
    if (x < st.c)
    {
        ++x;
        ++st.c;
    }
    st.q[st.i] = 0xFFFFFFFEu - x;
    return st.q[st.i] * (1.0 / 4294967296.0);
}

double RandomUtil::getRandom(double min, double max)
{
    return random() * (max - min) + min;
}

float2 RandomUtil::getPointOnLine(const float2& a, const float2& b)
{
    return a + (b - a) * draw();
}

float3 RandomUtil::getPointOnLine(const float3& a, const float3& b)
{
    return a + (b - a) * draw();
}

float2 RandomUtil::getPointInBox(const float2& a, const float2& b)
{
    // Separate statements fix the order, y before x; draws placed in the constructor's arguments
    // could run in either order.
    float y = a.y + (b.y - a.y) * draw();
    float x = a.x + (b.x - a.x) * draw();
    return float2(x, y);
}

float3 RandomUtil::getPointInBox(const float3& a, const float3& b)
{
    float z = a.z + (b.z - a.z) * draw();
    float y = a.y + (b.y - a.y) * draw();
    float x = a.x + (b.x - a.x) * draw();
    return float3(x, y, z);
}

float2 RandomUtil::getPointOnRectangle(const float2& corner, const float2& edge1, const float2& edge2)
{
    float u1 = draw();
    float u2 = draw();
    // The first draw weighs edge2 and the second edge1; swapping them would move the points of a
    // given seed.
    return corner + edge1 * u2 + edge2 * u1;
}

float3 RandomUtil::getPointOnRectangle(const float3& corner, const float3& edge1, const float3& edge2)
{
    float u1 = draw();
    float u2 = draw();
    return corner + edge1 * u2 + edge2 * u1;
}

namespace {

// Folds the far half of the unit square back onto the triangle s + t < 1.
void triangleWeights(float& s, float& t)
{
    s = draw();
    t = draw();
    // Weights 0.9 and 0.6 sum to 1.5 and become 0.1 and 0.4, back inside the triangle without
    // drawing again.
    if (s + t >= 1.f)
    {
        s = 1.f - s;
        t = 1.f - t;
    }
}

} // namespace

float2 RandomUtil::getPointOnTriangle(const float2& corner, const float2& edge1, const float2& edge2)
{
    float s, t;
    triangleWeights(s, t);
    return corner + edge1 * s + edge2 * t;
}

float3 RandomUtil::getPointOnTriangle(const float3& corner, const float3& edge1, const float3& edge2)
{
    float s, t;
    triangleWeights(s, t);
    return corner + edge1 * s + edge2 * t;
}

void RandomUtil::getPointOnDisk(float radius1, float radius2, float& x, float& y)
{
    float u1 = draw();
    // Squaring u1 pulls the distance towards radius2: for radii 10 and 2, u1 = 0.5 gives 8 * 0.25
    // + 2 = 4.
    float r = (radius1 - radius2) * (u1 * u1) + radius2;
    float angle = 2.f * lang::Math::PI * draw();
    x = std::cos(angle) * r;
    y = std::sin(angle) * r;
}

float3 RandomUtil::getPointOnDisk(float radius1, float radius2)
{
    float x, y;
    getPointOnDisk(radius1, radius2, x, y);
    return float3(x, y, 0.f);
}

float2 RandomUtil::getPointOnDisk(const float2& centre, float radius1, float radius2)
{
    float x, y;
    getPointOnDisk(radius1, radius2, x, y);
    return centre + float2(x, y);
}

float3 RandomUtil::getPointOnDisk(const float3& centre, const float3& normal, float radius1, float radius2)
{
    float3x3 b = basisFromZ(normal);
    float x, y;
    getPointOnDisk(radius1, radius2, x, y);
    return centre + b.getColumn(0) * x + b.getColumn(1) * y;
}

float3 RandomUtil::getPointInSphere(float radius1, float radius2)
{
    float h = (draw() - .5f) * 2.f;
    // h is the height on the unit sphere, within [-1, 1], so the root's argument is not negative;
    // q is the radius of the circle at that height.
    float q = std::sqrt(1.f - h * h);
    float angle = 2.f * lang::Math::PI * draw();
    float u3 = draw();
    float r = (radius1 - radius2) * (u3 * u3 * u3) + radius2;
    return float3(std::cos(angle) * q * r, std::sin(angle) * q * r, h * r);
}

float3 RandomUtil::getPointInCylinder(float height, float radius1, float radius2)
{
    float x, y;
    getPointOnDisk(radius1, radius2, x, y);
    return float3(x, y, draw() * height);
}

float3 RandomUtil::getPointInCylinder(const float3& a, const float3& b, float radius1, float radius2)
{
    float3 axis = b - a;
    float3x3 basis = basisFromZ(axis);
    float x, y;
    getPointOnDisk(radius1, radius2, x, y);
    // axis keeps its full length, so the draw is a fraction of the way from a to b; only the basis
    // uses the bare direction.
    return a + axis * draw() + basis.getColumn(0) * x + basis.getColumn(1) * y;
}

} // namespace math
