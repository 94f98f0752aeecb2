// 500 masked quads a frame (one image through one mask sheet) beside the same 500
// mask sprites drawn through the context's batcher: time per frame and heap
// allocations per steady frame (the goal is none).
#include "drawing/MaskedImage.h"

#include "game/SpriteSheet.h"
#include "gr/gles2/GL_Context.h"
#include "img/SurfaceFormat.h"
#include "support/Allocations.h"
#include "support/gl/GlContext.h"
#include "support/jvm/Jvm.h"

#include <benchmark/benchmark.h>

#include <GLES2/gl2.h>

#include <vector>

namespace {

constexpr int kQuads = 500;

struct Scene
{
    lang::Ptr<gr::Context> context;
    lang::Ptr<gr::Image> colours;
    lang::Ptr<game::SpriteSheet> sheet;
    game::Sprite* mask = nullptr;

    Scene()
    {
        context = gr::gles2::GL_createContext(testgl::width(), testgl::height(), gr::Context::ORIENTATION_0);
        context->setShaderPath("shaders/gles2");
        const img::SurfaceFormat format(img::SurfaceFormat::A8B8G8R8);
        colours = context->createImage(256, 256, 1, format, gr::Context::USAGE_DEFAULT);
        std::vector<uint32_t> px(256 * 256, 0xff3080c0u);
        colours->blt(0, 0, px.data(), 256 * 4, 0, 256, 256, format);
        lang::Ptr<gr::Image> maskImage = context->createImage(32, 32, 1, format, gr::Context::USAGE_DEFAULT);
        std::vector<uint32_t> mp(32 * 32, 0xffffffffu);
        maskImage->blt(0, 0, mp.data(), 32 * 4, 0, 32, 32, format);
        sheet = new game::SpriteSheet(maskImage.ptr());
        mask = sheet->createSprite("mask", 0, 0, 16, 16, 8, 8);
    }
};

template <class Frame>
void run(benchmark::State& state, Frame frame)
{
    frame();
    const long before = allocationCount();
    const long newsBefore = newCount();
    for (auto _ : state)
        frame();
    const double frames = double(state.iterations());
    state.counters["allocs/frame"] = double(allocationCount() - before) / frames;
    state.counters["news/frame"] = double(newCount() - newsBefore) / frames;
}

void BM_MaskedImage(benchmark::State& state)
{
    Scene scene;
    MaskedImage masked(scene.context.ptr());
    run(state, [&] {
        for (int i = 0; i < kQuads; ++i)
            masked.add(float(i % 25 * 10), float(i / 25 * 12), scene.colours.ptr(), scene.mask);
        masked.render();
        scene.context->present();
        glFinish();
    });
}
BENCHMARK(BM_MaskedImage)->Unit(benchmark::kMicrosecond);

void BM_BatchedSprites(benchmark::State& state)
{
    Scene scene;
    gr::Context* c = scene.context.ptr();
    const game::Anchor pivot(game::Anchor::VPIVOT, game::Anchor::HPIVOT);
    run(state, [&] {
        for (int i = 0; i < kQuads; ++i)
            scene.mask->draw(c, float(i % 25 * 10), float(i / 25 * 12), pivot);
        c->present();
        glFinish();
    });
}
BENCHMARK(BM_BatchedSprites)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    testjvm::start();
    testgl::start(256, 256);
    testjvm::setBundleFolder(CATAPAX_ASSETS);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    testgl::stop();
    testjvm::stop();
    return 0;
}
