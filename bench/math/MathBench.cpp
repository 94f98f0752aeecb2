// Per-frame math: composing placements, transforming vertex batches, drawing random numbers.

#include "math/RandomUtil.h"
#include "math/Transform.h"
#include "math/float2x3.h"

#include "support/Allocations.h"

#include <benchmark/benchmark.h>

#include <vector>


using namespace math;

namespace {

// The points form a 100 by 100 grid, which both makePoints and the 3D benchmark fill by index.
constexpr int POINTS = 10000;

// Allocations made inside the timed loop, per iteration.
class AllocationCount
{
public:
    // The starting count is read here, so an instance must be created after the vectors and
    // operands are set up and right before the loop. Anything allocated between this and report is
    // charged to the iterations.
    AllocationCount() : m_start(allocationCount()) {}
    void report(benchmark::State& state)
    {
        // kAvgIterations divides the difference by the iteration count, so 2000 allocations over
        // 1000 iterations show as 2.
        state.counters["allocs/iter"] =
            benchmark::Counter(static_cast<double>(allocationCount() - m_start), benchmark::Counter::kAvgIterations);
    }

private:
    long m_start;
};

// Index i becomes column i % 100 and row i / 100, so i = 1234 gives (34, 12). The division is done
// on ints, so the row is whole before the cast.
std::vector<float2> makePoints()
{
    std::vector<float2> p(POINTS);
    for (int i = 0; i < POINTS; ++i)
        p[i] = float2(static_cast<float>(i % 100), static_cast<float>(i / 100));
    return p;
}

void BM_Float2x3Compose(benchmark::State& state)
{
    float2x3 parent(.3f, float2(1.f, 2.f), float2(1.5f, .5f));
    float2x3 child(-.2f, float2(4.f, -1.f));
    AllocationCount allocs;
    for (auto _ : state)
    {
        // Passing the operands through DoNotOptimize makes the compiler treat them as unknown on
        // each pass. Without it the product of these constants could be worked out once, outside
        // the loop.
        benchmark::DoNotOptimize(parent);
        benchmark::DoNotOptimize(child);
        float2x3 world = parent * child;
        benchmark::DoNotOptimize(world);
    }
    allocs.report(state);
}
BENCHMARK(BM_Float2x3Compose);

void BM_Float3x4Compose(benchmark::State& state)
{
    float3x4 parent(float3x3(float3(1.f, 1.f, 0.f), .3f), float3(1.f, 2.f, 3.f));
    float3x4 child(float3x3(float3(0.f, 0.f, 1.f), -.2f), float3(4.f, -1.f, 0.f));
    AllocationCount allocs;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(parent);
        benchmark::DoNotOptimize(child);
        float3x4 world = parent * child;
        benchmark::DoNotOptimize(world);
    }
    allocs.report(state);
}
BENCHMARK(BM_Float3x4Compose);

void BM_TransformCompose(benchmark::State& state)
{
    // The two arguments pick the constructor for each operand: 0 takes the float2 and angle form,
    // anything else the float3 and float3x3 form.
    const bool parent3D = state.range(0) != 0, child3D = state.range(1) != 0;
    Transform parent = parent3D ? Transform(float3(1.f, 2.f, 3.f), float3x3(float3(1.f, 1.f, 0.f), .3f))
                                : Transform(float2(1.f, 2.f), .3f, float2(1.5f, .5f));
    Transform child = child3D ? Transform(float3(4.f, -1.f, 0.f), float3x3(float3(0.f, 0.f, 1.f), -.2f))
                              : Transform(float2(4.f, -1.f), -.2f);
    AllocationCount allocs;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(parent);
        benchmark::DoNotOptimize(child);
        Transform world = parent * child;
        benchmark::DoNotOptimize(world);
    }
    allocs.report(state);
}
// The pairs are in the order parent3D, child3D: first the two unmixed cases, then a 2D parent with
// a 3D child ({0, 1}) and the reverse.
BENCHMARK(BM_TransformCompose)->ArgNames({"parent3D", "child3D"})->Args({0, 0})->Args({1, 1})->Args({0, 1})->Args({1, 0});

void BM_Float2x3TransformPoints(benchmark::State& state)
{
    // The output is sized up front, so the loop assigns into existing elements and the vector
    // itself never grows while being timed.
    std::vector<float2> in = makePoints(), out(POINTS);
    float2x3 m(.3f, float2(1.f, 2.f), float2(1.5f, .5f));
    AllocationCount allocs;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(m);
        for (int i = 0; i < POINTS; ++i)
            out[i] = m.transform(in[i]);
        benchmark::DoNotOptimize(out.data());
        // Together with handing out.data() to DoNotOptimize, this makes the stored points count as
        // observed, so the compiler cannot drop the writes.
        benchmark::ClobberMemory();
    }
    allocs.report(state);
    // One iteration covers the whole batch, so the rate is given in points, not in batches.
    state.SetItemsProcessed(state.iterations() * POINTS);
}
BENCHMARK(BM_Float2x3TransformPoints);

void BM_TransformPoints2D(benchmark::State& state)
{
    std::vector<float2> in = makePoints(), out(POINTS);
    Transform t(float2(1.f, 2.f), .3f, float2(1.5f, .5f));
    AllocationCount allocs;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(t);
        for (int i = 0; i < POINTS; ++i)
            out[i] = t * in[i];
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    allocs.report(state);
    state.SetItemsProcessed(state.iterations() * POINTS);
}
BENCHMARK(BM_TransformPoints2D);

void BM_TransformPoints3D(benchmark::State& state)
{
    std::vector<float3> in(POINTS), out(POINTS);
    for (int i = 0; i < POINTS; ++i)
        in[i] = float3(static_cast<float>(i % 100), static_cast<float>(i / 100), 1.f);
    Transform t(float3(1.f, 2.f, 3.f), float3x3(float3(1.f, 1.f, 0.f), .3f));
    // With argument 0 the transform built from 3D parts is switched to 2D mode before timing. Both
    // runs then use the same float3 input and differ only in mode.
    if (state.range(0) == 0)
        t.setMode(Transform::MODE_2D);
    AllocationCount allocs;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(t);
        for (int i = 0; i < POINTS; ++i)
            out[i] = t * in[i];
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    allocs.report(state);
    state.SetItemsProcessed(state.iterations() * POINTS);
}
BENCHMARK(BM_TransformPoints3D)->ArgName("mode3D")->Arg(0)->Arg(1);

void BM_Random(benchmark::State& state)
{
    // A fixed seed gives each run the same starting state.
    RandomUtil::setSeed(1);
    AllocationCount allocs;
    for (auto _ : state)
        benchmark::DoNotOptimize(RandomUtil::random());
    allocs.report(state);
}
BENCHMARK(BM_Random);

void BM_RandomPointInSphere(benchmark::State& state)
{
    RandomUtil::setSeed(1);
    for (auto _ : state)
        benchmark::DoNotOptimize(RandomUtil::getPointInSphere(2.f, 1.f));
}
BENCHMARK(BM_RandomPointInSphere);

} // namespace
