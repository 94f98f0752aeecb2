// Three full particle lists (3 x 125 of one sheet) updated and drawn a frame at 1280 x 720,
// beside the same sprites drawn by Sprite::draw in a plain loop with the same render-state
// settings: time per frame, draw calls per frame and heap allocations per steady frame
// (all, and those of the update and drawing calls alone). Then one update of a full list
// whose particles all expire beside one whose particles all live on.
#include "BenchHost.h"
#include "drawing/Particles.h"

#include "game/Resources.h"
#include "game/SpriteSheet.h"
#include "img/SurfaceFormat.h"
#include "support/Allocations.h"
#include "support/gl/GlContext.h"

#include <benchmark/benchmark.h>

#include <GLES2/gl2.h>

#include <cmath>
#include <vector>

namespace {

constexpr int kWidth = 1280, kHeight = 720;
constexpr float kDt = 1.f / 60.f;

// Long-lived, still but spinning, so the lists stay full while every frame turns each sprite.
const char* const kScript =
    "function calculatePlaytime() end\n"
    "particleTable = { particles = { spark = { lifeTime = 1e9, minAngleVel = -2, maxAngleVel = 2, "
    "minScaleBegin = 1, maxScaleBegin = 2, minScaleEnd = 1, maxScaleEnd = 2, emitter_box = {}, "
    "sprites = { 'SPARK' } }, "
    "brief = { lifeTime = 0.001, emitter_box = {}, sprites = { 'SPARK' } } } }\n"
    "g_menu_particle_scale = 1\n"
    "setTopLeft(-640, -720)\n";

struct Scene : benchhost::Host
{
    Particles* particles;
    lang::Ptr<game::SpriteSheet> sheet;

    Scene() : benchhost::Host(CATAPAX_ASSETS, kScript, kWidth, kHeight)
    {
        const img::SurfaceFormat format(img::SurfaceFormat::A8B8G8R8);
        lang::Ptr<gr::Image> image = context->createImage(64, 64, 1, format, gr::Context::USAGE_DEFAULT);
        const std::vector<uint32_t> px(64 * 64, 0xc03080ffu);
        image->blt(0, 0, px.data(), 64 * 4, 0, 64, 64, format);
        sheet = new game::SpriteSheet(image.ptr());
        sheet->createSprite("SPARK", 0, 0, 16, 16, 8, 8);
        res->getResources().addSpriteSheet("sparks", sheet.ptr());
        particles = host->getParticles();
        particles->addParticles("spark", 125.f, 0.f, -360.f, 1200.f, 680.f, 0.f, true, false);
        particles->addParticles("spark", 125.f, 640.f, 360.f, 1200.f, 680.f, 0.f, true, true);
        particles->addLevelParticles("spark", 125.f, 0.f, -360.f, 1200.f, 680.f, 0.f, true);
    }
};

template <class Frame>
void run(benchmark::State& state, Scene& scene, Frame frame)
{
    gr::Context* c = scene.context.ptr();
    frame();
    c->flush();
    const long before = allocationCount();
    long ownAllocations = 0;
    long drawCalls = 0;
    for (auto _ : state) {
        c->statistics.drawCalls = 0;
        const long frameStart = allocationCount();
        frame();
        ownAllocations += allocationCount() - frameStart;
        c->flush();
        drawCalls += c->statistics.drawCalls;
        c->present();
        glFinish();
    }
    const double frames = double(state.iterations());
    // Mesa allocates while it renders and presents; the frame's own work is counted apart.
    state.counters["allocs/frame"] = double(allocationCount() - before) / frames;
    state.counters["ownAllocs/frame"] = double(ownAllocations) / frames;
    state.counters["drawCalls/frame"] = double(drawCalls) / frames;
}

void BM_ParticleLists(benchmark::State& state)
{
    Scene scene;
    gr::Context* c = scene.context.ptr();
    Particles* p = scene.particles;
    run(state, scene, [&] {
        p->update(kDt, false);
        p->updateLevelParticles(kDt);
        p->update(kDt, true);
        p->draw(c, 1.0f, nullptr, false);
        p->drawLevelParticles(c, 1.0f, nullptr, 0);
        p->draw(c, 1.0f, nullptr, true);
    });
}
BENCHMARK(BM_ParticleLists)->Unit(benchmark::kMicrosecond);

// The same 375 sprites and render-state writes, without the lists' update.
void BM_PlainSpriteLoop(benchmark::State& state)
{
    Scene scene;
    gr::Context* c = scene.context.ptr();
    std::vector<ParticleData> all;
    for (const Particles::List* list :
         {&scene.particles->getIngameParticles(), &scene.particles->getLevelParticles(),
          &scene.particles->getMenuParticles()})
        all.insert(all.end(), list->begin(), list->end());
    const float tx = 640.f, ty = 720.f;
    const game::Anchor pivot(game::Anchor::VPIVOT, game::Anchor::HPIVOT);
    run(state, scene, [&] {
        gr::RenderState2D& R = c->getRenderState2D();
        for (size_t i = 0; i < all.size(); ++i) {
            const ParticleData& d = all[i];
            const bool world = i < 250;
            const float s = d.scale;
            const float ca = std::cos(d.angle), sa = std::sin(d.angle);
            R.translation = world ? math::float2(tx / s, ty / s) : math::float2(0.f, 0.f);
            R.rotationAngle = d.angle;
            R.scale = math::float2(s, s);
            R.rotationMatrix = {ca, sa, -sa, ca};
            R.pivot = math::float2(float(d.sprite->getPivotX()), float(d.sprite->getPivotY()));
            d.sprite->draw(c, d.x / s, d.y / s, pivot);
        }
    });
}
BENCHMARK(BM_PlainSpriteLoop)->Unit(benchmark::kMicrosecond);

// One update of a full in-game list (10,000 particles, made with ignoreLimits) in which
// every particle expires, beside one in which every particle lives on: removing the
// expired costs about what updating the living does. The list is filled again, untimed,
// before each update.
void updateFullList(benchmark::State& state, const char* definition)
{
    Scene scene;
    Particles* p = scene.particles;
    long allocations = 0;
    for (auto _ : state) {
        state.PauseTiming();
        p->clearAll();
        p->addParticles(definition, float(Particles::MAX_PARTICLES), 0.f, -360.f, 1200.f, 680.f, 0.f, true, false);
        state.ResumeTiming();
        const long before = allocationCount();
        p->update(kDt, false);
        allocations += allocationCount() - before;
    }
    state.counters["left"] = double(p->getIngameParticles().size());
    state.counters["allocs/update"] = double(allocations) / double(state.iterations());
}

void BM_UpdateFullListAllExpire(benchmark::State& state)
{
    updateFullList(state, "brief");
}
BENCHMARK(BM_UpdateFullListAllExpire)->Unit(benchmark::kMicrosecond);

void BM_UpdateFullListAllLive(benchmark::State& state)
{
    updateFullList(state, "spark");
}
BENCHMARK(BM_UpdateFullListAllLive)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    return benchhost::runWithJvmAndGl(argc, argv, kWidth, kHeight);
}
