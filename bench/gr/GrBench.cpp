/*
 * Times two kinds of vertex work on the CPU, with no GL context: converting float vectors to
 * bytes, and sorting a primitive's triangles in four different orders. The sorting benchmark fills
 * a stub primitive with random triangles and sorts once so that the shared buffer is ready. It
 * then puts the scrambled indices back before each timed sort and reports operator new calls per
 * iteration from newCount.
 */
#include "gr/DIPrimitive.h"
#include "gr/SortBuffer.h"
#include "gr/VertexFormat.h"

#include "support/Allocations.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <random>
#include <vector>


// The replaced operators pair malloc with free; the compiler cannot see that.
#pragma GCC diagnostic push
#pragma GCC diagnostic pop

namespace {

// Just enough of a primitive to hold vertices and indices: it has no shader and draws nothing. It
// reports a triangle list, so every three indices form one triangle.
class BenchPrimitive : public gr::DIPrimitive
{
public:
    void setShader(gr::Shader*) override {}
    void render() override {}
    PrimType type() const override { return PRIM_TRI; }
    gr::Shader* shader() const override { return nullptr; }
};

void BM_CopyDataV4_32ToV4_8(benchmark::State& state)
{
    const int n = int(state.range(0));
    std::vector<math::float4> src(static_cast<size_t>(n));
    // The components stay between 0 and 255, the range of a byte. Element 100 is (100, 188, 20,
    // 255), from 700 % 256 and 1300 % 256.
    for (int i = 0; i < n; ++i)
        src[size_t(i)] = math::float4(float(i % 256), float((i * 7) % 256), float((i * 13) % 256), 255.f);
    std::vector<uint8_t> dst(static_cast<size_t>(n) * 4);
    for (auto _ : state) {
        // The strides are 4 bytes for a packed target element and 16 for the four floats of a
        // source element.
        gr::VertexFormat::copyData(dst.data(), 4, gr::VertexFormat::DF_V4_8, src.data(), 16,
                                   gr::VertexFormat::DF_V4_32, n);
        // Together with the clobber below, this makes the compiler treat the output as read, so it
        // cannot drop the conversion.
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_CopyDataV4_32ToV4_8)->Arg(1024)->Arg(65536);

// A mesh of random triangles; every iteration sorts it again in the same buffer.
void BM_Sort(benchmark::State& state)
{
    const int triangles = int(state.range(0));
    const int kind = int(state.range(1));
    BenchPrimitive p;
    gr::VertexFormat f;
    f.addPosition(gr::VertexFormat::DF_V3_32);
    // No vertex is shared between triangles, so there are as many indices as vertices: 3,000 of
    // each for 1,000 triangles.
    p.setFormat(f, triangles * 3, triangles * 3);
    // The fixed seed gives all four sorts the same mesh for a given triangle count, which makes
    // their times comparable.
    std::mt19937 gen(1);
    std::uniform_real_distribution<float> coord(-100.f, 100.f);
    std::vector<math::float4> pos(size_t(triangles) * 3);
    std::vector<int> idx(size_t(triangles) * 3);
    for (size_t i = 0; i < pos.size(); ++i) {
        pos[i] = math::float4(coord(gen), coord(gen), coord(gen), 0.f);
        idx[i] = int(i);
    }
    p.setVertexPositions(0, pos.data(), int(pos.size()));
    p.setIndices(0, idx.data(), int(idx.size()));

    gr::SortBuffer buffer;
    const math::float3 eye(10.f, 20.f, -300.f);
    const math::float4x4 identity(1.f);
    auto sort = [&] {
        // Kinds 0 and 1 order by the eye position; 2 and 3 need only the mesh and the buffer.
        switch (kind) {
        case 0:
            p.sortBackToFront(eye, identity, nullptr, 0, buffer);
            break;
        case 1:
            p.sortFrontToBack(eye, identity, nullptr, 0, buffer);
            break;
        case 2:
            p.sortInsideOut(buffer);
            break;
        default:
            p.sortOutsideIn(buffer);
            break;
        }
    };
    // Sorts once before the count is read, so that memory the buffer acquires on first use is not
    // charged to the loop.
    sort();
    const long before = newCount();
    for (auto _ : state) {
        // Start each run from the same scrambled order.
        state.PauseTiming();
        // Without this, every sort after the first would get indices that are already in order.
        // Pausing stops the clock but not newCount, so any allocation made here would still show
        // up in allocs/iter.
        p.setIndices(0, idx.data(), int(idx.size()));
        state.ResumeTiming();
        sort();
        benchmark::ClobberMemory();
    }
    state.counters["allocs/iter"] =
        benchmark::Counter(double(newCount() - before), benchmark::Counter::kAvgIterations);
    state.SetItemsProcessed(state.iterations() * triangles);
}
// Two mesh sizes with four sorts make eight runs.
BENCHMARK(BM_Sort)
    ->ArgNames({"triangles", "sort"})
    ->ArgsProduct({{1000, 10000}, {0, 1, 2, 3}})
    ->Unit(benchmark::kMicrosecond);

} // namespace
