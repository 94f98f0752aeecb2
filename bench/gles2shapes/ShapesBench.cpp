// 2,000 rectangles, lines or circles a frame: time per shape, draw calls per frame and
// heap allocations per steady frame, with GL drawing the batches ("gl":1) and with the
// batcher holding everything and dropping it at the end of the frame ("gl":0), which
// leaves the shapes' own work and the batching.
#include "gr/RenderBatcher.h"
#include "gr/gles2/GL_Context.h"
#include "support/Allocations.h"
#include "support/gl/GlContext.h"
#include "support/jvm/Jvm.h"

#include <benchmark/benchmark.h>

#include <GLES2/gl2.h>

#include <cstdlib>
#include <string>

namespace {

constexpr int kShapes = 2000;

// The values are also the benchmark's first argument, so they appear as numbers 0 to 2 in the run
// names.
enum Kind
{
    RECT,
    LINE,
    CIRCLE
};

void drawShape(gr::Context& c, Kind kind, int i)
{
    // A grid of 50 columns and 40 rows. Shape 1999 is at x = 245, y = 234; even a circle there,
    // centred 2 further on with radius 3, ends at 250 and 239, inside the 256 by 256 surface.
    const int x = i % 50 * 5, y = i / 50 * 6;
    // The multiplication is unsigned and wraps, and its low 24 bits become the colour under a full
    // alpha byte. Shape 0 is 0xff000000 and shape 1 is 0xff3779b1, so neighbours differ in colour.
    const unsigned color = 0xff000000u | unsigned(i * 2654435761u & 0xffffffu);
    switch (kind) {
    case RECT:
        c.fillRect2D(color, x, y, 4, 5);
        break;
    case LINE:
        c.drawLine2D(color, x, y, x + 4, y + 3, 2);
        break;
    case CIRCLE:
        c.fillCircle2D(color, x + 2, y + 2, 3);
        break;
    }
}

void BM_Shapes(benchmark::State& state)
{
    const Kind kind = Kind(state.range(0));
    const bool gl = state.range(1) != 0;
    lang::Ptr<gr::Context> context =
        gr::gles2::GL_createContext(testgl::width(), testgl::height(), gr::Context::ORIENTATION_0);
    context->setShaderPath("shaders/gles2");
    gr::RenderBatcher* batcher = context->getBatcher();
    // Set before the first frame, so that with gl at 0 the warm-up does not draw either.
    batcher->enableFlushing(gl);
    auto frame = [&] {
        for (int i = 0; i < kShapes; ++i)
            drawShape(*context, kind, i);
        if (gl) {
            // glFinish makes the frame wait for its own drawing, so the time includes GL's work.
            context->present();
            glFinish();
        } else {
            // Drops the batches held during the frame, which would otherwise build up from frame
            // to frame. Flushing is then switched off again, so the next frame starts that way
            // whatever reset does to the setting.
            batcher->reset();
            batcher->enableFlushing(false);
        }
    };
    // The warm-up frame comes before the statistics reset and both counts, so first-use work stays
    // out of the averages.
    frame();
    context->statistics.reset();
    const long before = allocationCount();
    const long newsBefore = newCount();
    for (auto _ : state)
        frame();
    const double frames = double(state.iterations());
    state.counters["ns/shape"] =
        benchmark::Counter(frames * kShapes, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["draws/frame"] = double(context->statistics.drawCalls) / frames;
    state.counters["allocs/frame"] = double(allocationCount() - before) / frames;
    state.counters["news/frame"] = double(newCount() - newsBefore) / frames;
    state.SetItemsProcessed(int64_t(frames) * kShapes);
    // Leaves nothing pending in the batcher when the context is released.
    batcher->reset();
}
// Three shapes with GL off and on make six runs.
BENCHMARK(BM_Shapes)
    ->ArgsProduct({{RECT, LINE, CIRCLE}, {0, 1}})
    ->ArgNames({"shape", "gl"})
    ->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    testjvm::start();
    testgl::start(256, 256);
    const char* source = std::getenv("CATAPAX_SOURCE_DIR");
    // Has to precede the benchmarks, whose shader path is relative to the bundle.
    testjvm::setBundleFolder(std::string(source ? source : ".") + "/assets");
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    testgl::stop();
    testjvm::stop();
    return 0;
}
