/*
 * Times the event queue on an empty pass, on entries that only wait, on entries posted and run at
 * once, and on posts from four threads, and times direct calls to listeners beside them. Entries
 * enter through post or postDelay and run inside process on the benchmark's own thread; call
 * reaches its listeners without the queue. The queue is shared by the whole process, so each
 * benchmark that uses it clears it first.
 */
#include "lang/event.h"

#include "support/Allocations.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <new>
#include <thread>
#include <vector>

namespace ev = lang::event;
using lang::Ptr;
using lang::event::Event;
using lang::event::Link;



namespace {

// The starting count must be read after the setup, or the setup's allocations are averaged in.
void reportAllocations(benchmark::State& state, long before)
{
    state.counters["allocs/iter"] =
        benchmark::Counter(static_cast<double>(newCount() - before), benchmark::Counter::kAvgIterations);
}

void BM_ProcessEmpty(benchmark::State& state)
{
    ev::clearEvents();
    ev::process(0.016f);
    const long before = newCount();
    for (auto _ : state)
        ev::process(0.016f);
    reportAllocations(state, before);
}
BENCHMARK(BM_ProcessEmpty);

// N entries that stay queued: each pass counts every one down.
void BM_ProcessWaiting(benchmark::State& state)
{
    ev::clearEvents();
    Event<void(int)> e;
    // In float, 1e30 minus 0.016 is still 1e30, so no entry ever comes due.
    for (int i = 0; i < state.range(0); ++i)
        ev::postDelay(1e30f, e, i);
    ev::process(0.016f);
    const long before = newCount();
    for (auto _ : state)
        ev::process(0.016f);
    reportAllocations(state, before);
    state.SetItemsProcessed(state.iterations() * state.range(0));
    // The entries would otherwise stay queued after e has gone out of scope.
    ev::clearEvents();
}
BENCHMARK(BM_ProcessWaiting)->Arg(100)->Arg(10000);

// N entries posted and run in one pass, through a subscribed handler.
void BM_PostAndProcess(benchmark::State& state)
{
    ev::clearEvents();
    Event<void(int)> e;
    long sum = 0;
    Ptr<Link> l = ev::listen(e, [&sum](int v) { sum += v; });
    const long before = newCount();
    for (auto _ : state) {
        for (int i = 0; i < state.range(0); ++i)
            ev::post(e, i);
        ev::process(0.016f);
    }
    // Keeps the compiler from dropping the handler's additions as unused.
    benchmark::DoNotOptimize(sum);
    reportAllocations(state, before);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PostAndProcess)->Arg(100)->Arg(10000);

// Four producer threads post RUN entries while the frame thread processes.
void BM_PostToRunFourProducers(benchmark::State& state)
{
    constexpr int PRODUCERS = 4;
    const int each = static_cast<int>(state.range(0));
    ev::clearEvents();
    for (auto _ : state) {
        std::atomic<int> ran{0};
        std::vector<std::thread> producers;
        for (int p = 0; p < PRODUCERS; ++p)
            producers.emplace_back([&ran, each] {
                for (int i = 0; i < each; ++i)
                    ev::post(ev::RUN, std::function<void()>([&ran] { ran.fetch_add(1, std::memory_order_relaxed); }));
            });
        // Waits for all entries, 40,000 with the argument 10000. None is left in the queue holding
        // a reference to ran when the iteration ends. Relaxed order is enough, as only the count
        // matters.
        while (ran.load(std::memory_order_relaxed) < PRODUCERS * each)
            ev::process(0.016f);
        // A thread destroyed while still joinable would end the program.
        for (auto& t : producers)
            t.join();
    }
    state.SetItemsProcessed(state.iterations() * PRODUCERS * each);
}
// Wall time, because the CPU time of the main thread would leave out the producers' work.
BENCHMARK(BM_PostToRunFourProducers)->Arg(10000)->UseRealTime();

void BM_Call(benchmark::State& state)
{
    Event<void(int)> e;
    long sum = 0;
    std::vector<Ptr<Link>> links;
    for (int i = 0; i < state.range(0); ++i)
        links.push_back(ev::listen(e, [&sum](int v) { sum += v; }));
    // Read after the listeners are added; the result is allocations per call, not per handler.
    const long before = newCount();
    for (auto _ : state)
        ev::call(e, 1);
    benchmark::DoNotOptimize(sum);
    reportAllocations(state, before);
}
BENCHMARK(BM_Call)->Arg(1)->Arg(10);

} // namespace
