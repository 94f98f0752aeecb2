// drawGameNative over 300 objects in 10 z keys (30 of them static and textured, drawn as
// masked batches) and two trails of 100 dots at 1280 x 720, world scale 0.5, beside the
// same sprites drawn by the registry's drawSprite in a plain loop: time, draw calls and
// heap allocations per frame.
#include "BenchHost.h"

#include "game/Anchor.h"
#include "game/LuaResources.h"
#include "game/Resources.h"
#include "game/SpriteSheet.h"
#include "gr/Context.h"
#include "gr/Image.h"
#include "support/Allocations.h"
#include "support/gl/GlContext.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 1280, kHeight = 720;

// Objects are spread over z keys by i % 10, so each key gets 30 of them, and the MASK ones (i up
// to 30) add three to each key. Only i = 60, 120, 180, 240 and 300 get collider type 3. The
// positions, the scale 0.5 and the two trails at 500 and 600 are repeated by hand in
// BM_ResourcesDrawSprite; change both together or the two timings no longer compare the same
// picture.
const char* const kScript = "objects.world = {}\n"
                            "for i = 1, 300 do\n"
                            "  local textured = i <= 30\n"
                            "  local name = 'o' .. i\n"
                            "  createBox(name, textured and 'MASK' or 'BLOCK', (i % 40) * 3.2 + 1, "
                            "_G.math.floor(i / 40) * 4 + 2, 1.5, 1.5, textured and 0 or 1, 0, 0, true, false, i % 10)\n"
                            "  if textured then setTexture(name, 'TEX') end\n"
                            "  if i % 60 == 0 then setColliderType(name, 3) end\n"
                            "end\n"
                            "setWorldScale(0.5)\n"
                            "for k = 1, 100 do addToTrajectory(1, k * 20, 500) end\n"
                            "startNewTrajectory()\n"
                            "for k = 1, 100 do addToTrajectory(1, k * 20, 600) end\n"
                            "function calculatePlaytime() end\n";

void sheet(benchhost::Host& h, const char* name, int size, uint32_t abgr)
{
    // Every pixel gets the one colour. The name is passed twice, so the script and drawSprite can
    // both ask for it by that single name.
    const std::vector<uint32_t> pixels(static_cast<size_t>(size * size), abgr);
    h.host->createSpriteFromData(pixels.data(), size, size, name, name, 0.5f, 0.5f);
}

// The three dot sprites share one sheet, as a game's trail sprites do.
void trailSheet(benchhost::Host& h)
{
    // Three cells of 8 x 8 side by side, so a row is 24 pixels or 96 bytes, the stride given to
    // blt. Cell i starts at x = 8 * i and becomes TRAIL_WHITE_1 to TRAIL_WHITE_3.
    const std::vector<uint32_t> pixels(24 * 8, 0xFFFFFFFFu);
    lang::Ptr<gr::Image> image =
        h.context->createImage(24, 8, 0, img::SurfaceFormat::A8B8G8R8, gr::Context::USAGE_DEFAULT);
    image->blt(0, 0, pixels.data(), 24 * 4, 0, 24, 8, img::SurfaceFormat::A8B8G8R8);
    lang::Ptr<game::SpriteSheet> trails = new game::SpriteSheet(image.ptr());
    for (int i = 0; i < 3; ++i)
        trails->createSprite("TRAIL_WHITE_" + std::to_string(i + 1), 8 * i, 0, 8, 8, 4, 4);
    h.res->getResources().addSpriteSheet("TRAILS", trails.ptr());
}

struct Host : benchhost::Host
{
    // The lambda runs while the base is still being constructed, so it takes the base type and may
    // touch nothing of this struct.
    Host()
        : benchhost::Host(CATAPAX_GAME_BUNDLE, kScript, kWidth, kHeight, [](benchhost::Host& h) {
              sheet(h, "BLOCK", 32, 0xFF3060C0u);
              sheet(h, "MASK", 32, 0xFFFFFFFFu);
              sheet(h, "TEX", 64, 0xFF20A0E0u);
              trailSheet(h);
          })
    {
    }
};

// allocs counts every heap allocation (the GL driver mallocs at each batch it draws),
// news only the engine's operator new.
void report(benchmark::State& state, long allocations, long news, long drawCalls)
{
    // The totals cover the whole run and are divided by the iteration count, so call this after
    // the timing loop has ended.
    const double frames = double(state.iterations());
    state.counters["allocs/frame"] = double(allocations) / frames;
    state.counters["news/frame"] = double(news) / frames;
    state.counters["drawcalls/frame"] = double(drawCalls) / frames;
}

void BM_DrawGameNative(benchmark::State& state)
{
    Host h;
    // One frame is drawn untimed so that first-use work stays out of the averages. The flush and
    // the reset then keep its draw calls from being counted with the first timed frame.
    h.host->drawGame();
    h.context->flush();
    h.context->statistics.reset();
    long allocations = 0, news = 0, drawCalls = 0;
    for (auto _ : state) {
        // Both counters are read again right after drawGame, before the flush, so allocations made
        // by the flush are left out of them, although its time is measured.
        const long before = allocationCount(), newsBefore = newCount();
        h.host->drawGame();
        allocations += allocationCount() - before;
        news += newCount() - newsBefore;
        // The flush has to come before the count is read, or draws still held back would be missed
        // here and land in a later frame.
        h.context->flush();
        drawCalls += h.context->statistics.drawCalls;
        h.context->statistics.reset();
    }
    report(state, allocations, news, drawCalls);
}
BENCHMARK(BM_DrawGameNative);

// The same 300 sprites and 200 dots at the same places, one drawSprite each.
void BM_ResourcesDrawSprite(benchmark::State& state)
{
    Host h;
    game::Resources& r = h.res->getResources();
    gr::RenderState2D& rs = h.context->getRenderState2D();
    // Matches the script's setWorldScale(0.5).
    rs.scale = math::float2(0.5f, 0.5f);
    const game::Anchor pivot(game::Anchor::VPIVOT, game::Anchor::HPIVOT);
    long allocations = 0, news = 0, drawCalls = 0;
    for (auto _ : state) {
        const long before = allocationCount(), newsBefore = newCount();
        // The script's grid, with 20 pixels to a world unit. For i = 45 that gives x = 20 * (5 *
        // 3.2 + 1) = 340 and y = 20 * (1 * 4 + 2) = 120; the integer division i / 40 does the work
        // of math.floor.
        for (int i = 1; i <= 300; ++i)
            r.drawSprite(i <= 30 ? "MASK" : "BLOCK", 20.f * (float(i % 40) * 3.2f + 1.f),
                         20.f * (float(i / 40) * 4.f + 2.f), pivot);
        for (int k = 1; k <= 100; ++k) {
            r.drawSprite("TRAIL_WHITE_1", float(k) * 20.f, 500.f, pivot);
            r.drawSprite("TRAIL_WHITE_2", float(k) * 20.f, 600.f, pivot);
        }
        allocations += allocationCount() - before;
        news += newCount() - newsBefore;
        h.context->flush();
        drawCalls += h.context->statistics.drawCalls;
        h.context->statistics.reset();
    }
    report(state, allocations, news, drawCalls);
}
BENCHMARK(BM_ResourcesDrawSprite);

} // namespace

int main(int argc, char** argv)
{
    return benchhost::runWithJvmAndGl(argc, argv, kWidth, kHeight);
}
