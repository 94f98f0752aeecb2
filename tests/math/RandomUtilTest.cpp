/*
 * Pins down the random generator and the shape samplers built on it. The generator is compared
 * exactly with reference numerators for fixed seeds, then checked for its default seed, reseeding,
 * range and resolution. The samplers are checked by recording the draws for a seed, reseeding, and
 * recomputing each point from the recorded draws, so a changed draw order or count fails even if
 * the points still look random. The state is shared by the whole RandomUtil class, so the tests
 * seed it before relying on its values.
 */
#include "MathTestUtil.h"

#include "lang/Math.h"
#include "math/RandomUtil.h"
#include "math/float3x3.h"

#include <cstdint>
#include <functional>
#include <vector>

using namespace math;
using mathtest::near;

namespace {

// Drawn while static objects are built, before any test can seed the generator.
const double firstUnseededDraw = RandomUtil::random();

// Numerators n of random() == n / 2^32 at the draw indices below, from the independent
// implementation tests/tools/cmwc4096.py.
const int DRAW_INDEX[] = {0, 1, 2, 3, 4095, 4096, 4097, 8191, 8192, 100000};
// The entries of numerators run parallel to DRAW_INDEX, so the two arrays must keep the same
// length and order.
struct Sequence
{
    uint32_t seed;
    uint32_t numerators[10];
};
// The first entry must stay first: DefaultSeed uses its first numerator as the value expected
// without an explicit seed.
const Sequence SEQUENCES[] = {
    {123456789u, {1830212371u, 3635526267u, 2667792134u, 1191650967u, 2487834058u, 1869470312u, 3230668407u,
                  2744874239u, 3261193056u, 2338791959u}},
    {0u, {948853291u, 303061731u, 1762842133u, 114565539u, 1302489439u, 2751744110u, 3021197378u, 777050953u,
          2378548314u, 1476464725u}},
    {4294967295u, {945096891u, 299906355u, 1799955365u, 133648051u, 1034652677u, 290022663u, 2155927297u,
                   1880419595u, 3107836364u, 203005190u}},
};

TEST(RandomUtil, SequencesMatchReference)
{
    for (const Sequence& s : SEQUENCES)
    {
        RandomUtil::setSeed(s.seed);
        // Counts the draws made since seeding and carries over between checkpoints. After index 3
        // it is 4, so the next checkpoint makes draws 4 to 4095 and v keeps the last of them.
        int next = 0;
        for (int k = 0; k < 10; ++k)
        {
            double v = 0;
            while (next <= DRAW_INDEX[k])
            {
                v = RandomUtil::random();
                ++next;
            }
            // Exact comparison works because a 32-bit integer divided by 2^32 is represented in a
            // double without rounding.
            EXPECT_EQ(v, s.numerators[k] / 4294967296.0) << "seed " << s.seed << " draw " << DRAW_INDEX[k];
        }
    }
}

TEST(RandomUtil, DefaultSeed)
{
    const double expected = SEQUENCES[0].numerators[0] / 4294967296.0;
    // This holds only if no other static initialiser in the program draws from or seeds the
    // generator earlier.
    EXPECT_EQ(firstUnseededDraw, expected);
    // Seeding with another value first shows that the call without an argument really returns to
    // the default.
    RandomUtil::setSeed(5);
    RandomUtil::setSeed();
    EXPECT_EQ(RandomUtil::random(), expected);
}

TEST(RandomUtil, ReseedingRestartsTheSequence)
{
    RandomUtil::setSeed(2024);
    std::vector<double> first;
    for (int k = 0; k < 5000; ++k)
        first.push_back(RandomUtil::random());
    // The second run starts after 5000 draws have changed the state, so anything that seeding left
    // over would show up as a difference.
    RandomUtil::setSeed(2024);
    for (int k = 0; k < 5000; ++k)
        ASSERT_EQ(RandomUtil::random(), first[k]) << k;
}

TEST(RandomUtil, RangeAndResolution)
{
    RandomUtil::setSeed(99);
    // The bounds start at the wrong ends of the range so that draws replace them.
    double lowest = 1, highest = 0;
    for (int k = 0; k < 100000; ++k)
    {
        double v = RandomUtil::random();
        ASSERT_GE(v, 0.);
        ASSERT_LT(v, 1.);
        // Multiplying by a power of two is exact in a double, so a fractional part here would mean
        // that the value is not a multiple of 2^-32.
        double n = v * 4294967296.0;
        ASSERT_EQ(n, std::floor(n));
        lowest = std::min(lowest, v);
        highest = std::max(highest, v);
        double g = RandomUtil::getRandom(2., 4.);
        ASSERT_GE(g, 2.);
        ASSERT_LT(g, 4.);
    }
    // With 100000 draws the chance of none falling below .001 is about e^-100, so a failure means
    // that the values do not spread over the range.
    EXPECT_LT(lowest, .001);
    EXPECT_GT(highest, .999);
}

// The sampler's point from its draws u[0], u[1], u[2] (each random() narrowed to float).
struct SamplerCase
{
    const char* name;
    // Also serves as an index: u[draws] is the first value the sampler must leave unused.
    int draws;
    std::function<float3()> sample;
    std::function<float3(const float* u)> expected;
};

// The squared draw moves the radius from r2 at 0 to r1 at 1. With r1 = 3, r2 = 1 and u1 = .5 the
// radius is 2 * .25 + 1 = 1.5. The second draw is the fraction of a full turn.
void diskPoint(float r1, float r2, float u1, float u2, float& x, float& y)
{
    float r = (r1 - r2) * u1 * u1 + r2;
    float angle = 2 * lang::Math::PI * u2;
    x = std::cos(angle) * r;
    y = std::sin(angle) * r;
}

TEST(RandomUtil, SamplersDrawInFixedOrder)
{
    const float2 a2(1.f, -2.f), b2(5.f, 4.f), e2(-1.f, 3.f);
    const float3 a3(1.f, -2.f, 3.f), b3(5.f, 4.f, -3.f), e3(0.f, 2.f, 1.f);
    const float3 normal(0.f, 0.f, 3.f), axis(0.f, 0.f, 2.f);
    const float r1 = 3.f, r2 = 1.f;
    auto f3 = [](const float2& v) { return float3(v, 0.f); };
    // Folds the far half of the unit parallelogram back onto the triangle: (.8, .6) sums to 1.4
    // and becomes (.2, .4), which sums to .6.
    auto flip = [](float& s, float& t) {
        if (s + t >= 1.f)
        {
            s = 1.f - s;
            t = 1.f - t;
        }
    };

    const SamplerCase cases[] = {
        {"line2", 1, [&] { return f3(RandomUtil::getPointOnLine(a2, b2)); },
         [&](const float* u) { return f3(a2 + (b2 - a2) * u[0]); }},
        {"line3", 1, [&] { return RandomUtil::getPointOnLine(a3, b3); },
         [&](const float* u) { return a3 + (b3 - a3) * u[0]; }},
        {"box2", 2, [&] { return f3(RandomUtil::getPointInBox(a2, b2)); },
         [&](const float* u) { return float3(a2.x + (b2.x - a2.x) * u[1], a2.y + (b2.y - a2.y) * u[0], 0.f); }},
        {"box3", 3, [&] { return RandomUtil::getPointInBox(a3, b3); },
         [&](const float* u) {
             // The first draw goes to z and the last to x. The order is part of what is tested,
             // since swapping it would change the points produced by a given seed.
             return float3(a3.x + (b3.x - a3.x) * u[2], a3.y + (b3.y - a3.y) * u[1], a3.z + (b3.z - a3.z) * u[0]);
         }},
        {"rectangle2", 2, [&] { return f3(RandomUtil::getPointOnRectangle(a2, b2, e2)); },
         [&](const float* u) { return f3(a2 + b2 * u[1] + e2 * u[0]); }},
        {"rectangle3", 2, [&] { return RandomUtil::getPointOnRectangle(a3, b3, e3); },
         [&](const float* u) { return a3 + b3 * u[1] + e3 * u[0]; }},
        {"triangle2", 2, [&] { return f3(RandomUtil::getPointOnTriangle(a2, b2, e2)); },
         [&](const float* u) {
             float s = u[0], t = u[1];
             flip(s, t);
             return f3(a2 + b2 * s + e2 * t);
         }},
        {"triangle3", 2, [&] { return RandomUtil::getPointOnTriangle(a3, b3, e3); },
         [&](const float* u) {
             float s = u[0], t = u[1];
             flip(s, t);
             return a3 + b3 * s + e3 * t;
         }},
        {"disk", 2,
         [&] {
             float x, y;
             RandomUtil::getPointOnDisk(r1, r2, x, y);
             return float3(x, y, 0.f);
         },
         [&](const float* u) {
             float x, y;
             diskPoint(r1, r2, u[0], u[1], x, y);
             return float3(x, y, 0.f);
         }},
        {"disk3", 2, [&] { return RandomUtil::getPointOnDisk(r1, r2); },
         [&](const float* u) {
             float x, y;
             diskPoint(r1, r2, u[0], u[1], x, y);
             return float3(x, y, 0.f);
         }},
        {"diskAround2", 2, [&] { return f3(RandomUtil::getPointOnDisk(a2, r1, r2)); },
         [&](const float* u) {
             float x, y;
             diskPoint(r1, r2, u[0], u[1], x, y);
             return f3(a2 + float2(x, y));
         }},
        // A normal along z puts the disk's axes on (1, 0, 0) and (0, 1, 0).
        {"diskAround3", 2, [&] { return RandomUtil::getPointOnDisk(a3, normal, r1, r2); },
         [&](const float* u) {
             float x, y;
             diskPoint(r1, r2, u[0], u[1], x, y);
             return a3 + float3(x, y, 0.f);
         }},
        {"sphere", 3, [&] { return RandomUtil::getPointInSphere(r1, r2); },
         [&](const float* u) {
             // The first draw picks a height from -1 to 1, and q is the radius of the unit
             // sphere's circle at that height. The third draw is cubed for the distance: with
             // radii 3 and 1, .5 gives 2 * .125 + 1 = 1.25.
             float h = (u[0] - .5f) * 2.f, q = std::sqrt(1.f - h * h);
             float angle = 2 * lang::Math::PI * u[1];
             float r = (r1 - r2) * u[2] * u[2] * u[2] + r2;
             return float3(std::cos(angle) * q * r, std::sin(angle) * q * r, h * r);
         }},
        {"cylinder", 3, [&] { return RandomUtil::getPointInCylinder(5.f, r1, r2); },
         [&](const float* u) {
             float x, y;
             diskPoint(r1, r2, u[0], u[1], x, y);
             return float3(x, y, u[2] * 5.f);
         }},
        {"cylinderAB", 3, [&] { return RandomUtil::getPointInCylinder(a3, a3 + axis, r1, r2); },
         [&](const float* u) {
             float x, y;
             diskPoint(r1, r2, u[0], u[1], x, y);
             // The axis lies along z, so the disk offset falls on x and y, and the third draw
             // slides the point from one end to the other.
             return a3 + axis * u[2] + float3(x, y, 0.f);
         }},
    };

    for (const SamplerCase& c : cases)
        for (uint32_t seed = 1; seed <= 40; ++seed)
        {
            RandomUtil::setSeed(seed);
            // Needs one element more than the largest draw count, 3, so that the value following
            // the sampler's draws is known.
            float u[4];
            for (float& v : u)
                v = static_cast<float>(RandomUtil::random());
            // Rewinds to the same seed so that the sampler consumes the very values recorded in u.
            RandomUtil::setSeed(seed);
            float3 p = c.sample();
            EXPECT_TRUE(near(p, c.expected(u), 1e-5f)) << c.name << " seed " << seed;
            // Exactly c.draws numbers were used.
            EXPECT_EQ(static_cast<float>(RandomUtil::random()), u[c.draws]) << c.name << " seed " << seed;
        }
}

TEST(RandomUtil, SampledPointsStayInTheirShapes)
{
    RandomUtil::setSeed(77);
    const float3 centre(1.f, 2.f, 3.f), normal(1.f, -2.f, .5f);
    const float3 n = normalize(normal);
    const float3 a(0.f, 1.f, 0.f), b(2.f, 3.f, -1.f);
    const float3 axis = b - a;
    for (int k = 0; k < 5000; ++k)
    {
        float2 t = RandomUtil::getPointOnTriangle(float2(1.f, 1.f), float2(4.f, 0.f), float2(0.f, 2.f));
        // The second and third arguments are edge vectors, not corners. Subtracting (1, 1) and
        // dividing by the edge lengths 4 and 2 recovers the edge weights, which must be
        // non-negative and sum to at most 1.
        float s = (t.x - 1.f) / 4.f, w = (t.y - 1.f) / 2.f;
        ASSERT_TRUE(s >= 0.f && w >= 0.f && s + w <= 1.f + 1e-6f) << t.x << ", " << t.y;

        float3 d = RandomUtil::getPointOnDisk(centre, normal, 2.f, .5f) - centre;
        ASSERT_NEAR(dot(d, n), 0.f, 1e-5f);
        ASSERT_GE(d.length(), .5f - 1e-5f);
        ASSERT_LE(d.length(), 2.f + 1e-5f);

        // The smaller radius is passed first here, so the distance must stay between the two in
        // either order.
        float r = RandomUtil::getPointInSphere(1.f, 2.f).length();
        ASSERT_GE(r, 1.f - 1e-5f);
        ASSERT_LE(r, 2.f + 1e-5f);

        float3 c = RandomUtil::getPointInCylinder(a, b, 1.f, 0.f) - a;
        // The share of the axis covered by the point, 0 at a and 1 at b. Removing that part of c
        // leaves the radial offset, whose length is checked against the radius.
        float along = dot(c, axis) / axis.lengthSquared();
        ASSERT_GE(along, -1e-5f);
        ASSERT_LE(along, 1.f + 1e-5f);
        ASSERT_LE((c - axis * along).length(), 1.f + 1e-5f);
    }
}

TEST(RandomUtil, DegenerateNormalAndAxisStayFinite)
{
    RandomUtil::setSeed(3);
    const float3 p(1.f, 2.f, 3.f);
    for (int k = 0; k < 100; ++k)
    {
        // A zero normal cannot be normalised into a direction. The sampler must still return a
        // finite point at a distance between the two radii.
        float3 d = RandomUtil::getPointOnDisk(p, float3(0.f, 0.f, 0.f), 2.f, 1.f);
        ASSERT_TRUE(d.finite());
        float r = (d - p).length();
        ASSERT_TRUE(r >= 1.f - 1e-5f && r <= 2.f + 1e-5f) << r;
        // Equal end points give an axis of zero length, so only the disk offset remains and its
        // length must again lie between 1 and 2.
        float3 c = RandomUtil::getPointInCylinder(p, p, 2.f, 1.f);
        ASSERT_TRUE(c.finite());
        r = (c - p).length();
        ASSERT_TRUE(r >= 1.f - 1e-5f && r <= 2.f + 1e-5f) << r;
    }
}

} // namespace
