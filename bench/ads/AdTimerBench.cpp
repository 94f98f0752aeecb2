#include "cloud/ads/Timer.h"
#include "lang/event.h"

#include "support/Allocations.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <chrono>
#include <memory>
#include <vector>

namespace {

size_t heapInUse()
{
    return mallinfo2().uordblks;
}

// N ad timers cancelled and restarted (1 s) every frame of 16 ms, beside N plain
// delayed entries that stay queued; 10,000 frames per iteration.
void BM_TimersRestartedEveryFrame(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const int frames = 10000;
    lang::event::clearEvents();
    const lang::event::Event<void()> plain;
    auto plainLink = lang::event::listen(plain, [] {});
    const size_t heapBefore = heapInUse();
    size_t heapAfterRun = 0;
    size_t heapAfterDrain = 0;
    long allocsPerFrame = 0;
    double passMicros = 0;
    for (auto _ : state) {
        std::vector<std::unique_ptr<cirrel::ads::Timer>> timers;
        for (int i = 0; i < n; ++i) {
            timers.push_back(std::make_unique<cirrel::ads::Timer>([] {}));
            lang::event::postDelay(1e9f, plain);
        }
        const long before = newCount();
        const auto start = std::chrono::steady_clock::now();
        for (int f = 0; f < frames; ++f) {
            for (auto& t : timers) {
                t->cancel();
                t->start(1);
            }
            lang::event::process(0.016f);
        }
        passMicros = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() / frames;
        allocsPerFrame = (newCount() - before) / frames;
        heapAfterRun = heapInUse();
        timers.clear();
        // The voided entries wait out their delay, then leave.
        for (int f = 0; f < 100; ++f)
            lang::event::process(0.016f);
        lang::event::clearEvents();
        heapAfterDrain = heapInUse();
    }
    state.counters["pass_us"] = passMicros;
    state.counters["allocs/frame"] = static_cast<double>(allocsPerFrame);
    state.counters["heap_run_KiB"] = (static_cast<double>(heapAfterRun) - static_cast<double>(heapBefore)) / 1024;
    state.counters["heap_end_KiB"] = (static_cast<double>(heapAfterDrain) - static_cast<double>(heapBefore)) / 1024;
}
BENCHMARK(BM_TimersRestartedEveryFrame)->Arg(100)->Arg(300)->Unit(benchmark::kMillisecond)->Iterations(3);

// A frame after K show-and-hide cycles of a banner whose display lasts 2,000,000,000 s:
// each cycle starts and cancels its timer, and what a cancel leaves in the queue every
// later frame walks.
void BM_FrameAfterTimerCycles(benchmark::State& state)
{
    const int cycles = static_cast<int>(state.range(0));
    lang::event::clearEvents();
    cirrel::ads::Timer timer([] {});
    for (int i = 0; i < cycles; ++i) {
        timer.start(2000000000);
        timer.cancel();
    }
    lang::event::process(0.016f);
    for (auto _ : state)
        lang::event::process(0.016f);
    state.counters["queued"] = static_cast<double>(lang::event::detail::queueLength());
    lang::event::clearEvents();
}
BENCHMARK(BM_FrameAfterTimerCycles)->Arg(20000)->Arg(40000)->Unit(benchmark::kMicrosecond);

} // namespace
