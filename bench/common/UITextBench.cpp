// 100 interface texts a frame through the script's drawUITextNative beside the
// registry's drawString of the same strings, on Mesa: time and heap allocations per call.
#include "BenchHost.h"

#include "game/LuaResources.h"
#include "game/Resources.h"
#include "lua/LuaState.h"
#include "support/Allocations.h"
#include "support/gl/GlContext.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Must match the 100 written into the script, since report divides by it for both benchmarks.
constexpr int kTexts = 100;

// A frame of 100 descriptions built once; frame() draws them all.
const char* const kScript = "texts = {}\n"
                            "for i = 1, 100 do texts[i] = {visible = true, font = 'big', group = '', "
                            "text = '0123', x = i % 10 * 5, y = i % 7 * 6, scaleX = 1, scaleY = 1} end\n"
                            "local draw, list = drawUITextNative, texts\n"
                            "function frame() for i = 1, 100 do draw(list[i], 2, 3, 1, 1, 0, 1) end end\n"
                            "function calculatePlaytime() end\n";

struct Host : benchhost::Host
{
    // The font is loaded in the setup callback. The script's descriptions and useFont both refer
    // to it as big.
    Host()
        : benchhost::Host(CATAPAX_GAME_BUNDLE, kScript, 64, 64,
                          [](benchhost::Host& h) { h.res->getResources().createBitmapFont("fonts/big.fnt", false); })
    {
    }
};

void report(benchmark::State& state, long allocations)
{
    // Calls, not frames: 1000 iterations make 100,000 calls.
    const double calls = double(state.iterations()) * kTexts;
    state.counters["allocs/call"] = double(allocations) / calls;
    // An inverted rate is elapsed time divided by calls, so a frame of 50 us shows as 500 ns per
    // call. That time includes the flush, while the allocation count does not.
    state.counters["time/call"] = benchmark::Counter(calls, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_DrawUITextNative(benchmark::State& state)
{
    Host h;
    // An untimed frame first, flushed so that none of its drawing is left over for the first timed
    // one.
    h.host->call("frame");
    h.context->flush();
    long allocations = 0;
    for (auto _ : state) {
        const long before = allocationCount();
        h.host->call("frame");
        allocations += allocationCount() - before;
        h.context->flush();
    }
    report(state, allocations);
}
BENCHMARK(BM_DrawUITextNative);

void BM_ResourcesDrawString(benchmark::State& state)
{
    Host h;
    game::Resources& r = h.res->getResources();
    // The font is chosen once for all frames, whereas each script description names its own.
    r.useFont("big");
    long allocations = 0;
    for (auto _ : state) {
        const long before = allocationCount();
        // Counts from 1 as the script does and adds its offsets 2 and 3 directly. Text 23 lands at
        // x = 2 + 3 * 5 = 17 and y = 3 + 2 * 6 = 15.
        for (int i = 1; i <= kTexts; ++i)
            r.drawString("", "0123", 2.f + float(i % 10 * 5), 3.f + float(i % 7 * 6), game::Anchor());
        allocations += allocationCount() - before;
        h.context->flush();
    }
    report(state, allocations);
}
BENCHMARK(BM_ResourcesDrawString);

} // namespace

int main(int argc, char** argv)
{
    return benchhost::runWithJvmAndGl(argc, argv);
}
