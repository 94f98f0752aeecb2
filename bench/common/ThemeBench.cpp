// A theme of 6 background and 3 foreground layers of 64 px tiles at 1280 x 720 under a
// moving camera, drawn by the script's drawBackgroundNative and drawForegroundNative,
// beside the same tiles drawn by the registry's drawSprite in a plain loop, on Mesa:
// time, draw calls and heap allocations per frame.
#include "BenchHost.h"

#include "game/Anchor.h"
#include "game/LuaResources.h"
#include "game/Resources.h"
#include "game/SpriteSheet.h"
#include "gr/Image.h"
#include "gr/RenderState2D.h"
#include "support/Allocations.h"
#include "support/gl/GlContext.h"
#include "support/gr/RecordingContext.h"
#include "support/gr/StubContext.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 1280, kHeight = 720;
// The theme's script asks for 0.5 where the host has setWorldScale; else it stays 1.
float worldScale(const GameLua& host)
{
    return host.isFunction("setWorldScale") ? 0.5f : 1.f;
}
// Must equal the step in the script's frame(), x = x + 3, so that both cameras move alike.
constexpr float kCameraStep = 3.f;

// One row per layer entry of the script, without its name. The sprite, parallax and scale values
// are kept in step with the script by hand.
struct LayerSpec
{
    const char* sprite;
    // The parallax is the share of the camera's movement the layer follows. The scale enlarges the
    // tile, so a layer repeats every 64 * scale units.
    float parallax, scale;
};
// Background, then foreground.
const LayerSpec kLayers[] = {{"T0", 0.1f, 1.f},  {"T1", 0.25f, 1.f}, {"T2", 0.4f, 1.f}, {"T3", 0.55f, 1.5f},
                             {"T4", 0.7f, 1.f},  {"T5", 0.85f, 1.f}, {"T6", 1.f, 1.f},  {"T7", 1.f, 1.2f},
                             {"T8", 1.f, 1.5f}};

// Each frame() call moves the camera 3 to the right before drawing, so no two timed frames start
// from the same position. The layer tables are positional: name, sprite, parallax, scale. setTheme
// runs while the chunk loads, after blockTable has been filled.
const char* const kScript = R"(
function calculatePlaytime() end
local function layer(name, sprite, p, s) return { name, sprite, p, s } end
blockTable = { themes = { bench = {
  color = { r = 100, g = 150, b = 200 }, groundColor = { r = 80, g = 60, b = 40 },
  bgLayers = { layer('b0', 'T0', 0.1, 1), layer('b1', 'T1', 0.25, 1), layer('b2', 'T2', 0.4, 1),
               layer('b3', 'T3', 0.55, 1.5), layer('b4', 'T4', 0.7, 1), layer('b5', 'T5', 0.85, 1) },
  fgLayers = { layer('f0', 'T6', 1, 1), layer('f1', 'T7', 1, 1.2), layer('f2', 'T8', 1, 1.5) },
} } }
setTheme('bench')
if setWorldScale then setWorldScale(0.5) end
local x = 0
function frame()
  x = x + 3
  setTopLeft(x, -700)
  drawBackgroundNative()
  drawForegroundNative()
end
)";

void addTiles(benchhost::Host& h)
{
    // All tiles share one image, so changing layer does not mean changing texture.
    const img::SurfaceFormat format(img::SurfaceFormat::A8B8G8R8);
    lang::Ptr<gr::Image> image = h.context->createImage(1024, 64, 1, format, gr::Context::USAGE_DEFAULT);
    std::vector<uint32_t> px(1024 * 64);
    // Green tells the cells apart and red rises with the row. The division comes first: x = 130
    // lies in cell 2 and gets 2 * 25 = 50. In the nine cells that become sprites green reaches 200
    // at most, and red reaches 63 * 4 = 252, so both fit their byte.
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 1024; ++x)
            px[size_t(y * 1024 + x)] = 0xff000000u | uint32_t(x / 64 * 25) << 8 | uint32_t(y * 4);
    image->blt(0, 0, px.data(), 1024 * 4, 0, 1024, 64, format);
    lang::Ptr<game::SpriteSheet> sheet = new game::SpriteSheet(image.ptr());
    // The pivot (0, 64) is the lower left corner, so a tile drawn at y = 0 stands on that line and
    // spans x to x + 64. The name has a single digit, which is enough for T0 to T8.
    for (int i = 0; i < 9; ++i)
        sheet->createSprite(std::string(1, 'T') + char('0' + i), i * 64, 0, 64, 64, 0, 64);
    h.res->getResources().addSpriteSheet("tiles", sheet.ptr());
}

struct Host : benchhost::Host
{
    Host() : benchhost::Host(CATAPAX_ASSETS, kScript, kWidth, kHeight, addTiles) {}
};

// The same host on a context without a device, whose images draw nothing: the theme
// code's own time and allocations, without the driver's.
struct DevicelessHost
{
    // Members are declared in the order they depend on each other and destroyed in reverse: the
    // folder comes first and so outlives everything that may use it, and os precedes the app that
    // is given its address.
    testsupport::TempDir appdata;
    lang::Ptr<testgr::StubContext> context = new testgr::StubContext(kWidth, kHeight);
    framework::AndroidOSInterface os;
    std::unique_ptr<benchhost::NullApp> app;
    lang::Ptr<lua::LuaState> state;
    lang::Ptr<game::LuaResources> res;
    std::unique_ptr<GameLua> host;

    DevicelessHost()
    {
        // This key and the two paths are process-wide settings, put in place before the app, the
        // state and the host are built.
        util::RegistryAccessor::setRegistryKey(std::vector<uint8_t>(32, 7));
        io::detail::setAppdataPath(appdata.path());
        testjvm::setBundleFolder(CATAPAX_ASSETS);
        app = std::make_unique<benchhost::NullApp>(&os);
        state = new lua::LuaState();
        res = new game::LuaResources(state.ptr(), context.ptr());
        host = std::make_unique<GameLua>(app.get(), res, state.ptr(), context.ptr(), GameLuaConfig(), nullptr);
        // The same nine names and rectangles as in addTiles, on an image that draws nothing. The
        // sheet is registered before the script is compiled, because the script sets its theme as
        // it loads.
        lang::Ptr<game::SpriteSheet> sheet = new game::SpriteSheet(new testgr::RecordingImage);
        for (int i = 0; i < 9; ++i)
            sheet->createSprite(std::string(1, 'T') + char('0' + i), i * 64, 0, 64, 64, 0, 64);
        res->getResources().addSpriteSheet("tiles", sheet.ptr());
        const std::string script = kScript;
        // This also runs the chunk, which defines the frame() that the benchmark calls.
        state->compile(script.data(), static_cast<int>(script.size()), "bench", host.get());
    }
    ~DevicelessHost()
    {
        // The host goes first, since it was given raw pointers to the app, the state and the
        // context; then the resources, which were built on the state; then the state. Leaving this
        // to the member destructors would keep the order but run them after the key had been
        // reset.
        host.reset();
        res = nullptr;
        state = nullptr;
        util::RegistryAccessor::setRegistryKey({});
    }
};

void report(benchmark::State& state, long allocations, long drawCalls)
{
    const double frames = double(state.iterations());
    state.counters["allocs/frame"] = double(allocations) / frames;
    state.counters["draws/frame"] = double(drawCalls) / frames;
}

void BM_ThemeLayers(benchmark::State& state)
{
    Host h;
    // Three untimed frames take the first-use work, so the timed camera starts at x = 9.
    for (int i = 0; i < 3; ++i) {
        h.host->call("frame");
        h.context->flush();
    }
    long allocations = 0, draws = 0;
    for (auto _ : state) {
        const long before = allocationCount();
        // The draw call counter is never reset here, so each frame adds the difference. It is read
        // after the flush, which sends what the frame has queued.
        const int drawsBefore = h.context->statistics.drawCalls;
        h.host->call("frame");
        allocations += allocationCount() - before;
        h.context->flush();
        draws += h.context->statistics.drawCalls - drawsBefore;
    }
    report(state, allocations, draws);
    state.counters["worldScale"] = worldScale(*h.host);
}
BENCHMARK(BM_ThemeLayers);

void BM_ThemeLayersWithoutDevice(benchmark::State& state)
{
    // There is no flush and no draw call count, as there is no device to draw to; report gets 0
    // for the draws.
    DevicelessHost h;
    h.host->call("frame");
    long allocations = 0;
    for (auto _ : state) {
        const long before = allocationCount();
        h.host->call("frame");
        allocations += allocationCount() - before;
    }
    report(state, allocations, 0);
}
BENCHMARK(BM_ThemeLayersWithoutDevice);

// The same tiles from the same camera, straight through the registry.
void BM_PlainTileLoop(benchmark::State& state)
{
    Host h;
    game::Resources& r = h.res->getResources();
    gr::RenderState2D& rs = h.context->getRenderState2D();
    const game::Anchor pivot(game::Anchor::VPIVOT, game::Anchor::HPIVOT);
    float camera = 0.f;
    // Taken from the host rather than fixed, so the loop covers the same stretch of the world as
    // the script on either kind of host.
    const float W = worldScale(*h.host);
    state.counters["worldScale"] = W;
    long allocations = 0, draws = 0;
    for (auto _ : state) {
        const long before = allocationCount();
        const int drawsBefore = h.context->statistics.drawCalls;
        camera += kCameraStep;
        for (const LayerSpec& l : kLayers) {
            // Positions below are in tile units before scaling, so the step stays 64 whatever the
            // layer's scale. For T3 (parallax 0.55, scale 1.5) at camera 300 and W = 0.5, the
            // period is 96 and the layer has moved 165, which leaves 69. The start is -(69 + 96) /
            // 1.5 = -110 and the bound 1280 / 0.75, about 1706.7, so 29 tiles are drawn.
            const float period = 64.f * l.scale;
            // The extra period puts the start between -128 and -64, so the left edge stays covered
            // at every camera position. The remainder is taken in double.
            const float start = -float(std::fmod(double(l.parallax) * camera, double(period)) + period) / l.scale;
            const float bound = float(kWidth) / (l.scale * W);
            rs.scale = {W * l.scale, W * l.scale};
            // 700 answers the script's setTopLeft(x, -700). Dividing by the layer's scale cancels
            // its part of rs.scale, so all layers stand on the same line.
            rs.translation = {0.f, 700.f / l.scale};
            for (float x = start; x < bound; x += 64.f)
                r.drawSprite(l.sprite, x, 0.f, pivot);
        }
        allocations += allocationCount() - before;
        h.context->flush();
        draws += h.context->statistics.drawCalls - drawsBefore;
    }
    report(state, allocations, draws);
}
BENCHMARK(BM_PlainTileLoop);

} // namespace

int main(int argc, char** argv)
{
    return benchhost::runWithJvmAndGl(argc, argv, kWidth, kHeight);
}
