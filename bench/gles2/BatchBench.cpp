// 2,000 sprites a frame from one image, and 2,000 alternating between two images:
// time per quad, draw calls per frame from the context's statistics, and heap
// allocations per steady frame (the goal is none).
#include "gr/RenderBatcher.h"
#include "gr/gles2/GL_Context.h"
#include "support/gl/GlContext.h"
#include "support/gr/RecordingContext.h"
#include "support/jvm/Jvm.h"
#include "support/Allocations.h"

#include <benchmark/benchmark.h>

#include <GLES2/gl2.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int kSprites = 2000;

// allocations counts the malloc family too (the GL driver's own); news only operator new.
void report(benchmark::State& state, const gr::Context& context, long allocations, long news)
{
    // One iteration draws one frame here, so the two counts are equal.
    const double frames = double(state.iterations());
    // Elapsed time divided by quads: 100 frames in 20 ms are 200,000 quads, or 100 ns each.
    state.counters["ns/quad"] = benchmark::Counter(frames * kSprites, benchmark::Counter::kIsRate |
                                                                          benchmark::Counter::kInvert);
    // The statistics add up over the whole run, so the caller has to reset them after its warm-up
    // frame for this average to hold.
    state.counters["draws/frame"] = double(context.statistics.drawCalls) / frames;
    state.counters["allocs/frame"] = double(allocations) / frames;
    state.counters["news/frame"] = double(news) / frames;
    state.SetItemsProcessed(int64_t(frames) * kSprites);
}

// The batcher alone: precomputed clip-space quads, one flush a frame.
void BM_Batcher(benchmark::State& state)
{
    // With 1, i % images is 0 for each sprite and the texture never changes; with 2, it changes at
    // every sprite.
    const int images = int(state.range(0));
    lang::Ptr<testgr::RecordingContext> context = new testgr::RecordingContext;
    context->recording = false;
    lang::Ptr<testgr::RecordingShader> shader = new testgr::RecordingShader;
    lang::Ptr<testgr::RecordingImage> image[2] = {new testgr::RecordingImage, new testgr::RecordingImage};
    std::vector<math::float3> corners;
    for (int i = 0; i < kSprites; ++i) {
        // Lays out 50 columns and 40 rows that tile clip space without overlap. Sprite 1999 is in
        // column 49, row 39, at x = 0.96 and y = 0.95, and its size of 0.04 by 0.05 takes it to 1
        // on both axes.
        const float x = float(i % 50) / 25.f - 1.f, y = float(i / 50) / 20.f - 1.f;
        corners.insert(corners.end(), {{x, y, 0.f}, {x + 0.04f, y, 0.f}, {x, y + 0.05f, 0.f}, {x + 0.04f, y + 0.05f, 0.f}});
    }
    // Same corner order as the positions above: the origin, then along x, along y, and both. The
    // two lists are matched by index, and sprite i starts at corners[4 * i].
    const math::float2 uv[4] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    gr::RenderBatcher* batcher = context->getBatcher();
    auto frame = [&] {
        for (int i = 0; i < kSprites; ++i)
            batcher->render(gr::RenderBatcher::TYPE_TEX, shader.ptr(), &corners[size_t(i) * 4], uv, nullptr,
                            image[i % images].ptr());
        context->flush();
    };
    // A frame before the counts are read lets the batcher set up what it keeps, so the loop sees
    // the steady state.
    frame();
    context->statistics.reset();
    const long before = allocationCount();
    const long newsBefore = newCount();
    for (auto _ : state)
        frame();
    report(state, *context, allocationCount() - before, newCount() - newsBefore);
}
BENCHMARK(BM_Batcher)->Arg(1)->Arg(2)->ArgName("images");

// The whole path on Mesa: images placed by the 2D state, batched, drawn by GL.
void BM_GLSprites(benchmark::State& state)
{
    const int images = int(state.range(0));
    lang::Ptr<gr::Context> context = gr::gles2::GL_createContext(testgl::width(), testgl::height(),
                                                                 gr::Context::ORIENTATION_0);
    context->setShaderPath("shaders/gles2");
    // Bytes not listed are zero, so each image has a single non-zero byte. A row is 4 pixels of 3
    // bytes, the pitch of 12 passed to blt.
    const unsigned char pixels[2][4 * 4 * 3] = {{255}, {0, 255}};
    lang::Ptr<gr::Image> image[2];
    for (int i = 0; i < 2; ++i) {
        image[i] = context->createImage(4, 4, 0, img::SurfaceFormat::B8G8R8, gr::Context::USAGE_STATIC);
        image[i]->blt(0, 0, pixels[i], 12, 0, 4, 4, image[i]->format());
    }
    auto frame = [&] {
        // Integer division gives the row before the scaling: sprite 1999 lands at x = 245, y =
        // 234, and its 4 by 4 pixels stay inside the 256 by 256 surface.
        for (int i = 0; i < kSprites; ++i)
            image[i % images]->draw(context.ptr(), float(i % 50 * 5), float(i / 50 * 6), 0, 0, 4, 4, 4.f, 4.f);
        context->present();
        // Waits until GL has carried out the frame, so that drawing is charged to the iteration
        // that issued it and does not pile up in a queue.
        glFinish();
    };
    frame();
    context->statistics.reset();
    const long before = allocationCount();
    const long newsBefore = newCount();
    for (auto _ : state)
        frame();
    report(state, *context, allocationCount() - before, newCount() - newsBefore);
}
BENCHMARK(BM_GLSprites)->Arg(1)->Arg(2)->ArgName("images")->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    testjvm::start();
    testgl::start(256, 256);
    const char* source = std::getenv("CATAPAX_SOURCE_DIR");
    // The GL benchmark's shader path is relative, so the bundle folder is set before any benchmark
    // runs. Without the environment variable, assets is looked for under the working directory.
    testjvm::setBundleFolder(std::string(source ? source : ".") + "/assets");
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    testgl::stop();
    testjvm::stop();
    return 0;
}
